// The diagram's own pictures, drawn in code: the 48 by 48 server, the four 16 by 16 tool buttons and
// the two 32 by 32 mouse cursors (hot spot 15, 8). Main thread.
#pragma once

#include <QImage>
#include <QPoint>

namespace diagram {

QImage serverPicture();

enum class Tool { BandWidth = 0, Geography = 1, ZoomIn = 2, ZoomOut = 3 };
QImage toolPicture(Tool tool);

enum class CursorPicture { Over = 1, Dragging = 2 };
QImage cursorPicture(CursorPicture which);
inline constexpr QPoint kCursorHotSpot{15, 8};

} // namespace diagram
