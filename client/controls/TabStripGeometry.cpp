/*
 * Computes the strip's rectangles from a Metrics value alone and keeps no state. tabBox is the
 * base: hitTest walks its boxes and captionPosition places text inside one. panelRect asks edgeOf
 * which side of the control gives up one tab's thickness.
 */
#include "client/controls/TabStripGeometry.h"

namespace tabstrip {

Edge edgeOf(int style)
{
    switch (style) {
    case 2:
    case 3:
        return Edge::Bottom;
    case 4:
    case 6:
        return Edge::Left;
    case 5:
    case 7:
        return Edge::Right;
    default:
        return Edge::Top;
    }
}

TabBox tabBox(const Metrics& m, int i)
{
    const int w = m.width;
    const int h = m.height;
    const int n = m.count;
    const int cw = m.controlWidth;
    const int ch = m.controlHeight;
    int left = 0;
    int top = 0;
    switch (m.style) {
    case 1:
        // Packs the tabs against the far end: in a control 300 wide, the last of three tabs 70
        // wide gets left 300 - 210 + 140 - 1 = 229 and right 300.
        left = cw - n * w + (i - 1) * w - 1;
        break;
    case 2:
        left = (i - 1) * w;
        top = ch - h - 1;
        break;
    case 3:
        left = cw - n * w + (i - 1) * w - 1;
        top = ch - h - 1;
        break;
    case 4:
        top = (i - 1) * h;
        break;
    case 5:
        left = cw - w - 1;
        top = (i - 1) * h;
        break;
    case 6:
        top = ch - n * h + (i - 1) * h - 1;
        break;
    case 7:
        left = cw - w - 1;
        top = ch - n * h + (i - 1) * h - 1;
        break;
    default:
        left = (i - 1) * w;
        break;
    }
    return {left, top, left + w + 1, top + h + 1};
}

QRect panelRect(const Metrics& m)
{
    const QRect all(0, 0, m.controlWidth, m.controlHeight);
    switch (edgeOf(m.style)) {
    case Edge::Top:
        return all.adjusted(0, m.height, 0, 0);
    case Edge::Bottom:
        return all.adjusted(0, 0, 0, -m.height);
    case Edge::Left:
        return all.adjusted(m.width, 0, 0, 0);
    case Edge::Right:
        return all.adjusted(0, 0, -m.width, 0);
    }
    return all;
}

QPointF captionPosition(int alignment, const TabBox& b, qreal textWidth, qreal textHeight)
{
    // Alignment 5 gives row 1 and column 2: centred vertically, at the right.
    const int row = alignment / 3;
    const int column = alignment % 3;
    qreal x = b.left + 3;
    if (column == 1)
        x = b.left + (b.right - b.left) / 2.0 - textWidth / 2.0 - 1;
    else if (column == 2)
        x = b.right - textWidth - 4;
    qreal y = b.top + 2;
    if (row == 1)
        y = b.top + (b.bottom - b.top) / 2.0 - textHeight / 2.0 - 1;
    else if (row == 2)
        y = b.bottom - textHeight - 2;
    return {x, y};
}

int hitTest(const Metrics& m, QPoint p)
{
    // Boxes overlap and include both their ends: at width 70, x = 70 lies in tab 1 (0 to 71) and
    // in tab 2 (70 to 141), and the lower index wins.
    for (int i = 1; i <= m.count; ++i)
        if (tabBox(m, i).contains(p))
            return i;
    return -1;
}

}  // namespace tabstrip
