#include "client/diagram/CompactLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr std::size_t kLookAhead = 6;

} // namespace

bool CompactLayout::Frame::operator==(const Frame& o) const
{
    return picture == o.picture && rowHeight == o.rowHeight && centre == o.centre && obstacles == o.obstacles
        && rotation == o.rotation;
}

void CompactLayout::reset()
{
    m_haveFrame = false;
    m_placed.clear();
    m_centreOf.clear();
    m_reach = 0;
}

const std::vector<CompactLayout::Placed>& CompactLayout::update(const Frame& frame, const std::vector<Item>& queue,
                                                                bool hold)
{
    if (!m_haveFrame || !(frame == m_frame))
        m_centreOf.clear();
    m_frame = frame;
    m_haveFrame = true;
    const QRectF inside(QPointF(0, 0), frame.picture);
    std::vector<QRectF> taken;   // with their margins
    auto boxAt = [](const Item& item, QPointF centre) {
        return QRectF(centre.x() - item.size.width() / 2, centre.y() - item.size.height() / 2, item.size.width(),
                      item.size.height());
    };
    auto free = [&](const QRectF& box) {
        const QRectF r = box.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        if (!inside.contains(r))
            return false;
        auto hits = [&r](const QRectF& o) { return o.intersects(r); };
        return std::none_of(frame.obstacles.begin(), frame.obstacles.end(), hits)
            && std::none_of(taken.begin(), taken.end(), hits);
    };
    auto take = [&](const QRectF& box) { taken.push_back(box.adjusted(-kMargin, -kMargin, kMargin, kMargin)); };

    // Those shown last time stay where they were: all of them while held, else those still among as
    // many of the most recent as the last layout reached.
    const std::size_t keepWithin = hold ? queue.size() : std::min(queue.size(), m_reach);
    std::vector<char> done(queue.size(), 0);
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < keepWithin; ++i) {
        const auto it = m_centreOf.find(queue[i].id);
        if (it == m_centreOf.end())
            continue;
        const QRectF box = boxAt(queue[i], it->second);
        if (free(box)) {
            take(box);
            placed.push_back({queue[i].id, box});
            done[i] = 1;
        }
    }
    // The others in order, each at the first free spot of the walk round the rings.
    std::size_t next = 0;
    auto skipDone = [&] {
        while (next < queue.size() && done[next])
            ++next;
    };
    skipDone();
    const double h = frame.rowHeight + 2 * kMargin;
    // Rings a box's height apart at the top and bottom and a usual box's width apart at the sides.
    std::vector<double> widths;
    for (const Item& item : queue)
        widths.push_back(item.size.width());
    double usual = h;
    if (!widths.empty()) {
        std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(widths.size() / 2), widths.end());
        usual = widths[widths.size() / 2] + 2 * kMargin;
    }
    const double ax0 = std::min(frame.centre.x(), inside.width() - frame.centre.x()) - usual / 2;
    const double ay0 = std::min(frame.centre.y(), inside.height() - frame.centre.y()) - h / 2;
    for (int k = 0; next < queue.size(); ++k) {
        const double ay = ay0 - k * h;
        const double ax = ax0 - k * usual;
        if (ay < h / 2 || ax < h)
            break;
        // Steps of about a pixel on the ring's widest part; every other ring starts a little further.
        const double step = 1.0 / std::max(ax, ay);
        const double start = frame.rotation + (k % 2 ? kTwoPi / 48 : 0);
        for (double t = 0; t < kTwoPi - step / 2 && next < queue.size(); t += step) {
            const double a = start + t;
            const QPointF point(frame.centre.x() + ax * std::cos(a), frame.centre.y() + ay * std::sin(a));
            // The next few in order: one too wide for any room left does not hold up the rest.
            for (std::size_t i = next, tried = 0; i < queue.size() && tried < kLookAhead; ++i) {
                if (done[i])
                    continue;
                ++tried;
                const QRectF box = boxAt(queue[i], point);
                if (free(box)) {
                    take(box);
                    placed.push_back({queue[i].id, box});
                    done[i] = 1;
                    skipDone();
                    break;
                }
            }
        }
    }
    m_centreOf.clear();
    for (const Placed& p : placed)
        m_centreOf.emplace(p.id, p.box.center());
    m_reach = 0;
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (done[i])
            m_reach = i + 1;
    m_placed = std::move(placed);
    return m_placed;
}
