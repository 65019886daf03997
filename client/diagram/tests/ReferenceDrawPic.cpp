/*
 * Draws the whole visitor diagram straight from the log text, step by step, as a picture to
 * compare with. Lines are split, decoded and grouped by address, then each address gets a place on
 * an ellipse with its requests, box, place names and flag. Line ends are collected on the way, so
 * that the connections can go over all boxes and the server box over the connections. Position,
 * colours and font flags live in the surface and carry over from one step to the next, so the
 * order of the statements matters.
 */
#include "client/diagram/tests/ReferenceDrawPic.h"

#include "client/log/DecodeLogLine.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/DiagramSurface.h"
#include "client/colors/SystemColor.h"
#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/modUserColor.h"
#include "client/colors/TableColors.h"

#include <cmath>
#include <string_view>
#include <vector>

using namespace diagram;

namespace {

struct Request {
    QString path;
    QString size;
};

struct Entry {
    QByteArray address;
    std::vector<Request> requests;
};

// The lines of the text, split at every CR LF the plain way (the snapshot's own index is not used, so
// the reference stands apart from it).
QList<QByteArrayView> splitLines(QByteArrayView text)
{
    // Shares the bytes of the text without copying; the returned views are valid only while that
    // text lives.
    const std::string_view all(text.data(), std::size_t(text.size()));
    QList<QByteArrayView> lines;
    std::size_t from = 0;
    while (true) {
        const auto at = all.find("\r\n", from);
        if (at == std::string_view::npos) {
            // The rest after the last CR LF is a line too, even when empty: "a\r\n" gives "a" and
            // "", and an empty text gives one empty line.
            lines.append(text.sliced(qsizetype(from)));
            return lines;
        }
        lines.append(text.sliced(qsizetype(from), qsizetype(at - from)));
        from = at + 2;
    }
}

quint32 visitorColor(const QByteArray& address)
{
    return fromQColor(modUserColor::UserColor(modUserColor::GetUserIndex(1, address)));
}

} // namespace

void ReferenceDrawPic(QImage& image, const Sources& sources, const Options& options)
{
    DiagramSurface pic(&image, options.fontSize);
    pic.BackColor = kColorWindow;

    const bool extended = options.DiagramMode == 1 && sources.geo && sources.geo->Available();
    pic.Cls();

    std::vector<Entry> entries;
    // Held here for the whole drawing because the lines are views into it.
    const QByteArray text = sources.snapshot ? sources.snapshot->text() : QByteArray();
    const QList<QByteArrayView> lines = splitLines(text);
    for (const QByteArrayView line : lines) {
        const DecodedLine d = DecodeLogLine(line);
        if (d[FieldHost].isEmpty())
            continue;
        bool found = false;
        // A plain search keeps the entries in order of first appearance, which decides their
        // places around the ellipse.
        for (Entry& e : entries) {
            if (e.address == d[FieldHost]) {
                e.requests.push_back({displayText(d[FieldPath]), displayText(d[FieldSize])});
                found = true;
                break;
            }
        }
        if (!found)
            entries.push_back(Entry{d[FieldHost], {{displayText(d[FieldPath]), displayText(d[FieldSize])}}});
    }

    const double W = pic.ScaleWidth();
    const double H = pic.ScaleHeight();
    const QString R = QString::fromLatin1(kReferenceAddress);
    const double L = pic.TextHeight();
    const double rx = W / 2 - pic.TextWidth(R);
    const double ry = H / 2 - L;
    const int N = int(entries.size());

    std::vector<std::pair<QPointF, quint32>> connections;
    for (int i = 0; i < N; ++i) {
        const QString A = displayText(entries[std::size_t(i)].address);
        QString country, city, region;
        const QString trimmed = A.trimmed();
        const bool checked = extended && clsHostIP::CheckAddr(trimmed);
        if (checked) {
            // The lookup object remembers one address; the names here and the country index for
            // the flag further down all refer to this call.
            sources.geo->setAddress(trimmed);
            country = sources.geo->CountryShown();
            city = sources.geo->City();
            region = sources.geo->State();
        }
        // One text line for each name that is not empty: country and city without a region give 2
        // * L.
        const double g = L * ((country.isEmpty() ? 0 : 1) + (city.isEmpty() ? 0 : 1) + (region.isEmpty() ? 0 : 1));

        // Equal steps around the circle; with 4 entries and no rotation the angles are 0, 90, 180
        // and 270 degrees. Without entries the loop does not run, so nothing is divided by zero.
        const double a = options.DiagramRotation + 2 * kPi * i / N;
        // Boxes start at whole pixels.
        const double x = originPixel(rx * std::cos(a) + rx + pic.TextWidth(A) - pic.TextWidth(R) / 2);
        // The sine is -1 at the top and 1 at the bottom, so y goes from 20 to 1.5 * ry + 20; with
        // ry = 200 that is 20 to 320.
        const double y = originPixel(0.75 * ry * std::sin(a) + ry - 0.25 * ry + 20);
        // The address is drawn bold: its box and line end are measured in that face.
        pic.setFontBold(true);
        const double boldWidth = pic.TextWidth(A);
        pic.setFontBold(false);

        pic.CurrentX = float(x);
        pic.CurrentY = float(y + L + g + 10);
        pic.ForeColor = kColorButtonText;
        const auto& requests = entries[std::size_t(i)].requests;
        // The first requests in the log are shown, not the latest.
        const int m = std::min<int>(int(requests.size()), kMaxRequestsShown);
        for (int j = 1; j <= m; ++j) {
            pic.FillColor = pic.BackColor;
            pic.CurrentX = float(x);
            QString path = requests[std::size_t(j - 1)].path;
            // 41 characters or more become 37 plus three dots, which is 40 again; a path of
            // exactly 40 stays whole.
            if (path.size() > 40)
                path = path.left(37) + QLatin1String("...");
            pic.Print(path);
            pic.CurrentX = float(x);
            // Blends the already blended colour again, so each further path is closer to the
            // background; the first one has the full text colour.
            pic.ForeColor = BlendColor(pic.ForeColor, pic.BackColor, 180);
            if (options.showBandWidth) {
                const QString s = requests[std::size_t(j - 1)].size;
                // Sizes with none of the three units, such as GB, keep 0 and get a black label.
                quint32 label = 0;
                if (s.contains(QLatin1String("bytes")))
                    label = 0x0000E100u;
                else if (s.contains(QLatin1String("KB")))
                    label = 0x00008A00u;
                else if (s.contains(QLatin1String("MB")))
                    label = 0x000A58CFu;
                const quint32 remembered = pic.ForeColor;
                pic.ForeColor = 0x00FFFFFFu;
                // The label ends one space width before the path begins.
                pic.CurrentX = float(x - pic.TextWidth(s + QLatin1Char(' ')));
                // Printing the path moved down a line; this goes back up beside it, and printing
                // the size moves down again for the next path.
                pic.CurrentY = float(pic.CurrentY - L);
                const float px = pic.CurrentX;
                const float py = pic.CurrentY;
                pic.Box(px, py, float(px + pic.TextWidth(s)), float(py + L), label);
                pic.CurrentX = px;
                pic.CurrentY = py;
                pic.Print(s);
                // Without this the next path would be blended from the white of the label text.
                pic.ForeColor = remembered;
            }
        }

        pic.ForeColor = kColorButtonText;
        pic.FillColor = visitorColor(entries[std::size_t(i)].address);
        pic.ForeColor = visitorColor(entries[std::size_t(i)].address);
        // Kept with the line end, since ForeColor changes again before the connections are drawn.
        const quint32 c = pic.ForeColor;
        const double widest = ArrayMax({boldWidth, double(pic.TextWidth(country)),
                                        double(pic.TextWidth(city)), double(pic.TextWidth(region))});
        // With x = 100 and a widest text of 80, the box goes from 95 to 190. Its bottom lies 5
        // pixels above the first request.
        pic.RoundRect(int(x) - 5, int(y) - 5, int(x) + roundHalfEven(widest + 10), int(y) + roundHalfEven(L + g + 5), 10, 10);

        pic.CurrentX = float(x);
        pic.CurrentY = float(y);
        pic.setFontBold(true);
        pic.setFontUnderline(true);
        // Black or white by the brightness of the box, as the table colours its rows.
        pic.ForeColor = TextColorOn(modUserColor::UserColorSum(modUserColor::GetUserIndex(1, entries[std::size_t(i)].address)));
        pic.Print(A);
        pic.setFontItalic(true);
        pic.setFontBold(false);
        pic.setFontUnderline(false);
        for (const QString* t : {&country, &city, &region}) {
            // Empty names take no line, in step with the height counted in g.
            if (!t->isEmpty()) {
                pic.CurrentX = float(x);
                pic.Print(*t);
            }
        }
        pic.setFontItalic(false);
        pic.setFontBold(false);
        pic.setFontUnderline(false);

        // For an unchecked address the lookup object would still hold an earlier visitor's
        // country.
        if (checked && sources.flags) {
            const int k = sources.geo->CountryIndex();
            const CMemoryDC* flag = k > 0 ? sources.flags->flag(k) : nullptr;
            if (flag && flag->hDC() && flag->Height() > 0) {
                const double h = L + 10;
                // Keeps the proportions: a 16x11 flag at L = 14 is 24 high and 24 / 11 * 16,
                // rounded 35, wide.
                const int w = roundHalfEven(h / flag->Height() * flag->Width());
                pic.PaintPicture(*flag->hDC(), roundHalfEven(x - w - 10), roundHalfEven(y), w, roundHalfEven(h));
            }
        }

        // Boxes right of the centre are met at their left side, the others at the end of the bold
        // address.
        const double endX = x > W / 2 ? x : x + boldWidth;
        // The line stops where it meets the box.
        const QRectF box(QPointF(x - 5, y - 5), QPointF(x + roundHalfEven(widest + 10), y + roundHalfEven(L + g + 5)));
        connections.push_back({lineEndAtBox(QPointF(W / 2, H / 2), QPointF(endX, y + L), box), c});
    }

    // Connection lines over all the boxes.
    pic.DrawWidth = options.fontSize < 8 ? 1 : options.fontSize > 20 ? 3 : 2;
    for (const auto& [end, c] : connections) {
        pic.ForeColor = c;
        pic.Line(float(W / 2), float(H / 2), float(end.x()), float(end.y()));
    }
    pic.DrawWidth = 1;

    pic.FillSolid = true;
    pic.FillColor = kColorInfoBackground;
    pic.ForeColor = 0;
    // Leaves room for a 48 pixel picture, the text under it and 5 pixels around; in a 960x540
    // picture it spans 451 to 509 across and starts at 241. Drawn last, it covers the centre where
    // all connections start.
    pic.RoundRect(roundHalfEven(W / 2 - 24 - 5), roundHalfEven(H / 2 - 24 - 5), roundHalfEven(W / 2 + 24 + 5),
                  roundHalfEven(H / 2 + 24 + pic.TextHeight() + 5), 10, 10);
    pic.PaintPicture(sources.serverPicture, roundHalfEven(W / 2 - 24), roundHalfEven(H / 2 - 24));
    pic.CurrentX = float(W / 2 - pic.TextWidth(QString::fromLatin1(kServerText)) / 2);
    pic.CurrentY = float(H / 2 + 24);
    pic.Print(QString::fromLatin1(kServerText));
}
