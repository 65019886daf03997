/*
 * Turns mouse, wheel, key, gesture and menu input into changes of m_options, which DrawPic hands
 * with m_sources to the renderer to fill m_image; paintEvent only copies that image. Most setters
 * of options redraw at once, while those of the log, its index and its servers wait for the next
 * DrawPic. During a left drag or a pan the mouse handlers just store the new angle or offset, and
 * m_drawTimer does the drawing. Hovered and selected visitors are kept as an id with a serial,
 * because an id alone may come to mean another visitor.
 */
#include "client/diagram/widgets/DiagramView.h"

#include "client/log/DecodeLogLine.h"
#include "client/diagram/DiagramArtwork.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/widgets/DiagramTools.h"
#include "client/diagram/widgets/MouseWheel.h"
#include "client/colors/SystemColor.h"
#include "client/diagram/FlagList.h"
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kToolTop = 16;
constexpr int kToolGap = 8;
constexpr int kZoomInterval = 100;   // ms between zoom steps while a zoom button is held
constexpr int kDragInterval = 10;    // ms between redraws while dragging

QCursor makeCursor(diagram::CursorPicture which)
{
    return QCursor(QPixmap::fromImage(diagram::cursorPicture(which)), diagram::kCursorHotSpot.x(),
                   diagram::kCursorHotSpot.y());
}

} // namespace

DiagramView::DiagramView(QWidget* parent)
    : QWidget(parent), m_overCursor(makeCursor(diagram::CursorPicture::Over)),
      m_dragCursor(makeCursor(diagram::CursorPicture::Dragging))
{
    m_sources.serverPicture = diagram::serverPicture();
    m_options.fitVisitors = true;
    m_options.compact = true;
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
    setFocusPolicy(Qt::ClickFocus);   // for Ctrl+0 / Home

    m_bandWidthAction = new QAction(QStringLiteral("Mostrar ancho de banda (en diagrama)"), this);
    m_bandWidthAction->setCheckable(true);
    // Both the menu item and setChecked end up here through toggled, so the option, the frame and
    // the picture change together however the mark was switched.
    connect(m_bandWidthAction, &QAction::toggled, this, [this](bool on) {
        m_options.showBandWidth = on;
        m_sel[0]->setVisible(on);
        DrawPic();
    });
    m_modeActions[0] = new QAction(QStringLiteral("Diagrama simple"), this);
    m_modeActions[1] = new QAction(QStringLiteral("Diagrama extendido (información geográfica)"), this);
    for (int i = 0; i < 2; ++i) {
        m_modeActions[std::size_t(i)]->setCheckable(true);
        // Connected to triggered, not toggled: chooseDiagramMode calls setChecked on these
        // actions, which emits toggled but not triggered, so it can't call itself again.
        connect(m_modeActions[std::size_t(i)], &QAction::triggered, this, [this, i] { chooseDiagramMode(i); });
    }
    m_modeActions[0]->setChecked(true);

    makeTools();

    for (int i = 0; i < 2; ++i) {
        m_zoomTimers[std::size_t(i)] = new QTimer(this);
        m_zoomTimers[std::size_t(i)]->setInterval(kZoomInterval);
    }
    connect(m_zoomTimers[0], &QTimer::timeout, this, &DiagramView::zoomInStep);
    connect(m_zoomTimers[1], &QTimer::timeout, this, &DiagramView::zoomOutStep);
    m_drawTimer = new QTimer(this);
    m_drawTimer->setInterval(kDragInterval);
    connect(m_drawTimer, &QTimer::timeout, this, &DiagramView::tmrDraw_Timer);

    m_wheel = new MouseWheel(this);
    connect(m_wheel, &MouseWheel::WheelMove, this, &DiagramView::WheelMove);

    setCursor(m_overCursor);
}

// Defined here because the header only declares clsHostIP and FlagList, and the unique_ptr members
// need the complete types to delete them.
DiagramView::~DiagramView() = default;

void DiagramView::makeTools()
{
    using diagram::Tool;
    // Widgets made later are stacked above their earlier siblings, so the frames come first and
    // lie under the button pictures.
    m_sel[0] = new DiagramToolFrame(20, QColor(0, 120, 215), this);
    m_sel[0]->move(13, 14);
    m_sel[1] = new DiagramToolFrame(20, QColor(0, 120, 215), this);
    m_sel[1]->move(38, 14);
    m_ssel = new DiagramToolFrame(25, QColor(120, 120, 120), this);

    const std::array<std::pair<Tool, const char*>, 4> tools{{
        {Tool::BandWidth, "Mostrar ancho de banda"},
        {Tool::Geography, "Mostrar información geográfica"},
        {Tool::ZoomIn, "Aumentar diagrama"},
        {Tool::ZoomOut, "Disminuir diagrama"},
    }};
    for (std::size_t i = 0; i < tools.size(); ++i) {
        auto* button = new DiagramToolButton(diagram::toolPicture(tools[i].first), QString::fromUtf8(tools[i].second), this);
        m_tools[i] = button;
        connect(button, &DiagramToolButton::MouseMove, this, [this, button] { showHoverFrame(button); });
        // Qt keeps sending mouse events to the pressed button until the release, so MouseUp
        // arrives and ends the repeat even when the pointer has moved off the button.
        connect(button, &DiagramToolButton::MouseUp, this, &DiagramView::stopZoomTimers);
    }
    m_tools[0]->move(16, kToolTop);
    m_tools[1]->move(40, kToolTop);
    connect(m_tools[0], &DiagramToolButton::Click, this, [this] { m_bandWidthAction->toggle(); });
    connect(m_tools[1], &DiagramToolButton::Click, this, [this] { chooseDiagramMode(m_options.DiagramMode == 1 ? 0 : 1); });
    // The first step comes with the press and the timer adds one per interval: held for 350 ms,
    // the button gives one step at once and three from the timer.
    connect(m_tools[2], &DiagramToolButton::MouseDown, this, [this] {
        zoomInStep();
        m_zoomTimers[0]->start();
    });
    connect(m_tools[3], &DiagramToolButton::MouseDown, this, [this] {
        zoomOutStep();
        m_zoomTimers[1]->start();
    });

    m_zoomLevel = new QToolButton(this);
    m_zoomLevel->setAutoRaise(true);
    m_zoomLevel->setFocusPolicy(Qt::NoFocus);
    m_zoomLevel->setToolTip(QStringLiteral("Restablecer vista (Ctrl+0)"));
    connect(m_zoomLevel, &QToolButton::clicked, this, &DiagramView::resetView);
    // Sets the text before the layout, as the button's width follows from it.
    showViewScale();
    layoutZoomButtons();
}

// Places the tools from the right edge inwards, each from the position of the one before. In a
// view 400 wide, zoom out stands at 400 - 8 - 16 = 376, zoom in at 352, and the scale button ends
// at 344.
void DiagramView::layoutZoomButtons()
{
    m_tools[3]->move(width() - kToolGap - m_tools[3]->width(), kToolTop);
    m_tools[2]->move(m_tools[3]->x() - kToolGap - m_tools[2]->width(), kToolTop);
    if (m_zoomLevel) {
        const QSize size = m_zoomLevel->sizeHint();
        m_zoomLevel->setGeometry(m_tools[2]->x() - kToolGap - size.width(),
                                 kToolTop + DiagramToolButton::kSize / 2 - size.height() / 2, size.width(), size.height());
    }
}

void DiagramView::showViewScale()
{
    m_zoomLevel->setText(QStringLiteral("Zoom %1 %").arg(qRound(m_options.viewScale * 100)));
    if (m_tools[2])
        layoutZoomButtons();
}

// Solves for the offset that keeps the point in place, using the clamped scale rather than the
// factor asked for. From scale 1 and offset (0, 0), factor 1.25 at (100, 80) gives the offset
// (-25, -20), and 100 * 1.25 - 25 is 100 again. At a limit the scale doesn't change, so neither
// does the offset.
void DiagramView::scaleViewAt(const QPointF& at, double factor)
{
    const double scale = std::clamp(m_options.viewScale * factor, kMinViewScale, kMaxViewScale);
    if (scale == m_options.viewScale)
        return;
    // The picture point under `at` stays there; offsets are whole pixels so panning reuses the boxes.
    const QPointF offset = at - (at - QPointF(m_options.viewOffset)) * (scale / m_options.viewScale);
    m_options.viewScale = scale;
    m_options.viewOffset = offset.toPoint();
    showViewScale();
    DrawPic();
}

void DiagramView::setViewOffset(const QPoint& offset)
{
    m_options.viewOffset = offset;
    DrawPic();
}

void DiagramView::resetView()
{
    m_options.viewScale = 1;
    m_options.viewOffset = QPoint();
    showViewScale();
    DrawPic();
}

// The frame is larger than the button and starts 5 left of and 4 above it; lowering it keeps the
// button's picture in view.
void DiagramView::showHoverFrame(DiagramToolButton* button)
{
    m_ssel->move(button->x() - 5, button->y() - 4);
    m_ssel->show();
    m_ssel->lower();
}

void DiagramView::stopZoomTimers()
{
    m_zoomTimers[0]->stop();
    m_zoomTimers[1]->stop();
}

void DiagramView::setSnapshot(LogSnapshotPtr snapshot)
{
    m_sources.snapshot = std::move(snapshot);
}

// Only the pointer is kept, and DrawPic and expand read through it, so the index must live for as
// long as it is set here.
void DiagramView::setIndex(const LogIndex* index)
{
    m_sources.index = index;
}

void DiagramView::setServers(LineServersPtr servers)
{
    m_sources.servers = std::move(servers);
}

void DiagramView::setSelectedPredicate(std::function<bool()> isSelected)
{
    m_isSelected = std::move(isSelected);
}

// Once called, even with null pointers, the view no longer makes a lookup of its own.
void DiagramView::setGeolocation(clsHostIP* geo, const FlagList* flags)
{
    m_sources.geo = geo;
    m_sources.flags = flags;
    m_geoGiven = true;
}

// Does its work at most once, and not at all after setGeolocation. The data path has to be set
// before the flags are loaded, since their folder is derived from it. m_sources gets plain
// pointers; the unique_ptr members keep the objects alive.
void DiagramView::ensureGeolocation()
{
    if (m_geoGiven || m_ownGeo)
        return;
    m_ownGeo = std::make_unique<clsHostIP>();
    m_ownGeo->setDataPath(geo::defaultDataFolder());
    m_ownFlags = std::make_unique<FlagList>();
    m_ownFlags->load(*m_ownGeo, geo::flagsFolder(m_ownGeo->DataPath()));
    m_sources.geo = m_ownGeo.get();
    m_sources.flags = m_ownFlags.get();
}

// With the tab behind or the view empty it returns without drawing; the options changed so far
// stay stored and show in the next drawing.
void DiagramView::DrawPic()
{
    if (m_isSelected && !m_isSelected())
        return;
    if (width() < 1 || height() < 1)
        return;
    if (m_options.DiagramMode == 1)
        ensureGeolocation();
    if (m_image.size() != size())
        m_image = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    // A chosen visitor that left the log is let go (its id may be a newcomer's now).
    const LogIndex* index = m_sources.index;
    // Gives 0 for no index or an id out of range, the same value that is stored when a visitor is
    // picked without an index. So without an index a choice survives, while with one, id 7 chosen
    // at serial 12 is dropped once id 7 carries serial 40.
    const auto serialOf = [index](qint32 id) {
        return index && id >= 0 && id < index->visitorCount() ? index->visitor(id).serial : 0;
    };
    if (m_selected >= 0 && serialOf(m_selected) != m_selectedSerial)
        m_selected = -1;
    if (m_hovered >= 0 && serialOf(m_hovered) != m_hoveredSerial)
        m_hovered = -1;
    // The visitor under the pointer goes before the clicked one, by the same rule as in expand.
    m_options.expanded = m_hovered >= 0 ? m_hovered : m_selected;
    // A log update that changes nothing shown leaves the picture as it is.
    m_options.skipUnchanged = true;
    if (!m_renderer.draw(m_image, m_sources, m_options))
        return;
    // Notes what the picture now shows; tmrDraw_Timer compares against the angle and offset to
    // tell whether a drag needs another drawing.
    ++m_drawCount;
    m_drawnRotation = m_options.DiagramRotation;
    m_drawnOffset = m_options.viewOffset;
    update();
}

// Any index but 1 means the simple mode. Both marks are set by hand because the actions aren't
// grouped: clicking the mode already active would otherwise clear its mark.
void DiagramView::chooseDiagramMode(int index)
{
    index = index == 1 ? 1 : 0;
    m_modeActions[0]->setChecked(index == 0);
    m_modeActions[1]->setChecked(index == 1);
    m_options.DiagramMode = index;
    m_sel[1]->setVisible(m_modeActions[1]->isChecked());
    DrawPic();
}

// Goes through the action, whose toggled handler sets the option and draws. If the value is
// already set, nothing is drawn.
void DiagramView::setShowBandWidth(bool on)
{
    if (m_bandWidthAction->isChecked() != on)
        m_bandWidthAction->setChecked(on);
}

void DiagramView::setFontSize(double points)
{
    m_options.fontSize = std::clamp(points, diagram::kMinFontSize, diagram::kMaxFontSize);
    DrawPic();
}

void DiagramView::zoomInStep()
{
    if (m_options.fontSize < diagram::kMaxFontSize)
        m_options.fontSize += diagram::kZoomStep;
    DrawPic();
}

void DiagramView::zoomOutStep()
{
    if (m_options.fontSize > diagram::kMinFontSize)
        m_options.fontSize -= diagram::kZoomStep;
    DrawPic();
}

// `toward` is a notch turned toward the user, which makes the text smaller; the size is clamped to
// its limits.
void DiagramView::WheelMove(bool toward)
{
    const double size = m_options.fontSize + (toward ? -diagram::kZoomStep : diagram::kZoomStep);
    m_options.fontSize = std::clamp(size, diagram::kMinFontSize, diagram::kMaxFontSize);
    DrawPic();
}

void DiagramView::setDiagramRotation(double radians)
{
    m_options.DiagramRotation = radians;
    DrawPic();
}

void DiagramView::watchWheelOf(QWidget* window)
{
    m_wheel->watch(window);
}

// Runs every kDragInterval while a button turns or pans the diagram, so several mouse moves
// between two ticks cost a single drawing.
void DiagramView::tmrDraw_Timer()
{
    // The picture only changes when the angle or the offset did.
    if (m_options.DiagramRotation != m_drawnRotation || m_options.viewOffset != m_drawnOffset)
        DrawPic();
}

QString DiagramView::visitorAt(const QPoint& point) const
{
    const LogIndex::Visitor* visitor = m_renderer.visitorAt(point);
    return visitor ? diagram::displayText(visitor->host) : QString();
}

QString DiagramView::visitorToolTip(const QPoint& point) const
{
    const LogIndex::Visitor* visitor = m_renderer.visitorAt(point);
    if (!visitor)
        return {};
    const double bytes = visitor->byteTotal;
    QString total = QString::fromUtf8(FormatBytes(bytes));
    // FormatBytes can give an empty text; the plain number of bytes then stands in for it.
    if (total.isEmpty())
        total = QStringLiteral("%1 bytes").arg(qint64(bytes));
    return QStringLiteral("%1\n%2 %3, %4 en total")
        .arg(diagram::displayText(visitor->host))
        .arg(visitor->requestCount)
        .arg(visitor->requestCount == 1 ? QStringLiteral("petición") : QStringLiteral("peticiones"))
        .arg(total);
}

void DiagramView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Until the first DrawPic gets through there is no image, only the window colour.
    if (m_image.isNull())
        painter.fillRect(rect(), toQColor(kColorWindow));
    else
        painter.drawImage(QPoint(0, 0), m_image);
}

void DiagramView::resizeEvent(QResizeEvent*)
{
    layoutZoomButtons();
    // A picture of the old size would be wrong: draw at once (the window's resize handling may draw
    // again).
    DrawPic();
}

void DiagramView::showEvent(QShowEvent*)
{
    // The top-level window is looked up when the view is shown, by which time the view has its
    // place in it. A window set earlier through watchWheelOf is kept.
    if (!m_wheel->watched())
        m_wheel->watch(window());
}

void DiagramView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        // One gesture at a time: a press during a turn or a pan starts nothing new.
        if (m_panButton == Qt::NoButton && !m_dragging) {
            m_panButton = event->button();
            m_panStart = event->position();
            m_panStartOffset = m_options.viewOffset;
            m_drawTimer->start();
            setCursor(Qt::ClosedHandCursor);
        }
        return;
    }
    if (m_panButton != Qt::NoButton)
        return;
    m_pressAt = event->position();
    m_dragging = true;
    // The start values are kept so that each move computes the angle from the press onwards
    // instead of adding up small differences.
    m_dragStartY = float(event->position().y());
    m_dragStartRotation = m_options.DiagramRotation;
    m_drawTimer->start();
    setCursor(m_dragCursor);
}

void DiagramView::mouseMoveEvent(QMouseEvent* event)
{
    // A hundred pixels make one radian, growing downwards: pressed at y 200 and moved to 250, the
    // angle rises by 0.5.
    if (m_dragging)
        m_options.DiagramRotation = m_dragStartRotation - double(m_dragStartY - float(event->position().y())) / 100.0;
    if (m_panButton != Qt::NoButton)
        m_options.viewOffset = m_panStartOffset + (event->position() - m_panStart).toPoint();
    // The tool buttons accept the moves over them, so a move that arrives here means the pointer
    // is beside them.
    m_ssel->hide();
    if (!m_dragging && m_panButton == Qt::NoButton && drewCompact())
        expand(m_renderer.visitorIdAt(event->position().toPoint()));
}

// Stores the hovered visitor with its serial for the check in DrawPic, and redraws only when the
// visitor shown whole changes. With -1 hovered and 5 selected, 5 is shown.
void DiagramView::expand(qint32 hovered)
{
    m_hovered = hovered;
    m_hoveredSerial = m_sources.index && hovered >= 0 ? m_sources.index->visitor(hovered).serial : 0;
    const qint32 shown = m_hovered >= 0 ? m_hovered : m_selected;
    if (shown == m_options.expanded)
        return;
    m_options.expanded = shown;
    DrawPic();
}

void DiagramView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_panButton != Qt::NoButton) {
        // Only the button that began the pan ends it.
        if (event->button() != m_panButton)
            return;
        m_panButton = Qt::NoButton;
    }
    // Must be worked out before m_dragging is cleared. The distance is the sum of both axes: 2
    // across and 1 down is still a click, 2 and 2 is a drag.
    const bool click = m_dragging && event->button() == Qt::LeftButton
        && (event->position() - m_pressAt).manhattanLength() < 4;
    m_dragging = false;
    m_drawTimer->stop();
    tmrDraw_Timer();   // the last move may have come after the last tick
    setCursor(m_overCursor);
    if (click) {
        // A click on a box keeps that visitor shown whole; a click beside the boxes lets go.
        m_selected = m_renderer.visitorIdAt(event->position().toPoint());
        m_selectedSerial = m_sources.index && m_selected >= 0 ? m_sources.index->visitor(m_selected).serial : 0;
        // The hovered visitor stays the same; the call makes the new selection count if nothing is
        // hovered.
        expand(m_hovered);
    }
}

void DiagramView::wheelEvent(QWheelEvent* event)
{
    // Plain notches change the font size (watched over the whole window); with Ctrl the view scales
    // around the pointer, a notch by a quarter.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        // MouseWheel has already seen the event through its application-wide filter, so the font
        // zoom doesn't depend on it being accepted here.
        event->ignore();
        return;
    }
    // The power makes opposite turns cancel out: a delta of 120 gives 1.25, -120 gives 0.8, and
    // two notches in one event give 1.5625. Fine-grained wheels get the matching fraction.
    scaleViewAt(event->position(), std::pow(1.25, event->angleDelta().y() / 120.0));
    event->accept();
}

void DiagramView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_0 && (event->modifiers() & Qt::ControlModifier)) || event->key() == Qt::Key_Home) {
        resetView();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Doesn't pass the event on to mousePressEvent as QWidget would, so the second press starts no
// drag and its release doesn't count as another click.
void DiagramView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QString address = visitorAt(event->position().toPoint());
    if (!address.isEmpty())
        emit visitorDoubleClicked(address);
}

// Only sets the option; the next DrawPic takes it up.
void DiagramView::enterEvent(QEnterEvent*)
{
    // Boxes stay where they are while the pointer may be aiming at one: updates only fill free places.
    m_options.holdPlaces = true;
}

void DiagramView::leaveEvent(QEvent*)
{
    m_options.holdPlaces = false;
    // The selected visitor, if there is one, takes the place of the hovered one. DrawPic works
    // this out too, but not when it returns early.
    m_hovered = -1;
    m_options.expanded = m_selected;
    DrawPic();   // what waited (newer visitors in place of older ones) comes in now
}

bool DiagramView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change since its last event, so 0.1 scales the view by
            // 1.1.
            scaleViewAt(gesture->position(), 1 + gesture->value());
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The position is in the view's own pixels, as visitorToolTip expects. Beside the boxes
        // the text is empty, and a tip still showing is hidden.
        const QString text = visitorToolTip(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}
