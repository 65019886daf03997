// The small fixed rules of the visitor diagram that the painter, the reference drawing of the
// tests and the tools share: colour mixing, label colours, rounding, line widths, the font. Pure
// functions; main thread (colours may read the application palette).
#pragma once

#include <QByteArrayView>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <initializer_list>

namespace diagram {

inline constexpr double kPi = 3.141592648;   // the ring has always been spread with this value
inline constexpr int kMaxRequestsShown = 8;
inline constexpr int kPathLimit = 40;        // longer paths are cut to 37 characters and "..."
inline constexpr int kBlendWeight = 180;
inline constexpr double kStartFontSize = 8.25;
inline constexpr double kMinFontSize = 4;
inline constexpr double kMaxFontSize = 36;
inline constexpr double kZoomStep = 0.5;
inline constexpr int kServerPictureSize = 48;
inline constexpr int kCornerSize = 10;       // width and height of the rounded corners' ellipses
inline const char* const kReferenceAddress = "000.000.000.000";
inline const char* const kServerText = "Servidor";

// Colours are 0x00BBGGRR values (system colour numbers allowed, see SystemColor.h).
// Mixes c1 and c2 channel by channel: weight/255 of c1 and (255 - weight)/255 of c2, rounded to the
// nearest integer with halves to even.
quint32 BlendColor(quint32 c1, quint32 c2, int weight);

// The colour of a size label: green for bytes, dark green for KB, orange for MB, black otherwise.
quint32 sizeLabelColor(const QString& sizeText);

// The largest value, 0 when none is above 0.
double ArrayMax(std::initializer_list<double> values);

// Rounds to the nearest whole number, halves to even.
int roundHalfEven(double value);

// The whole pixel a visitor's box is drawn from: nearest, halves up, so that moving a position by whole
// pixels moves the result by as many (a box kept as an image then lands on the same pixels as one
// drawn in place).
int originPixel(double value);

// Where the line from `from` to `to` (a point inside `box`) enters the box: connection lines stop at
// the box's edge instead of crossing its texts. `to` when `from` lies inside the box.
QPointF lineEndAtBox(QPointF from, QPointF to, const QRectF& box);

// Width of the connection lines at a font size: 1 below 8 points, 3 above 20, else 2.
int connectionLineWidth(double fontSize);

// A request path as the diagram shows it: whole up to 40 characters, else 37 and "...".
QString shownPath(const QString& path);

// Log bytes as a person reads them: UTF-8, or Latin-1 where they are not valid UTF-8; invisible
// characters (direction overrides, zero-width ones, controls) shown as escapes.
QString displayText(QByteArrayView bytes);

// The diagram's sans-serif face at a size in points (regular).
QFont diagramFont(double pointSize);

} // namespace diagram
