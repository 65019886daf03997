// Where the tab strip puts things: the rectangle of every tab for each of the eight styles, the panel,
// the caption inside a tab for each of the nine alignments, and which tab a point hits. Painting and hit
// testing both use these, so what is drawn is what is clicked. Pure; any thread.
#pragma once

#include <QPointF>
#include <QRect>

namespace tabstrip {

inline constexpr int kStyleCount = 8;      // 0..7
inline constexpr int kAlignmentCount = 9;  // 0..8

enum class Edge { Top, Bottom, Left, Right };
Edge edgeOf(int style);

// A tab's box as the strip computes it: right = left + width + 1 and bottom = top + height + 1, so
// neighbouring tabs share their border columns (or rows).
struct TabBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    QRect rect() const { return QRect(left, top, right - left, bottom - top); }
    bool contains(QPoint p) const { return left <= p.x() && p.x() <= right && top <= p.y() && p.y() <= bottom; }
};

struct Metrics {
    int style = 0;
    int count = 1;     // tabs
    int width = 70;    // TabsWidth
    int height = 20;   // TabsHeight
    int controlWidth = 0;
    int controlHeight = 0;
};

// Tab index is 1-based.
TabBox tabBox(const Metrics& m, int index);
// The whole control less the band of tabs on their edge.
QRect panelRect(const Metrics& m);
// Top-left corner of a caption of the given size (CaptionAlignment = 3 × row + column).
QPointF captionPosition(int alignment, const TabBox& box, qreal textWidth, qreal textHeight);
// The first tab (from 1 upwards) whose box holds the point, or -1.
int hitTest(const Metrics& m, QPoint p);

}  // namespace tabstrip
