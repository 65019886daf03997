// The small tool strip inside the diagram: picture buttons that report presses, releases, clicks and
// the mouse moving over them, and the rounded frames that show an option's state or the button under
// the mouse. Main thread.
#pragma once

#include <QImage>
#include <QWidget>

class DiagramToolButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 16;
    DiagramToolButton(const QImage& picture, const QString& toolTip, QWidget* parent);

signals:
    void MouseDown();
    void MouseUp();
    void Click();
    void MouseMove();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QImage m_picture;
    bool m_down = false;
};

// A rounded frame that lets the mouse through to what lies under it.
class DiagramToolFrame : public QWidget {
    Q_OBJECT
public:
    DiagramToolFrame(int size, const QColor& color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
