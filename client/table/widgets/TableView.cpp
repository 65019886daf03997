/*
 * Shows a log as a table that can be filtered, sorted and exported; the list asks the row model
 * for each cell's text when it paints. New data arrives through setSnapshot or setLog, which
 * appends when it can and otherwise leaves the rows to FillLV. Typed filters pass through a pause
 * timer into a job worked off in short slices, and the old rows stay until its result is complete.
 * That single job slot serves both filtering the present rows and refilling from a new log, told
 * apart by m_jobRefills. LVInit installs the columns, the text callback and the stored options, so
 * it comes before the first painting.
 */
#include "client/table/widgets/TableView.h"

#include "client/log/VisibleText.h"
#include "client/settings/ClientSettings.h"
#include "client/table/TableCsv.h"
#include "client/table/TableErrorMark.h"
#include "client/controls/ucListView.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTableView>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kExportTitle = QStringLiteral("Exportar tabla (CSV)");
constexpr int kFilterPauseMs = 60;             // typing pauses this long before a filter starts
constexpr int kSliceMs = 12;                   // a slice of filtering keeps the window answering
constexpr qsizetype kSliceLines = 2048;        // lines between looks at the clock
constexpr int kProgressAfterMs = 400;          // exports quicker than this show no dialog
// The value is a comma-separated list of logical column numbers, written by setColumnShown and
// read back by LVInit.
const QString kHiddenColumnsKey = QStringLiteral("hiddencolumns");

// LVInit compares the stored text with "1", so anything else reads as off.
QString settingValue(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// The snapshot starts as an empty log rather than null, so refill can hand it to the rows without
// a check. The stored options are not read here but in LVInit.
TableView::TableView(QWidget* parent)
    : QWidget(parent)
    , m_lv(new ucListView(this))
    , m_filterField(new QLineEdit(this))
    , m_countLabel(new QLabel(this))
    , m_filterTimer(new QTimer(this))
    , m_rowColorsAction(new QAction(QStringLiteral("Alternar color de tabla"), this))
    , m_colorUsersAction(new QAction(QStringLiteral("Colorear usuarios"), this))
    , m_exportAction(new QAction(QStringLiteral("Exportar tabla (CSV)..."), this))
    , m_markErrorsAction(new QAction(QStringLiteral("Marcar errores (4xx/5xx)"), this))
    , m_columnMenu(new QMenu(this))
    , m_sliceTimer(new QTimer(this))
    , m_snapshot(LogSnapshot::empty())
{
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(4, 4, 4, 2);
    auto* filterLabel = new QLabel(QStringLiteral("Filtrar:"), this);
    filterLabel->setBuddy(m_filterField);
    m_filterField->setClearButtonEnabled(true);
    m_filterField->setToolTip(QStringLiteral("Muestra solo las filas que contienen este texto en alguna columna (sin "
                                             "distinguir mayúsculas). estado:404, estado:5xx o metodo:POST filtran por "
                                             "una columna; con varios servicios, servidor:web1 por servidor. Escape lo borra."));
    m_filterField->setPlaceholderText(QStringLiteral("texto, estado:404, estado:5xx, metodo:POST"));
    m_filterField->installEventFilter(this);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filterField, 1);
    filterRow->addWidget(m_countLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(filterRow);
    layout->addWidget(m_lv, 1);

    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(kFilterPauseMs);
    connect(m_filterTimer, &QTimer::timeout, this, &TableView::applyFilterField);
    // textEdited comes from typing and not from setText, so setFilter does not start the pause.
    // Each edit restarts the single-shot timer, and the filter begins 60 ms after the last one.
    connect(m_filterField, &QLineEdit::textEdited, m_filterTimer, qOverload<>(&QTimer::start));
    connect(m_filterField, &QLineEdit::returnPressed, this, &TableView::applyFilterField);
    // The clear button changes the text without an edit.
    connect(m_filterField, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Text that is not empty is left to the timer or to Return; an emptied field takes effect
        // without the pause.
        if (text.isEmpty())
            applyFilterField();
    });
    // Slices run one per turn of the event loop, so keys and paints come in between.
    m_sliceTimer->setInterval(0);
    connect(m_sliceTimer, &QTimer::timeout, this, &TableView::runFilterSlice);

    m_markErrorsAction->setCheckable(true);
    // Set before the signal is connected, so the initial state is not written to the settings. The
    // two colour actions below follow the same order.
    m_markErrorsAction->setChecked(m_markErrors);
    connect(m_markErrorsAction, &QAction::toggled, this, &TableView::setMarkErrors);

    m_rowColorsAction->setCheckable(true);
    m_rowColorsAction->setChecked(m_options.rowColors);
    m_colorUsersAction->setCheckable(true);
    m_colorUsersAction->setChecked(m_options.colorUsers);
    connect(m_rowColorsAction, &QAction::toggled, this, &TableView::setRowColors);
    connect(m_colorUsersAction, &QAction::toggled, this, &TableView::setColorUsers);
    connect(m_exportAction, &QAction::triggered, this, &TableView::exportCsv);

    // Held as a function so that the dialog can be replaced; an empty path means that the user
    // gave up, and exportCsv then does nothing.
    m_askSavePath = [this] {
        return QFileDialog::getSaveFileName(this, kExportTitle, QStringLiteral("tabla.csv"),
                                            QStringLiteral("Archivos CSV (*.csv);;Todos los archivos (*)"));
    };
    m_showError = [this](const QString& text) { QMessageBox::warning(this, kExportTitle, text); };

    // The slot answers through its reference arguments, so it has to run inside the emit, before
    // the list uses the colours. A queued call would come too late.
    connect(m_lv, &ucListView::OnSubItemPrePaint, this, &TableView::lv_OnSubItemPrePaint, Qt::DirectConnection);
    connect(m_lv, &ucListView::ColumnClick, this, &TableView::lv_ColumnClick);
    updateCount();
}

TableView::~TableView() = default;

void TableView::LVInit()
{
    m_lv->Initialize();
    m_lv->setViewMode(1);
    m_lv->setBorderStyle(2);
    m_lv->setGridLines(true);
    m_lv->setFullRowSelect(true);
    m_lv->setRaiseSubItemPrePaint(true);
    for (int column = 0; column < kTableColumnCount; ++column) {
        m_lv->ColumnAdd(column, QString::fromUtf8(kTableColumnTitles[std::size_t(column)]),
                        kTableColumnWidths[std::size_t(column)], column == ColumnStatus ? 2 : 0);
    }
    // Rows are read from the log when painted: the list keeps no text of its own. Invisible characters
    // (direction overrides and the like) show as escapes; the CSV and the filter use the text itself.
    m_lv->SetOwnerData([this](int item, int subItem) { return visibleText(m_rows.text(item, subItem)); });
    // The table's own options are read only from a settings file that exists: a missing file is
    // reported once per option of old, not for these.
    const bool stored = QFileInfo::exists(ClientSettings::filePath());
    const QString hidden = stored ? GS(kHiddenColumnsKey, QString()) : QString();
    // The header work needs the list's inner QTableView; for any other widget the cast gives null
    // and the block is skipped.
    if (auto* table = qobject_cast<QTableView*>(m_lv->GetHWND())) {
        QHeaderView* header = table->horizontalHeader();
        header->setSortIndicatorShown(false);
        // Columns keep their numbers; the screen shows them in reading order, the last one taking
        // the width left over.
        for (int visual = 0; visual < kTableColumnCount; ++visual)
            header->moveSection(header->visualIndex(kTableColumnOrder[std::size_t(visual)]), visual);
        header->setStretchLastSection(true);
        header->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(header, &QHeaderView::customContextMenuRequested, this,
                [this, header](const QPoint& at) { m_columnMenu->popup(header->mapToGlobal(at)); });
        // The stored text is split and compared item by item, so a hidden column 10 does not also
        // hide column 1, as a plain text search would.
        for (int column : kTableColumnOrder)
            table->setColumnHidden(column, hidden.split(u',').contains(QString::number(column)));
        // The wish must be read before the next line, which may hide the column merely because the
        // log has no several servers. In the other order that would pass for the user's choice and
        // be stored as such later.
        m_serverColumnWanted = !table->isColumnHidden(ColumnServer);
        table->setColumnHidden(ColumnServer, !m_serverColumnWanted || !m_rows.nextServers());
    }
    m_columnMenu->clear();
    for (int column : kTableColumnOrder) {
        QAction* item = m_columnMenu->addAction(QString::fromUtf8(kTableColumnTitles[std::size_t(column)]));
        item->setCheckable(true);
        item->setChecked(isColumnShown(column));
        // setColumnShown and setServers find a column's menu item by this number.
        item->setData(column);
        if (column == ColumnServer) {
            // This item shows the wish and not the visibility: it can be checked while the column
            // is hidden for lack of servers.
            item->setChecked(m_serverColumnWanted);
            item->setEnabled(m_rows.nextServers() != nullptr);
        }
        // Connected after the check marks are set, so building the menu does not write to the
        // settings.
        connect(item, &QAction::toggled, this, [this, column](bool on) { setColumnShown(column, on); });
    }
    m_columnMenu->addSeparator();
    connect(m_columnMenu->addAction(QStringLiteral("Orden del log")), &QAction::triggered, this, [this] {
        m_rows.sortInLogOrder();
        showRows();
        m_lv->ItemEnsureVisible(m_lv->Count() - 1);
    });

    // The menu items show the stored options; setting them here stores nothing and refills nothing.
    m_options.rowColors = GS(QStringLiteral("rowcolors"), QStringLiteral("1")) == QLatin1String("1");
    m_options.colorUsers = GS(QStringLiteral("colorusers"), QStringLiteral("0")) == QLatin1String("1");
    // Error marks are on by default, both without a settings file and with one that lacks this
    // key.
    m_markErrors = !stored || GS(QStringLiteral("markerrors"), QStringLiteral("1")) == QLatin1String("1");
    // The blockers last to the end of the function. Without them the toggled signals would run the
    // setters, which save the options and, for the colours, call FillLV.
    const QSignalBlocker blockRows(m_rowColorsAction);
    const QSignalBlocker blockUsers(m_colorUsersAction);
    const QSignalBlocker blockErrors(m_markErrorsAction);
    m_rowColorsAction->setChecked(m_options.rowColors);
    m_colorUsersAction->setChecked(m_options.colorUsers);
    m_markErrorsAction->setChecked(m_markErrors);
}

// False for a column number out of range, and also for a server column that is wanted but hidden
// because there are no servers to show.
bool TableView::isColumnShown(int column) const
{
    const auto* table = qobject_cast<QTableView*>(m_lv->GetHWND());
    return table && column >= 0 && column < kTableColumnCount && !table->isColumnHidden(column);
}

// Applies the choice to the table, stores the complete list of hidden columns and brings the menu
// item into line. The stored result may differ from the request, as the last visible column cannot
// be hidden.
void TableView::setColumnShown(int column, bool shown)
{
    auto* table = qobject_cast<QTableView*>(m_lv->GetHWND());
    if (!table || column < 0 || column >= kTableColumnCount)
        return;
    // One column at least stays.
    if (!shown && shownColumns().size() <= 1 && isColumnShown(column))
        shown = true;
    // The server column shows only while the log has several servers; the wish is kept for then.
    if (column == ColumnServer)
        m_serverColumnWanted = shown;
    table->setColumnHidden(column, !shown || (column == ColumnServer && !m_rows.nextServers()));
    QStringList hidden;
    for (int c = 0; c < kTableColumnCount; ++c) {
        // The server column is stored by the wish, the others by what the header shows. Otherwise
        // a change to another column while a single service is open would save the server column
        // as hidden.
        if (c == ColumnServer ? !m_serverColumnWanted : table->isColumnHidden(c))
            hidden.append(QString::number(c));
    }
    SS(kHiddenColumnsKey, hidden.join(u','));
    for (QAction* item : m_columnMenu->actions()) {
        // The checkable test leaves out the separator and "Orden del log", whose missing data
        // would read as column 0.
        if (item->isCheckable() && item->data().toInt() == column) {
            const QSignalBlocker block(item);
            // Puts the check mark back when hiding the last column was refused; the blocker keeps
            // this from calling setColumnShown again.
            item->setChecked(shown);
        }
    }
}

// Walks the header by screen position and returns logical numbers, so the result is in reading
// order. exportCsvTo relies on that for the order of the CSV columns.
std::vector<int> TableView::shownColumns() const
{
    std::vector<int> columns;
    const auto* table = qobject_cast<QTableView*>(m_lv->GetHWND());
    if (!table)
        return columns;
    const QHeaderView* header = table->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column >= 0 && column < kTableColumnCount && !table->isColumnHidden(column))
            columns.push_back(column);
    }
    return columns;
}

void TableView::setMarkErrors(bool on)
{
    m_markErrors = on;
    {
        // The action calls this method when toggled, and other callers may come here directly; the
        // blocker keeps setChecked from calling back.
        const QSignalBlocker block(m_markErrorsAction);
        m_markErrorsAction->setChecked(on);
    }
    SS(QStringLiteral("markerrors"), settingValue(on));
    // Error marks are worked out while painting, so a repaint is enough and the rows need no
    // refill.
    m_lv->GetHWND()->viewport()->update();
}

void TableView::setServers(LineServersPtr servers)
{
    const bool had = m_rows.nextServers() != nullptr;
    m_rows.setServers(std::move(servers));
    const bool has = m_rows.nextServers() != nullptr;
    // The header and the menu depend only on whether there are servers, so a changed list of names
    // needs nothing more here.
    if (had == has)
        return;
    if (auto* table = qobject_cast<QTableView*>(m_lv->GetHWND()))
        table->setColumnHidden(ColumnServer, !has || !m_serverColumnWanted);
    for (QAction* item : m_columnMenu->actions()) {
        if (item->isCheckable() && item->data().toInt() == ColumnServer)
            item->setEnabled(has);
    }
}

// Without a selection callback the table counts as selected. Behind another tab the refill is
// skipped, and the rows stay as they are until a call finds the table selected.
void TableView::FillLV()
{
    if (!m_isTableSelected || m_isTableSelected())
        refill();
    // In log order the newest request is the one to see; a sorted table stays where the user is.
    if (m_rows.sortColumn() < 0)
        m_lv->ItemEnsureVisible(m_lv->Count() - 1);
}

// Takes one of three ways: a plain snapshot is filled at once, rows that already follow the index
// only adjust their visitor numbers, and a whole new log is filled directly or, with a filter,
// through a job in slices.
void TableView::refill()
{
    if (!m_index) {
        m_rows.fill(m_snapshot, options().colorUsers, m_firstLineCut);
        showRows();
        // A filter still being typed starts again on the new rows.
        if (m_filterJob)
            startFilterJob(m_filterJob->filter().text());
        return;
    }
    if (m_rows.follows(*m_index)) {
        // The rows are the log's already (appended as it came): only the options may have changed.
        if (options().colorUsers)
            m_rows.numberVisitors();
        else
            m_rows.dropVisitorNumbers();
        showRows();
        // The colours can change while the number of rows does not, so the repaint is asked for
        // explicitly.
        m_lv->GetHWND()->viewport()->update();
        return;
    }
    // The text of a running job is newer than the filter the rows still carry, so it wins.
    const QString text = m_filterJob ? m_filterJob->filter().text() : m_rows.filter();
    // Without a filter there is nothing to scan, so the fill is done at once and any job is
    // dropped.
    if (text.isEmpty()) {
        m_filterJob.reset();
        m_sliceTimer->stop();
        m_rows.fill(*m_index, options().colorUsers, m_firstLineCut);
        showRows();
        return;
    }
    // A filter over a whole new log takes a while: the old rows stay until it is worked out.
    if (!m_filterJob || !m_jobRefills || m_filterJob->snapshot() != m_index->snapshot())
        startRefillJob(text);
}

// Leaves the shown rows alone until FillLV. Clearing m_index is what makes refill take the plain
// snapshot, and a null snapshot becomes an empty log.
void TableView::setSnapshot(LogSnapshotPtr snapshot, bool firstLineCut)
{
    m_snapshot = snapshot ? std::move(snapshot) : LogSnapshot::empty();
    m_firstLineCut = firstLineCut;
    m_index = nullptr;
}

// Keeps the pointer and reads through it later, in refills and filter slices. The index must
// therefore stay alive until another setLog or setSnapshot replaces it.
void TableView::setLog(const LogIndex* index, const LogIndex::Change& change, bool firstLineCut)
{
    m_index = index;
    m_snapshot = index ? index->snapshot() : LogSnapshot::empty();
    m_firstLineCut = firstLineCut;
    // Behind another tab the rows wait for FillLV, as a refill does.
    const bool shown = !m_isTableSelected || m_isTableSelected();
    // While a refill job runs nothing is appended, because its result will replace these rows
    // anyway. When append refuses the change, the old rows also stay until FillLV.
    if (!index || !shown || (m_jobRefills && m_filterJob) || !m_rows.append(*index, change, firstLineCut))
        return;
    const int before = m_lv->Count();
    showRows();
    // A filter still being typed starts again on the new rows.
    if (m_filterJob)
        startFilterJob(m_filterJob->filter().text());
    // If no new line passes the filter the count is the same as before, and the repaint is
    // requested here instead of being left to a change of count.
    if (m_lv->Count() == before)
        m_lv->GetHWND()->viewport()->update();
}

void TableView::setIsTableSelected(std::function<bool()> isTableSelected)
{
    m_isTableSelected = std::move(isTableSelected);
}

// Applies the text in one go, without pause or slices, and drops whatever typing or job was under
// way.
void TableView::setFilter(const QString& text)
{
    m_filterTimer->stop();
    m_filterJob.reset();
    m_jobRefills = false;
    m_sliceTimer->stop();
    if (m_filterField->text() != text) {
        // Without the blocker an empty text would reach applyFilterField through textChanged and
        // start a second round.
        const QSignalBlocker block(m_filterField);
        m_filterField->setText(text);
    }
    // Compared after the job is dropped, so setting the filter the rows already have still cancels
    // a newer one in progress.
    if (text == m_rows.filter())
        return;
    m_rows.setFilter(text);
    showRows();
    m_lv->ItemEnsureVisible(m_lv->Count() - 1);
}

// Gives the filter applied to the rows, which lags behind the field while the user types or a job
// runs.
QString TableView::filter() const
{
    return m_rows.filter();
}

void TableView::applyFilterField()
{
    // Return or the clear button can come during the pause; stopping the timer avoids a second run
    // for the same text.
    m_filterTimer->stop();
    startFilterJob(m_filterField->text());
}

void TableView::startFilterJob(const QString& text)
{
    // Rows that wait for a refill are filtered as part of it.
    if (m_index && !m_rows.follows(*m_index) && (!m_isTableSelected || m_isTableSelected())) {
        startRefillJob(text);
        return;
    }
    // A newer text replaces the job in progress.
    m_filterJob.reset();
    m_jobRefills = false;
    // Happens when the user goes back to the applied text: with rows filtered by "a", typing "ab"
    // and deleting the "b" drops the job for "ab" and leaves the rows as they are.
    if (text == m_rows.filter()) {
        m_sliceTimer->stop();
        updateCount();
        return;
    }
    TableFilter filter(text, m_rows.locale());
    // When the new filter can only keep lines that the present one keeps, just those are scanned.
    // A line containing "web1" also contains "web", for example, so 300 matches among 10,000 lines
    // would mean 300 lines to look at.
    std::vector<std::uint32_t> candidates
        = filter.narrows(m_rows.filterObject()) ? m_rows.filteredLines() : m_rows.allLines();
    m_filterJob = std::make_unique<TableFilterJob>(m_rows.snapshot(), std::move(filter), std::move(candidates),
                                                   m_rows.servers());
    // The first slice runs at once, so a small table is done within this call. The job is then
    // gone and the timer is not needed.
    runFilterSlice();
    if (m_filterJob)
        m_sliceTimer->start();
}

// Needs a non-null m_index, which the callers check. The shown rows are not touched until
// runFilterSlice has the complete result, except for an empty text, which fills them here.
void TableView::startRefillJob(const QString& text)
{
    if (text.isEmpty()) {
        m_filterJob.reset();
        m_jobRefills = false;
        m_rows.fill(*m_index, options().colorUsers, m_firstLineCut);
        showRows();
        return;
    }
    const LogSnapshotPtr& snapshot = m_index->snapshot();
    // The format, lines and servers are those of the new log; the rows still describe the old one,
    // so their locale and line lists are not used.
    m_filterJob = std::make_unique<TableFilterJob>(snapshot, TableFilter(text, QLocale(), m_index->format()),
                                                   TableRows::rowLines(*snapshot, m_firstLineCut), m_rows.nextServers());
    m_jobRefills = true;
    updateCount();
    m_sliceTimer->start();
}

void TableView::runFilterSlice()
{
    // startRefillJob can drop the job for an empty text while the timer still runs; the next tick
    // ends it here.
    if (!m_filterJob) {
        m_sliceTimer->stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // The clock is looked at between steps of 2048 lines, so a slice may exceed 12 ms by the time
    // of one step.
    while (!done && clock.elapsed() < kSliceMs)
        done = m_filterJob->step(kSliceLines);
    if (!done) {
        updateCount();
        return;
    }
    m_sliceTimer->stop();
    // The member is emptied before the rows are shown, or updateCount would still report progress.
    // The local pointer keeps the filter and its text alive even if startRefillJob sets up a new
    // job.
    const std::unique_ptr<TableFilterJob> job = std::move(m_filterJob);
    if (m_jobRefills) {
        m_jobRefills = false;
        // The log moved on meanwhile (not by appending, or FillLV would have started again).
        if (!m_index || job->snapshot() != m_index->snapshot()) {
            if (m_index)
                startRefillJob(job->filter().text());
            return;
        }
        m_rows.fillFiltered(*m_index, options().colorUsers, m_firstLineCut, job->filter(), job->takeResult());
        showRows();
        if (m_rows.sortColumn() < 0)
            m_lv->ItemEnsureVisible(m_lv->Count() - 1);
        return;
    }
    m_rows.setFilterResult(job->filter(), job->takeResult());
    showRows();
    // Log order shows the newest line at the end, a sorted table its first row.
    m_lv->ItemEnsureVisible(m_rows.sortColumn() < 0 ? m_lv->Count() - 1 : 0);
}

void TableView::setRowColors(bool on)
{
    m_options.rowColors = on;
    {
        const QSignalBlocker block(m_rowColorsAction);
        m_rowColorsAction->setChecked(on);
    }
    SS(QStringLiteral("rowcolors"), settingValue(on));
    FillLV();
}

void TableView::setColorUsers(bool on)
{
    m_options.colorUsers = on;
    {
        const QSignalBlocker block(m_colorUsersAction);
        m_colorUsersAction->setChecked(on);
    }
    SS(QStringLiteral("colorusers"), settingValue(on));
    // Done here because FillLV does not refill behind another tab, where the old numbers would
    // otherwise remain.
    if (!on)
        m_rows.dropVisitorNumbers();
    FillLV();
}

// Runs for a cell about to be painted and answers through the references. The row and visitor
// colours are worked out first, and the error mark is then laid over them; with Process false the
// list's colours are left unchanged.
void TableView::lv_OnSubItemPrePaint(int Item, int SubItem, quint32& TextBackColor, quint32& TextForeColor,
                                     bool& Process)
{
    // Numbers come from the last refill; a table painted with colouring switched on since (not
    // refilled while another tab was selected) numbers its hosts now, in the same way.
    const TableColorOptions now = options();
    if (now.colorUsers && !m_rows.visitorsNumbered())
        m_rows.numberVisitors();
    // -1 means no visitor colour, which is also how the error mark learns whether the cell has
    // one.
    const qint32 visitor = now.colorUsers ? m_rows.visitorNumber(Item) : -1;
    CellColors colors = TableCellColors(now, Item, visitor, TextForeColor);
    if (m_markErrors) {
        colors = MarkErrorCell(colors, ErrorClass(m_rows.texts(Item)[ColumnStatus]), SubItem == ColumnStatus,
                               visitor >= 0, TextForeColor);
    }
    Process = colors.process;
    if (colors.process) {
        TextBackColor = colors.back;
        TextForeColor = colors.fore;
    }
}

void TableView::lv_ColumnClick(int Column)
{
    m_rows.sortBy(Column);
    showRows();
    m_lv->ItemEnsureVisible(m_rows.sortColumn() < 0 ? m_lv->Count() - 1 : 0);
}

// The list gets its new count first, so that listeners to rowsChanged and the callers' scrolling
// work with the present rows.
void TableView::showRows()
{
    m_lv->SetOwnerDataCount(int(m_rows.rowCount()));
    updateCount();
    updateSortIndicator();
    emit rowsChanged();
}

void TableView::updateCount()
{
    const QLocale locale;
    // The check for a total above 0 also guards the division. The percentage is cut to a whole
    // number: 4096 of 10000 lines shows 40.
    if (m_filterJob && m_filterJob->total() > 0) {
        m_countLabel->setText(QStringLiteral("Filtrando… %1 %").arg(m_filterJob->scanned() * 100 / m_filterJob->total()));
        return;
    }
    m_countLabel->setText(QStringLiteral("%1 de %2 filas")
                              .arg(locale.toString(qlonglong(m_rows.rowCount())),
                                   locale.toString(qlonglong(m_rows.lineCount()))));
}

void TableView::updateSortIndicator()
{
    auto* table = qobject_cast<QTableView*>(m_lv->GetHWND());
    if (!table)
        return;
    QHeaderView* header = table->horizontalHeader();
    header->setSortIndicatorShown(m_rows.sortColumn() >= 0);
    // The indicator takes the logical column number, so it sits on the right header even though
    // the columns were moved on screen.
    if (m_rows.sortColumn() >= 0)
        header->setSortIndicator(m_rows.sortColumn(), m_rows.sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

bool TableView::exportCsv()
{
    const QString path = m_askSavePath ? m_askSavePath() : QString();
    if (path.isEmpty())
        return false;
    return exportCsvTo(path);
}

// Writes the visible columns in screen order. A cancelled export returns false without a message;
// a failed one also shows its error.
bool TableView::exportCsvTo(const QString& path)
{
    QProgressDialog progress(QStringLiteral("Exportando la tabla..."), QStringLiteral("Cancelar"), 0,
                             int(m_rows.rowCount()), this);
    progress.setWindowTitle(kExportTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressAfterMs);
    const CsvExportResult result = ExportTableCsv(
        m_rows, path,
        [&progress](qsizetype done, qsizetype) {
            // For a window-modal dialog setValue also handles pending events, which lets a click
            // on Cancel be seen on the next line; returning false stops the export.
            progress.setValue(int(done));
            return !progress.wasCanceled();
        },
        shownColumns());
    // Closes the progress dialog before an error message can open.
    progress.reset();
    if (!result.ok && !result.cancelled && m_showError) {
        m_showError(QStringLiteral("No se pudo exportar la tabla a \"%1\":\n%2").arg(path, result.error));
    }
    return result.ok;
}

bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filterField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filterField->text().isEmpty()) {
        // Clearing emits textChanged, which applies the empty filter. The key is consumed just
        // while there is text, so a second Escape goes on to its usual handling.
        m_filterField->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
