/*
 * Paints small pictures with QPainter from fixed coordinates and colours, so no image files are
 * loaded. Each public function takes a fresh transparent square, draws its shapes on it back to
 * front and returns it by value. Nothing is kept between calls, so a caller that shows a picture
 * often does well to hold on to it. Sizes and coordinates belong together: a smaller size alone
 * would crop the drawing.
 */
#include "client/diagram/DiagramArtwork.h"

#include <QPainter>
#include <QPainterPath>

namespace diagram {
namespace {

// A new QImage has undefined pixels; the fill is what makes the area around a drawing see-through.
QImage transparentImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage serverPicture()
{
    QImage image = transparentImage(48);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A tower case with two drive bays and lights, seen slightly from the side.
    p.setPen(QPen(QColor(40, 44, 52), 1.5));
    p.setBrush(QColor(88, 96, 110));
    p.drawRoundedRect(QRectF(13.5, 3.5, 21, 41), 3, 3);
    p.setBrush(QColor(120, 130, 146));
    p.drawRoundedRect(QRectF(16.5, 6.5, 15, 35), 2, 2);
    // A pen 1 wide centred on 18.5 covers exactly pixel column 18, so the half coordinates keep
    // the bay outlines sharp in spite of antialiasing.
    p.setPen(QPen(QColor(40, 44, 52), 1));
    p.setBrush(QColor(200, 205, 214));
    p.drawRect(QRectF(18.5, 9.5, 11, 4));
    p.drawRect(QRectF(18.5, 15.5, 11, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 220, 90));
    p.drawEllipse(QPointF(20.5, 25.5), 1.5, 1.5);
    p.setBrush(QColor(255, 170, 30));
    p.drawEllipse(QPointF(24.5, 25.5), 1.5, 1.5);
    p.setPen(QPen(QColor(70, 76, 88), 1));
    // Draws at y = 30, 33 and 36; the next step, 39, is past the limit.
    for (int y = 30; y <= 38; y += 3)
        p.drawLine(QPointF(19, y + 0.5), QPointF(29, y + 0.5));
    return image;
}

QImage toolPicture(Tool tool)
{
    QImage image = transparentImage(16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 60, 120);
    switch (tool) {
    case Tool::BandWidth:
        // Three bars of growing height.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 170, 0));
        // The three bars stand on one base line, y = 14: 10 + 4, 6 + 8 and 2 + 12.
        p.drawRect(QRectF(2, 10, 3, 4));
        p.setBrush(QColor(0, 120, 0));
        p.drawRect(QRectF(6.5, 6, 3, 8));
        p.setBrush(QColor(207, 88, 10));
        p.drawRect(QRectF(11, 2, 3, 12));
        break;
    case Tool::Geography: {
        // A globe.
        p.setPen(QPen(ink, 1.2));
        p.setBrush(QColor(150, 200, 240));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(5, 1.5, 6, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        // At 3.5 off its centre the circle of radius 6.5 reaches about 5.5 to each side, so lines
        // reaching 5 stay inside it.
        p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
        p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
        break;
    }
    case Tool::ZoomIn:
    case Tool::ZoomOut:
        // A magnifier with a plus or a minus.
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(255, 255, 255, 200));
        p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
        p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        p.setPen(QPen(ink, 1.5));
        // Both zoom tools share this stroke; zooming in adds the upright one.
        p.drawLine(QPointF(3.5, 6), QPointF(8.5, 6));
        if (tool == Tool::ZoomIn)
            p.drawLine(QPointF(6, 3.5), QPointF(6, 8.5));
        break;
    }
    return image;
}

QImage cursorPicture(CursorPicture which)
{
    QImage image = transparentImage(32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A hand pointing up with its finger tip at the hot spot; while dragging, curved arrows on both
    // sides say that the ring turns.
    QPainterPath hand;
    hand.moveTo(13.5, 10);
    hand.cubicTo(13.5, 6.5, 17.5, 6.5, 17.5, 10);
    hand.lineTo(17.5, 16);
    hand.cubicTo(21, 15, 24, 16, 24, 19);
    hand.lineTo(24, 25);
    hand.cubicTo(24, 28, 22, 30, 19, 30);
    hand.lineTo(14, 30);
    hand.cubicTo(11, 30, 9, 27, 8.5, 24);
    hand.lineTo(8, 19);
    hand.cubicTo(8, 17, 11, 17, 12, 19);
    hand.lineTo(13.5, 21);
    hand.closeSubpath();
    p.setPen(QPen(Qt::black, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    if (which == CursorPicture::Dragging) {
        p.setPen(QPen(Qt::black, 1.6));
        p.setBrush(Qt::NoBrush);
        // QPainter counts arcs in sixteenths of a degree, counter-clockwise from three o'clock:
        // this one runs from the top over the left side to the bottom, the next from the bottom
        // over the right side to the top.
        p.drawArc(QRectF(2, 6, 8, 14), 90 * 16, 180 * 16);
        p.drawArc(QRectF(22, 4, 8, 14), -90 * 16, 180 * 16);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygonF({QPointF(6, 18), QPointF(9, 21.5), QPointF(9, 16)}));
        p.drawPolygon(QPolygonF({QPointF(26, 4), QPointF(23, 1.5), QPointF(23, 6.5)}));
    }
    return image;
}

} // namespace diagram
