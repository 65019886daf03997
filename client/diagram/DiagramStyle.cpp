/*
 * Works out the values the visitor diagram is painted with: colours, label texts, line ends and
 * widths, whole-pixel positions and the font. Nothing is kept between calls, so they can come in
 * any order. Colours pass through ResolveColor before their channels are mixed, and log bytes are
 * decoded before visibleText escapes them.
 */
#include "client/diagram/DiagramStyle.h"

#include "client/colors/SystemColor.h"
#include "client/log/VisibleText.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace diagram {

QPointF lineEndAtBox(QPointF from, QPointF to, const QRectF& box)
{
    // The segment's entry parameter into the box (Liang-Barsky, entering side only).
    double enter = 0;
    const double d[2] = {to.x() - from.x(), to.y() - from.y()};
    const double lo[2] = {box.left() - from.x(), box.top() - from.y()};
    const double hi[2] = {box.right() - from.x(), box.bottom() - from.y()};
    // The line is inside the box only once it has crossed the entry edge on both axes, so the
    // larger fraction wins. From (0,0) to (10,5) with a box starting at (8,3), the fractions are
    // 0.8 and 0.6, giving (8,4). An axis without movement is skipped, which also avoids dividing
    // by zero.
    for (int k = 0; k < 2; ++k) {
        if (d[k] > 0)
            enter = std::max(enter, lo[k] / d[k]);
        else if (d[k] < 0)
            enter = std::max(enter, hi[k] / d[k]);
    }
    if (enter <= 0 || enter >= 1)
        return to;   // starts inside the box

    return QPointF(from.x() + enter * d[0], from.y() + enter * d[1]);
}

int originPixel(double value)
{
    // A plain cast would cut towards zero: -1.7 must give -2, not -1.
    return int(std::floor(value + 0.5));
}

int roundHalfEven(double value)
{
    return int(std::nearbyint(value));   // the default rounding mode rounds halves to even
}

quint32 BlendColor(quint32 c1, quint32 c2, int weight)
{
    const quint32 a = ResolveColor(c1);
    const quint32 b = ResolveColor(c2);
    quint32 result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double ca = double((a >> shift) & 0xff);
        const double cb = double((b >> shift) & 0xff);
        // With weight 180, channels 100 and 200 give 70.59 + 58.82, rounded to 129.
        const double mixed = (255.0 - weight) * cb / 255.0 + ca * weight / 255.0;
        result |= quint32(std::clamp(roundHalfEven(mixed), 0, 255)) << shift;
    }
    return result;
}

quint32 sizeLabelColor(const QString& sizeText)
{
    if (sizeText.contains(QLatin1String("bytes")))
        return 0x0000E100u;   // RGB(0, 225, 0)
    if (sizeText.contains(QLatin1String("KB")))
        return 0x00008A00u;   // RGB(0, 138, 0)
    if (sizeText.contains(QLatin1String("MB")))
        return 0x000A58CFu;   // RGB(207, 88, 10)
    return 0;
}

double ArrayMax(std::initializer_list<double> values)
{
    double best = 0;
    for (double v : values)
        best = std::max(best, v);
    return best;
}

int connectionLineWidth(double fontSize)
{
    if (fontSize < 8)
        return 1;
    if (fontSize > 20)
        return 3;
    return 2;
}

QString shownPath(const QString& path)
{
    if (path.size() <= kPathLimit)
        return path;
    return path.left(kPathLimit - 3) + QLatin1String("...");
}

QString displayText(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, so the whole text is then
    // read as Latin-1.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        text = QString::fromLatin1(bytes);
    return visibleText(text);
}

QFont diagramFont(double pointSize)
{
    // Fixed, so that the window and hvdiagram draw the same picture; fontconfig maps it to the
    // desktop's sans-serif face.
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    return font;
}

} // namespace diagram
