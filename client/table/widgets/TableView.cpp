#include "client/table/widgets/TableView.h"

#include "client/settings/ClientSettings.h"
#include "client/table/TableCsv.h"
#include "client/controls/ucListView.h"

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kExportTitle = QStringLiteral("Exportar tabla (CSV)");
constexpr int kFilterPauseMs = 200;            // typing pauses this long before a filter runs
constexpr int kProgressAfterMs = 400;          // exports quicker than this show no dialog

QString settingValue(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TableView::TableView(QWidget* parent)
    : QWidget(parent)
    , m_lv(new ucListView(this))
    , m_filterField(new QLineEdit(this))
    , m_countLabel(new QLabel(this))
    , m_filterTimer(new QTimer(this))
    , m_rowColorsAction(new QAction(QStringLiteral("Alternar color de tabla"), this))
    , m_colorUsersAction(new QAction(QStringLiteral("Colorear usuarios"), this))
    , m_exportAction(new QAction(QStringLiteral("Exportar tabla (CSV)..."), this))
    , m_snapshot(LogSnapshot::empty())
{
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(4, 4, 4, 2);
    auto* filterLabel = new QLabel(QStringLiteral("Filtrar:"), this);
    filterLabel->setBuddy(m_filterField);
    m_filterField->setClearButtonEnabled(true);
    m_filterField->setToolTip(QStringLiteral("Muestra solo las filas cuyo archivo, tamaño, host o agente contienen "
                                             "este texto (sin distinguir mayúsculas). Escape lo borra."));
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
    connect(m_filterField, &QLineEdit::textEdited, m_filterTimer, qOverload<>(&QTimer::start));
    connect(m_filterField, &QLineEdit::returnPressed, this, &TableView::applyFilterField);
    // The clear button changes the text without an edit.
    connect(m_filterField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            applyFilterField();
    });

    m_rowColorsAction->setCheckable(true);
    m_rowColorsAction->setChecked(m_options.rowColors);
    m_colorUsersAction->setCheckable(true);
    m_colorUsersAction->setChecked(m_options.colorUsers);
    connect(m_rowColorsAction, &QAction::toggled, this, &TableView::setRowColors);
    connect(m_colorUsersAction, &QAction::toggled, this, &TableView::setColorUsers);
    connect(m_exportAction, &QAction::triggered, this, &TableView::exportCsv);

    m_askSavePath = [this] {
        return QFileDialog::getSaveFileName(this, kExportTitle, QStringLiteral("tabla.csv"),
                                            QStringLiteral("Archivos CSV (*.csv);;Todos los archivos (*)"));
    };
    m_showError = [this](const QString& text) { QMessageBox::warning(this, kExportTitle, text); };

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
                        kTableColumnWidths[std::size_t(column)]);
    }
    // Rows are read from the log when painted: the list keeps no text of its own.
    m_lv->SetOwnerData([this](int item, int subItem) { return m_rows.text(item, subItem); });
    if (auto* table = qobject_cast<QTableView*>(m_lv->GetHWND()))
        table->horizontalHeader()->setSortIndicatorShown(false);

    // The menu items show the stored options; setting them here stores nothing and refills nothing.
    m_options.rowColors = GS(QStringLiteral("rowcolors"), QStringLiteral("1")) == QLatin1String("1");
    m_options.colorUsers = GS(QStringLiteral("colorusers"), QStringLiteral("0")) == QLatin1String("1");
    const QSignalBlocker blockRows(m_rowColorsAction);
    const QSignalBlocker blockUsers(m_colorUsersAction);
    m_rowColorsAction->setChecked(m_options.rowColors);
    m_colorUsersAction->setChecked(m_options.colorUsers);
}

void TableView::FillLV()
{
    if (!m_isTableSelected || m_isTableSelected()) {
        m_rows.fill(m_snapshot, options().colorUsers);
        showRows();
    }
    m_lv->ItemEnsureVisible(m_lv->Count() - 1);
}

void TableView::setSnapshot(LogSnapshotPtr snapshot)
{
    m_snapshot = snapshot ? std::move(snapshot) : LogSnapshot::empty();
}

void TableView::setIsTableSelected(std::function<bool()> isTableSelected)
{
    m_isTableSelected = std::move(isTableSelected);
}

void TableView::setFilter(const QString& text)
{
    m_filterTimer->stop();
    if (m_filterField->text() != text) {
        const QSignalBlocker block(m_filterField);
        m_filterField->setText(text);
    }
    if (text == m_rows.filter())
        return;
    m_rows.setFilter(text);
    showRows();
    m_lv->ItemEnsureVisible(m_lv->Count() - 1);
}

QString TableView::filter() const
{
    return m_rows.filter();
}

void TableView::applyFilterField()
{
    setFilter(m_filterField->text());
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
    if (!on)
        m_rows.dropVisitorNumbers();
    FillLV();
}

void TableView::lv_OnSubItemPrePaint(int Item, int, quint32& TextBackColor, quint32& TextForeColor, bool& Process)
{
    // Numbers come from the last refill; a table painted with colouring switched on since (not
    // refilled while another tab was selected) numbers its hosts now, in the same way.
    const TableColorOptions now = options();
    if (now.colorUsers && !m_rows.visitorsNumbered())
        m_rows.numberVisitors();
    const qint32 visitor = now.colorUsers ? m_rows.visitorNumber(Item) : -1;
    const CellColors colors = TableCellColors(now, Item, visitor, TextForeColor);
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
    m_lv->ItemEnsureVisible(0);
}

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

bool TableView::exportCsvTo(const QString& path)
{
    QProgressDialog progress(QStringLiteral("Exportando la tabla..."), QStringLiteral("Cancelar"), 0,
                             int(m_rows.rowCount()), this);
    progress.setWindowTitle(kExportTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressAfterMs);
    const CsvExportResult result = ExportTableCsv(m_rows, path, [&progress](qsizetype done, qsizetype) {
        progress.setValue(int(done));
        return !progress.wasCanceled();
    });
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
        m_filterField->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
