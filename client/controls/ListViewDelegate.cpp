/*
 * Draws list items straight from the model's getters and the shared look, and passes label edits
 * and check box clicks back to the model. paint picks the report cell or the icon item by view
 * mode; both ask the colour hook first, then let selection colours win over the hook's, and the
 * hook's over the list's own. Text is elided to the room left after box, indent and picture. The
 * owner's edit hooks can stop an edit before the editor opens or before its text reaches the
 * model.
 */
#include "client/controls/ListViewDelegate.h"

#include "client/controls/ListViewModel.h"
#include "client/colors/SystemColor.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kPad = 2;   // between a cell's edge, its pictures and its text

// A list without the keyboard focus paints with the inactive colours, and with hideSelection it
// then shows no selection at all.
QPalette::ColorGroup groupOf(const QStyleOptionViewItem& option)
{
    return option.widget && option.widget->hasFocus() ? QPalette::Active : QPalette::Inactive;
}

// Column 0 is left-aligned whatever its setting says. The column pointer is null while the list
// has no columns, and that also gives left.
Qt::Alignment alignmentOf(const ListViewModel* model, int column)
{
    const ListViewModel::Column* c = model->column(column);
    const int align = c && column > 0 ? c->align : 0;
    return align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
}

// Centres the picture vertically: 16 pixels high in a 20 pixel cell starts 2 below the top. A null
// picture draws nothing, so callers need not check the icon number first.
void drawPicture(QPainter* painter, const QPixmap& picture, int x, const QRect& cell, bool ghosted)
{
    if (picture.isNull())
        return;
    // Ghosting halves the opacity the painter already has, and the old value is put back so that
    // the text drawn next is not faded.
    const qreal opacity = painter->opacity();
    if (ghosted)
        painter->setOpacity(opacity * 0.5);
    painter->drawPixmap(x, cell.top() + (cell.height() - picture.height()) / 2, picture);
    painter->setOpacity(opacity);
}

}  // namespace

// Both pointers are kept, not copied: model and look must outlive the delegate, and a change to
// the look counts from the next paint.
ListViewDelegate::ListViewDelegate(const ListViewModel* model, const ListViewLook* look, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_look(look)
{
}

// Replaces both hooks at once. An empty hook counts as no objection in createEditor and
// setModelData.
void ListViewDelegate::setEditHooks(BeforeEditFn before, AfterEditFn after)
{
    m_beforeEdit = std::move(before);
    m_afterEdit = std::move(after);
}

void ListViewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cell painters change pen, font and opacity; saving here keeps these from leaking into
    // the next cell.
    painter->save();
    if (m_look->viewMode == 1)
        paintReportCell(painter, option, index);
    else
        paintIconItem(painter, option, index);
    painter->restore();
}

void ListViewDelegate::paintReportCell(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const int row = index.row();
    const int col = index.column();
    // The hook gets the list's own colours as starting values and may change them in place. They
    // are used only if it also sets process to true.
    quint32 back = m_look->backColor;
    quint32 fore = m_look->foreColor;
    bool process = false;
    if (m_prePaint)
        m_prePaint(row, col, back, fore, process);

    const QRect cell = option.rect;
    const QPalette::ColorGroup group = groupOf(option);
    // Without fullRowSelect only column 0 shows the selection, though the view may mark the other
    // cells of the row as selected too.
    const bool selected = (option.state & QStyle::State_Selected) && (m_look->fullRowSelect || col == 0)
        && !(m_look->hideSelection && group == QPalette::Inactive);
    QColor textColor;
    if (selected) {
        painter->fillRect(cell, option.palette.brush(group, QPalette::Highlight));
        textColor = option.palette.color(group, QPalette::HighlightedText);
    } else if (process) {
        // The owner's colours; a background picture still shows through when the text background
        // is transparent, as it does for the list's own colours.
        if (!m_look->transparentText)
            painter->fillRect(cell, toQColor(back));
        textColor = toQColor(fore);
    } else {
        textColor = toQColor(m_look->foreColor);
    }

    // x is the left edge of what is still free; box, indent and picture each push it right, and
    // the text takes the rest.
    int x = cell.left() + kPad;
    const bool ghosted = m_model->rowGhosted(row);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    if (col == 0) {
        if (m_model->checkBoxes()) {
            QStyleOptionViewItem box(option);
            box.rect = checkBoxRect(option);
            const int side = box.rect.width();
            // The focus flag is taken off the copy so that the style does not draw the box as
            // focused; the cell gets its own focus frame at the end.
            box.state = (box.state & ~QStyle::State_HasFocus)
                | (m_model->rowChecked(row) ? QStyle::State_On : QStyle::State_Off);
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
            x += side + kPad;
        }
        if (m_look->small && m_look->small->isCreated()) {
            // Indent counts in picture widths: indent 2 with 16 pixel pictures moves the row 32
            // pixels. The picture's room is kept even when the row has none, so the texts of
            // column 0 line up.
            x += m_model->rowIndent(row) * m_look->small->size().width();
            drawPicture(painter, m_look->small->pixmap(m_model->cellIcon(row, 0)), x, cell, ghosted);
            x += m_look->small->size().width() + kPad;
        }
    } else if (m_look->subItemImages && m_look->small && m_look->small->isCreated()) {
        // Unlike column 0, a sub-item without an icon leaves no gap before its text.
        const int icon = m_model->cellIcon(row, col);
        if (icon >= 0) {
            drawPicture(painter, m_look->small->pixmap(icon), x, cell, false);
            x += m_look->small->size().width() + kPad;
        }
    }

    // QRect::right() is the last pixel inside the rectangle, hence the + 1: a cell 100 wide at 0
    // with x at 2 gives 99 - 2 - 2 + 1 = 96, which leaves 2 pixels free on the right.
    const QRect textRect(x, cell.top(), std::max(0, cell.right() - kPad - x + 1), cell.height());
    if (textRect.width() > 0) {
        QFont font = option.font;
        if (m_look->underlineHot && row == m_look->hotRow)
            font.setUnderline(true);
        painter->setFont(font);
        painter->setPen(textColor);
        const QString text = m_model->cellText(row, col);
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, int(alignmentOf(m_model, col) | Qt::AlignVCenter | Qt::TextSingleLine), shown);
    }
    if ((option.state & QStyle::State_HasFocus) && group == QPalette::Active) {
        QStyleOptionFocusRect focus;
        // Copies just the common QStyleOption part, such as state and palette; the rectangle and
        // background are then set for this cell.
        focus.QStyleOption::operator=(option);
        focus.rect = cell.adjusted(0, 0, -1, -1);
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

// Used for painting and for the click test in editorEvent, so the area that reacts is the area
// drawn. The box is a square as wide as the style's indicator, placed before indent and picture.
QRect ListViewDelegate::checkBoxRect(const QStyleOptionViewItem& option) const
{
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const QRect cell = option.rect;
    return QRect(cell.left() + kPad, cell.top() + (cell.height() - side) / 2, side, side);
}

// Handles clicks in column 0 of the report view while the model calls the cell checkable;
// returning false leaves the event to the view.
bool ListViewDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (index.column() != 0 || m_look->viewMode != 1 || !(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    const int row = index.row();
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:   // a quick second click toggles once more, on its release
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !checkBoxRect(option).contains(mouse->position().toPoint()))
            return false;
        // The new state goes through the model's setData, so the repaint and checkChanged signals
        // follow from there.
        if (event->type() == QEvent::MouseButtonRelease)
            model->setData(index, m_model->rowChecked(row) ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    default:
        return false;
    }
}

// Draws the one label of an item in the large, small and list modes. The hook is asked once, as
// sub-item 0.
void ListViewDelegate::paintIconItem(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const int row = index.row();
    quint32 back = m_look->backColor;
    quint32 fore = m_look->foreColor;
    bool process = false;
    if (m_prePaint)
        m_prePaint(row, 0, back, fore, process);

    const QRect item = option.rect;
    const bool large = m_look->viewMode == 0;
    const ListImageList* images = large ? m_look->large : m_look->small;
    const QSize picture = images && images->isCreated() ? images->size() : QSize(0, 0);
    const QPixmap pixmap = images ? images->pixmap(m_model->cellIcon(row, 0)) : QPixmap();
    const int lineHeight = option.fontMetrics.height();
    QRect textRect;
    if (large) {
        if (!pixmap.isNull())
            painter->drawPixmap(item.left() + (item.width() - pixmap.width()) / 2, item.top() + kPad, pixmap);
        // From the top: padding, picture, padding, one line of text. With 32 pixel pictures the
        // text starts at 2 + 32 + 2 = 36. itemSize reserves height for this layout, so the two
        // must change together.
        textRect = QRect(item.left() + kPad, item.top() + kPad + picture.height() + kPad, item.width() - 2 * kPad,
                         lineHeight);
    } else {
        const int x = item.left() + kPad;
        drawPicture(painter, pixmap, x, item, m_model->rowGhosted(row));
        // The shift depends on the image list's size, not on this item's icon, so labels line up
        // whether or not an item has a picture.
        const int textX = x + (picture.width() > 0 ? picture.width() + kPad : 0);
        textRect = QRect(textX, item.top(), std::max(0, item.right() - kPad - textX + 1), item.height());
    }

    const QPalette::ColorGroup group = groupOf(option);
    const bool selected = (option.state & QStyle::State_Selected)
        && !(m_look->hideSelection && group == QPalette::Inactive);
    const QString shown = option.fontMetrics.elidedText(m_model->cellText(row, 0), Qt::ElideRight, textRect.width());
    // The label hugs its text, so highlight and background cover no more than that: a text 60 wide
    // in a room of 100 gets a label of 64, which large icons centre 18 pixels in.
    const int textWidth = std::min(textRect.width(), option.fontMetrics.horizontalAdvance(shown) + 2 * kPad);
    QRect label(large ? textRect.left() + (textRect.width() - textWidth) / 2 : textRect.left(), textRect.top(),
                textWidth, textRect.height());
    QColor textColor = toQColor(m_look->foreColor);
    if (selected) {
        painter->fillRect(label, option.palette.brush(group, QPalette::Highlight));
        textColor = option.palette.color(group, QPalette::HighlightedText);
    } else if (process) {
        if (!m_look->transparentText)
            painter->fillRect(label, toQColor(back));
        textColor = toQColor(fore);
    }
    QFont font = option.font;
    if (m_look->underlineHot && row == m_look->hotRow)
        font.setUnderline(true);
    painter->setFont(font);
    painter->setPen(textColor);
    painter->drawText(label, int(Qt::AlignCenter | Qt::TextSingleLine), shown);
}

// Large icons are at least 12 average characters wide and assume a 32 by 32 picture while no image
// list exists. The other modes take the given column width, but at least 16, and the taller of
// picture and text line.
QSize ListViewDelegate::itemSize(const QFont& font, int firstColumnWidth) const
{
    const QFontMetrics metrics(font);
    if (m_look->viewMode == 0) {
        const QSize picture = m_look->large && m_look->large->isCreated() ? m_look->large->size() : QSize(32, 32);
        return QSize(std::max(picture.width() + 4 * kPad, metrics.averageCharWidth() * 12),
                     picture.height() + metrics.height() + 4 * kPad);
    }
    const QSize picture = m_look->small && m_look->small->isCreated() ? m_look->small->size() : QSize(0, 0);
    return QSize(std::max(firstColumnWidth, 16), std::max(picture.height(), metrics.height()) + 2 * kPad);
}

// The index is not used, because the size does not depend on the item's content.
QSize ListViewDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return itemSize(option.font, m_look->listColumnWidth);
}

QWidget* ListViewDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    if (index.column() != 0)
        return nullptr;
    // Asked only for column 0, right before the editor is made. A null editor means that no edit
    // starts.
    if (m_beforeEdit && m_beforeEdit())
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void ListViewDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    const QString text = line ? line->text() : QString();
    // The hook sees the text before the model does; when it refuses, the model is not touched and
    // the old label stays.
    if (m_afterEdit && m_afterEdit(text))
        return;
    model->setData(index, text, Qt::EditRole);
}
