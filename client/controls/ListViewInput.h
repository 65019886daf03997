// How the list view reports keys, buttons and positions to its owner: key codes of the classic desktop
// key table (letters 65-90, digits 48-57, arrows 37-40, F1 112, ...), button and shift bits, and
// positions in the unit the owner chose with ScaleMode. Pure functions; any thread.
#pragma once

#include <Qt>

namespace listinput {

// ScaleMode values: 0 user (taken as pixels), 1 twips, 2 points, 3 pixels, 4 characters, 5 inches,
// 6 millimetres, 7 centimetres.
inline constexpr int kScaleTwips = 1;
inline constexpr int kScalePixels = 3;
bool isScaleMode(int mode);

// A pixel distance in ScaleMode units and back (96 pixels to the inch, 15 twips to the pixel; a
// character is 120 twips wide and 240 twips high).
double fromPixels(double pixels, int scaleMode, bool vertical);
double toPixels(double units, int scaleMode, bool vertical);

// The key code of a Qt key (0 for keys without one).
int keyCode(int qtKey);
// 1 Shift, 2 Ctrl, 4 Alt.
int shiftBits(Qt::KeyboardModifiers modifiers);
// 1 left, 2 right, 4 middle, 0 other.
int buttonCode(Qt::MouseButton button);
// During a move: the first held of left, right, middle, else 0.
int heldButton(Qt::MouseButtons buttons);

}  // namespace listinput
