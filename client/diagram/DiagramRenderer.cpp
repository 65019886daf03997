#include "client/diagram/DiagramRenderer.h"

#include "client/diagram/DiagramStyle.h"
#include "client/colors/SystemColor.h"
#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/modUserColor.h"
#include "client/colors/TableColors.h"

#include "client/log/DecodeLogLine.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <bit>
#include <cmath>

using namespace diagram;

QString diagram::hiddenVisitorsNote(int hidden)
{
    return (hidden == 1 ? QStringLiteral("y 1 visitante más") : QStringLiteral("y %1 visitantes más").arg(hidden))
        + QStringLiteral(" · la pestaña «Tabla» los muestra todos");
}

bool DiagramRenderer::LayoutKey::same(const LayoutKey& o) const
{
    const auto mine = snapshot.lock();
    return mine && mine == o.snapshot.lock() && lines == o.lines && generation == o.generation && rx == o.rx
        && ry == o.ry && fontSize == o.fontSize && extended == o.extended && bandwidth == o.bandwidth
        && hold == o.hold && maxVisitors == o.maxVisitors;
}

QRectF DiagramRenderer::footprint(const Visitor& v, bool showBandWidth, const Sources& sources) const
{
    const double L = m_lineHeight;
    const double g = L * double(v.geoTexts.size());
    // The box (wide enough for the bold address too) and the request lines under it; ink may
    // reach a little past the advance widths.
    const double boxRight = std::max(double(v.widest), double(v.addressText.width)) + 10;
    double left = -5;
    double right = boxRight;
    double pathsRight = 0;
    for (std::size_t j = 0; j < v.paths.size(); ++j) {
        pathsRight = std::max(pathsRight, double(v.paths[j].width));
        if (showBandWidth && j < v.sizeSpaceWidths.size())
            left = std::min(left, -double(v.sizeSpaceWidths[j]));
    }
    right = std::max(right, pathsRight + 2);
    if (v.located && sources.flags) {
        const CMemoryDC* flag = sources.flags->flag(v.countryIndex);
        if (flag && flag->hDC() && flag->Height() > 0)
            left = std::min(left, -(L + 10) / flag->Height() * flag->Width() - 11);
    }
    const double bottom = v.paths.empty() ? L + g + 5 : L + g + 10 + L * double(v.paths.size()) + 2;
    return QRectF(QPointF(left, -5), QPointF(right, bottom));
}

void DiagramRenderer::choosePlaces(const Sources& sources, const Options& options, double W, double H, double rx,
                                   double ry)
{
    // The ring's centre, as the drawing places it.
    const double cx = rx;
    const double cy = ry - 0.25 * ry + 20;
    LayoutKey key;
    key.snapshot = index().snapshot();
    key.lines = index().lineCount();
    key.generation = index().generation();
    key.rx = rx;
    key.ry = ry;
    key.fontSize = options.fontSize;
    key.extended = m_extended;
    key.bandwidth = options.showBandWidth;
    key.hold = options.holdPlaces;
    key.maxVisitors = options.maxVisitors;
    if (!key.same(m_layoutKey)) {
        // Another font, mode or set of labels makes every part of the picture another size: the
        // ring is spread anew (so is it for another picture size, by the ring's own change).
        if (key.fontSize != m_layoutKey.fontSize || key.extended != m_layoutKey.extended || key.bandwidth != m_layoutKey.bandwidth
            || key.generation != m_layoutKey.generation || key.rx != m_layoutKey.rx || key.ry != m_layoutKey.ry) {
            m_layout.reset();
            m_ring = m_fullRing;
        }
        const LogIndex& ix = index();
        const std::vector<qint32>& shown = ix.shownVisitors();
        // A log nobody numbered: every visitor asks the shared registry for its number in order of
        // first appearance, as when all are drawn, so a visitor's colour does not depend on who fits.
        for (qint32 id : shown) {
            if (ix.visitor(id).color < 0)
                modUserColor::GetUserIndex(1, ix.visitor(id).host);
        }
        // Order around the ring: first appearance. Most recently active: the last lines of the log.
        std::vector<qint32> ringOrder(std::size_t(ix.visitorCount()), -1);
        for (std::size_t i = 0; i < shown.size(); ++i)
            ringOrder[std::size_t(shown[i])] = qint32(i);
        DiagramLayout::Input input;
        input.ring = m_ring;
        input.total = qint32(shown.size());
        input.maxVisitors = options.maxVisitors;
        input.hold = options.holdPlaces;
        input.inLog = [&ringOrder](qint32 id) { return id >= 0 && std::size_t(id) < ringOrder.size() && ringOrder[std::size_t(id)] >= 0; };
        std::vector<char> seen(std::size_t(ix.visitorCount()), 0);
        const std::size_t wanted = options.maxVisitors > 0 ? std::min(shown.size(), std::size_t(options.maxVisitors)) : shown.size();
        for (qsizetype line = ix.lineCount() - 1; line >= 0 && input.recent.size() < wanted; --line) {
            const qint32 id = ix.visitorOf(line);
            if (id < 0 || seen[std::size_t(id)])
                continue;
            seen[std::size_t(id)] = 1;
            const Visitor& v = m_visitors[std::size_t(id)];
            // Relative to the ring's point: the address's corner sits TW(A) - TW(R) / 2 right of it.
            const QRectF extent = footprint(v, options.showBandWidth, sources).translated(v.addressWidth - m_referenceWidth / 2, 0);
            input.recent.push_back({id, ringOrder[std::size_t(id)], extent});
        }
        m_layout.update(input);
        // When not everybody fits the picture is not the classic one anyway: the ring is drawn in
        // until every shown part stays inside the picture at any turn (fewer may then fit). While
        // held nobody may move, so the ring stays and what reaches out is left off below.
        for (int round = 0; round < 8 && m_layout.hiddenCount() > 0 && !options.holdPlaces; ++round) {
            DiagramLayout::Ring ring = m_ring;
            for (const DiagramLayout::Placed& p : m_layout.placed()) {
                ring.ax = std::min({ring.ax, cx + p.extent.left() - 1, W - cx - p.extent.right() - 1});
                ring.ay = std::min({ring.ay, cy + p.extent.top() - 1, H - cy - p.extent.bottom() - 1});
            }
            ring.ax = std::max(ring.ax, 0.0);
            ring.ay = std::max(ring.ay, 0.0);
            if (ring == m_ring)
                break;
            m_ring = ring;
            input.ring = m_ring;
            m_layout.update(input);
        }
        m_layoutKey = key;
    }
    m_drawn.clear();
    m_turns.clear();
    m_hidden = m_layout.hiddenCount();
    const bool drawnIn = !(m_ring == m_fullRing);
    for (const DiagramLayout::Placed& p : m_layout.placed()) {
        // A part that reaches out at some turn even on the drawn-in ring is left off.
        if (drawnIn
            && (cx - m_ring.ax + p.extent.left() < 0.5 || cx + m_ring.ax + p.extent.right() > W - 0.5
                || cy - m_ring.ay + p.extent.top() < 0.5 || cy + m_ring.ay + p.extent.bottom() > H - 0.5)) {
            ++m_hidden;
            continue;
        }
        m_drawn.push_back(p.id);
        m_turns.emplace_back(p.numerator, p.denominator);
    }
}

void DiagramRenderer::invalidate()
{
    m_layout.reset();
    m_layoutKey = LayoutKey{};
    m_signature.clear();
    m_hidden = 0;
    m_built = false;
    m_ownIndex.reset();
    m_drawn.clear();
    m_visitors.clear();
    m_pictured.clear();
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
    m_layoutKey = LayoutKey{};   // every part of the picture may have another size: lay out again
    m_fontSize = surface.FontSize();
    m_geoPath = sources.geo ? sources.geo->DataPath() : QString();
    m_visitors.clear();
    m_pictured.clear();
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
        surface.setFontBold(true);
        v.boldWidth = surface.TextWidth(v.address);
        surface.setFontBold(false);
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
        v.widest = float(ArrayMax({double(v.boldWidth), double(keptWidth(surface, country)),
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
    v.picture = QImage();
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
    v.picture = QImage();
}

int DiagramRenderer::flagWidth(const Visitor& v, const Sources& sources) const
{
    if (!v.located || !sources.flags)
        return 0;
    const CMemoryDC* flag = sources.flags->flag(v.countryIndex);
    if (!flag || !flag->hDC() || flag->Height() <= 0)
        return 0;
    return roundHalfEven((m_lineHeight + 10) / flag->Height() * flag->Width());
}

void DiagramRenderer::paintBox(DiagramSurface& surface, const Visitor& v, double x, double y, const BoxColors& colors,
                               const Sources& sources, bool labels) const
{
    const double L = m_lineHeight;
    const double g = L * double(v.geoTexts.size());
    surface.CurrentX = float(x);
    surface.CurrentY = float(y + L + g + 10);
    for (std::size_t j = 0; j < v.paths.size(); ++j) {
        surface.CurrentX = float(x);
        surface.ForeColor = colors.requests[j];
        surface.Print(v.paths[j]);
        surface.CurrentX = float(x);
        if (labels) {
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

    surface.FillColor = colors.box;
    surface.ForeColor = colors.box;
    // The far corner is rounded relative to the whole-pixel origin, so the box is the same wherever
    // it is drawn.
    const int left = int(x) - 5;
    const int top = int(y) - 5;
    surface.RoundRect(left, top, int(x) + roundHalfEven(v.widest + 10), int(y) + roundHalfEven(L + g + 5), kCornerSize,
                      kCornerSize);

    surface.CurrentX = float(x);
    surface.CurrentY = float(y);
    surface.ForeColor = colors.boxText;
    surface.Print(v.addressText);
    for (const PreparedText& text : v.geoTexts) {
        surface.CurrentX = float(x);
        surface.Print(text);
    }

    if (const int w = flagWidth(v, sources)) {
        const CMemoryDC* flag = sources.flags->flag(v.countryIndex);
        surface.PaintPicture(*flag->hDC(), int(x) - w - 10, int(y), w, roundHalfEven(L + 10));
    }
}

QRect DiagramRenderer::pictureArea(const Visitor& v, const Sources& sources, bool labels, double scale) const
{
    // Everything the box paints, relative to its origin, in picture units.
    const double L = m_lineHeight;
    const double g = L * double(v.geoTexts.size());
    double left = -5;
    double right = roundHalfEven(v.widest + 10);
    const double top = -5;
    const double bottom = std::max<double>(roundHalfEven(L + g + 5), L + g + 10 + L * double(v.paths.size()));
    for (std::size_t j = 0; j < v.paths.size(); ++j) {
        right = std::max(right, double(v.paths[j].width));
        if (labels)
            left = std::min(left, -double(v.sizeSpaceWidths[j]));
    }
    if (const int w = flagWidth(v, sources))
        left = std::min(left, -double(w) - 10);
    // Slanted and underlined glyphs reach past their advance; the margin keeps them.
    const int margin = 2 + int(std::ceil(0.3 * L * scale));
    const int pl = int(std::floor(left * scale)) - margin;
    const int pt = int(std::floor(top * scale)) - margin;
    const int pr = int(std::ceil(right * scale)) + margin;
    const int pb = int(std::ceil(bottom * scale)) + margin;
    return QRect(pl, pt, pr - pl, pb - pt);
}

void DiagramRenderer::makePicture(Visitor& v, const QRect& area, const BoxColors& colors, const Sources& sources,
                                  bool labels, double scale)
{
    v.picture = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    // On the plain background, not transparent: soft text edges blended onto a transparent image and
    // then onto the background can come out one level off from blending them onto it directly.
    v.picture.fill(toQColor(m_pictureBackground));
    v.pictureOrigin = -area.topLeft();
    v.pictureLabels = labels;
    v.pictureColor = colors.box;
    DiagramSurface surface(&v.picture, m_fontSize);
    // The origin is passed, not translated: a glyph run's underline would be moved twice.
    if (scale != 1)
        surface.setTransform(QTransform::fromScale(scale, scale));
    paintBox(surface, v, v.pictureOrigin.x() / scale, v.pictureOrigin.y() / scale, colors, sources, labels);
}

bool DiagramRenderer::draw(QImage& image, const Sources& sources, const Options& options)
{
    DiagramSurface surface(&image, options.fontSize);
    surface.BackColor = kColorWindow;

    const bool extended = options.DiagramMode == 1 && sources.geo && sources.geo->Available();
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
    m_extents.clear();

    const double W = surface.ScaleWidth();
    const double H = surface.ScaleHeight();
    const double L = m_lineHeight;
    const double rx = W / 2 - m_referenceWidth;
    const double ry = H / 2 - L;
    m_turns.clear();
    m_hidden = 0;
    m_fullRing = {rx, 0.75 * ry};
    if (options.fitVisitors)
        choosePlaces(sources, options, W, H, rx, ry);
    else
        m_ring = m_fullRing;
    const int n = int(m_drawn.size());
    const double scale = options.viewScale > 0 ? options.viewScale : 1;
    const QPoint offset = options.viewOffset;
    const QTransform view = QTransform().translate(offset.x(), offset.y()).scale(scale, scale);
    const QRect imageRect = image.rect();

    // Colours read once per drawing: the palette may change between drawings.
    BoxColors colors{};
    const quint32 textColor = ResolveColor(kColorButtonText);
    const quint32 background = ResolveColor(surface.BackColor);
    colors.requests[0] = textColor;
    for (int j = 1; j < kMaxRequestsShown; ++j)
        colors.requests[j] = BlendColor(colors.requests[j - 1], background, kBlendWeight);
    const int lineWidth = connectionLineWidth(options.fontSize);

    std::vector<quint64> signature = this->signature(image, sources, options, textColor, background);
    if (options.skipUnchanged && signature == m_signature)
        return false;
    m_signature = std::move(signature);
    surface.Cls();
    if (scale != m_pictureScale || textColor != m_pictureText || background != m_pictureBackground) {
        for (Visitor& v : m_visitors)
            v.picture = QImage();
        m_pictureScale = scale;
        m_pictureText = textColor;
        m_pictureBackground = background;
    }

    ++m_frame;
    std::vector<QRect> drawnAreas;
    std::vector<std::pair<QPointF, quint32>> lines;
    drawnAreas.reserve(std::size_t(n));
    lines.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const qint32 id = m_drawn[std::size_t(i)];
        Visitor& v = m_visitors[std::size_t(id)];
        const double g = L * double(v.geoTexts.size());
        // Evenly spread (2 pi i / n) unless the layout keeps places.
        const double a = options.DiagramRotation
            + (m_turns.empty() ? 2 * kPi * i / n : 2 * kPi * m_turns[std::size_t(i)].first / m_turns[std::size_t(i)].second);
        const double x = m_ring.ax * std::cos(a) + rx + v.addressWidth - m_referenceWidth / 2;
        const double y = m_ring.ay * std::sin(a) + ry - 0.25 * ry + 20;
        // Whole pixels of the image; the picture position they stand for.
        const QPoint at(originPixel(scale * x + offset.x()), originPixel(scale * y + offset.y()));
        const double px = (at.x() - offset.x()) / scale;
        const double py = (at.y() - offset.y()) / scale;
        m_extents.push_back(footprint(v, options.showBandWidth, sources).translated(x, y));

        // The index's stable number; a log nobody numbered asks the shared registry as it always did.
        const qint32 number = index().visitor(id).color >= 0 ? index().visitor(id).color
                                                              : modUserColor::GetUserIndex(1, index().visitor(id).host);
        colors.box = fromQColor(modUserColor::UserColor(number));
        colors.boxText = TextColorOn(modUserColor::UserColorSum(number));
        const bool kept = !v.picture.isNull() && v.pictureLabels == options.showBandWidth && v.pictureColor == colors.box;
        const QRect area = kept ? QRect(-v.pictureOrigin, v.picture.size())
                                : pictureArea(v, sources, options.showBandWidth, scale);
        const QRect target = area.translated(at);
        if (target.intersects(imageRect)) {
            // A kept picture carries the plain background around its box: where that would cover a
            // box drawn before, the box is painted in place. So is one reaching past the top or left
            // edge, where rectangles at negative fractional positions round the other way. Only
            // boxes drawn from a picture keep one.
            const bool inPlace = target.left() < 0 || target.top() < 0
                || std::any_of(drawnAreas.begin(), drawnAreas.end(),
                               [&target](const QRect& drawn) { return drawn.intersects(target); });
            if (inPlace) {
                if (scale != 1)
                    surface.setTransform(QTransform::fromScale(scale, scale));
                paintBox(surface, v, at.x() / scale, at.y() / scale, colors, sources, options.showBandWidth);
                surface.setTransform(QTransform());
            } else {
                if (!kept)
                    makePicture(v, area, colors, sources, options.showBandWidth, scale);
                surface.PaintPicture(v.picture, target.x(), target.y());
                v.pictureFrame = m_frame;
                m_pictured.push_back(id);
            }
            drawnAreas.push_back(target);
        }
        const QRectF boxArea(QPointF(px - 5, py - 5), QPointF(px + roundHalfEven(v.widest + 10), py + roundHalfEven(L + g + 5)));
        const QRectF box = view.mapRect(boxArea);
        m_boxes.emplace_back(i, QRect(QPoint(int(std::floor(box.left() + 0.5)), int(std::floor(box.top() + 0.5))),
                                      QPoint(int(std::floor(box.right() + 0.5)) - 1, int(std::floor(box.bottom() + 0.5)) - 1)));
        lines.push_back({lineEndAtBox(QPointF(W / 2, H / 2), QPointF(px > W / 2 ? px : px + v.boldWidth, py + L), boxArea),
                         colors.box});
    }

    // Pictures of boxes not drawn from one this time are let go: memory follows what is on screen.
    std::vector<qint32> stillPictured;
    for (qint32 id : m_pictured) {
        Visitor& v = m_visitors[std::size_t(id)];
        if (v.pictureFrame == m_frame)
            stillPictured.push_back(id);
        else
            v.picture = QImage();
    }
    std::sort(stillPictured.begin(), stillPictured.end());
    stillPictured.erase(std::unique(stillPictured.begin(), stillPictured.end()), stillPictured.end());
    m_pictured = std::move(stillPictured);

    // The connection lines over all the boxes, in the boxes' order.
    surface.setTransform(view);
    surface.DrawWidth = lineWidth;
    for (const auto& [end, color] : lines) {
        surface.ForeColor = color;
        surface.Line(float(W / 2), float(H / 2), float(end.x()), float(end.y()));
    }
    surface.DrawWidth = 1;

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
    surface.setTransform(QTransform());

    if (m_hidden > 0) {
        // Last, so no box covers it.
        const QString note = hiddenVisitorsNote(m_hidden);
        const float noteX = 8;
        const float noteY = float(H - L - 8);
        surface.Box(noteX - 3, noteY - 2, noteX + surface.TextWidth(note) + 3, float(noteY + L + 2), background);
        surface.ForeColor = textColor;
        surface.CurrentX = noteX;
        surface.CurrentY = noteY;
        surface.Print(note);
    }
    return true;
}

std::vector<quint64> DiagramRenderer::signature(const QImage& image, const Sources& sources, const Options& options,
                                                quint32 textColor, quint32 background) const
{
    // Everything the picture is made of: the image's size, the options, the sources, the colours and,
    // per shown visitor, its place, its colour and the texts of its requests.
    const auto bits = [](double d) { return std::bit_cast<quint64>(d); };
    std::vector<quint64> s{quint64(image.width()), quint64(image.height()), quint64(options.DiagramMode),
                           bits(options.DiagramRotation), quint64(options.showBandWidth), bits(options.fontSize),
                           bits(options.viewScale), quint64(qint64(options.viewOffset.x())),
                           quint64(qint64(options.viewOffset.y())), quint64(options.fitVisitors),
                           quint64(options.maxVisitors), quint64(m_extended), quint64(quintptr(sources.flags)),
                           quint64(sources.serverPicture.cacheKey()), textColor, background, index().generation(),
                           quint64(m_hidden), bits(m_ring.ax), bits(m_ring.ay), quint64(qHash(m_geoPath)),
                           quint64(m_drawn.size())};
    s.reserve(s.size() + 6 * m_drawn.size());
    for (std::size_t i = 0; i < m_drawn.size(); ++i) {
        const LogIndex::Visitor& entry = index().visitor(m_drawn[i]);
        const Visitor& v = m_visitors[std::size_t(m_drawn[i])];
        const qint32 number = entry.color >= 0 ? entry.color : modUserColor::GetUserIndex(1, entry.host);
        // Not the index's revision: re-reading a log's last line bumps it with the same texts.
        s.push_back(quint64(m_drawn[i]));
        s.push_back(quint64(qHashRange(v.pathTexts.begin(), v.pathTexts.end())));
        s.push_back(quint64(qHashRange(v.sizeTexts.begin(), v.sizeTexts.end())));
        s.push_back(fromQColor(modUserColor::UserColor(number)));
        s.push_back(m_turns.empty() ? quint64(i) : bits(m_turns[i].first));
        s.push_back(m_turns.empty() ? quint64(m_drawn.size()) : bits(m_turns[i].second));
    }
    return s;
}
