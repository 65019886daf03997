// The main window lays itself out in twips (1/1440 inch); the screen is taken as 96 dots per inch, so
// 15 twips make one pixel. Pure; any thread.
#pragma once

namespace twips {

inline constexpr int kPerPixel = 15;

// Rounds to the nearest pixel, halves away from zero, so a layout computed in twips lands on the same
// pixels every time.
int toPixels(int twips);
inline constexpr int fromPixels(int pixels) { return pixels * kPerPixel; }

}  // namespace twips
