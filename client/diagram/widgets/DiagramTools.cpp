/*
 * Paints the tool strip's picture buttons and frames and turns mouse events into signals. A press
 * sets m_down, which draws the picture one pixel lower and further right until the release. The
 * button handlers accept their events, so the view underneath doesn't also start turning or
 * panning.
 */
#include "client/diagram/widgets/DiagramTools.h"

#include <QMouseEvent>
#include <QPainter>

DiagramToolButton::DiagramToolButton(const QImage& picture, const QString& toolTip, QWidget* parent)
    : QWidget(parent), m_picture(picture)
{
    setFixedSize(kSize, kSize);
    setToolTip(toolTip);
    // Without tracking, MouseMove would come only while a button is held.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

void DiagramToolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(m_down ? QPoint(1, 1) : QPoint(0, 0), m_picture);
}

void DiagramToolButton::mousePressEvent(QMouseEvent* event)
{
    m_down = true;
    update();
    event->accept();
    emit MouseDown();
}

void DiagramToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before it is cleared: Click follows MouseUp, and a release outside the button gives
    // MouseUp alone.
    const bool wasDown = m_down;
    m_down = false;
    update();
    event->accept();
    emit MouseUp();
    if (wasDown && rect().contains(event->position().toPoint()))
        emit Click();
}

void DiagramToolButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    emit MouseMove();
}

DiagramToolFrame::DiagramToolFrame(int size, const QColor& color, QWidget* parent)
    : QWidget(parent), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

void DiagramToolFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, 1.5));
    QColor fill = m_color;
    fill.setAlpha(40);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
}
