// The arithmetic of the splitter without the widget: where a requested bar position lands once the
// children's minimum and maximum sizes are applied, and the ratio that goes with a position. All values
// in the container's units (twips in the main window). Pure; any thread.
#pragma once

namespace splitter {

struct Limits {
    int total = 0;         // extent along the split axis, already raised to MinSizeAux
    int splitterSize = 0;  // thickness of the bar
    int minSize1 = 0;
    int minSize2 = 0;
    int maxSize = 0;           // 0 (or less): no maximum
    int maxSizeAppliesTo = 0;  // 0 the first child, 1 the second; any other value: no maximum
};

// The position in effect for a requested position p.
int limitPosition(int p, const Limits& limits);

// The middle of the bar as a fraction of the total extent, limited to 0..1 (0 when total < 1).
float ratioFromPosition(int p, int total, int splitterSize);
// The position whose bar middle sits at the ratio (before the limits), never negative.
int positionFromRatio(float ratio, int total, int splitterSize);

}  // namespace splitter
