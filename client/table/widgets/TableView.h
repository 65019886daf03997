// The "Tabla" page: the received log as a table of one row per line (path, size, host, agent) on a
// ucListView in owner-data mode, with a filter field above it, rows shaded or coloured per visitor,
// sorting by a header click and CSV export. The window owns the page's tab, puts the three actions in
// its menus, hands over each new log with setSnapshot and calls FillLV as a refill is due.
// Main thread only.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/colors/TableColors.h"
#include "client/table/TableRows.h"

#include <QWidget>

#include <functional>

class QAction;
class QLabel;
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

    // The log the next FillLV shows.
    void setSnapshot(LogSnapshotPtr snapshot);
    // Whether the "Tabla" tab is selected; unset, the table counts as shown.
    void setIsTableSelected(std::function<bool()> isTableSelected);

    // Shows the rows whose texts contain `text` (ignoring case); "" shows all. Sets the field too.
    void setFilter(const QString& text);
    QString filter() const;

    // The colour options. The setters store the option in the settings ("rowcolors", "colorusers")
    // and call FillLV, as the menu items do.
    TableColorOptions options() const { return m_options; }
    bool rowColors() const { return options().rowColors; }
    bool colorUsers() const { return options().colorUsers; }
    void setRowColors(bool on);
    void setColorUsers(bool on);

    // Menu items: "Alternar color de tabla" and "Colorear usuarios" (checkable, for "Opciones"),
    // "Exportar tabla (CSV)..." (for "Archivo").
    QAction* rowColorsAction() const { return m_rowColorsAction; }
    QAction* colorUsersAction() const { return m_colorUsersAction; }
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

    TableRows m_rows;
    LogSnapshotPtr m_snapshot;
    TableColorOptions m_options;
    std::function<bool()> m_isTableSelected;
    std::function<QString()> m_askSavePath;
    std::function<void(const QString&)> m_showError;
};
