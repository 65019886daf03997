#include "client/diagram/DiagramRenderer.h"

#include "client/diagram/DiagramStyle.h"
#include "client/colors/SystemColor.h"
#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/modUserColor.h"

#include "client/log/DecodeLogLine.h"

#include <QHash>
#include <QLocale>

#include <cmath>

using namespace diagram;

void DiagramRenderer::invalidate()
{
    m_built = false;
    m_ownIndex.reset();
    m_drawn.clear();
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

const LogIndex::Visitor* DiagramRenderer::visitorAt(const QPoint& point) const
{
    const int at = entryAt(point);
    return at < 0 ? nullptr : &index().visitor(m_drawn[std::size_t(at)]);
}

QStringList DiagramRenderer::shownPaths(qint32 visitor) const
{
    if (visitor < 0 || std::size_t(visitor) >= m_visitors.size())
        return {};
    return m_visitors[std::size_t(visitor)].pathTexts;
}

PreparedText DiagramRenderer::kept(DiagramSurface& surface, bool italic, const QString& text)
{
    QHash<QString, PreparedText>& kept = italic ? m_italic : m_regular;
    auto it = kept.constFind(text);
    if (it == kept.constEnd()) {
        if (kept.size() > 50000)
            kept.clear();   // a cache: a long session must not grow it without end
        it = kept.insert(text, surface.prepare(text));
    }
    return it.value();
}

float DiagramRenderer::keptWidth(DiagramSurface& surface, const QString& text)
{
    auto it = m_widths.constFind(text);
    if (it == m_widths.constEnd()) {
        if (m_widths.size() > 50000)
            m_widths.clear();
        it = m_widths.insert(text, surface.TextWidth(text));
    }
    return it.value();
}

void DiagramRenderer::restart(DiagramSurface& surface, const Sources& sources, bool extended)
{
    m_built = true;
    m_generation = index().generation();
    m_extended = extended;
    m_fontSize = surface.FontSize();
    m_geoPath = sources.geo ? sources.geo->DataPath() : QString();
    m_visitors.clear();
    m_regular.clear();
    m_italic.clear();
    m_widths.clear();
    m_labels.clear();

    m_lineHeight = surface.TextHeight();
    m_referenceWidth = surface.TextWidth(QString::fromLatin1(kReferenceAddress));
    m_serverTextWidth = surface.TextWidth(QString::fromLatin1(kServerText));
    m_serverText = surface.prepare(QString::fromLatin1(kServerText));
}

void DiagramRenderer::prepare(DiagramSurface& surface, const Sources& sources, qint32 id)
{
    const LogIndex::Visitor& entry = index().visitor(id);
    Visitor& v = m_visitors[std::size_t(id)];
    if (!v.ready) {
        v = Visitor{};
        v.address = displayText(entry.host);
        v.addressWidth = surface.TextWidth(v.address);
        QString country, city, region;
        if (m_extended) {
            // The place is looked up once per visitor and data files; the index carries it.
            LogIndex::Place& place = entry.place;
            if (place.source != m_geoPath || m_geoPath.isEmpty()) {
                place = LogIndex::Place{};
                place.source = m_geoPath;
                const QString trimmed = v.address.trimmed();
                if (clsHostIP::CheckAddr(trimmed)) {
                    sources.geo->setAddress(trimmed);
                    place.located = true;
                    place.country = sources.geo->Country();
                    place.city = sources.geo->City();
                    place.region = sources.geo->State();
                    place.countryIndex = sources.geo->CountryIndex();
                }
            }
            if (place.located) {
                country = place.country;
                city = place.city;
                region = place.region;
                v.located = true;
                v.countryIndex = place.countryIndex;
            }
        }
        v.widest = float(ArrayMax({double(v.addressWidth), double(keptWidth(surface, country)),
                                   double(keptWidth(surface, city)), double(keptWidth(surface, region))}));
        surface.setFontItalic(true);
        for (const QString* text : {&country, &city, &region}) {
            if (!text->isEmpty())
                v.geoTexts.push_back(kept(surface, true, *text));
        }
        surface.setFontItalic(false);
        surface.setFontBold(true);
        surface.setFontUnderline(true);
        v.addressText = surface.prepare(v.address);
        surface.setFontBold(false);
        surface.setFontUnderline(false);
        v.ready = true;
        v.revision = entry.revision + 1;   // paths below
    }
    if (v.revision == entry.revision)
        return;
    v.revision = entry.revision;
    v.sizesReady = false;
    v.paths.clear();
    v.pathTexts.clear();
    v.sizeTexts.clear();
    const LogSnapshot& log = *index().snapshot();
    const QLocale locale;
    for (qint64 line : entry.firstRequests) {
        const LogLineFields fields = LocateLogFields(log.line(index().lineOf(line)));
        v.pathTexts.append(shownPath(displayText(fields.path.toByteArray())));
        v.paths.push_back(kept(surface, false, v.pathTexts.back()));
        v.sizeTexts.push_back(displayText(SizeText(fields.sizeField, locale)));
    }
}

void DiagramRenderer::prepareSizes(DiagramSurface& surface, qint32 id)
{
    Visitor& v = m_visitors[std::size_t(id)];
    v.sizes.clear();
    v.sizeWidths.clear();
    v.sizeSpaceWidths.clear();
    v.sizeColors.clear();
    for (const QString& size : v.sizeTexts) {
        auto it = m_labels.constFind(size);   // few distinct size texts
        if (it == m_labels.constEnd())
            it = m_labels.insert(size, Label{surface.prepare(size), surface.TextWidth(size),
                                             surface.TextWidth(size + QLatin1Char(' ')), sizeLabelColor(size)});
        v.sizes.push_back(it->text);
        v.sizeWidths.push_back(it->width);
        v.sizeSpaceWidths.push_back(it->spaceWidth);
        v.sizeColors.push_back(it->color);
    }
    v.sizesReady = true;
}

void DiagramRenderer::draw(QImage& image, const Sources& sources, const Options& options)
{
    DiagramSurface surface(&image, options.fontSize);
    surface.BackColor = kColorWindow;

    const bool extended = options.DiagramMode == 1 && sources.geo && sources.geo->Available();
    surface.Cls();
    const QString geoPath = sources.geo ? sources.geo->DataPath() : QString();
    m_given = sources.index;
    if (!m_given)
        m_ownIndex.update(sources.snapshot ? sources.snapshot : LogSnapshot::empty());
    if (!m_built || index().generation() != m_generation || extended != m_extended || options.fontSize != m_fontSize || geoPath != m_geoPath)
        restart(surface, sources, extended);
    m_drawn = index().shownVisitors();
    if (m_visitors.size() < std::size_t(index().visitorCount()))
        m_visitors.resize(std::size_t(index().visitorCount()));
    for (qint32 id : m_drawn) {
        prepare(surface, sources, id);
        if (options.showBandWidth && !m_visitors[std::size_t(id)].sizesReady)
            prepareSizes(surface, id);
    }
    m_boxes.clear();

    const double W = surface.ScaleWidth();
    const double H = surface.ScaleHeight();
    const double L = m_lineHeight;
    const double rx = W / 2 - m_referenceWidth;
    const double ry = H / 2 - L;
    const int n = int(m_drawn.size());

    // Colours read once per drawing: the palette may change between drawings.
    const quint32 textColor = ResolveColor(kColorButtonText);
    const quint32 background = ResolveColor(surface.BackColor);
    quint32 requestColors[kMaxRequestsShown];
    requestColors[0] = textColor;
    for (int j = 1; j < kMaxRequestsShown; ++j)
        requestColors[j] = BlendColor(requestColors[j - 1], background, kBlendWeight);
    const int lineWidth = connectionLineWidth(options.fontSize);

    for (int i = 0; i < n; ++i) {
        const qint32 id = m_drawn[std::size_t(i)];
        const Visitor& v = m_visitors[std::size_t(id)];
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

        // The index's stable number; a log nobody numbered asks the shared registry as it always did.
        const qint32 number = index().visitor(id).color;
        const quint32 c = fromQColor(modUserColor::UserColor(
            number >= 0 ? number : modUserColor::GetUserIndex(1, index().visitor(id).host)));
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
