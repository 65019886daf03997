#include "client/diagram/DiagramRenderer.h"

#include "client/diagram/DiagramStyle.h"
#include "client/colors/SystemColor.h"
#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/modUserColor.h"

#include <QHash>

#include <cmath>

using namespace diagram;

void DiagramRenderer::invalidate()
{
    m_built = false;
    m_snapshot.reset();
    m_entries.clear();
    m_visitors.clear();
    m_boxes.clear();
}

int DiagramRenderer::entryAt(const QPoint& point) const
{
    for (auto it = m_boxes.rbegin(); it != m_boxes.rend(); ++it) {
        if (it->second.contains(point))
            return it->first;
    }
    return -1;
}

void DiagramRenderer::rebuild(DiagramSurface& surface, const Sources& sources, bool extended)
{
    if (sources.snapshot != m_snapshot || !m_built) {
        m_snapshot = sources.snapshot;
        m_entries = m_snapshot ? buildDiagramEntries(*m_snapshot) : std::vector<DiagramEntry>();
    }
    m_built = true;
    m_extended = extended;
    m_fontSize = surface.FontSize();
    m_geoPath = sources.geo ? sources.geo->DataPath() : QString();
    m_sizesReady = false;

    m_lineHeight = surface.TextHeight();
    m_referenceWidth = surface.TextWidth(QString::fromLatin1(kReferenceAddress));
    m_serverTextWidth = surface.TextWidth(QString::fromLatin1(kServerText));
    m_serverText = surface.prepare(QString::fromLatin1(kServerText));

    m_visitors.clear();
    m_visitors.resize(m_entries.size());
    std::vector<QString> geoStrings;
    // Paths and place names repeat a lot across visitors: each is laid out once per face.
    QHash<QString, PreparedText> regular;
    QHash<QString, PreparedText> italic;
    auto prepared = [&surface](QHash<QString, PreparedText>& kept, const QString& text) {
        auto it = kept.constFind(text);
        if (it == kept.constEnd())
            it = kept.insert(text, surface.prepare(text));
        return it.value();
    };
    QHash<QString, float> widths;
    auto width = [&surface, &widths](const QString& text) {
        auto it = widths.constFind(text);
        if (it == widths.constEnd())
            it = widths.insert(text, surface.TextWidth(text));
        return it.value();
    };
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const DiagramEntry& entry = m_entries[i];
        Visitor& v = m_visitors[i];
        v.address = displayText(entry.address);
        v.addressWidth = surface.TextWidth(v.address);
        QString country, city, region;
        if (extended) {
            const QString trimmed = v.address.trimmed();
            if (clsHostIP::CheckAddr(trimmed)) {
                sources.geo->setAddress(trimmed);
                country = sources.geo->Country();
                city = sources.geo->City();
                region = sources.geo->State();
                v.located = true;
                v.countryIndex = sources.geo->CountryIndex();
            }
        }
        v.widest = float(ArrayMax({double(v.addressWidth), double(width(country)), double(width(city)), double(width(region))}));
        geoStrings.clear();
        for (const QString* text : {&country, &city, &region}) {
            if (!text->isEmpty())
                geoStrings.push_back(*text);
        }
        v.paths.reserve(entry.requests.size());
        for (const DiagramRequest& request : entry.requests)
            v.paths.push_back(prepared(regular, shownPath(displayText(request.path))));
        surface.setFontItalic(true);
        for (const QString& text : geoStrings)
            v.geoTexts.push_back(prepared(italic, text));
        surface.setFontItalic(false);
        surface.setFontBold(true);
        surface.setFontUnderline(true);
        v.addressText = surface.prepare(v.address);
        surface.setFontBold(false);
        surface.setFontUnderline(false);
    }
}

void DiagramRenderer::prepareSizes(DiagramSurface& surface)
{
    struct Label {
        PreparedText text;
        float width;
        float spaceWidth;
        quint32 color;
    };
    QHash<QString, Label> kept;   // few distinct size texts
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Visitor& v = m_visitors[i];
        v.sizes.clear();
        v.sizeWidths.clear();
        v.sizeSpaceWidths.clear();
        v.sizeColors.clear();
        for (const DiagramRequest& request : m_entries[i].requests) {
            const QString size = displayText(request.size);
            auto it = kept.constFind(size);
            if (it == kept.constEnd())
                it = kept.insert(size, Label{surface.prepare(size), surface.TextWidth(size),
                                             surface.TextWidth(size + QLatin1Char(' ')), sizeLabelColor(size)});
            v.sizes.push_back(it->text);
            v.sizeWidths.push_back(it->width);
            v.sizeSpaceWidths.push_back(it->spaceWidth);
            v.sizeColors.push_back(it->color);
        }
    }
    m_sizesReady = true;
}

void DiagramRenderer::draw(QImage& image, const Sources& sources, const Options& options)
{
    DiagramSurface surface(&image, options.fontSize);
    surface.BackColor = kColorWindow;

    const bool extended = options.DiagramMode == 1 && sources.geo && sources.geo->Available();
    surface.Cls();
    const QString geoPath = sources.geo ? sources.geo->DataPath() : QString();
    if (!m_built || sources.snapshot != m_snapshot || extended != m_extended || options.fontSize != m_fontSize
        || geoPath != m_geoPath)
        rebuild(surface, sources, extended);
    if (options.showBandWidth && !m_sizesReady)
        prepareSizes(surface);
    m_boxes.clear();

    const double W = surface.ScaleWidth();
    const double H = surface.ScaleHeight();
    const double L = m_lineHeight;
    const double rx = W / 2 - m_referenceWidth;
    const double ry = H / 2 - L;
    const int n = int(m_visitors.size());

    // Colours read once per drawing: the palette may change between drawings.
    const quint32 textColor = ResolveColor(kColorButtonText);
    const quint32 background = ResolveColor(surface.BackColor);
    quint32 requestColors[kMaxRequestsShown];
    requestColors[0] = textColor;
    for (int j = 1; j < kMaxRequestsShown; ++j)
        requestColors[j] = BlendColor(requestColors[j - 1], background, kBlendWeight);
    const int lineWidth = connectionLineWidth(options.fontSize);

    for (int i = 0; i < n; ++i) {
        const Visitor& v = m_visitors[std::size_t(i)];
        const double g = L * double(v.geoTexts.size());
        const double a = options.DiagramRotation + 2 * kPi * i / n;
        const double x = rx * std::cos(a) + rx + v.addressWidth - m_referenceWidth / 2;
        const double y = 0.75 * ry * std::sin(a) + ry - 0.25 * ry + 20;

        surface.CurrentX = float(x);
        surface.CurrentY = float(y + L + g + 10);
        for (std::size_t j = 0; j < v.paths.size(); ++j) {
            surface.CurrentX = float(x);
            surface.ForeColor = requestColors[j];
            surface.Print(v.paths[j]);
            surface.CurrentX = float(x);
            if (options.showBandWidth) {
                surface.ForeColor = 0x00FFFFFFu;
                surface.CurrentX = float(x - v.sizeSpaceWidths[j]);
                surface.CurrentY = float(surface.CurrentY - L);
                const float px = surface.CurrentX;
                const float py = surface.CurrentY;
                surface.Box(px, py, float(px + v.sizeWidths[j]), float(py + L), v.sizeColors[j]);
                surface.CurrentX = px;
                surface.CurrentY = py;
                surface.Print(v.sizes[j]);
            }
        }

        const quint32 c = fromQColor(modUserColor::UserColor(modUserColor::GetUserIndex(1, m_entries[std::size_t(i)].address)));
        surface.FillColor = c;
        surface.ForeColor = c;
        const QRect box(QPoint(roundHalfEven(x - 5), roundHalfEven(y - 5)),
                        QPoint(roundHalfEven(x + v.widest + 10), roundHalfEven(y + L + g + 5)));
        surface.RoundRect(box.left(), box.top(), box.right(), box.bottom(), kCornerSize, kCornerSize);
        m_boxes.emplace_back(i, QRect(box.topLeft(), box.bottomRight() - QPoint(1, 1)));

        surface.CurrentX = float(x);
        surface.CurrentY = float(y);
        surface.setFontBold(true);
        surface.setFontUnderline(true);
        surface.ForeColor = textColor;
        surface.Print(v.addressText);
        surface.setFontItalic(true);
        surface.setFontBold(false);
        surface.setFontUnderline(false);
        for (const PreparedText& text : v.geoTexts) {
            surface.CurrentX = float(x);
            surface.Print(text);
        }
        surface.setFontItalic(false);

        if (v.located && sources.flags) {
            const CMemoryDC* flag = sources.flags->flag(v.countryIndex);
            if (flag && flag->hDC() && flag->Height() > 0) {
                const double h = L + 10;
                const int w = roundHalfEven(h / flag->Height() * flag->Width());
                surface.PaintPicture(*flag->hDC(), roundHalfEven(x - w - 10), roundHalfEven(y), w, roundHalfEven(h));
            }
        }

        const double endX = x > W / 2 ? x : x + v.addressWidth;
        surface.DrawWidth = lineWidth;
        surface.ForeColor = c;
        surface.Line(float(W / 2), float(H / 2), float(endX), float(y + L));
        surface.DrawWidth = 1;
    }

    surface.FillSolid = true;
    surface.FillColor = kColorInfoBackground;
    surface.ForeColor = 0;
    const int half = kServerPictureSize / 2;
    surface.RoundRect(roundHalfEven(W / 2 - half - 5), roundHalfEven(H / 2 - half - 5), roundHalfEven(W / 2 + half + 5),
                      roundHalfEven(H / 2 + half + L + 5), kCornerSize, kCornerSize);
    surface.PaintPicture(sources.serverPicture, roundHalfEven(W / 2 - half), roundHalfEven(H / 2 - half));
    surface.CurrentX = float(W / 2 - m_serverTextWidth / 2);
    surface.CurrentY = float(H / 2 + half);
    surface.Print(m_serverText);
}
