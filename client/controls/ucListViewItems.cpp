// ucListView: the whole list, columns, rows and cells.
#include "client/controls/ListViewInput.h"
#include "client/controls/ListViews.h"
#include "client/controls/ucListView.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace {

// Carries out the owner's calls on columns, rows and cells by passing them to the part that holds
// the data. Texts, icons, indents, check marks and cut marks are in m_model, selection and focus
// in m_selection, and column widths only in the report's header. Methods that need the views test
// ready() first and give false, 0, -1 or an empty text before Initialize. Item calls for text and
// icon are the SubItem calls with column 0. m_pendingEnsureVisible keeps a row to scroll to until
// the control is shown, when showEvent or resizeEvent calls ItemEnsureVisible again.
constexpr int kMaxWidth = 32767;

}  // namespace

// --- whole list ---

bool ucListView::Refresh()
{
    if (!ready())
        return false;
    currentView()->viewport()->update();
    // The header paints in a viewport of its own, which the update of the rows does not reach.
    m_report->horizontalHeader()->viewport()->update();
    return true;
}

bool ucListView::Clear()
{
    if (!ready())
        return false;
    m_model.clear();
    // The pending row went with the others; kept, it could scroll a newly filled list to an
    // unrelated row when the control is shown.
    m_pendingEnsureVisible = -1;
    return true;
}

bool ucListView::Sort(int Column, int SortOrder, int SortType)
{
    return ready() && m_model.sortRows(Column, SortOrder, SortType);
}

bool ucListView::SetOwnerData(CellTextFn cellText)
{
    if (!ready())
        return false;
    m_model.setOwnerData(std::move(cellText));
    m_pendingEnsureVisible = -1;
    return true;
}

bool ucListView::SetOwnerDataCount(int count)
{
    return ready() && m_model.setOwnerRowCount(count);
}

bool ucListView::OwnerData() const
{
    return m_model.isOwnerData();
}

// --- columns ---

bool ucListView::ColumnAdd(int Column, const QString& Text, int Width, int Align, int Icon)
{
    if (!ready() || Column < 0)
        return false;
    // A position past the end appends: with 3 columns, 10 becomes 3.
    const int position = std::min(Column, m_model.columns());
    if (!m_model.insertColumnAt(position, {Text, Align >= 0 && Align <= 2 ? Align : 0, Icon}))
        return false;
    updateColumnSection();
    // The model's column carries text, alignment and icon but no width, so the width goes to the
    // header, once the insertion has given the new column its section.
    m_report->horizontalHeader()->resizeSection(position, std::clamp(Width, 0, kMaxWidth));
    return true;
}

bool ucListView::ColumnRemove(int Column)
{
    if (!ready() || !m_model.removeColumnAt(Column))
        return false;
    updateColumnSection();
    return true;
}

bool ucListView::ColumnAutosize(int Column, int AutosizeType)
{
    if (!ready() || !m_model.column(Column) || AutosizeType < kAutosizeHeader)
        return false;
    // A type of 0 or more is itself the width in pixels, so 120 makes the column 120 wide; only
    // the two negative types measure text.
    int width = AutosizeType;
    if (AutosizeType < 0) {
        // Fit the rows on show (at most a thousand from the top one): measuring every row of a large
        // list would take as long as the list is long.
        const QFontMetrics metrics(m_report->font());
        // rowAt gives -1 when no row lies at the top, which becomes row 0.
        const int first = std::max(0, m_report->rowAt(0));
        const int last = std::min(m_model.rows(), first + 1000);
        width = 0;
        for (int row = first; row < last; ++row)
            width = std::max(width, metrics.horizontalAdvance(m_model.cellText(row, Column)));
        // With a widest text of 60 pixels the width is 68, and 86 in column 0 with small pictures
        // 16 wide. For kAutosizeHeader a header text of 80 needs 96, so the column gets 96;
        // kAutosizeContents stays at 86.
        width += 8;
        if (Column == 0 && m_small.isCreated())
            width += m_small.size().width() + 2;
        if (AutosizeType == kAutosizeHeader) {
            const QHeaderView* header = m_report->horizontalHeader();
            int headerWidth = QFontMetrics(header->font()).horizontalAdvance(m_model.column(Column)->text) + 16;
            if (m_header.isCreated() && m_model.column(Column)->icon >= 0)
                headerWidth += m_header.size().width() + 4;
            width = std::max(width, headerWidth);
        }
    }
    m_report->horizontalHeader()->resizeSection(Column, std::clamp(width, 0, kMaxWidth));
    return true;
}

QString ucListView::ColumnText(int Column) const
{
    const auto* c = ready() ? m_model.column(Column) : nullptr;
    return c ? c->text : QString();
}

bool ucListView::setColumnText(int Column, const QString& Text)
{
    const auto* c = ready() ? m_model.column(Column) : nullptr;
    if (!c)
        return false;
    // The model gives out its column as const, so a changed copy goes back through setColumn; the
    // copy keeps the alignment and icon as they were.
    ListViewModel::Column changed = *c;
    changed.text = Text;
    return m_model.setColumn(Column, changed);
}

int ucListView::ColumnWidth(int Column) const
{
    return ready() && m_model.column(Column) ? m_report->horizontalHeader()->sectionSize(Column) : 0;
}

bool ucListView::setColumnWidth(int Column, int Width)
{
    if (!ready() || !m_model.column(Column))
        return false;
    m_report->horizontalHeader()->resizeSection(Column, std::clamp(Width, 0, kMaxWidth));
    return true;
}

int ucListView::ColumnAlign(int Column) const
{
    const auto* c = ready() ? m_model.column(Column) : nullptr;
    // Column 0 reads as left whatever alignment is stored for it.
    return c && Column > 0 ? c->align : 0;
}

bool ucListView::setColumnAlign(int Column, int Align)
{
    const auto* c = ready() ? m_model.column(Column) : nullptr;
    if (!c || Align < 0 || Align > 2)
        return false;
    ListViewModel::Column changed = *c;
    changed.align = Align;
    const bool done = m_model.setColumn(Column, changed);
    m_report->viewport()->update();
    return done;
}

int ucListView::ColumnIcon(int Column) const
{
    const auto* c = ready() ? m_model.column(Column) : nullptr;
    return c ? c->icon : -1;
}

bool ucListView::setColumnIcon(int Column, int Icon)
{
    const auto* c = ready() ? m_model.column(Column) : nullptr;
    if (!c)
        return false;
    ListViewModel::Column changed = *c;
    changed.icon = Icon;
    return m_model.setColumn(Column, changed);
}

int ucListView::ColumnCount() const
{
    return ready() ? m_model.columns() : 0;
}

// --- rows ---

bool ucListView::ItemAdd(int Item, const QString& Text, int Indent, int Icon)
{
    if (!ready())
        return false;
    const int row = m_model.insertRowAt(Item, Text, std::clamp(Indent, 0, 255), Icon);
    if (row < 0)
        return false;
    // The first row of an empty list takes the focus (not the selection, so no ItemClick).
    if (m_model.rows() == 1)
        m_selection->setCurrentIndex(m_model.index(0, 0), QItemSelectionModel::NoUpdate);
    return true;
}

bool ucListView::ItemRemove(int Item)
{
    return ready() && m_model.removeRowAt(Item);
}

bool ucListView::ItemEnsureVisible(int Item)
{
    // Also reached from showEvent and resizeEvent with a remembered row, which may have been
    // removed since; it is then forgotten.
    if (!ready() || !m_model.validRow(Item)) {
        m_pendingEnsureVisible = -1;
        return false;
    }
    // Not on screen yet: the views have no size to scroll in, so do it again once shown.
    m_pendingEnsureVisible = isVisible() ? -1 : Item;
    if (m_look.viewMode == 1) {
        m_report->layoutNow();
        QScrollBar* horizontal = m_report->horizontalScrollBar();
        // Scrolling to the cell in column 0 could also move the table sideways, so the horizontal
        // position is put back afterwards.
        const int keep = horizontal->value();
        m_report->scrollTo(m_model.index(Item, 0), QAbstractItemView::EnsureVisible);
        horizontal->setValue(keep);
    } else {
        m_icons->layoutNow();
        m_icons->scrollTo(m_model.index(Item, 0), QAbstractItemView::EnsureVisible);
    }
    return true;
}

int ucListView::ItemFindText(const QString& Text, int StartItem, int Coincidence)
{
    if (!ready())
        return -1;
    const int count = m_model.rows();
    // The search begins after StartItem: -1 starts at row 0 and 4 at row 5. A StartItem past the
    // end gives start equal to count, so only a wrapped search looks at any row. In an empty list
    // both clamp limits are -1 and start is 0.
    const int start = std::clamp(StartItem, -1, count - 1) + 1;
    const bool partial = Coincidence & kFindPartial;
    auto matches = [&](int row) {
        const QString text = m_model.cellText(row, 0);
        return partial ? text.startsWith(Text, Qt::CaseInsensitive) : text.compare(Text, Qt::CaseInsensitive) == 0;
    };
    for (int row = start; row < count; ++row) {
        if (matches(row))
            return row;
    }
    if (Coincidence & kFindWrap) {
        // The wrapped part ends with StartItem itself: with 10 rows and StartItem 7 the order is
        // 8, 9, then 0 to 7.
        for (int row = 0; row < std::min(start, count); ++row) {
            if (matches(row))
                return row;
        }
    }
    return -1;
}

int ucListView::ItemFindState(int StartItem, int State)
{
    if (!ready())
        return -1;
    const int count = m_model.rows();
    const int start = std::clamp(StartItem, -1, count - 1) + 1;
    // A row must have all the states asked for; a flag that is not set in State is not tested.
    auto has = [&](int row) {
        return (!(State & kStateFocused) || focusedRow() == row)
            && (!(State & kStateSelected) || m_selection->isRowSelected(row, {}))
            && (!(State & kStateCut) || m_model.rowGhosted(row));
    };
    if (State & kStateFocused) {
        // At most one row has the focus, so no search is needed, but it must still lie after
        // StartItem.
        const int row = focusedRow();
        return row >= start && has(row) ? row : -1;
    }
    if (State & kStateSelected) {
        // Look through the selected ranges only: a selection in a million rows is a few ranges.
        int best = -1;
        // The ranges come in no fixed order, so the lowest match is kept. With ranges 8..9 and
        // 3..5 from row 0, best is first 8 and then 3; a range is left as soon as it reaches best.
        for (const QItemSelectionRange& range : m_selection->selection()) {
            for (int row = std::max(range.top(), start); row <= range.bottom(); ++row) {
                if (best >= 0 && row >= best)
                    break;
                if (has(row)) {
                    best = row;
                    break;
                }
            }
        }
        return best;
    }
    for (int row = start; row < count; ++row) {
        if (has(row))
            return row;
    }
    return -1;
}

int ucListView::Count() const
{
    return ready() ? m_model.rows() : 0;
}

int ucListView::SelectedCount() const
{
    if (!ready())
        return 0;
    std::vector<std::pair<int, int>> spans;
    for (const QItemSelectionRange& range : m_selection->selection())
        spans.emplace_back(range.top(), range.bottom());
    // Sorted by top row, overlapping ranges count each row once. For 2..5 and 4..7 the first adds
    // 4 and sets covered to 5, the second starts at 6 and adds 2, which makes 6. The work depends
    // on the number of ranges, not of rows.
    std::sort(spans.begin(), spans.end());
    int total = 0;
    int covered = -1;
    for (const auto& [top, bottom] : spans) {
        const int from = std::max(top, covered + 1);
        if (bottom >= from)
            total += bottom - from + 1;
        covered = std::max(covered, bottom);
    }
    return total;
}

QString ucListView::ItemText(int Item) const
{
    return SubItemText(Item, 0);
}

bool ucListView::setItemText(int Item, const QString& Text)
{
    return setSubItemText(Item, 0, Text);
}

int ucListView::ItemIcon(int Item) const
{
    return SubItemIcon(Item, 0);
}

bool ucListView::setItemIcon(int Item, int Icon)
{
    return setSubItemIcon(Item, 0, Icon);
}

int ucListView::ItemIndent(int Item) const
{
    return ready() ? m_model.rowIndent(Item) : 0;
}

bool ucListView::setItemIndent(int Item, int Indent)
{
    return ready() && m_model.setRowIndent(Item, Indent);
}

bool ucListView::ItemSelected(int Item) const
{
    return ready() && m_model.validRow(Item) && m_selection->isRowSelected(Item, {});
}

bool ucListView::setItemSelected(int Item, bool Selected)
{
    if (!ready() || !m_model.validRow(Item))
        return false;
    // The Rows flag extends the change to all columns, which isRowSelected requires. Without
    // MultiSelect the new row replaces the selection. A newly selected row raises ItemClick
    // through onSelectionChanged before this returns, and the focus does not move.
    const QModelIndex at = m_model.index(Item, 0);
    if (!Selected)
        m_selection->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    else if (m_multiSelect)
        m_selection->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    else
        m_selection->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

bool ucListView::ItemFocused(int Item) const
{
    // focusedRow gives -1 when nothing has the focus, so without the test for Item >= 0 a call
    // with -1 would return true.
    return ready() && Item >= 0 && focusedRow() == Item;
}

bool ucListView::setItemFocused(int Item, bool Focused)
{
    if (!ready() || !m_model.validRow(Item))
        return false;
    if (Focused)
        m_selection->setCurrentIndex(m_model.index(Item, 0), QItemSelectionModel::NoUpdate);
    else if (focusedRow() == Item)
        m_selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return true;
}

bool ucListView::ItemChecked(int Item) const
{
    return ready() && m_model.rowChecked(Item);
}

bool ucListView::setItemChecked(int Item, bool Checked)
{
    return ready() && m_model.setRowChecked(Item, Checked);
}

bool ucListView::ItemGhosted(int Item) const
{
    return ready() && m_model.rowGhosted(Item);
}

bool ucListView::setItemGhosted(int Item, bool Ghosted)
{
    return ready() && m_model.setRowGhosted(Item, Ghosted);
}

QString ucListView::SubItemText(int Item, int SubItem) const
{
    // Only the owner's reads are shortened; ColumnAutosize, ItemFindText and the tooltips take the
    // whole text from the model.
    return ready() ? capped(m_model.cellText(Item, SubItem)) : QString();
}

bool ucListView::setSubItemText(int Item, int SubItem, const QString& Text)
{
    return ready() && m_model.setCellText(Item, SubItem, Text);
}

int ucListView::SubItemIcon(int Item, int SubItem) const
{
    return ready() ? m_model.cellIcon(Item, SubItem) : -1;
}

bool ucListView::setSubItemIcon(int Item, int SubItem, int Icon)
{
    return ready() && m_model.setCellIcon(Item, SubItem, Icon);
}

bool ucListView::SubItemSet(int Item, int SubItem, const QString& Text, int Icon)
{
    // The text goes first, and if it is refused the icon is not tried. An Icon left at its default
    // of -1 is passed on as well, so the call does not mean that the old icon is kept.
    return setSubItemText(Item, SubItem, Text) && setSubItemIcon(Item, SubItem, Icon);
}
