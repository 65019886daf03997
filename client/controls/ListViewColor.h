// Colours as the list view's owner gives them: 0x00BBGGRR, or a system colour number with the high bit
// set, which becomes the application palette's colour of that role each time it is painted (so a theme
// change reaches the list). Main thread only.
#pragma once

#include <QColor>

namespace listcolor {

inline constexpr quint32 kSystemFlag = 0x80000000u;
inline constexpr quint32 kWindow = kSystemFlag | 5;       // list background
inline constexpr quint32 kWindowText = kSystemFlag | 8;   // list text
inline constexpr quint32 kButtonFace = kSystemFlag | 15;

// The colour to paint with: system numbers 5 window, 8 window text, 13 highlight, 14 highlighted text,
// 15 button face, 16 button shadow, 18 button text, 20 button highlight, 23 tool-tip text, 24 tool-tip
// background map to their palette roles; other numbers give the window text colour.
QColor toQColor(quint32 color);

}  // namespace listcolor
