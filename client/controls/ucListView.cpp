// ucListView: creation, views, painting set-up and the events. Rows, columns and properties are in
// ucListViewItems.cpp.
#include "client/controls/ucListView.h"

#include "client/controls/ListViewInput.h"
#include "client/controls/ListViews.h"
#include "client/colors/SystemColor.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

// Shows one model in two child views, a report table and an icon view, and turns what happens in
// them into the control's own signals. Initialize builds the views, the delegates and the
// selection model; until then ready() is false and currentView() gives null. eventFilter sees keys
// and mouse events first and raises their signals, then the view acts on the event, and afterPress
// or afterKey raises ItemClick unless a selection change did so already, which m_itemClickRaised
// records. Colours, view mode and the hot row are held in m_look, which both delegates share.
ucListView::ucListView(QWidget* parent) : QFrame(parent)
{
    m_look.backColor = kColorWindow;
    m_look.foreColor = kColorWindowText;
    m_look.small = &m_small;
    m_look.large = &m_large;
    m_model.setHeaderImages(&m_header);
    setFocusPolicy(Qt::StrongFocus);
}

ucListView::~ucListView()
{
    // The views read the model and the look while they go: take them down first, with the event
    // filter already deaf to them.
    m_initialized = false;
    // As children, the views would otherwise be deleted by the base class destructor, which runs
    // after the members m_model and m_look are gone.
    delete m_report;
    m_report = nullptr;
    delete m_icons;
    m_icons = nullptr;
}

bool ucListView::Initialize()
{
    if (m_initialized)
        return true;
    m_delegate = new ListViewDelegate(&m_model, &m_look, this);
    m_iconDelegate = new ListViewDelegate(&m_model, &m_look, this);
    m_selection = new QItemSelectionModel(&m_model, this);
    m_report = new ListReportView(this);
    m_report->setModel(&m_model);
    m_report->setSelectionModel(m_selection);
    m_report->setItemDelegate(m_delegate);
    m_icons = new ListIconView(this);
    m_icons->setItemDelegate(m_iconDelegate);
    m_icons->hide();

    // Keys arrive at the view itself, but mouse, leave and tooltip events at its viewport, so both
    // are filtered; eventFilter tells them apart by the watched object.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    m_report->horizontalHeader()->viewport()->installEventFilter(this);
    m_report->hooks.afterPress = [this](QMouseEvent* e) { afterPress(e); };
    m_report->hooks.afterKey = [this](QKeyEvent* e) { afterKey(e); };
    m_icons->hooks = m_report->hooks;

    // With no columns the model still shows one, so the header can have a section 0 that the owner
    // never added; the test against columns() keeps it silent.
    connect(m_report->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column < m_model.columns())
            emit ColumnClick(column);
    });
    connect(m_selection, &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection&) { onSelectionChanged(selected); });
    connect(&m_model, &ListViewModel::checkChanged, this, [this](int row) { emit ItemCheck(row); });
    for (ListViewDelegate* delegate : {m_delegate, m_iconDelegate}) {
        // m_editCommitted is cleared when an edit begins and set when a text is handed over. The
        // closeEditor handler below can therefore tell a reverted edit from a committed one, and
        // AfterLabelEdit is not raised a second time. The owner answers through the cancel
        // reference, which the delegate gets as the result.
        delegate->setEditHooks(
            [this] {
                bool cancel = false;
                m_editCommitted = false;
                emit BeforeLabelEdit(cancel);
                return cancel;
            },
            [this](const QString& text) {
                bool cancel = false;
                m_editCommitted = true;
                emit AfterLabelEdit(cancel, text);
                return cancel;
            });
        connect(delegate, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // Escape ends the edit without a text; the owner hears of it and nothing changes.
                    if (hint == QAbstractItemDelegate::RevertModelCache && !m_editCommitted) {
                        m_editCommitted = true;
                        bool cancel = false;
                        emit AfterLabelEdit(cancel, QString());
                    }
                });
    }

    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setSingleShot(true);
    m_hoverTimer->setInterval(400);
    // The row is checked again when the timer fires, because rows can be removed during the 400 ms
    // wait.
    connect(m_hoverTimer, &QTimer::timeout, this, [this] {
        if (m_trackSelect && m_model.validRow(m_look.hotRow))
            setItemSelected(m_look.hotRow, true);
    });

    // Must be set before the calls below, since updateColumnSection, applyColors, applyRowHeight,
    // applyEditTriggers and refit return at once while ready() is false. The setters are given
    // their own stored values to carry properties written earlier over to the new views.
    m_initialized = true;
    updateColumnSection();
    setHeaderFixedWidth(m_headerFixedWidth);
    setGridLines(m_gridLines);
    setHeaderDragDrop(m_headerDragDrop);
    setHeaderHide(m_headerHide);
    setMultiSelect(m_multiSelect);
    setHeaderFlat(m_headerFlat);
    setRaiseSubItemPrePaint(m_raiseSubItemPrePaint);
    applyEditTriggers();
    applyColors();
    applyRowHeight();
    setViewMode(m_look.viewMode);
    refit();
    return true;
}

QAbstractItemView* ucListView::GetHWND() const
{
    return currentView();
}

QAbstractItemView* ucListView::currentView() const
{
    if (!ready())
        return nullptr;
    return m_look.viewMode == 1 ? static_cast<QAbstractItemView*>(m_report) : static_cast<QAbstractItemView*>(m_icons);
}

void ucListView::refit()
{
    if (!ready())
        return;
    const QRect area = contentsRect();
    m_report->setGeometry(area);
    m_icons->setGeometry(area);
}

void ucListView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    refit();
    // Scrolls to a row that was asked for while the control was hidden. ItemEnsureVisible clears
    // the pending row once the control is visible, so later resizes do not scroll back to it.
    if (m_pendingEnsureVisible >= 0 && isVisible())
        ItemEnsureVisible(m_pendingEnsureVisible);
    emit Resize();
}

void ucListView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Qt marks a widget visible before it sends the show event, so this call also clears the
    // pending row. A row removed in the meantime fails the check there and is dropped.
    if (m_pendingEnsureVisible >= 0)
        ItemEnsureVisible(m_pendingEnsureVisible);
}

void ucListView::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        applyRowHeight();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        // System colours follow the palette.
        applyColors();
        break;
    default:
        break;
    }
}

void ucListView::applyColors()
{
    if (!ready())
        return;
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        QPalette palette = view->palette();
        const QColor back = toQColor(m_look.backColor);
        const QColor fore = toQColor(m_look.foreColor);
        // The Disabled group is not touched, so a disabled control keeps its palette's own
        // colours.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            if (m_background.isNull())
                palette.setBrush(group, QPalette::Base, back);
            else
                palette.setBrush(group, QPalette::Base, QBrush(back, m_background));
            palette.setColor(group, QPalette::Text, fore);
        }
        // The palette is set on the views, not on this widget, so no PaletteChange comes back to
        // changeEvent.
        view->setPalette(palette);
        view->viewport()->update();
    }
}

void ucListView::applyRowHeight()
{
    if (!ready())
        return;
    // The taller of text and small picture wins: a font 15 pixels high gives 19, which a 16-pixel
    // picture (18) leaves as it is and a 32-pixel picture raises to 34.
    const int text = QFontMetrics(font()).height() + 4;
    const int picture = m_small.isCreated() ? m_small.size().height() + 2 : 0;
    m_report->verticalHeader()->setDefaultSectionSize(std::max(text, picture));
    if (m_look.viewMode != 1)
        setViewMode(m_look.viewMode);
}

void ucListView::applyEditTriggers()
{
    if (!ready())
        return;
    const auto triggers = m_labelEdit ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                                      : QAbstractItemView::NoEditTriggers;
    m_report->setEditTriggers(triggers);
    m_icons->setEditTriggers(triggers);
}

void ucListView::updateColumnSection()
{
    // The model shows one column while none exists (the icon views need it); the report shows none.
    if (ready())
        m_report->horizontalHeader()->setSectionHidden(0, m_model.columns() == 0);
}

void ucListView::onSelectionChanged(const QItemSelection& selected)
{
    QPointer<ucListView> alive(this);
    int last = -1;
    for (const QItemSelectionRange& range : selected) {
        for (int row = std::max(range.top(), last + 1); row <= range.bottom(); ++row) {
            // Set before the signal, so that afterPress or afterKey, later in the same press or
            // key, does not raise ItemClick again.
            m_itemClickRaised = true;
            emit ItemClick(row);
            if (!alive)
                return;
        }
        last = std::max(last, range.bottom());
    }
}

int ucListView::focusedRow() const
{
    if (!ready())
        return -1;
    const QModelIndex current = m_selection->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ucListView::afterPress(QMouseEvent* event)
{
    // A press on a row's picture or label raises ItemClick for the focused row, unless the press has
    // just selected that row (which raised it already).
    QAbstractItemView* view = currentView();
    const QModelIndex hit = view->indexAt(event->position().toPoint());
    // In the report without FullRowSelect only column 0 counts as the label, so a press on column
    // 2 raises nothing here.
    const bool onLabel = hit.isValid() && (m_look.viewMode != 1 || m_look.fullRowSelect || hit.column() == 0);
    if (event->button() == Qt::LeftButton && onLabel && !m_itemClickRaised && focusedRow() >= 0)
        emit ItemClick(focusedRow());
    m_itemClickRaised = false;
}

void ucListView::afterKey(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space)
        return;
    const int row = focusedRow();
    QPointer<ucListView> alive(this);
    // The space bar toggles the focused row's check mark and clicks it.
    if (row >= 0 && m_model.checkBoxes())
        m_model.setRowChecked(row, !m_model.rowChecked(row));
    if (alive && row >= 0 && !m_itemClickRaised)
        emit ItemClick(row);
    m_itemClickRaised = false;
}

QPointF ucListView::toScale(QPoint viewPos) const
{
    return QPointF(listinput::fromPixels(viewPos.x(), m_scaleMode, false),
                   listinput::fromPixels(viewPos.y(), m_scaleMode, true));
}

int ucListView::ItemHitTest(double X, double Y) const
{
    QAbstractItemView* view = currentView();
    if (!view)
        return -1;
    const QPoint viewPos(qRound(listinput::toPixels(X, m_scaleMode, false)),
                         qRound(listinput::toPixels(Y, m_scaleMode, true)));
    // X and Y are measured from the view's corner, as in the mouse signals, so the viewport's
    // offset comes off before the lookup. Under a header 24 pixels high, a Y of 30 pixels tests
    // the rows at 6, while 10 lies on the header and gives -1.
    const QPoint at = viewPos - view->viewport()->pos();
    if (!view->viewport()->rect().contains(at))
        return -1;
    const QModelIndex hit = view->indexAt(at);
    return hit.isValid() ? hit.row() : -1;
}

void ucListView::setHotRow(int row)
{
    if (row == m_look.hotRow)
        return;
    m_look.hotRow = row;
    // A change of row restarts the timer, so the pointer must stay on one row for the whole
    // interval before that row is selected.
    if (m_trackSelect) {
        if (row >= 0)
            m_hoverTimer->start();
        else
            m_hoverTimer->stop();
    }
    if (QAbstractItemView* view = currentView()) {
        view->viewport()->setCursor(row >= 0 && m_oneClickActivate ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (m_look.underlineHot)
            view->viewport()->update();
    }
}

bool ucListView::eventFilter(QObject* watched, QEvent* event)
{
    if (!ready())
        return false;
    if (watched == m_report->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The logical index stays the model's column even after headers were dragged into
            // another order. Left clicks come through sectionClicked instead.
            const int column = m_report->horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::RightButton && column >= 0 && column < m_model.columns())
                emit ColumnRightClick(column);
        }
        return false;
    }
    if (watched == m_report || watched == m_icons)
        return handleKeyEvent(event);
    if (watched == m_report->viewport())
        return handleViewportEvent(m_report, event);
    if (watched == m_icons->viewport())
        return handleViewportEvent(m_icons, event);
    return false;
}

bool ucListView::handleKeyEvent(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = listinput::keyCode(key->key());
    const int shift = listinput::shiftBits(key->modifiers());
    if (event->type() == QEvent::KeyRelease) {
        emit KeyUp(code, shift);
        return false;
    }
    QPointer<ucListView> alive(this);
    // A selection made by code since the last key also sets this flag; left standing, it would
    // suppress the ItemClick of this key.
    m_itemClickRaised = false;
    emit KeyDown(code, shift);
    const QString text = key->text();
    // Raises one KeyPress for each UTF-16 unit, and none for a key without text, such as an arrow.
    // The mask limits the value to 0..32767; the letter a gives 97.
    for (qsizetype i = 0; alive && i < text.size(); ++i)
        emit KeyPress(text[i].unicode() & 0x7FFF);
    // Stop the view from handling a key whose handler took the control away.
    return !alive;
}

bool ucListView::handleViewportEvent(QAbstractItemView* view, QEvent* event)
{
    QPointer<ucListView> alive(this);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF at = toScale(view->viewport()->mapTo(view, mouse->position().toPoint()));
        m_itemClickRaised = false;
        emit MouseDown(listinput::buttonCode(mouse->button()), listinput::shiftBits(mouse->modifiers()), at.x(), at.y());
        return !alive;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        const QPointF at = toScale(view->viewport()->mapTo(view, pos));
        emit MouseUp(listinput::buttonCode(mouse->button()), listinput::shiftBits(mouse->modifiers()), at.x(), at.y());
        // Click follows MouseUp for any button, but a release outside the viewport, after dragging
        // out of it, raises MouseUp alone.
        if (alive && view->viewport()->rect().contains(pos))
            emit Click();
        return !alive;
    }
    // Qt sends this event in place of the second press, so a double click raises MouseDown once
    // but MouseUp twice.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)
            emit DblClick();
        return !alive;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        if (!m_hover) {
            m_hover = true;
            emit MouseEnter();
            if (!alive)
                return true;
        }
        // Moves that report the same position again are dropped. Leave resets m_lastMouse, so
        // returning to the same spot counts as a move.
        if (pos != m_lastMouse) {
            m_lastMouse = pos;
            const QPointF at = toScale(view->viewport()->mapTo(view, pos));
            emit MouseMove(listinput::heldButton(mouse->buttons()), listinput::shiftBits(mouse->modifiers()), at.x(), at.y());
            if (!alive)
                return true;
        }
        if (m_trackSelect || m_oneClickActivate || m_look.underlineHot)
            setHotRow(view->indexAt(pos).row());
        return false;
    }
    case QEvent::Leave:
        if (m_hover) {
            m_hover = false;
            m_lastMouse = QPoint(-1, -1);
            // Also stops the hover timer under TrackSelect, so no row becomes selected after the
            // pointer has left.
            setHotRow(-1);
            emit MouseLeave();
        }
        return !alive;
    case QEvent::ToolTip: {
        if (!m_labelTips)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex hit = view->indexAt(help->pos());
        const QString text = hit.isValid() ? m_model.cellText(hit.row(), hit.column()) : QString();
        const QRect cell = hit.isValid() ? view->visualRect(hit) : QRect();
        // A tip is shown only for text that does not fit: in a cell 100 pixels wide, 97 pixels of
        // text get one and 96 do not.
        if (!text.isEmpty() && view->fontMetrics().horizontalAdvance(text) > cell.width() - 4)
            QToolTip::showText(help->globalPos(), text, view->viewport(), cell);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        return false;
    }
}

QString ucListView::capped(const QString& text)
{
    if (text.size() <= kMaxTextRead)
        return text;
    // Lengths are in UTF-16 units. If unit 255 is the first half of a pair, its second half would
    // be cut off, so 255 units are kept instead of 256.
    const int keep = text[kMaxTextRead - 1].isHighSurrogate() ? kMaxTextRead - 1 : kMaxTextRead;
    return text.left(keep);
}
