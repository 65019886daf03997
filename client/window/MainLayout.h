// Where fMain puts its panels on every resize, in twips: the connection panel and the splitter with
// 60 around them, the tab strip filling the splitter's second pane, and the views inside it with 90
// beside and 180 below. Pure; any thread.
#pragma once

namespace MainLayout {

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipsRect&) const = default;
};

inline constexpr int kMargin = 60;
inline constexpr int kViewSide = 90;
inline constexpr int kViewBottom = 180;
// The views' top inside fr, under the tab strip's 25-pixel tabs.
inline constexpr int kViewTop = 480;

// Frame1: left 60, inner width - 120; its top and height stay.
TwipsRect frame(int innerWidth, TwipsRect frame1);

// split: under the panel with 60 between. Its height is taken from the splitter's top before this
// step, so a caller that changed the panel's height runs the layout twice to settle it.
TwipsRect splitter(int innerWidth, int innerHeight, TwipsRect frame1, int oldSplitTop);

// logf, lv and pic inside fr (the top stays where it is).
TwipsRect view(int frWidth, int frHeight, int viewTop);

} // namespace MainLayout
