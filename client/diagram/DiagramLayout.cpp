#include "client/diagram/DiagramLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The farthest corner of an extent from its point on the ring.
double reach(const QRectF& r)
{
    const double x = std::max(std::abs(r.left()), std::abs(r.right()));
    const double y = std::max(std::abs(r.top()), std::abs(r.bottom()));
    return std::hypot(x, y);
}

// Two visitors whose turns differ by `turns` are at least this far apart, whatever the ring's turn.
double leastDistance(const DiagramLayout::Ring& ring, double turns)
{
    return 2 * std::abs(std::sin(kTwoPi * turns / 2)) * std::min(std::abs(ring.ax), std::abs(ring.ay));
}

} // namespace

bool DiagramLayout::touchAtAnyTurn(const Ring& ring, const QRectF& a, double turnA, const QRectF& b, double turnB)
{
    // With the whole ring turned by t, b's point minus a's point runs through the ellipse
    // (-ex sin u, ey cos u), u = every angle, ex = 2 |ax sin(d/2)|, ey = 2 |ay sin(d/2)|, d the angle
    // between them. They touch when that difference lies in the open box M below at some u: the
    // ellipse crosses M unless M lies wholly inside it or wholly outside it.
    const double x0 = a.left() - b.right() - kMargin;
    const double x1 = a.right() - b.left() + kMargin;
    const double y0 = a.top() - b.bottom() - kMargin;
    const double y1 = a.bottom() - b.top() + kMargin;
    const double s = 2 * std::abs(std::sin(kTwoPi * (turnB - turnA) / 2));
    const double ex = std::abs(ring.ax) * s;
    const double ey = std::abs(ring.ay) * s;
    constexpr double kTiny = 1e-9;
    if (ex < kTiny && ey < kTiny)
        return x0 < 0 && 0 < x1 && y0 < 0 && 0 < y1;
    if (ex < kTiny)   // the difference runs up and down a segment
        return x0 < 0 && 0 < x1 && y0 < ey && -ey < y1;
    if (ey < kTiny)
        return y0 < 0 && 0 < y1 && x0 < ex && -ex < x1;
    auto norm = [ex, ey](double x, double y) { return (x / ex) * (x / ex) + (y / ey) * (y / ey); };
    if (norm(x0, y0) <= 1 && norm(x0, y1) <= 1 && norm(x1, y0) <= 1 && norm(x1, y1) <= 1)
        return false;   // M inside the ellipse: too small to reach across
    const double cx = std::clamp(0.0, x0, x1);
    const double cy = std::clamp(0.0, y0, y1);
    return norm(cx, cy) < 1;   // else M lies outside it
}

void DiagramLayout::reset()
{
    m_placed.clear();
    m_haveRing = false;
    m_hidden = 0;
}

bool DiagramLayout::fitsSpread(const Ring& ring, std::vector<Candidate> chosen) const
{
    std::sort(chosen.begin(), chosen.end(), [](const Candidate& x, const Candidate& y) { return x.ringOrder < y.ringOrder; });
    const int n = int(chosen.size());
    double farthest = 0;
    for (const Candidate& c : chosen)
        farthest = std::max(farthest, reach(c.extent));
    // Only neighbours this few places apart can touch.
    std::vector<int> steps;
    for (int d = 1; d <= n / 2; ++d) {
        if (leastDistance(ring, double(d) / n) <= 2 * farthest + 3 * kMargin)
            steps.push_back(d);
    }
    for (int i = 0; i < n; ++i) {
        for (int d : steps) {
            const int j = (i + d) % n;
            if (touchAtAnyTurn(ring, chosen[std::size_t(i)].extent, double(i) / n, chosen[std::size_t(j)].extent, double(j) / n))
                return false;
        }
    }
    return true;
}

bool DiagramLayout::fitsAt(const Ring& ring, const QRectF& extent, double turn, qint32 except) const
{
    const double mine = reach(extent);
    for (const Placed& p : m_placed) {
        if (p.id == except)
            continue;
        if (leastDistance(ring, p.turn() - turn) > mine + reach(p.extent) + 3 * kMargin)
            continue;
        if (touchAtAnyTurn(ring, p.extent, p.turn(), extent, turn))
            return false;
    }
    return true;
}

bool DiagramLayout::placeInFreeGap(const Ring& ring, const Candidate& candidate)
{
    if (m_placed.empty()) {
        m_placed.push_back({candidate.id, candidate.ringOrder, 0, 1, candidate.extent});
        return true;
    }
    std::vector<double> turns;
    turns.reserve(m_placed.size());
    for (const Placed& p : m_placed) {
        const double t = p.turn() - std::floor(p.turn());
        turns.push_back(t);
    }
    std::sort(turns.begin(), turns.end());
    struct Gap {
        double from;
        double size;
    };
    std::vector<Gap> gaps;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const double next = i + 1 < turns.size() ? turns[i + 1] : turns.front() + 1;
        gaps.push_back({turns[i], next - turns[i]});
    }
    // The widest gaps first; in each its middle, then its quarters.
    std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& x, const Gap& y) { return x.size > y.size; });
    for (const Gap& gap : gaps) {
        for (double at : {0.5, 0.25, 0.75}) {
            double turn = gap.from + gap.size * at;
            turn -= std::floor(turn);
            if (fitsAt(ring, candidate.extent, turn, -1)) {
                m_placed.push_back({candidate.id, candidate.ringOrder, turn, 1, candidate.extent});
                return true;
            }
        }
    }
    return false;
}

void DiagramLayout::spread(const Input& input, int limit)
{
    m_placed.clear();
    if (limit <= 0)
        return;
    auto first = [&input](int k) { return std::vector<Candidate>(input.recent.begin(), input.recent.begin() + k); };
    int k = limit;
    if (!fitsSpread(input.ring, first(limit))) {
        // One always fits; find the most that do (more visitors only crowd the ring more).
        int lo = 1;
        int hi = limit;
        while (hi - lo > 1) {
            const int mid = lo + (hi - lo) / 2;
            (fitsSpread(input.ring, first(mid)) ? lo : hi) = mid;
        }
        k = lo;
    }
    std::vector<Candidate> chosen = first(k);
    std::sort(chosen.begin(), chosen.end(), [](const Candidate& x, const Candidate& y) { return x.ringOrder < y.ringOrder; });
    for (int i = 0; i < k; ++i) {
        const Candidate& c = chosen[std::size_t(i)];
        m_placed.push_back({c.id, c.ringOrder, double(i), double(k), c.extent});
    }
}

void DiagramLayout::sortByRing()
{
    std::sort(m_placed.begin(), m_placed.end(), [](const Placed& x, const Placed& y) { return x.ringOrder < y.ringOrder; });
}

void DiagramLayout::update(const Input& input)
{
    if (!m_haveRing || !(input.ring == m_ring)) {
        m_placed.clear();
        m_ring = input.ring;
        m_haveRing = true;
    }
    const int listed = int(input.recent.size());
    const int limit = input.maxVisitors > 0 ? std::min(listed, input.maxVisitors) : listed;
    std::unordered_map<qint32, int> rankOf;
    rankOf.reserve(input.recent.size());
    for (int i = 0; i < listed; ++i)
        rankOf.emplace(input.recent[std::size_t(i)].id, i);
    auto inLog = [&](qint32 id) { return input.inLog ? input.inLog(id) : rankOf.count(id) > 0; };

    // Who stays where they were: those still in the log and still among the most recent.
    std::vector<Placed> kept;
    for (Placed p : m_placed) {
        if (!inLog(p.id))
            continue;   // left: its place is free
        const auto r = rankOf.find(p.id);
        if (r == rankOf.end() || r->second >= limit) {
            if (input.hold)
                kept.push_back(p);
            continue;
        }
        const Candidate& c = input.recent[std::size_t(r->second)];
        p.extent = c.extent;
        p.ringOrder = c.ringOrder;
        kept.push_back(p);
    }
    m_placed = std::move(kept);

    if (m_placed.empty()) {
        spread(input, limit);
    } else {
        auto rank = [&](const Placed& p) {
            const auto r = rankOf.find(p.id);
            return r == rankOf.end() ? listed : r->second;
        };
        if (!input.hold) {
            // A visitor that grew (more requests, labels) and now touches a neighbour: the less
            // recently active of the two gives way.
            for (bool again = true; again;) {
                again = false;
                for (std::size_t i = 0; i < m_placed.size() && !again; ++i) {
                    for (std::size_t j = i + 1; j < m_placed.size() && !again; ++j) {
                        const Placed& a = m_placed[i];
                        const Placed& b = m_placed[j];
                        if (touchAtAnyTurn(m_ring, a.extent, a.turn(), b.extent, b.turn())) {
                            m_placed.erase(m_placed.begin() + std::ptrdiff_t(rank(a) > rank(b) ? i : j));
                            again = true;
                        }
                    }
                }
            }
        }
        std::unordered_map<qint32, bool> isPlaced;
        for (const Placed& p : m_placed)
            isPlaced[p.id] = true;
        // Newcomers, most recent first, into free places; one that finds none may take the place
        // of the least recently active shown visitor (not while held). The first that finds no
        // place ends the round: the ones after it are older still.
        for (int i = 0; i < limit; ++i) {
            const Candidate& c = input.recent[std::size_t(i)];
            if (isPlaced.count(c.id))
                continue;
            const bool full = input.maxVisitors > 0 && int(m_placed.size()) >= input.maxVisitors;
            if (!full && placeInFreeGap(m_ring, c))
                continue;
            if (input.hold)
                break;
            // Take older visitors off, least recently active first, until it fits; if it never
            // does, they all stay.
            std::vector<Placed> given;
            bool fits = false;
            while (!fits && !m_placed.empty()) {
                auto oldest = std::max_element(m_placed.begin(), m_placed.end(),
                                               [&](const Placed& x, const Placed& y) { return rank(x) < rank(y); });
                if (rank(*oldest) <= i)
                    break;
                given.push_back(*oldest);
                m_placed.erase(oldest);
                fits = placeInFreeGap(m_ring, c);
            }
            if (!fits) {
                m_placed.insert(m_placed.end(), given.begin(), given.end());
                break;
            }
            isPlaced[c.id] = true;   // those taken off stay off this round: they must not jump
        }
    }
    sortByRing();
    m_hidden = std::max(0, int(input.total) - int(m_placed.size()));
}
