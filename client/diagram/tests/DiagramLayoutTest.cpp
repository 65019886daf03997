#include "client/diagram/DiagramLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

namespace {

constexpr double kTwoPi = 6.283185307179586;
const DiagramLayout::Ring kWide{390, 190};    // about a 960x540 picture at the start font size

// Visitor v's part of the picture: boxes of several widths and heights, like addresses with 1 to 8
// requests under them.
QRectF extentOf(int v)
{
    return QRectF(-25 + (v % 5) * 4, -5, 70 + (v * 37) % 130, 25 + (v % 8) * 13);
}

// Visitors 0..count-1 appeared in that order; the most recently active is `count - 1`, then down.
std::vector<DiagramLayout::Candidate> recentFirst(const std::vector<int>& visitors)
{
    std::vector<DiagramLayout::Candidate> out;
    for (auto it = visitors.rbegin(); it != visitors.rend(); ++it)
        out.push_back({*it, *it, extentOf(*it)});
    return out;
}

DiagramLayout::Input inputOf(const DiagramLayout::Ring& ring, const std::vector<int>& visitors)
{
    DiagramLayout::Input in;
    in.ring = ring;
    in.recent = recentFirst(visitors);
    in.total = qint32(visitors.size());
    return in;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i < to; ++i)
        v.push_back(i);
    return v;
}

// Pairs of shown visitors whose parts overlap at some of many turns of the ring, found by placing the
// rectangles (not by the layout's own test).
int touchingPairs(const DiagramLayout& layout, const DiagramLayout::Ring& ring, int turns = 720)
{
    const auto& placed = layout.placed();
    int touching = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        for (std::size_t j = i + 1; j < placed.size(); ++j) {
            for (int t = 0; t < turns; ++t) {
                const double base = kTwoPi * t / turns;
                auto at = [&](const DiagramLayout::Placed& p) {
                    const double a = base + kTwoPi * p.turn();
                    return p.extent.translated(ring.ax * std::cos(a), ring.ay * std::sin(a));
                };
                if (at(placed[i]).intersects(at(placed[j]))) {
                    ++touching;
                    break;
                }
            }
        }
    }
    return touching;
}

std::map<qint32, double> turnsOf(const DiagramLayout& layout)
{
    std::map<qint32, double> out;
    for (const auto& p : layout.placed())
        out[p.id] = p.turn();
    return out;
}

TEST(DiagramLayout, TouchAtAnyTurnAgreesWithPlacingTheBoxes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    int missed = 0;
    int extra = 0;
    for (int i = 0; i < 400; ++i) {
        const DiagramLayout::Ring ring{40 + 400 * unit(random), 20 + 200 * unit(random)};
        const QRectF a(-60 * unit(random), -20 * unit(random), 10 + 150 * unit(random), 10 + 120 * unit(random));
        const QRectF b(-60 * unit(random), -20 * unit(random), 10 + 150 * unit(random), 10 + 120 * unit(random));
        const double ta = unit(random);
        const double tb = ta + 0.5 * unit(random) * unit(random);
        bool sampled = false;
        for (int t = 0; t < 4096 && !sampled; ++t) {
            const double base = kTwoPi * t / 4096;
            const QRectF pa = a.translated(ring.ax * std::cos(base + kTwoPi * ta), ring.ay * std::sin(base + kTwoPi * ta));
            const QRectF pb = b.translated(ring.ax * std::cos(base + kTwoPi * tb), ring.ay * std::sin(base + kTwoPi * tb));
            const double m = DiagramLayout::kMargin;
            sampled = pa.adjusted(-m, -m, m, m).intersects(pb);
        }
        const bool told = DiagramLayout::touchAtAnyTurn(ring, a, ta, b, tb);
        missed += sampled && !told ? 1 : 0;
        extra += told && !sampled ? 1 : 0;
    }
    EXPECT_EQ(missed, 0);
    EXPECT_LE(extra, 4);   // touches between the samples only
}

// Whatever the number of visitors and the size of the ring: the shown ones never touch at any turn,
// they are the most recently active, and shown plus counted are all.
TEST(DiagramLayout, ShownVisitorsNeverTouchAndAreTheMostRecent)
{
    const DiagramLayout::Ring rings[] = {kWide, {150, 60}, {10, 5}, {-30, 40}};
    for (const auto& ring : rings) {
        for (int count : {1, 2, 3, 8, 20, 60, 200, 675}) {
            DiagramLayout layout;
            layout.update(inputOf(ring, range(0, count)));
            const int shown = int(layout.placed().size());
            EXPECT_GE(shown, 1);
            EXPECT_EQ(shown + layout.hiddenCount(), count);
            EXPECT_EQ(touchingPairs(layout, ring), 0) << count << " visitors, ring " << ring.ax;
            for (const auto& p : layout.placed())
                EXPECT_GE(p.id, count - shown) << "an older visitor is shown before a newer one";
        }
    }
    DiagramLayout busy;
    busy.update(inputOf(kWide, range(0, 675)));
    EXPECT_GT(busy.hiddenCount(), 600);
    EXPECT_GT(busy.placed().size(), 5u);
}

TEST(DiagramLayout, WhenAllFitTheyAreSpreadEvenlyInOrderOfAppearance)
{
    DiagramLayout layout;
    layout.update(inputOf(kWide, range(0, 6)));
    ASSERT_EQ(layout.placed().size(), 6u);
    EXPECT_EQ(layout.hiddenCount(), 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layout.placed()[std::size_t(i)].id, i);
        EXPECT_EQ(layout.placed()[std::size_t(i)].numerator, i);
        EXPECT_EQ(layout.placed()[std::size_t(i)].denominator, 6);
    }
}

TEST(DiagramLayout, LiveUpdatesMoveNobodyAndReuseFreedPlaces)
{
    DiagramLayout layout;
    std::vector<int> visitors = range(0, 5);
    layout.update(inputOf(kWide, visitors));
    auto before = turnsOf(layout);

    visitors.push_back(5);   // one new visitor
    layout.update(inputOf(kWide, visitors));
    auto after = turnsOf(layout);
    ASSERT_EQ(after.size(), 6u);
    for (const auto& [id, turn] : before)
        EXPECT_EQ(after.at(id), turn) << "visitor " << id << " moved";

    // Visitor 2 leaves the log; the next newcomer sits where it was.
    const double freed = after.at(2);
    visitors.erase(visitors.begin() + 2);
    visitors.push_back(6);
    layout.update(inputOf(kWide, visitors));
    after = turnsOf(layout);
    EXPECT_EQ(after.count(2), 0u);
    ASSERT_EQ(after.count(6), 1u);
    EXPECT_NEAR(after.at(6), freed, 1e-12);

    // A long live log: visitors come and go; between two updates nobody that stays moves, nobody
    // touches, and the newest visitor is always shown.
    std::mt19937 random(3);
    int next = 7;
    int moved = 0;
    for (int round = 0; round < 150; ++round) {
        before = turnsOf(layout);
        visitors.push_back(next++);
        if (random() % 3 == 0 && visitors.size() > 3)
            visitors.erase(visitors.begin() + std::ptrdiff_t(random() % (visitors.size() - 1)));
        // A shown visitor comes back: most recent again.
        if (random() % 4 == 0) {
            const int again = visitors[random() % visitors.size()];
            visitors.erase(std::find(visitors.begin(), visitors.end(), again));
            visitors.push_back(again);
        }
        DiagramLayout::Input in = inputOf(kWide, visitors);
        for (auto& c : in.recent)
            c.ringOrder = c.id;   // order around the ring stays first appearance
        layout.update(in);
        after = turnsOf(layout);
        for (const auto& [id, turn] : before)
            moved += after.count(id) && after.at(id) != turn ? 1 : 0;
        EXPECT_EQ(after.count(visitors.back()), 1u) << "round " << round;
        ASSERT_EQ(touchingPairs(layout, kWide, 180), 0) << "round " << round;
        EXPECT_EQ(int(after.size()) + layout.hiddenCount(), int(visitors.size()));
    }
    EXPECT_EQ(moved, 0);
    EXPECT_GT(layout.hiddenCount(), 0);   // the ring did fill up
}

TEST(DiagramLayout, HeldPlacesOnlyFillFreePlacesUntilReleased)
{
    DiagramLayout layout;
    std::vector<int> visitors = range(0, 300);
    layout.update(inputOf(kWide, visitors));
    const auto full = turnsOf(layout);
    ASSERT_LT(full.size(), 300u);

    visitors.push_back(300);
    DiagramLayout::Input held = inputOf(kWide, visitors);
    held.hold = true;
    layout.update(held);
    EXPECT_EQ(turnsOf(layout), full) << "nobody leaves or moves while held";
    EXPECT_EQ(layout.hiddenCount(), 301 - int(full.size()));

    layout.update(inputOf(kWide, visitors));
    const auto released = turnsOf(layout);
    EXPECT_EQ(released.count(300), 1u);
    for (const auto& [id, turn] : released)
        EXPECT_TRUE(id == 300 || full.at(id) == turn);
}

TEST(DiagramLayout, MaxVisitorsShowsAtMostThatManyOfTheMostRecent)
{
    DiagramLayout layout;
    DiagramLayout::Input in = inputOf(kWide, range(0, 20));
    in.maxVisitors = 4;
    layout.update(in);
    ASSERT_EQ(layout.placed().size(), 4u);
    EXPECT_EQ(layout.hiddenCount(), 16);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layout.placed()[std::size_t(i)].id, 16 + i);
    // A newcomer takes the place of the least recently active of them.
    in = inputOf(kWide, range(0, 21));
    in.maxVisitors = 4;
    layout.update(in);
    const auto turns = turnsOf(layout);
    EXPECT_EQ(turns.size(), 4u);
    EXPECT_EQ(turns.count(16), 0u);
    EXPECT_EQ(turns.count(20), 1u);
}

} // namespace
