// Reports the mouse wheel's notches over one window, whichever of its children the mouse is over:
// 120 units of angle delta make a notch (finer steps of smooth wheels and touchpads add up), and only
// with no mouse button and no modifier key held. The wheel event goes on to its normal handling.
// Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class MouseWheel : public QObject {
    Q_OBJECT
public:
    static constexpr int kNotch = 120;
    explicit MouseWheel(QObject* parent = nullptr);
    ~MouseWheel() override;

    // Watches the wheel messages of `window`'s top-level window.
    void watch(QWidget* window);
    QWidget* watched() const { return m_window; }

signals:
    // toward: a notch toward the user.
    void WheelMove(bool toward);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    int m_pending = 0;
};
