// ucListView: the properties that change how the list looks and behaves (colours, pictures, border,
// view mode, the switches of the list and its header, per-cell colouring).
#include "client/controls/ListViewInput.h"
#include "client/controls/ListViews.h"
#include "client/controls/ucListView.h"

#include <QHeaderView>
#include <QImage>
#include <QUrl>

// --- image lists ---

bool ucListView::InitializeImageListSmall(int ImageWidth, int ImageHeight)
{
    // Until ready() holds, no image list is made and the caller gets false, so the call has to be
    // repeated later.
    if (!ready())
        return false;
    m_small.create(ImageWidth, ImageHeight);
    // The new picture size has to be in m_small before the row height is worked out again.
    applyRowHeight();
    return true;
}

bool ucListView::InitializeImageListLarge(int ImageWidth, int ImageHeight)
{
    if (!ready())
        return false;
    m_large.create(ImageWidth, ImageHeight);
    // Entering the current mode again makes the icon view lay out its items anew with the new
    // picture size; in mode 1 the report view simply stays on show.
    setViewMode(m_look.viewMode);
    return true;
}

bool ucListView::InitializeImageListHeader(int ImageWidth, int ImageHeight)
{
    if (!ready())
        return false;
    m_header.create(ImageWidth, ImageHeight);
    return true;
}

int ucListView::ImageListSmall_AddBitmap(const QImage& hBitmap, quint32 MaskColor)
{
    // -1 means the list was not ready and nothing was added; otherwise the answer of the image
    // list is passed on.
    return ready() ? m_small.addBitmap(hBitmap, MaskColor) : -1;
}

int ucListView::ImageListLarge_AddBitmap(const QImage& hBitmap, quint32 MaskColor)
{
    return ready() ? m_large.addBitmap(hBitmap, MaskColor) : -1;
}

int ucListView::ImageListHeader_AddBitmap(const QImage& hBitmap, quint32 MaskColor)
{
    return ready() ? m_header.addBitmap(hBitmap, MaskColor) : -1;
}

int ucListView::ImageListSmall_AddIcon(const QIcon& hIcon)
{
    return ready() ? m_small.addIcon(hIcon) : -1;
}

int ucListView::ImageListLarge_AddIcon(const QIcon& hIcon)
{
    return ready() ? m_large.addIcon(hIcon) : -1;
}

int ucListView::ImageListHeader_AddIcon(const QIcon& hIcon)
{
    return ready() ? m_header.addIcon(hIcon) : -1;
}

// --- look ---

bool ucListView::BackgroundPictureSet(const QString& URL)
{
    if (!ready())
        return false;
    // An empty URL removes the picture and counts as success.
    if (URL.isEmpty()) {
        m_background = QPixmap();
    } else {
        const QUrl url(URL);
        QString path;
        // Only local pictures are taken: a file: URL is turned into a path, a text without a
        // scheme is used as the path itself, and any other scheme, such as http:, is refused.
        if (url.isLocalFile())
            path = url.toLocalFile();
        else if (url.scheme().isEmpty())
            path = URL;
        else
            return false;
        // The picture is loaded before m_background is touched, so a file that cannot be read
        // leaves the earlier background in place.
        const QImage picture(path);
        if (picture.isNull())
            return false;
        m_background = QPixmap::fromImage(picture);
    }
    // Text turns transparent exactly while a picture is set; the flag must be up to date before
    // the colours are applied.
    m_look.transparentText = !m_background.isNull();
    applyColors();
    return true;
}

void ucListView::setBackColor(quint32 color)
{
    m_look.backColor = color;
    applyColors();
}

void ucListView::setForeColor(quint32 color)
{
    m_look.foreColor = color;
    applyColors();
}

void ucListView::setBorderStyle(int style)
{
    if (style < 0 || style > 2)
        return;
    m_borderStyle = style;
    switch (style) {
    case 0:
        setFrameStyle(QFrame::NoFrame);
        break;
    case 1:
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        break;
    default:
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        setLineWidth(2);
        break;
    }
    // The frame takes 0, 1 or 2 pixels on each side depending on the style, so the contents are
    // fitted again.
    refit();
}

void ucListView::setViewMode(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    // The mode is stored even before the views can be used; InitializeImageListLarge passes the
    // stored value in again.
    m_look.viewMode = mode;
    if (!ready())
        return;
    // Which view is on show and whether it has the focus must be read first, because hiding a
    // focused widget takes its focus away.
    QAbstractItemView* before = m_report->isVisible() ? static_cast<QAbstractItemView*>(m_report) : m_icons;
    const bool hadFocus = before->hasFocus();
    if (mode == 1) {
        m_icons->hide();
        // The icon view lays out every item; it holds no model while it is not shown.
        m_icons->setModel(nullptr);
        m_report->show();
    } else {
        if (m_icons->model() != &m_model) {
            // QListView makes a selection model of its own on each setModel, so the kept one has
            // to be set again straight after, or the selection would be lost on a change of view.
            m_icons->setModel(&m_model);
            m_icons->setSelectionModel(m_selection);
        }
        const ListViewModel::Column* first = m_model.column(0);
        // List items are as wide as the first report column, but at least 16: a section of 10
        // gives 16, one of 200 gives 200. Without columns the width is 150.
        m_look.listColumnWidth = first ? std::max(m_report->horizontalHeader()->sectionSize(0), 16) : 150;
        if (mode == 0) {
            m_icons->setViewMode(QListView::IconMode);
            m_icons->setFlow(QListView::LeftToRight);
        } else {
            m_icons->setViewMode(QListView::ListMode);
            // With wrapping on, mode 2 fills a row and then goes down, while mode 3 fills a column
            // and then goes right.
            m_icons->setFlow(mode == 2 ? QListView::LeftToRight : QListView::TopToBottom);
        }
        // Static keeps items from being dragged about, and Adjust arranges them again when the
        // view is resized.
        m_icons->setMovement(QListView::Static);
        m_icons->setWrapping(true);
        m_icons->setResizeMode(QListView::Adjust);
        m_icons->setSpacing(mode == 0 ? 4 : 0);
        m_icons->setGridSize(QSize());
        m_report->hide();
        m_icons->show();
        m_icons->doItemsLayout();
    }
    // Focus given to the control goes to the view on show.
    setFocusProxy(currentView());
    // Focus is only handed on from the view that had it, so a change of mode takes it from no
    // other control.
    if (hadFocus)
        currentView()->setFocus();
}

void ucListView::setFullRowSelect(bool on)
{
    m_look.fullRowSelect = on;
    Refresh();
}

void ucListView::setGridLines(bool on)
{
    m_gridLines = on;
    if (ready())
        m_report->setShowGrid(on);
}

void ucListView::setCheckBoxes(bool on)
{
    m_model.setCheckBoxes(on);
}

void ucListView::setHeaderDragDrop(bool on)
{
    m_headerDragDrop = on;
    if (ready())
        m_report->horizontalHeader()->setSectionsMovable(on);
}

void ucListView::setOneClickActivate(bool on)
{
    m_oneClickActivate = on;
    // The row marked as hot under the old setting is dropped.
    setHotRow(-1);
}

void ucListView::setTrackSelect(bool on)
{
    m_trackSelect = on;
    setHotRow(-1);
}

void ucListView::setUnderlineHot(bool on)
{
    m_look.underlineHot = on;
    Refresh();
}

void ucListView::setSubItemImages(bool on)
{
    m_look.subItemImages = on;
    Refresh();
}

void ucListView::setHeaderFlat(bool on)
{
    m_headerFlat = on;
    // The switch is remembered even if there is no header to style yet.
    if (!ready())
        return;
    // Flat header buttons: plain sections with a divider, no raised frame.
    m_report->horizontalHeader()->setStyleSheet(
        on ? QStringLiteral("QHeaderView::section { border: none; border-right: 1px solid palette(mid);"
                            " background: palette(button); padding: 2px 4px; }")
           : QString());
}

void ucListView::setHeaderHide(bool on)
{
    m_headerHide = on;
    if (ready())
        m_report->horizontalHeader()->setVisible(!on);
}

void ucListView::setHideSelection(bool on)
{
    m_look.hideSelection = on;
    Refresh();
}

void ucListView::setLabelEdit(bool on)
{
    m_labelEdit = on;
    // The model and the edit triggers change together, after m_labelEdit is stored, since Qt opens
    // an editor only when the item allows it and a trigger fits.
    m_model.setLabelEdit(on);
    applyEditTriggers();
}

void ucListView::setMultiSelect(bool on)
{
    m_multiSelect = on;
    if (!ready())
        return;
    // Both views get the same mode, so switching views does not change how many rows a user can
    // pick.
    const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    m_report->setSelectionMode(mode);
    m_icons->setSelectionMode(mode);
}

void ucListView::setHeaderFixedWidth(bool on)
{
    m_headerFixedWidth = on;
    // Fixed stops the user from dragging section borders; code can still resize the sections.
    if (ready())
        m_report->horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Fixed : QHeaderView::Interactive);
}

void ucListView::setScaleMode(int mode)
{
    if (listinput::isScaleMode(mode))
        m_scaleMode = mode;
}

void ucListView::setRaiseSubItemPrePaint(bool on)
{
    m_raiseSubItemPrePaint = on;
    if (!m_delegate)
        return;
    // Left empty when the switch is off, which takes the earlier callback out of both delegates.
    ListViewDelegate::PrePaintFn raise;
    if (on) {
        // Colours and process are references: the slot's changes are the answer, so it must be
        // connected directly and finish before emit returns.
        raise = [this](int item, int subItem, quint32& back, quint32& fore, bool& process) {
            emit OnSubItemPrePaint(item, subItem, back, fore, process);
        };
    }
    // The check of m_delegate above stands for both delegates, so they must be created together.
    m_delegate->setPrePaint(raise);
    m_iconDelegate->setPrePaint(raise);
    Refresh();
}
