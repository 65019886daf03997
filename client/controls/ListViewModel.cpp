/*
 * Keeps the list's rows as a flat table or, in owner-data mode, keeps just a row count and asks a
 * callback for each text. data leads to the same getters that the delegate calls directly, and the
 * row setters check the range, refuse in owner-data mode and announce real changes with the
 * matching signal. A row stores cells only as far as they were set; what lies beyond reads as
 * empty text or icon -1. sortRows works out an order and applyOrder moves rows and persistent
 * indexes together.
 */
#include "client/controls/ListViewModel.h"

#include "client/controls/ListImageList.h"
#include "client/controls/ListSortKey.h"

#include <algorithm>
#include <numeric>

ListViewModel::ListViewModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rows have no children, so a valid parent has 0 rows; the table model rules of Qt ask for this.
int ListViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows();
}

int ListViewModel::columnCount(const QModelIndex& parent) const
{
    // The icon and list views show the first column even before any column exists.
    return parent.isValid() ? 0 : std::max(columns(), 1);
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cellText(row, col);
    case Qt::CheckStateRole:
        if (m_checkBoxes && col == 0)
            return rowChecked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case IconRole:
        return cellIcon(row, col);
    case IndentRole:
        return rowIndent(row);
    case GhostedRole:
        return rowGhosted(row);
    default:
        return {};
    }
}

bool ListViewModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Any state other than Checked, partly checked included, clears the mark.
    if (role == Qt::CheckStateRole && index.column() == 0)
        return setRowChecked(index.row(), value.toInt() == Qt::Checked);
    if (role == Qt::EditRole)
        return setCellText(index.row(), index.column(), value.toString());
    return false;
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const Column* c = orientation == Qt::Horizontal ? column(section) : nullptr;
    if (!c)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return c->text;
    case Qt::TextAlignmentRole: {
        // The first column's title is left-aligned whatever its setting, as the delegate does for
        // its cells.
        const int align = section == 0 ? 0 : c->align;
        return int(Qt::AlignVCenter | (align == 1 ? Qt::AlignRight : align == 2 ? Qt::AlignHCenter : Qt::AlignLeft));
    }
    case Qt::DecorationRole:
        if (m_headerImages && c->icon >= 0) {
            const QPixmap picture = m_headerImages->pixmap(c->icon);
            if (!picture.isNull())
                return picture;
        }
        return {};
    case IconRole:
        return c->icon;
    default:
        return {};
    }
}

// Check boxes and label editing belong to column 0, and are off in owner-data mode, where the
// setters would refuse the change.
Qt::ItemFlags ListViewModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0) {
        if (m_checkBoxes && !isOwnerData())
            f |= Qt::ItemIsUserCheckable;
        if (m_labelEdit && !isOwnerData())
            f |= Qt::ItemIsEditable;
    }
    return f;
}

// A position past the end appends; a negative one is refused.
bool ListViewModel::insertColumnAt(int position, const Column& column)
{
    if (position < 0)
        return false;
    position = std::min(position, columns());
    // The model always reports at least one column; the first real one takes its place.
    if (columns() == 0) {
        // The reported column count is 1 before and after, so views must get no insert signal
        // here, just word that the header changed.
        m_columns.push_back(column);
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        return true;
    }
    beginInsertColumns({}, position, position);
    m_columns.insert(m_columns.begin() + position, column);
    // Stored cells from the position on move one to the right: cells a, b with a column inserted
    // at 1 become a, empty, b. A row that ends before the position needs no change, since its
    // missing cells read as empty anyway.
    for (Row& r : m_rows) {
        if (position < r.cells.size())
            r.cells.insert(position, QString());
        if (position < r.subIcons.size())
            r.subIcons.insert(position, -1);
    }
    endInsertColumns();
    return true;
}

bool ListViewModel::removeColumnAt(int position)
{
    if (position < 0 || position >= columns())
        return false;
    // The mirror of adding the first column: the count stays 1, so only the header changes. The
    // rows keep their texts, and the first one still shows.
    if (columns() == 1) {
        m_columns.clear();
        emit headerDataChanged(Qt::Horizontal, 0, 0);
        return true;
    }
    beginRemoveColumns({}, position, position);
    m_columns.erase(m_columns.begin() + position);
    for (Row& r : m_rows) {
        if (position < r.cells.size())
            r.cells.removeAt(position);
        if (position < r.subIcons.size())
            r.subIcons.removeAt(position);
    }
    endRemoveColumns();
    return true;
}

// The pointer leads into the column store, so use it at once; inserting or removing a column can
// make it invalid. Null means there is no such column.
const ListViewModel::Column* ListViewModel::column(int position) const
{
    return position >= 0 && position < columns() ? &m_columns[std::size_t(position)] : nullptr;
}

bool ListViewModel::setColumn(int position, const Column& column)
{
    if (position < 0 || position >= columns())
        return false;
    m_columns[std::size_t(position)] = column;
    emit headerDataChanged(Qt::Horizontal, position, position);
    return true;
}

// Drops the stored rows and starts with none, so setOwnerRowCount has to follow before anything
// shows. It all happens inside one model reset, because no old index stays meaningful.
void ListViewModel::setOwnerData(CellTextFn cellText)
{
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_cellText = std::move(cellText);
    m_ownerRows = 0;
    endResetModel();
}

// Rows come and go at the end: from 10 to 15 inserts rows 10 to 14, from 15 to 10 removes the same
// ones. Indexes and selection on the rows that stay are kept.
bool ListViewModel::setOwnerRowCount(int count)
{
    if (!isOwnerData() || count < 0)
        return false;
    if (count > m_ownerRows) {
        beginInsertRows({}, m_ownerRows, count - 1);
        m_ownerRows = count;
        endInsertRows();
    } else if (count < m_ownerRows) {
        beginRemoveRows({}, count, m_ownerRows - 1);
        m_ownerRows = count;
        endRemoveRows();
    }
    // The rows that stay may hold other texts now.
    if (count > 0)
        emit dataChanged(index(0, 0), index(count - 1, columnCount() - 1), {Qt::DisplayRole});
    return true;
}

int ListViewModel::insertRowAt(int position, const QString& text, int indent, int icon)
{
    if (isOwnerData() || position < 0)
        return -1;
    // A position past the end appends, and the row really used is returned; -1 means refused.
    const int row = std::min(position, rows());
    Row r;
    r.cells.append(text);
    // The position asked for, not the row used: asking for 100 in a list of 3 rows gives row 3 but
    // addIndex 100. Several rows can share a number. sortRows with order 0 sorts by it.
    r.addIndex = position;
    r.indent = indent;
    r.icon = icon;
    beginInsertRows({}, row, row);
    m_rows.insert(m_rows.begin() + row, std::move(r));
    endInsertRows();
    return row;
}

bool ListViewModel::removeRowAt(int row)
{
    if (isOwnerData() || !validRow(row))
        return false;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void ListViewModel::clear()
{
    // In owner-data mode only the count goes to 0; the callback stays, so a new count brings rows
    // back. Columns are kept in both modes.
    if (isOwnerData()) {
        setOwnerRowCount(0);
        return;
    }
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString ListViewModel::cellText(int row, int subItem) const
{
    // Checked before the callback is asked, so the owner is not called for a cell outside the
    // table. Sub-item 0 is allowed even without columns.
    if (!validRow(row) || subItem < 0 || subItem >= std::max(columns(), 1))
        return {};
    if (isOwnerData())
        return m_cellText(row, subItem);
    const Row& r = m_rows[std::size_t(row)];
    return subItem < r.cells.size() ? r.cells[subItem] : QString();
}

bool ListViewModel::setCellText(int row, int subItem, const QString& text)
{
    if (isOwnerData() || !validRow(row) || subItem < 0 || subItem >= std::max(columns(), 1))
        return false;
    Row& r = m_rows[std::size_t(row)];
    // Empty text beyond the stored cells needs no storing: the cell already reads as empty, so
    // this succeeds without a signal.
    if (subItem >= r.cells.size()) {
        if (text.isEmpty())
            return true;
        // Cells skipped over become empty: setting sub-item 3 in a row with one cell makes it four
        // cells long.
        r.cells.resize(subItem + 1);
    }
    r.cells[subItem] = text;
    const QModelIndex at = index(row, subItem);
    emit dataChanged(at, at, {Qt::DisplayRole});
    return true;
}

int ListViewModel::cellIcon(int row, int subItem) const
{
    if (isOwnerData() || !validRow(row) || subItem < 0 || subItem >= std::max(columns(), 1))
        return -1;
    const Row& r = m_rows[std::size_t(row)];
    // The main icon has its own field; slot 0 of subIcons is only there so that sub-item numbers
    // serve as indexes.
    if (subItem == 0)
        return r.icon;
    return subItem < r.subIcons.size() ? r.subIcons[subItem] : -1;
}

bool ListViewModel::setCellIcon(int row, int subItem, int icon)
{
    if (isOwnerData() || !validRow(row) || subItem < 0 || subItem >= std::max(columns(), 1))
        return false;
    Row& r = m_rows[std::size_t(row)];
    if (subItem == 0) {
        r.icon = icon;
    } else {
        // The gap is filled with -1, no icon, since a default of 0 would show the first picture in
        // every skipped cell.
        if (subItem >= r.subIcons.size())
            r.subIcons.resize(subItem + 1, -1);
        r.subIcons[subItem] = icon;
    }
    const QModelIndex at = index(row, subItem);
    emit dataChanged(at, at, {IconRole});
    return true;
}

int ListViewModel::rowIndent(int row) const
{
    return !isOwnerData() && validRow(row) ? m_rows[std::size_t(row)].indent : 0;
}

bool ListViewModel::setRowIndent(int row, int indent)
{
    if (isOwnerData() || !validRow(row))
        return false;
    // Limited to 0 to 255: 300 becomes 255 and -1 becomes 0. The delegate multiplies this by the
    // picture width.
    m_rows[std::size_t(row)].indent = std::clamp(indent, 0, 255);
    emit dataChanged(index(row, 0), index(row, 0), {IndentRole});
    return true;
}

bool ListViewModel::rowChecked(int row) const
{
    return !isOwnerData() && validRow(row) && m_rows[std::size_t(row)].checked;
}

bool ListViewModel::setRowChecked(int row, bool checked)
{
    if (isOwnerData() || !validRow(row))
        return false;
    Row& r = m_rows[std::size_t(row)];
    // An unchanged state succeeds silently, so checkChanged stands for a real change. It comes
    // after the new state is stored, so a receiver that asks rowChecked gets the new value.
    if (r.checked == checked)
        return true;
    r.checked = checked;
    emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
    emit checkChanged(row);
    return true;
}

bool ListViewModel::rowGhosted(int row) const
{
    return !isOwnerData() && validRow(row) && m_rows[std::size_t(row)].ghosted;
}

bool ListViewModel::setRowGhosted(int row, bool ghosted)
{
    if (isOwnerData() || !validRow(row))
        return false;
    m_rows[std::size_t(row)].ghosted = ghosted;
    // Announced for the whole row, not just the first cell.
    emit dataChanged(index(row, 0), index(row, columnCount() - 1), {GhostedRole});
    return true;
}

// Only shows or hides the boxes; the marks stay in the rows and return when the boxes do.
void ListViewModel::setCheckBoxes(bool on)
{
    if (m_checkBoxes == on)
        return;
    m_checkBoxes = on;
    if (rows() > 0)
        emit dataChanged(index(0, 0), index(rows() - 1, 0), {Qt::CheckStateRole});
}

// Order 1 sorts upwards, -1 downwards, and 0 goes back to the addIndex order, for which the column
// is not looked at. Row numbers are sorted first, and the rows themselves move once, in
// applyOrder.
bool ListViewModel::sortRows(int column, int order, int type)
{
    if (isOwnerData() || order < -1 || order > 1 || type < listsort::kTextNoCase || type > listsort::kDate)
        return false;
    if (order != 0 && (column < 0 || column >= std::max(columns(), 1)))
        return false;
    const int n = rows();
    std::vector<int> sorted(std::size_t(n), 0);
    std::iota(sorted.begin(), sorted.end(), 0);
    // Stable, so rows with equal keys keep their present order; sorting by one column and then
    // another leaves the first as the order within ties.
    auto stable = [&](auto less) { std::stable_sort(sorted.begin(), sorted.end(), less); };
    if (order == 0) {
        stable([&](int a, int b) { return m_rows[std::size_t(a)].addIndex < m_rows[std::size_t(b)].addIndex; });
    } else if (type == listsort::kNumber || type == listsort::kDate) {
        // Each text is parsed once up front, since the sort compares a row many times.
        std::vector<double> keys(std::size_t(n), 0);
        for (int i = 0; i < n; ++i) {
            const QString text = cellText(i, column);
            keys[std::size_t(i)] = type == listsort::kNumber ? listsort::numberValue(text) : listsort::dateValue(text);
        }
        // Downwards swaps the operands instead of reversing the result, which keeps ties in order:
        // keys 5, 7, 5 give rows 1, 0, 2.
        if (order > 0)
            stable([&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        else
            stable([&](int a, int b) { return keys[std::size_t(b)] < keys[std::size_t(a)]; });
    } else {
        // Texts compare by character code, not by language rules: with exact text "Banana" comes
        // before "apple", because B is 66 and a is 97; with case folded, "apple" comes first.
        std::vector<QString> keys;
        keys.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            keys[std::size_t(i)] = cellText(i, column);
            if (type == listsort::kTextNoCase)
                keys[std::size_t(i)] = keys[std::size_t(i)].toCaseFolded();
        }
        if (order > 0)
            stable([&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
        else
            stable([&](int a, int b) { return keys[std::size_t(b)] < keys[std::size_t(a)]; });
    }
    applyOrder(sorted);
    return true;
}

// order[i] is the old row that goes to row i. It must name every row exactly once, because the
// rows are moved out of the old store.
void ListViewModel::applyOrder(const std::vector<int>& order)
{
    // Has to come before the persistent indexes are read, as views may create some in answer to
    // this signal to save selection and current item.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The inverse of order, from old row to new: order 2, 0, 1 gives 1, 2, 0, so old row 0 is now
    // row 1.
    std::vector<int> newRowOf(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        newRowOf[std::size_t(order[i])] = int(i);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after.append(index(newRowOf[std::size_t(i.row())], i.column()));
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (int from : order)
        rows.push_back(std::move(m_rows[std::size_t(from)]));
    m_rows = std::move(rows);
    // Both lists match entry by entry. Done before layoutChanged, so that views find their
    // selection on the moved rows when they update.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
