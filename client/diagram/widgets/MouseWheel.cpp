#include "client/diagram/widgets/MouseWheel.h"

#include <QCoreApplication>
#include <QWheelEvent>
#include <QWindow>

MouseWheel::MouseWheel(QObject* parent) : QObject(parent)
{
    // The window handle receives each wheel event exactly once, before it is passed to the child
    // under the mouse and up its parents.
    QCoreApplication::instance()->installEventFilter(this);
}

MouseWheel::~MouseWheel()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void MouseWheel::watch(QWidget* window)
{
    m_window = window ? window->window() : nullptr;
    m_pending = 0;
}

bool MouseWheel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !m_window || watched != m_window->windowHandle())
        return false;
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->buttons() != Qt::NoButton || wheel->modifiers() != Qt::NoModifier) {
        m_pending = 0;
        return false;
    }
    const int delta = wheel->angleDelta().y();
    if (delta == 0)
        return false;
    if ((m_pending > 0 && delta < 0) || (m_pending < 0 && delta > 0))
        m_pending = 0;   // turned the other way: start a new notch
    m_pending += delta;
    while (m_pending <= -kNotch) {
        m_pending += kNotch;
        emit WheelMove(true);
    }
    while (m_pending >= kNotch) {
        m_pending -= kNotch;
        emit WheelMove(false);
    }
    return false;
}
