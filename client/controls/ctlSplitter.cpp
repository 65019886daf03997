/*
 * Places a draggable bar and fits two sibling widgets into the splitter's own area, one on each
 * side of it. m_splitterPos is the requested position, m_ratio its counterpart as a fraction, and
 * m_currPos the position in effect after the limits. Setters that affect the layout, and resizes,
 * go through relayout, which limits the position, then places the bar and the children. A drag
 * changes only m_currPos until endDrag makes it the new request. Lengths stay in twips until px
 * turns them into pixels for the widgets.
 */
#include "client/controls/ctlSplitter.h"

#include "client/controls/Twips.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

int px(int twipsValue)
{
    return twips::toPixels(twipsValue);
}

}  // namespace

ctlSplitter::ctlSplitter(QWidget* parent) : QWidget(parent), m_bar(new QFrame(this))
{
    m_bar->setObjectName(QStringLiteral("picSplitter"));
    m_bar->setAutoFillBackground(true);
    // The bar is a plain QFrame, so its mouse events are handled in eventFilter.
    m_bar->installEventFilter(this);
    m_bar->setCursor(Qt::SizeHorCursor);
    setDragLook(false);
    m_splitterPos = splitter::positionFromRatio(m_ratio, totalTwips(), m_splitterSize);
    m_currPos = splitter::limitPosition(m_splitterPos, limits());
    // Not relayout, which would emit Resize before a caller could have connected to it.
    placeBar();
}

// ---- properties ----

void ctlSplitter::setOrientation(int value)
{
    m_orientation = value;
    // Orientation 1 stacks the children, so the bar moves up and down; other values move it
    // sideways.
    m_bar->setCursor(value == 1 ? Qt::SizeVerCursor : Qt::SizeHorCursor);
    relayout();
}

void ctlSplitter::setChild1(const QString& name)
{
    m_child1 = name;
    relayout();
}

void ctlSplitter::setChild2(const QString& name)
{
    m_child2 = name;
    relayout();
}

void ctlSplitter::setSplitterPos(int value)
{
    // Position and ratio are plain members set side by side here, so neither setter calls the other.
    m_splitterPos = std::max(0, value);
    m_ratio = splitter::ratioFromPosition(m_splitterPos, totalTwips(), m_splitterSize);
    relayout();
}

void ctlSplitter::setRatioFromTop(float value)
{
    if (std::isnan(value))
        return;  // no position follows from it
    m_ratio = std::clamp(value, 0.0f, 1.0f);
    m_splitterPos = splitter::positionFromRatio(m_ratio, totalTwips(), m_splitterSize);
    relayout();
}

void ctlSplitter::setMaintain(int value)
{
    m_maintain = value;
}

void ctlSplitter::setSplitterSize(int value)
{
    m_splitterSize = std::max(0, value);
    relayout();
}

void ctlSplitter::setMinSize1(int value)
{
    m_minSize1 = std::max(0, value);
    relayout();
}

void ctlSplitter::setMinSize2(int value)
{
    m_minSize2 = std::max(0, value);
    relayout();
}

void ctlSplitter::setMaxSize(int value)
{
    m_maxSize = std::max(0, value);
    relayout();
}

void ctlSplitter::setMaxSizeAppliesTo(int value)
{
    m_maxSizeAppliesTo = value;
    relayout();
}

void ctlSplitter::setMinSizeAux(int value)
{
    m_minSizeAux = std::max(0, value);
    relayout();
}

void ctlSplitter::setAllowResize(bool value)
{
    m_allowResize = value;
    // Switching resizing off in the middle of a drag puts the bar back where the drag began.
    if (!value && m_dragging)
        cancelDrag();
}

void ctlSplitter::setLiveUpdate(bool value)
{
    m_liveUpdate = value;
}

void ctlSplitter::setSplitterAppearance(int value)
{
    m_appearance = value;
}

void ctlSplitter::setSplitterBorder(int value)
{
    m_border = value;
}

void ctlSplitter::setSplitterColor(const QColor& color)
{
    m_dragColor = color;
}

float ctlSplitter::CurrRatioFromTop() const
{
    // Uses the position in effect, so it can differ from m_ratio while a limit holds the bar or a
    // drag is running.
    return splitter::ratioFromPosition(m_currPos, totalTwips(), m_splitterSize);
}

// ---- layout ----

int ctlSplitter::extentTwips() const
{
    return twips::fromPixels(m_orientation == 1 ? height() : width());
}

int ctlSplitter::totalTwips() const
{
    // A control smaller than m_minSizeAux is laid out as if it had that size, so the bar may fall
    // outside the visible part.
    return std::max(extentTwips(), m_minSizeAux);
}

splitter::Limits ctlSplitter::limits() const
{
    // The order must match the fields of Limits; they are all int, so a swap would still compile.
    return {totalTwips(), m_splitterSize, m_minSize1, m_minSize2, m_maxSize, m_maxSizeAppliesTo};
}

QWidget* ctlSplitter::sibling(const QString& name) const
{
    QWidget* container = parentWidget();
    if (!container || name.isEmpty())
        return nullptr;
    // Looked up by name at each layout, so no pointer is kept to a sibling that may be deleted.
    const QList<QWidget*> found = container->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly);
    for (QWidget* w : found)
        if (w != this)
            return w;
    return nullptr;
}

void ctlSplitter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // 0 keeps the position and recomputes the ratio; other values keep the ratio. At ratio 0.5
    // with a bar of 60, growing from 3000 to 6000 twips moves the position from 1470 to 2970.
    if (m_maintain == 0)
        m_ratio = splitter::ratioFromPosition(m_splitterPos, totalTwips(), m_splitterSize);
    else
        m_splitterPos = splitter::positionFromRatio(m_ratio, totalTwips(), m_splitterSize);
    relayout();
}

void ctlSplitter::relayout()
{
    if (m_dragging)
        return;  // the drag owns the bar until it ends; its end lays out with the final position
    // The limits change only m_currPos and leave the request alone, so a bar pushed back by a
    // small window returns when there is room again.
    m_currPos = splitter::limitPosition(m_splitterPos, limits());
    placeBar();
    placeChildren();
}

void ctlSplitter::placeBar()
{
    const int start = px(m_currPos);
    // The difference of two rounded edges, so the bar ends exactly where placeChildren starts the
    // second child. A bar of 50 twips at 22 runs from pixel 1 to 5, 4 thick, though 50 alone
    // rounds to 3.
    const int thickness = px(m_currPos + m_splitterSize) - start;
    const QRect bar = m_orientation == 1 ? QRect(0, start, width(), thickness) : QRect(start, 0, thickness, height());
    m_bar->setGeometry(bar);
    // Only the bar belongs to the splitter on screen; an empty mask would mean "all of it", so a bar of
    // no size leaves the area transparent to the mouse instead.
    const bool empty = bar.intersected(rect()).isEmpty();
    setAttribute(Qt::WA_TransparentForMouseEvents, empty);
    setMask(empty ? QRegion(0, 0, 1, 1) : QRegion(bar));
}

void ctlSplitter::placeChildren()
{
    // Resize is emitted on each way out, so listeners hear of a layout even when no child was
    // moved.
    if (m_orientation != 0 && m_orientation != 1) {
        emit Resize();
        return;
    }
    QWidget* first = sibling(m_child1);
    QWidget* second = sibling(m_child2);
    // Without a second child the first is left alone too; a missing first child does not stop the
    // second from being placed.
    if (!second) {
        emit Resize();
        return;
    }
    // In the parent's coordinates, which the siblings share; m_currPos counts from the splitter's
    // own corner, so the area's origin is added below.
    const QRect area = geometry();
    const bool vertical = m_orientation == 0;
    const int extent = vertical ? area.width() : area.height();
    const int firstSize = std::max(0, px(m_currPos));
    const int secondStart = px(m_currPos + m_splitterSize);
    // The minimum holds even past the splitter's edge: extent 100, start 80 and a minimum of 30
    // pixels give 30, not 20.
    const int secondSize = std::max({0, extent - secondStart, px(m_minSize2)});
    if (first) {
        first->setGeometry(vertical ? QRect(area.x(), area.y(), firstSize, area.height())
                                    : QRect(area.x(), area.y(), area.width(), firstSize));
    }
    second->setGeometry(vertical ? QRect(area.x() + secondStart, area.y(), secondSize, area.height())
                                 : QRect(area.x(), area.y() + secondStart, area.width(), secondSize));
    emit Resize();
}

// ---- dragging ----

void ctlSplitter::setDragLook(bool dragging)
{
    QPalette pal = m_bar->palette();
    if (dragging) {
        pal.setColor(QPalette::Window, m_dragColor);
        // Only border 1 gives the bar a frame; appearance then chooses between a raised panel and
        // a plain box.
        m_bar->setFrameShape(m_border == 1 ? (m_appearance == 1 ? QFrame::Panel : QFrame::Box) : QFrame::NoFrame);
        m_bar->setFrameShadow(m_appearance == 1 ? QFrame::Raised : QFrame::Plain);
    } else {
        pal.setColor(QPalette::Window, palette().color(QPalette::Button));
        m_bar->setFrameShape(QFrame::NoFrame);
    }
    m_bar->setPalette(pal);
}

int ctlSplitter::pointerTwips(const QPoint& barPos) const
{
    // The bar moves during a drag, so its own coordinates would shift under the pointer; the
    // splitter's do not.
    const QPoint inSplitter = m_bar->mapToParent(barPos);
    return twips::fromPixels(m_orientation == 1 ? inSplitter.y() : inSplitter.x());
}

void ctlSplitter::beginDrag(const QPoint& barPos)
{
    // Without live update the bar slides over children that stay in place, so the splitter must
    // lie above them.
    raise();
    m_bar->raise();
    m_dragging = true;
    m_dragStartPos = m_currPos;
    // Keeps the grabbed point under the pointer: bar at 1500, press at 1530, offset 30; a pointer
    // at 1830 then asks for 1800.
    m_grabOffset = pointerTwips(barPos) - m_currPos;
    if (!m_liveUpdate)
        setDragLook(true);
    // Escape must end the drag wherever the keyboard focus is.
    qApp->installEventFilter(this);
}

void ctlSplitter::dragTo(const QPoint& barPos)
{
    const int next = splitter::limitPosition(pointerTwips(barPos) - m_grabOffset, limits());
    // Moves beyond a limit give the same position again and cost no layout.
    if (next == m_currPos)
        return;
    m_currPos = next;
    placeBar();
    if (m_liveUpdate)
        placeChildren();
}

void ctlSplitter::endDrag()
{
    // Must be cleared before setSplitterPos, because relayout does nothing while a drag is on.
    m_dragging = false;
    qApp->removeEventFilter(this);
    if (!m_liveUpdate)
        setDragLook(false);
    // Stores the dropped position as the new request, updates the ratio and places the children,
    // which have not moved yet without live update.
    setSplitterPos(m_currPos);
}

void ctlSplitter::cancelDrag()
{
    m_dragging = false;
    qApp->removeEventFilter(this);
    setDragLook(false);
    m_currPos = m_dragStartPos;
    placeBar();
    // Live update may have moved the children during the drag, so they go back with the bar.
    placeChildren();
}

bool ctlSplitter::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application during a drag, so this sees keys meant for other widgets;
    // returning true keeps Escape from also reaching them.
    if (m_dragging && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelDrag();
        return true;
    }
    // The application filter brings in events of every object; only the bar's go further.
    if (watched != m_bar)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_allowResize && !m_dragging) {
            beginDrag(mouse->position().toPoint());
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        // A move reports the buttons held down in buttons(); button() names only the one that
        // caused a press or release.
        if (m_dragging && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            dragTo(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            endDrag();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
