// Colours as the table, the list view and the diagram store them: 0x00BBGGRR, or a system colour
// number with the high bit set, resolved against the application palette at the moment of use (so a
// theme change reaches what is painted next). The one definition of those numbers. Main thread only.
#pragma once

#include <QColor>

#include <cstdint>

inline constexpr quint32 kSystemColorFlag = 0x80000000u;

// System colour numbers in use: window background, window text, highlighted text, button face, button
// text, tool-tip background.
inline constexpr quint32 kColorWindow = kSystemColorFlag | 5;
inline constexpr quint32 kColorWindowText = kSystemColorFlag | 8;
inline constexpr quint32 kColorHighlightText = kSystemColorFlag | 14;
inline constexpr quint32 kColorButtonFace = kSystemColorFlag | 15;
inline constexpr quint32 kColorButtonText = kSystemColorFlag | 18;
inline constexpr quint32 kColorInfoBackground = kSystemColorFlag | 24;

// A system colour becomes the palette's current colour for its role (0x00BBGGRR): 5 window, 8 window
// text, 13 highlight, 14 highlighted text, 15 button face, 16 button shadow, 18 button text, 20 button
// highlight, 23 tool-tip text, 24 tool-tip background, any other number the window text. Without a GUI
// application the light theme's colours stand in. Any other value is returned unchanged.
quint32 ResolveColor(quint32 color);

QColor toQColor(quint32 color);       // resolves first
quint32 fromQColor(const QColor& color);
