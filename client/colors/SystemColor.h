// Colours as the drawing code stores them: 0x00BBGGRR, or a system colour number with the high bit
// set, resolved against the application palette at the moment of use. Main thread only.
#pragma once

#include <QColor>

#include <cstdint>

inline constexpr quint32 kSystemColorFlag = 0x80000000u;

// System colour numbers in use: window background, highlighted text, button face, button text,
// tool-tip background.
inline constexpr quint32 kColorWindow = kSystemColorFlag | 5;
inline constexpr quint32 kColorHighlightText = kSystemColorFlag | 14;
inline constexpr quint32 kColorButtonFace = kSystemColorFlag | 15;
inline constexpr quint32 kColorButtonText = kSystemColorFlag | 18;
inline constexpr quint32 kColorInfoBackground = kSystemColorFlag | 24;

// A system colour becomes the palette's current colour for that role (0x00BBGGRR); any other value
// is returned unchanged.
quint32 ResolveColor(quint32 color);

QColor toQColor(quint32 color);       // resolves first
quint32 fromQColor(const QColor& color);
