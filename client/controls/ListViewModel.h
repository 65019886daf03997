// The rows and columns behind a ucListView. Two ways to hold rows: item mode keeps each row's texts
// here (one small record per row, no item object per cell); owner-data mode keeps nothing per row and
// asks the owner's function for a cell's text whenever a view paints or a caller reads it, so a
// million-row table costs only what the owner already holds. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class ListImageList;

class ListViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Owner-data mode: the text of cell (item, subItem); called only with indexes inside the count
    // and the columns. Must not change the list while it runs.
    using CellTextFn = std::function<QString(int item, int subItem)>;

    // Extra roles the delegate reads (the views draw icons from the control's image lists).
    enum Role { IconRole = Qt::UserRole + 1, IndentRole, GhostedRole };

    struct Column {
        QString text;
        int align = 0;   // 0 left, 1 right, 2 centre
        int icon = -1;   // header image, below 0 for none
    };

    explicit ListViewModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Columns. Positions past the end append; a negative position is refused.
    int columns() const { return int(m_columns.size()); }
    bool insertColumnAt(int position, const Column& column);
    bool removeColumnAt(int position);
    const Column* column(int position) const;   // nullptr out of range
    bool setColumn(int position, const Column& column);

    // Rows.
    bool isOwnerData() const { return bool(m_cellText); }
    // Switches to owner-data mode with no rows (an empty function switches back to item mode with
    // no rows).
    void setOwnerData(CellTextFn cellText);
    // Owner-data mode: the number of rows. Rows are added or removed at the end, so selection and
    // scroll position survive a growing log; every visible cell is read again on the next paint.
    bool setOwnerRowCount(int count);
    int rows() const { return isOwnerData() ? m_ownerRows : int(m_rows.size()); }
    bool validRow(int row) const { return row >= 0 && row < rows(); }
    // Item mode. Returns the row's index (past the end appends), -1 when refused.
    int insertRowAt(int position, const QString& text, int indent, int icon);
    bool removeRowAt(int row);
    void clear();

    // Cells. Reads outside the rows or columns give "" and 0; writes there are refused. In owner-data
    // mode the texts, icons and indents are the owner's: writes are refused and icons read as -1.
    QString cellText(int row, int subItem) const;
    bool setCellText(int row, int subItem, const QString& text);
    int cellIcon(int row, int subItem) const;
    bool setCellIcon(int row, int subItem, int icon);
    int rowIndent(int row) const;
    bool setRowIndent(int row, int indent);
    bool rowChecked(int row) const;
    bool setRowChecked(int row, bool checked);
    bool rowGhosted(int row) const;
    bool setRowGhosted(int row, bool ghosted);

    // Whether rows show a check box in their first cell.
    void setCheckBoxes(bool on);
    bool checkBoxes() const { return m_checkBoxes; }
    void setLabelEdit(bool on) { m_labelEdit = on; }
    // Header pictures (DecorationRole of the columns).
    void setHeaderImages(const ListImageList* images) { m_headerImages = images; }

    // Reorders the rows (item mode only) by the text of `column`: order 1 ascending, -1 descending,
    // 0 back to the order of the indexes the rows were added with; type 0 text ignoring case,
    // 1 exact text, 2 number, 3 date. Equal keys keep their order. Anything else returns false and
    // moves nothing. Selection and focus follow their rows.
    bool sortRows(int column, int order, int type);

signals:
    // A row's check mark changed, by the user or by a call.
    void checkChanged(int row);

private:
    struct Row {
        QList<QString> cells;   // shorter than the columns when the last cells are empty
        QList<int> subIcons;    // by sub-item; empty while no sub-item has an icon
        int addIndex = 0;       // the index the row was added at, for sorting back
        int icon = -1;          // small image of the first cell
        int indent = 0;
        bool checked = false;
        bool ghosted = false;
    };

    void applyOrder(const std::vector<int>& order);

    std::vector<Row> m_rows;
    std::vector<Column> m_columns;
    CellTextFn m_cellText;
    int m_ownerRows = 0;
    bool m_checkBoxes = false;
    bool m_labelEdit = false;
    const ListImageList* m_headerImages = nullptr;
};
