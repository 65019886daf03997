/*
 * Finds where a splitter bar may stand and converts between positions and ratios. The maximum is
 * applied before the two minimums, so a minimum that conflicts with it wins.
 */
#include "client/controls/SplitterLimits.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace splitter {

namespace {

int toInt(long long value)
{
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

int limitPosition(int requested, const Limits& l)
{
    // 64-bit throughout: a position near the top of the int range plus the bar must not wrap.
    const long long t = l.total;
    const long long s = l.splitterSize;
    if (t <= s)
        return l.minSize1;
    long long p = std::max<long long>(requested, 0);
    if (p + s > t)
        p = t - s;
    // A maximum for the second child becomes a lowest position: total 1000, bar 60 and maximum 300
    // give 640.
    if (l.maxSize > 0) {
        if (l.maxSizeAppliesTo == 0)
            p = std::min<long long>(p, l.maxSize);
        else if (l.maxSizeAppliesTo == 1)
            p = std::max<long long>(p, t - s - l.maxSize);
    }
    if (p <= l.minSize1)
        return l.minSize1;
    if (p + s <= t - l.minSize2)
        return toInt(p);
    // Total 1000, bar 60 and minSize2 200 turn a request for 900 into 740.
    return toInt(t - l.minSize2 - s);
}

float ratioFromPosition(int p, int total, int splitterSize)
{
    if (total < 1)
        return 0.0f;
    const double ratio = (double(p) + double(splitterSize) / 2.0) / double(total);
    return float(std::clamp(ratio, 0.0, 1.0));
}

int positionFromRatio(float ratio, int total, int splitterSize)
{
    // Inverse of ratioFromPosition: ratio 0.5 of 1000 with a bar of 60 gives 500 - 30 = 470.
    const double p = double(ratio) * double(total) - double(splitterSize) / 2.0;
    return toInt(std::max<long long>(0, std::llround(p)));
}

}  // namespace splitter
