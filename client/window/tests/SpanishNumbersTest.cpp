/*
 * Checks spanishCount against a table of numbers and expected texts, printing the number when one
 * differs.
 */
#include "client/window/SpanishNumbers.h"

#include <gtest/gtest.h>

TEST(SpanishNumbers, PointsBetweenThousandsFromTenThousandOn)
{
    // 9999 and 10000 straddle the limit; the last is the largest qint64.
    const std::pair<qint64, const char*> cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1000"},
        {9999, "9999"},     {10000, "10.000"},      {1000000, "1.000.000"},
        {136700000, "136.700.000"}, {-1234567, "-1.234.567"},
        {9223372036854775807LL, "9.223.372.036.854.775.807"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(spanishCount(value), QString::fromLatin1(text)) << value;
}
