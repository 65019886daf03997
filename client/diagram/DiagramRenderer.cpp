#include "client/diagram/DiagramRenderer.h"

#include "client/diagram/DiagramStyle.h"
#include "client/colors/SystemColor.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/modUserColor.h"
#include "client/colors/TableColors.h"

#include <QHash>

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
            const DiagramBoxes::Box& v = m_parts.box(id);
            // Relative to the ring's point: the address's corner sits TW(A) - TW(R) / 2 right of it.
            const QRectF extent = m_parts.footprint(v, options.showBandWidth, sources.flags).translated(v.addressWidth - m_referenceWidth / 2, 0);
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

namespace {

// The server's box in the middle of the picture, as drawn.
QRectF serverArea(double W, double H, double L)
{
    const int half = kServerPictureSize / 2;
    return QRectF(QPointF(W / 2 - half - 5, H / 2 - half - 5), QPointF(W / 2 + half + 5, H / 2 + half + L + 5));
}

// The note in the lower left corner, wide enough for any count.
QRectF noteArea(DiagramSurface& surface, double H, double L)
{
    return QRectF(QPointF(5, H - L - 10), QPointF(11 + surface.TextWidth(hiddenVisitorsNote(9999999)), H));
}

} // namespace

void DiagramRenderer::chooseCompact(DiagramSurface& surface, const Sources& sources, const Options& options)
{
    const double W = surface.ScaleWidth();
    const double H = surface.ScaleHeight();
    const LogIndex& ix = index();
    const double L = m_parts.lineHeight();
    // The most recently active first; everyone of a log of a few thousand visitors, so one that did
    // not fit does not find room later just because it became the most recent.
    const std::size_t most = 5000;
    const std::size_t wanted = options.maxVisitors > 0 ? std::min(most, std::size_t(options.maxVisitors)) : most;
    std::vector<CompactLayout::Item> queue;
    std::vector<char> seen(std::size_t(ix.visitorCount()), 0);
    for (qsizetype line = ix.lineCount() - 1; line >= 0 && queue.size() < wanted; --line) {
        const qint32 id = ix.visitorOf(line);
        if (id < 0 || seen[std::size_t(id)])
            continue;
        seen[std::size_t(id)] = 1;
        queue.push_back({id, m_parts.compactFootprint(m_parts.box(id), sources.flags).size()});
    }
    CompactLayout::Frame frame;
    frame.picture = QSizeF(W, H);
    frame.rowHeight = L + 8;
    frame.centre = QPointF(W / 2, H / 2);
    frame.rotation = options.DiagramRotation;
    frame.obstacles = {serverArea(W, H, L), noteArea(surface, H, L)};
    std::vector<CompactLayout::Placed> placed = m_compactLayout.update(frame, queue, options.holdPlaces);
    // Drawn by first appearance, so the order does not change with activity.
    std::vector<qint32> order(std::size_t(ix.visitorCount()), 0);
    const std::vector<qint32>& shown = ix.shownVisitors();
    for (std::size_t i = 0; i < shown.size(); ++i)
        order[std::size_t(shown[i])] = qint32(i);
    std::sort(placed.begin(), placed.end(),
              [&order](const auto& a, const auto& b) { return order[std::size_t(a.id)] < order[std::size_t(b.id)]; });
    m_drawn.clear();
    m_turns.clear();
    for (const CompactLayout::Placed& p : placed) {
        const QRectF f = m_parts.compactFootprint(m_parts.box(p.id), sources.flags);
        // The address's corner on whole units, as the full drawing does.
        m_drawn.push_back(p.id);
        m_turns.emplace_back(std::round(p.box.left() - f.left()), std::round(p.box.top() - f.top()));
    }
    m_hidden = int(shown.size()) - int(m_drawn.size());
}

void DiagramRenderer::paintCompact(DiagramSurface& surface, const Sources& sources, const Options& options,
                                   DiagramBoxes::Colors colors, int lineWidth, quint32 textColor, quint32 background)
{
    const double W = surface.ScaleWidth();
    const double H = surface.ScaleHeight();
    const double L = m_parts.lineHeight();
    const double scale = options.viewScale > 0 ? options.viewScale : 1;
    const QPointF shift(options.viewOffset.x() / scale, options.viewOffset.y() / scale);
    const QTransform view = QTransform().translate(options.viewOffset.x(), options.viewOffset.y()).scale(scale, scale);
    // Boxes are painted at the view's scale with their corners moved by the offset (a translated glyph
    // run would move its underline twice).
    surface.setTransform(QTransform::fromScale(scale, scale));
    auto colorsOf = [&](qint32 id) {
        const LogIndex::Visitor& entry = index().visitor(id);
        const qint32 number = entry.color >= 0 ? entry.color : modUserColor::GetUserIndex(1, entry.host);
        colors.box = fromQColor(modUserColor::UserColor(number));
        colors.boxText = TextColorOn(modUserColor::UserColorSum(number));
        return colors;
    };
    // The lines first: with rings inside rings they would cross the inner boxes' addresses.
    const QPointF centre(W / 2, H / 2);
    surface.DrawWidth = std::max(1, lineWidth - 1);
    for (std::size_t i = 0; i < m_drawn.size(); ++i) {
        const qint32 id = m_drawn[i];
        const QRectF f = m_parts.compactFootprint(m_parts.box(id), sources.flags)
                             .translated(m_turns[i].first, m_turns[i].second);
        const QPointF end = lineEndAtBox(centre, f.center(), f);
        surface.ForeColor = colorsOf(id).box;
        surface.Line(float(centre.x() + shift.x()), float(centre.y() + shift.y()), float(end.x() + shift.x()),
                     float(end.y() + shift.y()));
    }
    surface.DrawWidth = 1;
    m_boxes.clear();
    m_extents.clear();
    int expandedAt = -1;
    for (std::size_t i = 0; i < m_drawn.size(); ++i) {
        const qint32 id = m_drawn[i];
        const DiagramBoxes::Box& v = m_parts.box(id);
        const QPointF at(m_turns[i].first, m_turns[i].second);
        m_parts.paintCompact(surface, v, at.x() + shift.x(), at.y() + shift.y(), colorsOf(id), sources.flags);
        const QRectF f = m_parts.compactFootprint(v, sources.flags).translated(at);
        m_extents.push_back(f);
        m_boxes.emplace_back(int(i), view.mapRect(f).toAlignedRect());
        if (id == options.expanded)
            expandedAt = int(i);
    }
    // The server over the lines' common end.
    surface.FillSolid = true;
    surface.FillColor = kColorInfoBackground;
    surface.ForeColor = 0;
    const int half = kServerPictureSize / 2;
    const QPointF s = centre + shift;
    surface.RoundRect(roundHalfEven(s.x() - half - 5), roundHalfEven(s.y() - half - 5), roundHalfEven(s.x() + half + 5),
                      roundHalfEven(s.y() + half + L + 5), kCornerSize, kCornerSize);
    surface.PaintPicture(sources.serverPicture, roundHalfEven(s.x() - half), roundHalfEven(s.y() - half));
    surface.CurrentX = float(s.x() - m_serverTextWidth / 2);
    surface.CurrentY = float(s.y() + half);
    surface.Print(m_serverText);

    // The chosen visitor whole, over everything, moved inside the picture where it would reach out.
    if (expandedAt >= 0) {
        const qint32 id = m_drawn[std::size_t(expandedAt)];
        const DiagramBoxes::Box& v = m_parts.box(id);
        const QRectF whole = m_parts.footprint(v, options.showBandWidth, sources.flags);
        QPointF at(m_turns[std::size_t(expandedAt)].first, m_turns[std::size_t(expandedAt)].second);
        const QRectF visible = QRectF(QPointF(0, 0), QSizeF(W, H)).translated(-shift);
        const QRectF placed = whole.translated(at);
        at.rx() += std::max(0.0, visible.left() + 2 - placed.left()) - std::max(0.0, placed.right() - visible.right() + 2);
        at.ry() += std::max(0.0, visible.top() + 2 - placed.top()) - std::max(0.0, placed.bottom() - visible.bottom() + 2);
        at = QPointF(std::round(at.x()), std::round(at.y()));
        const QRectF panel = whole.translated(at).adjusted(-3, -3, 3, 3);
        const DiagramBoxes::Colors c = colorsOf(id);
        surface.FillSolid = true;
        surface.FillColor = background;
        surface.ForeColor = c.box;
        surface.RoundRect(int(std::floor(panel.left() + shift.x())), int(std::floor(panel.top() + shift.y())),
                          int(std::ceil(panel.right() + shift.x())), int(std::ceil(panel.bottom() + shift.y())),
                          kCornerSize, kCornerSize);
        if (options.showBandWidth && !v.sizesReady)
            m_parts.prepareSizes(surface, id);
        m_parts.paintWhole(surface, m_parts.box(id), at.x() + shift.x(), at.y() + shift.y(), c, sources.flags,
                           options.showBandWidth);
        m_extents[std::size_t(expandedAt)] = whole.translated(at);
        m_boxes.emplace_back(expandedAt, view.mapRect(panel).toAlignedRect());
    }
    surface.setTransform(QTransform());

    if (m_hidden > 0) {
        const QString note = hiddenVisitorsNote(m_hidden);
        const float noteX = 8;
        const float noteY = float(H - L - 8);
        surface.Box(noteX - 3, noteY - 2, noteX + surface.TextWidth(note) + 3, float(noteY + L + 2), background);
        surface.ForeColor = textColor;
        surface.CurrentX = noteX;
        surface.CurrentY = noteY;
        surface.Print(note);
    }
}

void DiagramRenderer::invalidate()
{
    m_layout.reset();
    m_compactLayout.reset();
    m_layoutKey = LayoutKey{};
    m_signature.clear();
    m_hidden = 0;
    m_built = false;
    m_ownIndex.reset();
    m_drawn.clear();
    m_parts.clear();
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

qint32 DiagramRenderer::visitorIdAt(const QPoint& point) const
{
    const int at = entryAt(point);
    return at < 0 ? -1 : m_drawn[std::size_t(at)];
}

const LogIndex::Visitor* DiagramRenderer::visitorAt(const QPoint& point) const
{
    const int at = entryAt(point);
    return at < 0 ? nullptr : &index().visitor(m_drawn[std::size_t(at)]);
}

QStringList DiagramRenderer::shownPaths(qint32 visitor) const
{
    return m_parts.shownPaths(visitor);
}


void DiagramRenderer::restart(DiagramSurface& surface, const Sources& sources, bool extended)
{
    m_built = true;
    m_generation = index().generation();
    m_extended = extended;
    m_layoutKey = LayoutKey{};   // every part of the picture may have another size: lay out again
    m_fontSize = surface.FontSize();
    m_geoPath = sources.geo ? sources.geo->DataPath() : QString();
    m_parts.restart(surface, extended, m_geoPath);
    m_referenceWidth = surface.TextWidth(QString::fromLatin1(kReferenceAddress));
    m_serverLabel = QString::fromLatin1(kServerText);
    m_serverTextWidth = surface.TextWidth(m_serverLabel);
    m_serverText = surface.prepare(m_serverLabel);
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
    // Several servers: the centre names them all.
    QString serverLabel = QString::fromLatin1(kServerText);
    if (sources.servers && sources.servers->serverCount() > 0) {
        QStringList names;
        for (const QByteArray& name : sources.servers->names())
            names << QString::fromUtf8(name);
        serverLabel = names.join(QStringLiteral(" · "));
    }
    if (serverLabel != m_serverLabel) {
        m_serverLabel = serverLabel;
        m_serverTextWidth = surface.TextWidth(m_serverLabel);
        m_serverText = surface.prepare(m_serverLabel);
    }
    m_drawn = index().shownVisitors();
    m_parts.follow(index());
    m_parts.setServers(sources.servers.get());
    for (qint32 id : m_drawn) {
        m_parts.prepare(surface, index(), sources.geo, id);
        if (options.showBandWidth && !m_parts.box(id).sizesReady)
            m_parts.prepareSizes(surface, id);
    }
    const double W = surface.ScaleWidth();
    const double H = surface.ScaleHeight();
    const double L = m_parts.lineHeight();
    const double rx = W / 2 - m_referenceWidth;
    const double ry = H / 2 - L;
    m_turns.clear();
    m_hidden = 0;
    m_fullRing = {rx, 0.75 * ry};
    if (options.fitVisitors)
        choosePlaces(sources, options, W, H, rx, ry);
    else
        m_ring = m_fullRing;
    // Small boxes only when fewer than asked for fit whole (a cap on the count is no crowd).
    const std::size_t asked = options.maxVisitors > 0
        ? std::min(index().shownVisitors().size(), std::size_t(options.maxVisitors))
        : index().shownVisitors().size();
    m_compact = options.compact && options.fitVisitors && m_drawn.size() < asked;
    if (m_compact)
        chooseCompact(surface, sources, options);
    const int n = int(m_drawn.size());
    const double scale = options.viewScale > 0 ? options.viewScale : 1;
    const QPoint offset = options.viewOffset;
    const QTransform view = QTransform().translate(offset.x(), offset.y()).scale(scale, scale);
    const QRect imageRect = image.rect();

    // Colours read once per drawing: the palette may change between drawings.
    DiagramBoxes::Colors colors{};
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
    // Only now: a drawing left as it was keeps the boxes the pointer finds.
    m_boxes.clear();
    m_extents.clear();
    surface.Cls();
    if (m_compact) {
        paintCompact(surface, sources, options, colors, lineWidth, textColor, background);
        return true;
    }
    m_parts.beginFrame(scale, textColor, background);

    std::vector<std::pair<QPointF, quint32>> lines;
    lines.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const qint32 id = m_drawn[std::size_t(i)];
        const DiagramBoxes::Box& v = m_parts.box(id);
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
        m_extents.push_back(m_parts.footprint(v, options.showBandWidth, sources.flags).translated(x, y));

        // The index's stable number; a log nobody numbered asks the shared registry as it always did.
        const qint32 number = index().visitor(id).color >= 0 ? index().visitor(id).color
                                                              : modUserColor::GetUserIndex(1, index().visitor(id).host);
        colors.box = fromQColor(modUserColor::UserColor(number));
        colors.boxText = TextColorOn(modUserColor::UserColorSum(number));
        m_parts.paint(surface, id, at, colors, sources.flags, options.showBandWidth, imageRect);
        const QRectF boxArea(QPointF(px - 5, py - 5), QPointF(px + roundHalfEven(v.widest + 10), py + roundHalfEven(L + g + 5)));
        const QRectF box = view.mapRect(boxArea);
        m_boxes.emplace_back(i, QRect(QPoint(int(std::floor(box.left() + 0.5)), int(std::floor(box.top() + 0.5))),
                                      QPoint(int(std::floor(box.right() + 0.5)) - 1, int(std::floor(box.bottom() + 0.5)) - 1)));
        lines.push_back({lineEndAtBox(QPointF(W / 2, H / 2), QPointF(px > W / 2 ? px : px + v.boldWidth, py + L), boxArea),
                         colors.box});
    }

    m_parts.endFrame();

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
                           quint64(m_drawn.size()), quint64(m_compact), quint64(qint64(options.expanded))};
    s.reserve(s.size() + 6 * m_drawn.size());
    for (std::size_t i = 0; i < m_drawn.size(); ++i) {
        const LogIndex::Visitor& entry = index().visitor(m_drawn[i]);
        const DiagramBoxes::Box& v = m_parts.box(m_drawn[i]);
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
