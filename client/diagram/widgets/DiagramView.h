// The "Diagrama" view: the visitor diagram kept in an image, its tool strip (bandwidth labels,
// simple/extended mode, zoom in and out while held, the view's scale that resets it when clicked), the
// mouse wheel zoom (font size), Ctrl+wheel or a pinch scaling the view around the pointer, turning the
// ring by dragging up and down with the left button, panning with the right or middle one, the menu
// actions of its options, a tool tip and a double-click per visitor box.
// The main window gives it the log snapshot, says when the "Diagrama" tab is in front and puts the
// actions in its menus. Main thread.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/diagram/DiagramRenderer.h"

#include <QAction>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class DiagramToolButton;
class DiagramToolFrame;
class FlagList;
class MouseWheel;
class QToolButton;
class clsHostIP;

class DiagramView : public QWidget {
    Q_OBJECT
public:
    explicit DiagramView(QWidget* parent = nullptr);
    ~DiagramView() override;

    // A new log, drawn by the next DrawPic.
    void setSnapshot(LogSnapshotPtr snapshot);
    // The log's index, kept up to date by the owner (none: the diagram indexes the snapshot itself).
    void setIndex(const LogIndex* index);
    // The servers of the index's lines (several services), shown with each request; none: one server.
    void setServers(LineServersPtr servers);
    LogSnapshotPtr snapshot() const { return m_sources.snapshot; }

    // Paints the whole diagram anew, only while the diagram is in front (see setSelectedPredicate).
    void DrawPic();
    // Tells whether the "Diagrama" tab is in front; without one, the diagram always draws.
    void setSelectedPredicate(std::function<bool()> isSelected);

    // The lookup and the flags the extended diagram uses (owned by the caller). Without them the view
    // makes its own from the geodata folder the first time it draws an extended diagram.
    void setGeolocation(clsHostIP* geo, const FlagList* flags);

    // As the menu items and the tool buttons do it; each ends in DrawPic.
    int DiagramMode() const { return m_options.DiagramMode; }
    void chooseDiagramMode(int index);
    bool showBandWidth() const { return m_options.showBandWidth; }
    void setShowBandWidth(bool on);
    double fontSize() const { return m_options.fontSize; }
    void setFontSize(double points);
    void zoomInStep();
    void zoomOutStep();
    void WheelMove(bool toward);
    double DiagramRotation() const { return m_options.DiagramRotation; }
    void setDiagramRotation(double radians);
    bool Dragging() const { return m_dragging; }

    // The view over the picture: picture points times the scale plus the offset give the view's pixels.
    double viewScale() const { return m_options.viewScale; }
    QPoint viewOffset() const { return m_options.viewOffset; }
    // Scales by `factor` (within kMinViewScale..kMaxViewScale) keeping the picture point under `at`.
    void scaleViewAt(const QPointF& at, double factor);
    void setViewOffset(const QPoint& offset);
    // Back to scale 1 with no offset (the zoom button of the tool strip, Ctrl+0 or Home).
    void resetView();
    QToolButton* zoomLevel() const { return m_zoomLevel; }
    static constexpr double kMinViewScale = 0.25;
    static constexpr double kMaxViewScale = 8;

    // The menu items: "Mostrar ancho de banda (en diagrama)" (Opciones), "Diagrama simple" and
    // "Diagrama extendido (información geográfica)" (Ver). Checkable; the view keeps their marks.
    QAction* mShowBandWidth() const { return m_bandWidthAction; }
    QAction* mDiagramMode(int index) const { return m_modeActions[std::size_t(index)]; }

    // Wheel notches anywhere over this window zoom the diagram (by default: the view's own window).
    void watchWheelOf(QWidget* window);

    // On a crowded log the picture shows small boxes; the visitor under the pointer, or else the one
    // clicked last, is shown whole (requests, places) over them. -1: none.
    bool drewCompact() const { return m_renderer.drewCompact(); }
    qint32 expandedVisitor() const { return m_options.expanded; }
    qint32 selectedVisitor() const { return m_selected; }
    // The last drawing's visitor boxes, in picture coordinates (for tests and tools).
    const std::vector<QRectF>& drawnExtents() const { return m_renderer.drawnExtents(); }

    // How many visitors of the log the picture leaves out (it shows only what fits).
    int hiddenVisitors() const { return m_renderer.hiddenVisitors(); }

    // How many times the picture was painted anew.
    int drawCount() const { return m_drawCount; }
    // The picture as last drawn.
    const QImage& picture() const { return m_image; }
    // The visitor whose box is on top at a point of the view, or "" (for tests and the tool tip).
    QString visitorAt(const QPoint& point) const;
    QString visitorToolTip(const QPoint& point) const;
    // The request texts the picture shows for the `index`-th visitor of the log.
    QStringList shownPaths(int index) const { return m_renderer.shownPaths(index); }

    DiagramToolButton* tool(int index) const { return m_tools[std::size_t(index)]; }
    DiagramToolFrame* sel(int index) const { return m_sel[std::size_t(index)]; }
    DiagramToolFrame* ssel() const { return m_ssel; }
    QTimer* tmrZoom(int index) const { return m_zoomTimers[std::size_t(index)]; }
    QTimer* tmrDraw() const { return m_drawTimer; }

signals:
    // A visitor's box was double-clicked: the window shows the table filtered to this address.
    void visitorDoubleClicked(const QString& address);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void makeTools();
    void layoutZoomButtons();
    void showHoverFrame(DiagramToolButton* button);
    void stopZoomTimers();
    void tmrDraw_Timer();
    void ensureGeolocation();
    void showViewScale();
    void expand(qint32 hovered);

    DiagramRenderer m_renderer;
    diagram::Sources m_sources;
    diagram::Options m_options;
    std::function<bool()> m_isSelected;
    QImage m_image;
    double m_drawnRotation = 0;
    int m_drawCount = 0;
    QPoint m_drawnOffset;
    qint32 m_hovered = -1;
    qint32 m_selected = -1;
    quint64 m_selectedSerial = 0;   // the index's visitor m_selected was chosen as
    quint64 m_hoveredSerial = 0;
    QPointF m_pressAt;

    std::unique_ptr<clsHostIP> m_ownGeo;
    std::unique_ptr<FlagList> m_ownFlags;
    bool m_geoGiven = false;

    bool m_dragging = false;
    float m_dragStartY = 0;
    double m_dragStartRotation = 0;
    Qt::MouseButton m_panButton = Qt::NoButton;   // the right or middle button while panning
    QPointF m_panStart;
    QPoint m_panStartOffset;

    std::array<DiagramToolButton*, 4> m_tools{};
    std::array<DiagramToolFrame*, 2> m_sel{};
    DiagramToolFrame* m_ssel = nullptr;
    std::array<QTimer*, 2> m_zoomTimers{};
    QTimer* m_drawTimer = nullptr;
    QAction* m_bandWidthAction = nullptr;
    std::array<QAction*, 2> m_modeActions{};
    MouseWheel* m_wheel = nullptr;
    QToolButton* m_zoomLevel = nullptr;
    QCursor m_overCursor;
    QCursor m_dragCursor;
};
