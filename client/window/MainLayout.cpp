/*
 * Plain sums that keep no state and clamp nothing, so the callers' sizes must exceed the margins.
 */
#include "client/window/MainLayout.h"

namespace MainLayout {

TwipsRect frame(int innerWidth, TwipsRect frame1)
{
    return {kMargin, frame1.top, innerWidth - 2 * kMargin, frame1.height};
}

TwipsRect splitter(int innerWidth, int innerHeight, TwipsRect frame1, int oldSplitTop)
{
    // Inner height 6000 and old top 1000 give a height of 4940, whatever top is returned.
    return {kMargin, frame1.top + frame1.height + kMargin, innerWidth - 2 * kMargin, innerHeight - kMargin - oldSplitTop};
}

TwipsRect view(int frWidth, int frHeight, int viewTop)
{
    return {kViewSide, viewTop, frWidth - 2 * kViewSide, frHeight - viewTop - kViewBottom};
}

} // namespace MainLayout
