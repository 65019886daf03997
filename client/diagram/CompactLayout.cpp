#include "client/diagram/CompactLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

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
}

const std::vector<CompactLayout::Placed>& CompactLayout::update(const Frame& frame, const std::vector<Item>& queue,
                                                                bool hold)
{
    if (!m_haveFrame || !(frame == m_frame))
        m_centreOf.clear();
    m_frame = frame;
    m_haveFrame = true;
    const QRectF inside(QPointF(0, 0), frame.picture);
    // Boxes with their margins, by queue index (empty: not placed).
    std::vector<QRectF> taken(queue.size());
    auto boxAt = [](const Item& item, QPointF centre) {
        return QRectF(centre.x() - item.size.width() / 2, centre.y() - item.size.height() / 2, item.size.width(),
                      item.size.height());
    };
    // Which boxes lie in each square of a coarse grid, so a test looks only at its neighbours.
    constexpr double kCell = 48;
    const int columns = std::max(1, int(std::ceil(inside.width() / kCell)));
    const int rows = std::max(1, int(std::ceil(inside.height() / kCell)));
    std::vector<std::vector<std::size_t>> grid(std::size_t(columns) * std::size_t(rows));
    auto cellsOf = [&](const QRectF& r, auto&& visit) {
        const int c0 = std::clamp(int(r.left() / kCell), 0, columns - 1);
        const int c1 = std::clamp(int(r.right() / kCell), 0, columns - 1);
        const int r0 = std::clamp(int(r.top() / kCell), 0, rows - 1);
        const int r1 = std::clamp(int(r.bottom() / kCell), 0, rows - 1);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                if (!visit(grid[std::size_t(y) * std::size_t(columns) + std::size_t(x)]))
                    return false;
        return true;
    };
    auto free = [&](const QRectF& box) {
        const QRectF r = box.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        if (!inside.contains(r))
            return false;
        auto hits = [&r](const QRectF& o) { return !o.isEmpty() && o.intersects(r); };
        if (std::any_of(frame.obstacles.begin(), frame.obstacles.end(), hits))
            return false;
        return cellsOf(r, [&](const std::vector<std::size_t>& cell) {
            return std::none_of(cell.begin(), cell.end(), [&](std::size_t j) { return hits(taken[j]); });
        });
    };
    auto take = [&](std::size_t i, const QRectF& box) {
        taken[i] = box.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        cellsOf(taken[i], [i](std::vector<std::size_t>& cell) {
            cell.push_back(i);
            return true;
        });
    };
    auto placedAt = [&](std::size_t i) { return !taken[i].isEmpty(); };

    // Those shown last time stay where they were.
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto it = m_centreOf.find(queue[i].id);
        if (it != m_centreOf.end() && free(boxAt(queue[i], it->second)))
            take(i, boxAt(queue[i], it->second));
    }

    // Rings a box's height apart at the top and bottom and a usual box's width apart at the sides.
    const double h = frame.rowHeight + 2 * kMargin;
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
    // One walk round the rings; at each point the most recent visitor whose box fits there goes
    // there. Boxes are one line high and centred on the point, so a narrower box fits wherever a
    // wider one does: visitors are grouped by width and the widths tried from the narrowest up, most
    // points needing one test. After the walk nobody left out fits anywhere, so the next update
    // (with the same visitors) finds no room and moves nobody.
    struct Width {
        double width = 0;
        std::vector<std::size_t> items;   // queue indexes, most recent first
        std::size_t next = 0;
    };
    std::vector<Width> byWidth;
    {
        std::vector<std::pair<double, std::size_t>> order;
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (!placedAt(i))
                order.emplace_back(std::ceil(queue[i].size.width()), i);
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [width, i] : order) {
            if (byWidth.empty() || byWidth.back().width != width)
                byWidth.push_back({width, {}, 0});
            byWidth.back().items.push_back(i);
        }
    }
    auto firstUnplaced = [&](Width& w) {
        while (w.next < w.items.size() && placedAt(w.items[w.next]))
            ++w.next;
        return w.next < w.items.size() ? w.items[w.next] : queue.size();
    };
    std::size_t left = 0;
    for (Width& w : byWidth)
        left += w.items.size();
    for (int k = 0; left > 0; ++k) {
        const double ay = ay0 - k * h;
        const double ax = ax0 - k * usual;
        if (ay < h / 2 || ax < h)
            break;
        // Steps of about a pixel on the ring's widest part; every other ring starts a little on.
        const double step = 1.0 / std::max(ax, ay);
        const double start = frame.rotation + (k % 2 ? kTwoPi / 48 : 0);
        for (double t = 0; t < kTwoPi - step / 2 && left > 0; t += step) {
            const double a = start + t;
            const QPointF point(frame.centre.x() + ax * std::cos(a), frame.centre.y() + ay * std::sin(a));
            std::size_t best = queue.size();
            for (Width& w : byWidth) {
                const std::size_t i = firstUnplaced(w);
                if (i == queue.size())
                    continue;
                if (!free(boxAt(queue[i], point)))
                    break;   // nor does any wider box
                best = std::min(best, i);
            }
            if (best < queue.size()) {
                take(best, boxAt(queue[best], point));
                --left;
            }
        }
    }

    // A more recent visitor left out while less recent ones are shown takes the place of the least
    // recent one whose place fits it (a newcomer on a full ring); while held nobody leaves.
    std::vector<std::size_t> shown;   // placed queue indexes, least recent first
    for (std::size_t j = queue.size(); j-- > 0;)
        if (placedAt(j))
            shown.push_back(j);
    for (std::size_t i = 0; i < queue.size() && !hold && !shown.empty() && i < shown.front(); ++i) {
        if (placedAt(i))
            continue;
        for (const std::size_t j : shown) {
            if (j <= i)
                break;
            if (!placedAt(j))
                continue;
            const QRectF gone = taken[j];
            taken[j] = QRectF();   // its grid entries now see an empty box
            const QRectF box = boxAt(queue[i], gone.center());
            if (free(box)) {
                take(i, box);
                break;
            }
            taken[j] = gone;
        }
    }

    std::vector<Placed> placed;
    m_centreOf.clear();
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (!placedAt(i))
            continue;
        const QRectF box = taken[i].adjusted(kMargin, kMargin, -kMargin, -kMargin);
        placed.push_back({queue[i].id, box});
        m_centreOf.emplace(queue[i].id, box.center());
    }
    m_placed = std::move(placed);
    return m_placed;
}
