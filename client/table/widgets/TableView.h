// The "Tabla" page: the received log as a table of one row per request (time, method, path, status,
// size, host, agent) on a ucListView in owner-data mode, with a filter field above it (worked out in
// slices between events, so typing never waits), rows shaded or coloured per visitor, failed requests
// marked, sorting by a header click, a column chooser in the header's context menu and CSV export.
// The window owns the page's tab, puts the actions in its menus, hands over each new log with
// setSnapshot and calls FillLV as a refill is due. Main thread only.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/colors/TableColors.h"
#include "client/table/TableFilterJob.h"
#include "client/table/TableRows.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QTimer;
class ucListView;

class TableView : public QWidget
{
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // Sets up the list view and the columns; reads both colour options from the settings. Once.
    void LVInit();
    // Refills from the current snapshot while "Tabla" is the selected tab, then shows the last row.
    void FillLV();

    // The log the next FillLV shows; `firstLineCut`: the tail began inside its first line, which is
    // then no row. The table reads it through an index of its own.
    void setSnapshot(LogSnapshotPtr snapshot, bool firstLineCut = false);
    // The window's index has taken a new log (`change`, its latest update): appended lines become rows
    // at once (through the filter and into the sort) while the table is shown; anything else waits
    // for FillLV, which
    // then works a filter out in slices while the old rows stay on screen. The index (numbered by its
    // owner) outlives the table's use of it.
    void setLog(const LogIndex* index, const LogIndex::Change& change, bool firstLineCut);
    // The servers of the lines of the log setLog or setSnapshot hands over next (a window that follows
    // several services): the "Servidor" column shows them (unless hidden from the header's menu) and
    // "servidor:NAME" filters by them. None (one service): no server column.
    void setServers(LineServersPtr servers);
    // Whether the "Tabla" tab is selected; unset, the table counts as shown.
    void setIsTableSelected(std::function<bool()> isTableSelected);

    // Shows the rows whose texts contain `text` (ignoring case); "" shows all. Sets the field too.
    // Works the whole log out at once; typing in the field works it out in slices instead.
    void setFilter(const QString& text);
    QString filter() const;
    // A filter typed in the field, or the filter of a refill, is still being worked out.
    bool isFiltering() const { return m_filterJob != nullptr; }

    // The colour options. The setters store the option in the settings ("rowcolors", "colorusers")
    // and call FillLV, as the menu items do.
    TableColorOptions options() const { return m_options; }
    bool rowColors() const { return options().rowColors; }
    bool colorUsers() const { return options().colorUsers; }
    void setRowColors(bool on);
    void setColorUsers(bool on);
    // Rows of failed requests (4xx, 5xx) marked; stored as "markerrors", on by default.
    bool markErrors() const { return m_markErrors; }
    void setMarkErrors(bool on);

    // The columns shown, by column number; a hidden one is stored in "hiddencolumns".
    bool isColumnShown(int column) const;
    void setColumnShown(int column, bool shown);
    // The shown columns in the order on screen.
    std::vector<int> shownColumns() const;
    // The header's context menu: one checkable item per column, and "Orden del log".
    QMenu* columnMenu() const { return m_columnMenu; }

    // Menu items: "Alternar color de tabla", "Colorear usuarios" and "Marcar errores (4xx/5xx)"
    // (checkable, for "Opciones"), "Exportar tabla (CSV)..." (for "Archivo").
    QAction* rowColorsAction() const { return m_rowColorsAction; }
    QAction* colorUsersAction() const { return m_colorUsersAction; }
    QAction* markErrorsAction() const { return m_markErrorsAction; }
    QAction* exportCsvAction() const { return m_exportAction; }

    // Asks for a file name and writes the shown rows to it, with a progress dialog on long exports;
    // a failure is reported through the message seam. Returns true when a file was written.
    bool exportCsv();
    // Writes the shown rows to `path` without asking; false and a report when it fails.
    bool exportCsvTo(const QString& path);

    // Seams for the dialogs, so tests never block: the save-file question ("" cancels) and the error
    // message box.
    void setAskSavePath(std::function<QString()> ask) { m_askSavePath = std::move(ask); }
    void setShowError(std::function<void(const QString&)> show) { m_showError = std::move(show); }

    ucListView* lv() const { return m_lv; }
    QLineEdit* filterField() const { return m_filterField; }
    QLabel* countLabel() const { return m_countLabel; }
    const TableRows& rows() const { return m_rows; }

signals:
    // The shown rows changed (refill, filter or sort).
    void rowsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lv_OnSubItemPrePaint(int Item, int SubItem, quint32& TextBackColor, quint32& TextForeColor, bool& Process);
    void lv_ColumnClick(int Column);
    void applyFilterField();
    void startFilterJob(const QString& text);
    void startRefillJob(const QString& text);
    void refill();
    void runFilterSlice();
    void showRows();
    void updateCount();
    void updateSortIndicator();

    ucListView* m_lv = nullptr;
    QLineEdit* m_filterField = nullptr;
    QLabel* m_countLabel = nullptr;
    QTimer* m_filterTimer = nullptr;
    QAction* m_rowColorsAction = nullptr;
    QAction* m_colorUsersAction = nullptr;
    QAction* m_exportAction = nullptr;
    QAction* m_markErrorsAction = nullptr;
    QMenu* m_columnMenu = nullptr;
    QTimer* m_sliceTimer = nullptr;
    std::unique_ptr<TableFilterJob> m_filterJob;
    bool m_jobRefills = false;   // the job filters the index's new log for a refill
    const LogIndex* m_index = nullptr;

    TableRows m_rows;
    LogSnapshotPtr m_snapshot;
    bool m_firstLineCut = false;
    bool m_markErrors = true;
    bool m_serverColumnWanted = true;   // not hidden from the header's menu (shown only with servers)
    TableColorOptions m_options;
    std::function<bool()> m_isTableSelected;
    std::function<QString()> m_askSavePath;
    std::function<void(const QString&)> m_showError;
};
