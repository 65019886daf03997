/*
 * Turns the visitors of a log index into laid-out texts and draws them as boxes, keeping as much
 * as it can between drawings. After restart(), follow() gives every visitor id a slot, prepare()
 * fills the slot and prepareSizes() adds the size labels; a drawing is then beginFrame(), paint()
 * for each visitor and endFrame(). Texts are shared through caches keyed by their string, while
 * pictures belong to one box and last as long as successive drawings copy them. Apart from
 * shownPaths(), the methods that take an id index the slots unchecked, so follow() has to come
 * first.
 */
#include "client/diagram/DiagramBoxes.h"

#include "client/diagram/FlagList.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/SystemColor.h"

#include "client/log/DecodeLogLine.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using namespace diagram;

// The caches go along with the boxes because their layouts and widths hold for one font size. No
// slots are left afterwards, so follow() must run before the next prepare() or paint().
void DiagramBoxes::restart(DiagramSurface& surface, bool extended, const QString& geoPath)
{
    m_extended = extended;
    m_fontSize = surface.FontSize();
    m_geoPath = geoPath;
    m_lineHeight = surface.TextHeight();
    clear();
    m_regular.clear();
    m_italic.clear();
    m_widths.clear();
    m_labels.clear();
}

// The list of pictured ids has to go with the boxes, since endFrame() uses its ids as indexes. The
// text caches stay.
void DiagramBoxes::clear()
{
    m_boxes.clear();
    m_pictured.clear();
}

void DiagramBoxes::follow(const LogIndex& index)
{
    // A visitor that left the index leaves its box (texts, picture) too; its id may be a newcomer's.
    const std::size_t count = std::size_t(index.visitorCount());
    // Ids past the new end must leave m_pictured too, or endFrame() would index beyond the vector.
    if (m_boxes.size() > count) {
        m_boxes.resize(count);
        m_boxes.shrink_to_fit();
        m_pictured.erase(std::remove_if(m_pictured.begin(), m_pictured.end(),
                                        [count](qint32 id) { return std::size_t(id) >= count; }),
                         m_pictured.end());
    }
    // New slots start with `ready` false, which makes prepare() build them from scratch.
    m_boxes.resize(count);
    for (std::size_t id = 0; id < count; ++id) {
        Box& v = m_boxes[id];
        if (v.ready && v.serial != index.visitor(qint32(id)).serial)
            v = Box{};
    }
}

QStringList DiagramBoxes::shownPaths(qint32 id) const
{
    // Any id is accepted here; one without a box gives an empty list.
    if (id < 0 || std::size_t(id) >= m_boxes.size())
        return {};
    return m_boxes[std::size_t(id)].pathTexts;
}

// With a line height of 12 and two place names, g is 24: the bottom lies at 12 + 24 + 5 = 41
// without requests, and at 12 + 24 + 10 + 36 + 2 = 84 with three of them.
QRectF DiagramBoxes::footprint(const Box& v, bool showBandWidth, const FlagList* flags) const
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
    // The flag is as high as one line plus 10 and ends 10 left of the text; the 11th unit leaves
    // room for rounding its width.
    if (v.located && flags) {
        const CMemoryDC* flag = flags->flag(v.countryIndex);
        if (flag && flag->hDC() && flag->Height() > 0)
            left = std::min(left, -(L + 10) / flag->Height() * flag->Width() - 11);
    }
    const double bottom = v.paths.empty() ? L + g + 5 : L + g + 10 + L * double(v.paths.size()) + 2;
    return QRectF(QPointF(left, -5), QPointF(right, bottom));
}

qsizetype DiagramBoxes::cacheLimit() const
{
    // About one text per visitor in the log and some room: a busy site's ever new paths do not pile
    // up beyond what its visitors show.
    return qsizetype(m_boxes.size()) + 1024;
}

// The caller sets the surface's italic state to match `italic`, which here merely picks the cache.
// The size is tested before inserting, so a cache holds at most one text more than cacheLimit()
// and then starts over.
PreparedText DiagramBoxes::kept(DiagramSurface& surface, bool italic, const QString& text)
{
    QHash<QString, PreparedText>& kept = italic ? m_italic : m_regular;
    auto it = kept.constFind(text);
    if (it == kept.constEnd()) {
        if (kept.size() > cacheLimit())
            kept.clear();   // texts of visitors that left go; boxes keep theirs (shared)
        it = kept.insert(text, surface.prepare(text));
    }
    return it.value();
}

// The key is the text alone, so every call has to measure in the same face; prepare() calls it
// with bold and italic off.
float DiagramBoxes::keptWidth(DiagramSurface& surface, const QString& text)
{
    auto it = m_widths.constFind(text);
    if (it == m_widths.constEnd()) {
        if (m_widths.size() > cacheLimit())
            m_widths.clear();
        it = m_widths.insert(text, surface.TextWidth(text));
    }
    return it.value();
}

// Works in two stages: address and places once per visitor serial, request texts whenever the
// entry's revision differs from the box's. When neither has changed, the call returns without
// laying out anything.
void DiagramBoxes::prepare(DiagramSurface& surface, const LogIndex& index, clsHostIP* geo, qint32 id)
{
    const LogIndex::Visitor& entry = index.visitor(id);
    Box& v = m_boxes[std::size_t(id)];
    // A different serial means that the id now belongs to another visitor, so nothing of the old
    // box may survive.
    if (!v.ready || v.serial != entry.serial) {
        v = Box{};
        v.serial = entry.serial;
        v.address = displayText(entry.host);
        v.addressWidth = surface.TextWidth(v.address);
        surface.setFontBold(true);
        v.boldWidth = surface.TextWidth(v.address);
        surface.setFontBold(false);
        QString country, city, region;
        // The result is stored in the index entry, so it outlives this box: after clear() the same
        // data path needs no second lookup. With an empty path the lookup is repeated each time
        // the box is built.
        if (m_extended) {
            // The place is looked up once per visitor and data files; the index carries it.
            LogIndex::Place& place = entry.place;
            if (place.source != m_geoPath || m_geoPath.isEmpty()) {
                place = LogIndex::Place{};
                place.source = m_geoPath;
                const QString trimmed = v.address.trimmed();
                // An address that fails the check stays unlocated, but its source is already
                // noted, so with a non-empty path it is not tried again. `geo` is used here alone
                // and must not be null when an address passes.
                if (clsHostIP::CheckAddr(trimmed)) {
                    geo->setAddress(trimmed);
                    place.located = true;
                    place.country = geo->CountryShown();
                    place.city = geo->City();
                    place.region = geo->State();
                    place.countryIndex = geo->CountryIndex();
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
        // Has to stay between switching bold off and italic on: keptWidth() stores regular-face
        // widths.
        v.widest = float(ArrayMax({double(v.boldWidth), double(keptWidth(surface, country)),
                                   double(keptWidth(surface, city)), double(keptWidth(surface, region))}));
        surface.setFontItalic(true);
        // Empty names add no text, so geoTexts.size() is the number of lines below the address,
        // from which all the heights are worked out.
        for (const QString* text : {&country, &city, &region}) {
            if (!text->isEmpty())
                v.geoTexts.push_back(kept(surface, true, *text));
        }
        surface.setFontItalic(false);
        surface.setFontBold(true);
        surface.setFontUnderline(true);
        v.addressText = surface.prepare(v.address);
        // The face must be plain again before the request texts below are laid out and cached as
        // regular.
        surface.setFontBold(false);
        surface.setFontUnderline(false);
        v.ready = true;
        // Any value other than the entry's would do: with an entry at 7 the box gets 8, fails the
        // comparison below, has its requests made and ends at 7.
        v.revision = entry.revision + 1;   // paths below
    }
    if (v.revision == entry.revision)
        return;
    // The old size labels and picture show the former requests; sizesReady tells the caller to run
    // prepareSizes() again before a drawing with labels.
    v.revision = entry.revision;
    v.sizesReady = false;
    v.picture = QImage();
    v.paths.clear();
    v.pathTexts.clear();
    v.sizeTexts.clear();
    const LogSnapshot& log = *index.snapshot();
    const QLocale locale;
    // Each pass adds one element to pathTexts, paths and sizeTexts, so the same index means the
    // same request in all three. The stored line goes through lineOf() before it addresses the log
    // or the servers.
    for (qint64 line : entry.firstRequests) {
        const LogLineFields fields = index.format()->locate(log.line(index.lineOf(line)));
        const QByteArrayView server = m_servers ? m_servers->nameOf(index.lineOf(line)) : QByteArrayView();
        v.pathTexts.append((server.isEmpty() ? QString() : QString::fromUtf8(server) + QStringLiteral(" › "))
                           + shownPath(displayText(fields.path.toByteArray())));
        v.paths.push_back(kept(surface, false, v.pathTexts.back()));
        v.sizeTexts.push_back(displayText(SizeText(fields.sizeField, locale)));
    }
}

// The pointer is kept, not the object: prepare() reads names through it later, so it must stay
// valid until replaced or set to null. The names are copied for comparison.
void DiagramBoxes::setServers(const LineServers* servers)
{
    m_servers = servers;
    const std::vector<QByteArray> names = servers ? servers->names() : std::vector<QByteArray>();
    if (names == m_serverNames)
        return;
    m_serverNames = names;
    // Request texts name the servers now (or no longer): made again at their next drawing.
    for (Box& box : m_boxes)
        box.revision = ~box.revision;
}

// Needs the sizeTexts made by prepare(). The four lists filled here run parallel to them, one
// element per request, and paintBox() relies on that.
void DiagramBoxes::prepareSizes(DiagramSurface& surface, qint32 id)
{
    Box& v = m_boxes[std::size_t(id)];
    v.sizes.clear();
    v.sizeWidths.clear();
    v.sizeSpaceWidths.clear();
    v.sizeColors.clear();
    for (const QString& size : v.sizeTexts) {
        auto it = m_labels.constFind(size);   // few distinct size texts
        if (it == m_labels.constEnd()) {
            if (m_labels.size() > cacheLimit())
                m_labels.clear();
            // The width with a trailing space is how far left of the request the label starts,
            // which leaves a gap of one space between the two.
            it = m_labels.insert(size, Label{surface.prepare(size), surface.TextWidth(size),
                                             surface.TextWidth(size + QLatin1Char(' ')), sizeLabelColor(size)});
        }
        v.sizes.push_back(it->text);
        v.sizeWidths.push_back(it->width);
        v.sizeSpaceWidths.push_back(it->spaceWidth);
        v.sizeColors.push_back(it->color);
    }
    v.sizesReady = true;
    // paint() compares whether a picture has labels, not what they say, so one with former labels
    // has to go.
    v.picture = QImage();
}

// Scales the flag to one line plus 10 in height and keeps its proportions: with a line height of
// 14, a flag of 18 by 12 becomes 24 / 12 * 18 = 36 wide. The height test also prevents a division
// by zero.
int DiagramBoxes::flagWidth(const Box& v, const FlagList* flags) const
{
    if (!v.located || !flags)
        return 0;
    const CMemoryDC* flag = flags->flag(v.countryIndex);
    if (!flag || !flag->hDC() || flag->Height() <= 0)
        return 0;
    return roundHalfEven((m_lineHeight + 10) / flag->Height() * flag->Width());
}

// Paints the requests first, then the box, its texts and the flag, so the box covers whatever
// reaches under it. Labels need prepareSizes() to have run, as the size lists are indexed
// unchecked.
void DiagramBoxes::paintBox(DiagramSurface& surface, const Box& v, double x, double y, const Colors& colors,
                            const FlagList* flags, bool labels) const
{
    const double L = m_lineHeight;
    const double g = L * double(v.geoTexts.size());
    surface.CurrentX = float(x);
    surface.CurrentY = float(y + L + g + 10);
    for (std::size_t j = 0; j < v.paths.size(); ++j) {
        surface.CurrentX = float(x);
        // The colour array has kMaxRequestsShown entries, so a box may not hold more requests than
        // that.
        surface.ForeColor = colors.requests[j];
        surface.Print(v.paths[j]);
        surface.CurrentX = float(x);
        if (labels) {
            surface.ForeColor = 0x00FFFFFFu;
            surface.CurrentX = float(x - v.sizeSpaceWidths[j]);
            // Printing the request has moved CurrentY down a line; going back by L puts the label
            // beside it, and printing the label moves down again for the next request.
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
    // Cutting off the fraction makes x = 100.2 and x = 100.7 give the same left edge, 95, and the
    // same right edge.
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

    if (const int w = flagWidth(v, flags)) {
        const CMemoryDC* flag = flags->flag(v.countryIndex);
        // The flag ends at x - 10 and the box starts at x - 5, which leaves 5 units between them.
        surface.PaintPicture(*flag->hDC(), int(x) - w - 10, int(y), w, roundHalfEven(L + 10));
    }
}

namespace {
constexpr int kCompactPad = 4;   // around the address in a small box
constexpr int kCompactGap = 3;   // between the flag and the box
} // namespace

// With a line height of 12, an address 70.3 wide and a flag of 18 by 12, the area runs from -4 - 3
// - 18 = -25 to 71 + 4 = 75 across and from -4 to 16 down.
QRectF DiagramBoxes::compactFootprint(const Box& v, const FlagList* flags) const
{
    const double L = m_lineHeight;
    double left = -kCompactPad;
    if (v.located && flags) {
        const CMemoryDC* flag = flags->flag(v.countryIndex);
        if (flag && flag->hDC() && flag->Height() > 0)
            left -= kCompactGap + std::ceil(L / flag->Height() * flag->Width());
    }
    const double right = std::ceil(std::max(double(v.boldWidth), double(v.addressText.width))) + kCompactPad;
    return QRectF(QPointF(left, -kCompactPad), QPointF(right, L + kCompactPad));
}

// Uses the same pads, gap and rounded-up widths as compactFootprint(); change both together, or
// boxes placed by the footprint may overlap when painted.
void DiagramBoxes::paintCompact(DiagramSurface& surface, const Box& v, double x, double y, const Colors& colors,
                                const FlagList* flags) const
{
    const double L = m_lineHeight;
    const int right = int(x) + int(std::ceil(std::max(double(v.boldWidth), double(v.addressText.width)))) + kCompactPad;
    surface.FillSolid = true;
    surface.FillColor = colors.box;
    surface.ForeColor = colors.box;
    surface.RoundRect(int(x) - kCompactPad, int(y) - kCompactPad, right, int(y) + roundHalfEven(L) + kCompactPad,
                      kCornerSize / 2, kCornerSize / 2);
    surface.CurrentX = float(x);
    surface.CurrentY = float(y);
    surface.ForeColor = colors.boxText;
    surface.Print(v.addressText);
    if (v.located && flags) {
        const CMemoryDC* flag = flags->flag(v.countryIndex);
        if (flag && flag->hDC() && flag->Height() > 0) {
            const int w = int(std::ceil(L / flag->Height() * flag->Width()));
            surface.PaintPicture(*flag->hDC(), int(x) - kCompactPad - kCompactGap - w, int(y), w, roundHalfEven(L));
        }
    }
}

// Must cover all that paintBox() draws, since the picture's edge cuts off the rest. Edges are
// rounded outwards after scaling: at scale 1 and line height 14 the margin is 2 + 5 = 7, so a left
// edge of -5 becomes -12.
QRect DiagramBoxes::pictureArea(const Box& v, const FlagList* flags, bool labels, double scale) const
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
    if (const int w = flagWidth(v, flags))
        left = std::min(left, -double(w) - 10);
    // Slanted and underlined glyphs reach past their advance; the margin keeps them.
    const int margin = 2 + int(std::ceil(0.3 * L * scale));
    const int pl = int(std::floor(left * scale)) - margin;
    const int pt = int(std::floor(top * scale)) - margin;
    const int pr = int(std::ceil(right * scale)) + margin;
    const int pb = int(std::ceil(bottom * scale)) + margin;
    return QRect(pl, pt, pr - pl, pb - pt);
}

void DiagramBoxes::makePicture(Box& v, const QRect& area, const Colors& colors, const FlagList* flags, bool labels)
{
    const double scale = m_pictureScale;
    v.picture = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    // On the plain background, not transparent: soft text edges blended onto a transparent image and
    // then onto the background can come out one level off from blending them onto it directly.
    v.picture.fill(toQColor(m_pictureBackground));
    // An area starting at (-12, -12) puts the text origin at pixel (12, 12) of the picture.
    v.pictureOrigin = -area.topLeft();
    v.pictureLabels = labels;
    v.pictureColor = colors.box;
    DiagramSurface surface(&v.picture, m_fontSize);
    // The origin is passed, not translated: a glyph run's underline would be moved twice.
    if (scale != 1)
        surface.setTransform(QTransform::fromScale(scale, scale));
    // The transform multiplies by the scale, so the pixel origin is divided first: 21 pixels at
    // scale 2 are passed as 10.5 units and land on 21 again.
    paintBox(surface, v, v.pictureOrigin.x() / scale, v.pictureOrigin.y() / scale, colors, flags, labels);
}

// Has to precede the paint() calls, which take scale and background from the members set here. The
// scale is compared exactly, so even a tiny change drops every picture.
void DiagramBoxes::beginFrame(double scale, quint32 textColor, quint32 background)
{
    if (scale != m_pictureScale || textColor != m_pictureText || background != m_pictureBackground) {
        for (Box& v : m_boxes)
            v.picture = QImage();
        m_pictureScale = scale;
        m_pictureText = textColor;
        m_pictureBackground = background;
    }
    // A new number makes all pictures count as unused until paint() stamps them.
    ++m_frame;
    m_drawnAreas.clear();
}

void DiagramBoxes::paint(DiagramSurface& surface, qint32 id, const QPoint& at, const Colors& colors,
                         const FlagList* flags, bool labels, const QRect& imageRect)
{
    Box& v = m_boxes[std::size_t(id)];
    const double scale = m_pictureScale;
    const bool kept = !v.picture.isNull() && v.pictureLabels == labels && v.pictureColor == colors.box;
    // A kept picture's origin and size give back the very area it was made for, which saves
    // measuring the box again.
    const QRect area = kept ? QRect(-v.pictureOrigin, v.picture.size()) : pictureArea(v, flags, labels, scale);
    const QRect target = area.translated(at);
    // A box outside the image is neither recorded nor stamped, so endFrame() releases its picture.
    if (target.intersects(imageRect)) {
        // A kept picture carries the plain background around its box: where that would cover a
        // box drawn before, the box is painted in place. So is one reaching past the top or left
        // edge, where rectangles at negative fractional positions round the other way. Only
        // boxes drawn from a picture keep one.
        const bool inPlace = target.left() < 0 || target.top() < 0
            || std::any_of(m_drawnAreas.begin(), m_drawnAreas.end(),
                           [&target](const QRect& drawn) { return drawn.intersects(target); });
        if (inPlace) {
            if (scale != 1)
                surface.setTransform(QTransform::fromScale(scale, scale));
            paintBox(surface, v, at.x() / scale, at.y() / scale, colors, flags, labels);
            // Back to plain pixels, because pictures of later boxes are copied at pixel positions.
            surface.setTransform(QTransform());
        } else {
            if (!kept)
                makePicture(v, area, colors, flags, labels);
            surface.PaintPicture(v.picture, target.x(), target.y());
            v.pictureFrame = m_frame;
            m_pictured.push_back(id);
        }
        // Recorded for both ways of painting, so a later box that overlaps this one is painted in
        // place. The order of the paint() calls thus decides which boxes are copied.
        m_drawnAreas.push_back(target);
    }
}

// The list holds the ids carried over from the last drawing followed by those added in this one; a
// stamp other than the current frame number costs a box its picture.
void DiagramBoxes::endFrame()
{
    std::vector<qint32> stillPictured;
    for (qint32 id : m_pictured) {
        Box& v = m_boxes[std::size_t(id)];
        if (v.pictureFrame == m_frame)
            stillPictured.push_back(id);
        else
            v.picture = QImage();
    }
    // An id carried over and drawn again is listed twice, and std::unique removes neighbours
    // alone: 3, 5, 5, 3 must become 3, 3, 5, 5 before it can shrink to 3, 5.
    std::sort(stillPictured.begin(), stillPictured.end());
    stillPictured.erase(std::unique(stillPictured.begin(), stillPictured.end()), stillPictured.end());
    m_pictured = std::move(stillPictured);
}
