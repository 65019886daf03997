// The splitter: an invisible layout area that divides its rectangle of the container between two sibling
// widgets (found by object name) with a draggable bar (picSplitter) between them. Positions and sizes are
// in twips (15 twips = 1 pixel), the container's units in the main window. Only the bar takes part in
// painting and mouse input; the rest of the area lets the children show and receive events.
// Raises Resize at the end of every layout pass. Main thread only.
#pragma once

#include "client/controls/SplitterLimits.h"

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>

class ctlSplitter : public QWidget {
    Q_OBJECT
public:
    explicit ctlSplitter(QWidget* parent = nullptr);

    // 0 vertical bar (Child1 left), 1 horizontal bar (Child1 above); any other value stops the layout.
    int Orientation() const { return m_orientation; }
    void setOrientation(int value);
    QString Child1() const { return m_child1; }
    void setChild1(const QString& name);
    QString Child2() const { return m_child2; }
    void setChild2(const QString& name);

    // The requested size of Child1 (negative values are stored as 0) and the middle of the bar as a
    // fraction of the whole (limited to 0..1; NaN is ignored); each keeps the other in step.
    int SplitterPos() const { return m_splitterPos; }
    void setSplitterPos(int value);
    float RatioFromTop() const { return m_ratio; }
    void setRatioFromTop(float value);
    // What a resize preserves: 0 the position, any other value the ratio.
    int Maintain() const { return m_maintain; }
    void setMaintain(int value);

    // Sizes below 0 are stored as 0.
    int SplitterSize() const { return m_splitterSize; }
    void setSplitterSize(int value);
    int MinSize1() const { return m_minSize1; }
    void setMinSize1(int value);
    int MinSize2() const { return m_minSize2; }
    void setMinSize2(int value);
    int MaxSize() const { return m_maxSize; }
    void setMaxSize(int value);
    int MaxSizeAppliesTo() const { return m_maxSizeAppliesTo; }
    void setMaxSizeAppliesTo(int value);
    int MinSizeAux() const { return m_minSizeAux; }
    void setMinSizeAux(int value);

    bool AllowResize() const { return m_allowResize; }
    void setAllowResize(bool value);
    bool LiveUpdate() const { return m_liveUpdate; }
    void setLiveUpdate(bool value);
    // The bar's look while it is dragged with LiveUpdate off: flat 0 / raised 1, no border 0 / single 1.
    int SplitterAppearance() const { return m_appearance; }
    void setSplitterAppearance(int value);
    int SplitterBorder() const { return m_border; }
    void setSplitterBorder(int value);
    QColor SplitterColor() const { return m_dragColor; }
    void setSplitterColor(const QColor& color);
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int value) { m_borderStyle = value; }

    int CurrSplitterPos() const { return m_currPos; }
    float CurrRatioFromTop() const;

    QFrame* bar() const { return m_bar; }
    bool isDragging() const { return m_dragging; }

signals:
    void Resize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    splitter::Limits limits() const;
    int extentTwips() const;
    int totalTwips() const;
    int pointerTwips(const QPoint& barPos) const;
    QWidget* sibling(const QString& name) const;
    void relayout();
    void placeBar();
    void placeChildren();
    void setDragLook(bool dragging);

    void beginDrag(const QPoint& barPos);
    void dragTo(const QPoint& barPos);
    void endDrag();
    void cancelDrag();

    QFrame* m_bar;
    int m_orientation = 0;
    QString m_child1;
    QString m_child2;
    int m_splitterPos = 0;
    float m_ratio = 0.5f;
    int m_maintain = 1;
    int m_splitterSize = 75;
    int m_minSize1 = 255;
    int m_minSize2 = 255;
    int m_maxSize = 0;
    int m_maxSizeAppliesTo = 0;
    int m_minSizeAux = 255;
    bool m_allowResize = true;
    bool m_liveUpdate = true;
    int m_appearance = 1;
    int m_border = 1;
    QColor m_dragColor{0x40, 0x40, 0x40};
    int m_borderStyle = 0;

    int m_currPos = 0;
    bool m_dragging = false;
    int m_grabOffset = 0;
    int m_dragStartPos = 0;
};
