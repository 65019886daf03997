// Requests per second against a plain map of the same seconds: busy seconds (beyond a byte's count),
// minutes that fill and empty out of order, times before 1970, and removals of what was never added.
#include "client/summary/SecondCounts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

void expectSame(const SecondCounts& counts, const std::map<qint64, qint64>& expected)
{
    std::map<qint64, qint64> nonZero;
    for (const auto& [second, count] : expected)
        if (count > 0)
            nonZero[second] = count;
    if (nonZero.empty()) {
        EXPECT_TRUE(counts.isEmpty());
        EXPECT_EQ(counts.newest(), SecondCounts::kNone);
        return;
    }
    EXPECT_EQ(counts.oldest(), nonZero.begin()->first);
    EXPECT_EQ(counts.newest(), nonZero.rbegin()->first);
    qint64 total = 0;
    for (const auto& [second, count] : nonZero) {
        EXPECT_EQ(counts.between(second, second), count) << second;
        total += count;
    }
    EXPECT_EQ(counts.between(std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max()), total);
    // Ranges that start and end inside minutes.
    const qint64 from = nonZero.begin()->first + 7;
    const qint64 to = nonZero.rbegin()->first - 3;
    qint64 inside = 0;
    for (const auto& [second, count] : nonZero)
        inside += second >= from && second <= to ? count : 0;
    EXPECT_EQ(counts.between(from, to), inside);
}

} // namespace

TEST(SecondCounts, AgreesWithAMapOfSeconds)
{
    std::mt19937 rng(3);
    SecondCounts counts;
    std::map<qint64, qint64> expected;
    const qint64 seconds[] = {-61, -60, -1, 0, 59, 60, 1760000000, 1760000001, 1760000059, 1760000060, 1760003600};
    // A busy second: 700 lines, well past what a byte holds; then others in random order.
    for (int i = 0; i < 700; ++i)
        counts.add(1760000030), ++expected[1760000030];
    for (int i = 0; i < 3000; ++i) {
        const qint64 s = seconds[rng() % std::size(seconds)];
        counts.add(s);
        ++expected[s];
    }
    expectSame(counts, expected);
    // Removals in random order, some of seconds never counted (ignored), until nothing is left.
    counts.remove(1234567);
    for (int i = 0; i < 600; ++i)
        counts.remove(1760000030), --expected[1760000030];
    expectSame(counts, expected);
    std::vector<qint64> all;
    for (const auto& [second, count] : expected)
        all.insert(all.end(), std::size_t(count), second);
    std::shuffle(all.begin(), all.end(), rng);
    for (std::size_t i = 0; i < all.size(); ++i) {
        counts.remove(all[i]);
        --expected[all[i]];
        if (i % 500 == 0)
            expectSame(counts, expected);
    }
    expectSame(counts, expected);
    counts.remove(0);
    EXPECT_TRUE(counts.isEmpty());
}
