/*
 * Keeps the summary tab in step with the log. setLog feeds the window's index into m_summary,
 * whose onCounted callback hands each line to m_alerts, whose onAlert in turn reaches the
 * notifier. Separately, refresh() builds m_report from those counts and fills labels and lists;
 * the charts read the same m_report when they paint. While the tab is hidden and there are no
 * rules, counting stops and m_behind is set; catchUp() then recounts before anything reads the
 * counts.
 */
#include "client/summary/widgets/SummaryView.h"

#include "client/summary/SummaryCsv.h"
#include "client/summary/widgets/AlertNotifier.h"
#include "client/summary/widgets/AlertRulesDialog.h"
#include "client/summary/widgets/SummaryCharts.h"

#include <QAction>
#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The table filter of an entry is stored under this role in its column 0; itemClicked reads it
// back from there.
constexpr int kFilterRole = Qt::UserRole + 1;

// A widget that paints with one of the chart functions.
class ChartWidget : public QWidget {
public:
    using Paint = std::function<void(QPainter&, const QRect&)>;
    // The function runs at every repaint, so it should look its data up then and not hold a copy.
    ChartWidget(Paint paint, int height, QWidget* parent) : QWidget(parent), m_paint(std::move(paint))
    {
        // A plain QWidget has no size hint, so this minimum is what gives the chart its height in
        // the layout.
        setMinimumHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Gets the whole widget rectangle, not just the exposed part, because the charts scale to
        // it.
        m_paint(painter, rect());
    }

private:
    Paint m_paint;
};

// Bytes that are not valid UTF-8 become replacement characters, in the shown text and in the
// filters built from it.
QString text(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes.data(), bytes.size());
}

// Steps are of 1024 but the units read kB, MB: 1536 gives 1.5 kB, with the locale's decimal sign.
// Fractions of a byte are cut first.
QString sizeText(double bytes)
{
    return QLocale().formattedDataSize(qint64(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

// Takes a percentage, not a fraction: 12.34 gives "12.3 %" in a locale with a decimal point.
QString shareText(double percent)
{
    return QStringLiteral("%1 %").arg(QLocale().toString(percent, 'f', 1));
}

// Puts a large value above its caption in one column of the grid and returns the value's label,
// which refresh() fills; until then it shows a dash.
QLabel* figure(const QString& caption, QGridLayout* grid, int column, QWidget* parent)
{
    auto* value = new QLabel(QStringLiteral("–"), parent);
    QFont big = value->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    value->setFont(big);
    auto* label = new QLabel(caption, parent);
    grid->addWidget(value, 0, column);
    grid->addWidget(label, 1, column);
    return value;
}

} // namespace

SummaryView::SummaryView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    m_grid = new QWidget(scroll);
    scroll->setWidget(m_grid);
    // addList fetches this layout back through m_grid, so it has to exist before the first list is
    // added.
    auto* grid = new QGridLayout(m_grid);

    auto* figures = new QGridLayout;
    m_rate10 = figure(QStringLiteral("peticiones/s (últimos 10 s)"), figures, 0, m_grid);
    m_rate60 = figure(QStringLiteral("peticiones/s (último minuto)"), figures, 1, m_grid);
    m_requests = figure(QStringLiteral("peticiones"), figures, 2, m_grid);
    m_visitors = figure(QStringLiteral("visitantes distintos"), figures, 3, m_grid);
    m_bytes = figure(QStringLiteral("enviados"), figures, 4, m_grid);
    auto* rules = new QPushButton(QStringLiteral("Alertas…"), m_grid);
    rules->setObjectName(QStringLiteral("alertRulesButton"));
    figures->addWidget(rules, 0, 5);
    grid->addLayout(figures, 0, 0, 1, 3);

    m_newest = new QLabel(m_grid);
    grid->addWidget(m_newest, 1, 0, 1, 3);
    // The lambda reads m_report when it paints, so a refresh only has to replace the report and
    // call update().
    m_minutes = new ChartWidget([this](QPainter& p, const QRect& r) { SummaryCharts::paintMinutes(p, r, m_report); }, 90, m_grid);
    m_minutes->setObjectName(QStringLiteral("minutesChart"));
    grid->addWidget(m_minutes, 2, 0, 1, 3);
    m_classBar = new ChartWidget([this](QPainter& p, const QRect& r) { SummaryCharts::paintClasses(p, r, m_report); }, 22, m_grid);
    grid->addWidget(m_classBar, 3, 0, 1, 3);

    // These two headings match what fillList writes: the count in column 1 and the share in column
    // 2.
    const QStringList counted = {QStringLiteral("Peticiones"), QStringLiteral("%")};
    m_classes = addList(QStringLiteral("classes"), QStringLiteral("Clases de estado"),
                        {QStringLiteral("Clase"), QStringLiteral("Peticiones"), QStringLiteral("%")}, 4, 0);
    m_paths = addList(QStringLiteral("paths"), QStringLiteral("Rutas más pedidas"), QStringList{QStringLiteral("Ruta")} + counted, 4, 1);
    m_visitorList = addList(QStringLiteral("visitors"), QStringLiteral("Visitantes más activos"),
                            {QStringLiteral("Dirección"), QStringLiteral("País"), QStringLiteral("Peticiones"), QStringLiteral("Bytes")}, 4, 2);
    // Addresses are short and must read whole; the country takes what is left.
    m_visitorList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_visitorList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_countries = addList(QStringLiteral("countries"), QStringLiteral("Países"),
                          {QStringLiteral("País"), QStringLiteral("Visitantes"), QStringLiteral("Peticiones"), QStringLiteral("%")}, 5, 0);
    m_browsers = addList(QStringLiteral("browsers"), QStringLiteral("Navegadores"), QStringList{QStringLiteral("Agente")} + counted, 5, 1);
    m_robots = addList(QStringLiteral("robots"), QStringLiteral("Robots"), QStringList{QStringLiteral("Agente")} + counted, 5, 2);
    m_paths4xx = addList(QStringLiteral("paths4xx"), QStringLiteral("Rutas con errores 4xx"), QStringList{QStringLiteral("Ruta")} + counted, 6, 0);
    m_paths5xx = addList(QStringLiteral("paths5xx"), QStringLiteral("Rutas con errores 5xx"), QStringList{QStringLiteral("Ruta")} + counted, 6, 1);
    m_referrers = addList(QStringLiteral("referrers"), QStringLiteral("Referentes"), QStringList{QStringLiteral("Referente")} + counted, 6, 2);
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);

    m_refreshTimer = new QTimer(this);
    // Single shot: setLog starts it when there is something new, and an idle log causes no
    // refreshes.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &SummaryView::refresh);

    m_notifier = new AlertNotifier(this);
    m_notifier->onEventLine = [this](const QString& line) { emit eventLine(line); };
    // The rules see a line only when it is counted, which is why setLog goes on counting in a
    // hidden tab as soon as there are rules.
    m_summary.onCounted = [this](const SummaryLine& fields, QByteArrayView line, bool appended) {
        m_alerts.take(fields, line, appended);
    };
    // An event whose index is not in the current rules is delivered with a null rule. Otherwise
    // the pointer leads into the engine's own vector, so it must not be kept beyond the next
    // setRules.
    m_alerts.onAlert = [this](const AlertEvent& event) {
        const auto& rules = m_alerts.rules();
        m_notifier->deliver(event, event.ruleIndex >= 0 && event.ruleIndex < int(rules.size()) ? &rules[std::size_t(event.ruleIndex)] : nullptr);
    };

    m_exportCsv = new QAction(QStringLiteral("Exportar resumen (CSV)..."), this);
    m_exportPng = new QAction(QStringLiteral("Exportar gráficos del resumen (PNG)..."), this);
    m_editRules = new QAction(QStringLiteral("Alertas..."), this);
    connect(m_exportCsv, &QAction::triggered, this, [this] {
        const QString path = askPath(QStringLiteral("Exportar resumen (CSV)"), QStringLiteral("resumen.csv"),
                                     QStringLiteral("Archivos CSV (*.csv);;Todos los archivos (*)"));
        if (!path.isEmpty())
            exportCsvTo(path);
    });
    connect(m_exportPng, &QAction::triggered, this, [this] {
        const QString path = askPath(QStringLiteral("Exportar gráficos del resumen (PNG)"), QStringLiteral("resumen.png"),
                                     QStringLiteral("Imágenes PNG (*.png);;Todos los archivos (*)"));
        if (!path.isEmpty())
            exportPngTo(path);
    });
    connect(m_editRules, &QAction::triggered, this, &SummaryView::editRules);
    connect(rules, &QPushButton::clicked, this, &SummaryView::editRules);
    // The default error box; setShowError replaces it, and an empty function there silences the
    // messages, since both exports test it before calling.
    m_showError = [this](const QString& title, const QString& message) { QMessageBox::warning(this, title, message); };
    // Comes last because it touches the timer and all the widgets made above; it puts the empty
    // log's figures in place of the dashes.
    refresh();
}

// Makes a titled box with a list in it and places it in the grid. The list must stay a direct
// child of its box: refresh() hides the countries box through the list's parentWidget().
QTreeWidget* SummaryView::addList(const QString& name, const QString& title, const QStringList& columns, int row, int column)
{
    auto* box = new QGroupBox(title, m_grid);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* list = new QTreeWidget(box);
    list->setObjectName(name);
    list->setColumnCount(int(columns.size()));
    list->setHeaderLabels(columns);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Otherwise the last column would stretch as well and take space from column 0, which holds
    // the long text.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < columns.size(); ++c)
        list->header()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    list->setTextElideMode(Qt::ElideMiddle);
    // Room for kTop entries and one row to spare, measured from the font so it follows the
    // desktop's text size.
    const int rows = SummaryReport::kTop + 1;
    list->setMinimumHeight(list->header()->sizeHint().height() + rows * list->fontMetrics().height() + 8);
    list->setToolTip(QStringLiteral("Un clic muestra la tabla filtrada por la entrada"));
    connect(list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { itemClicked(item); });
    // Activation lets the keyboard do what a click does.
    connect(list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { itemClicked(item); });
    layout->addWidget(list);
    // The cast relies on the constructor having given m_grid a QGridLayout.
    static_cast<QGridLayout*>(m_grid->layout())->addWidget(box, row, column);
    return list;
}

// Replaces the list's entries, so item pointers from before are dead afterwards. The filter is
// prefix plus key: "estado:4xx " and "/login" give "estado:4xx /login", hence the blank at the end
// of the prefix. With clickable false no filter is stored and a click does nothing. The list needs
// at least three columns.
void SummaryView::fillList(QTreeWidget* list, const std::vector<CountTable::Row>& rows, const QString& filterPrefix,
                           bool clickable)
{
    list->clear();
    const QLocale locale;
    for (const CountTable::Row& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        const QString key = text(row.key);
        item->setText(0, key);
        item->setToolTip(0, key);
        item->setText(1, locale.toString(row.count));
        item->setText(2, shareText(m_report.share(row.count)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        if (clickable)
            item->setData(0, kFilterRole, filterPrefix + key);
    }
}

// An item without a stored filter yields an empty string, and then nothing is emitted.
void SummaryView::itemClicked(QTreeWidgetItem* item)
{
    const QString filter = item ? item->data(0, kFilterRole).toString() : QString();
    if (!filter.isEmpty())
        emit filterRequested(filter);
}

// Keeps a pointer to the index for later catching up, so the index must outlive this view or be
// replaced by another call. Nothing shown changes here directly: a visible tab is refreshed by the
// timer, a hidden one when it is shown.
void SummaryView::setLog(const LogIndex& index, const LogIndex::Change& change, bool firstLineCut)
{
    // A new connection numbers its visitors afresh: the rules' counts and countries start over too.
    if (index.generation() != m_generation) {
        m_generation = index.generation();
        m_alerts.reset();
    }
    // Counts are kept only while something reads them: the tab shown, or rules judging new lines.
    // Otherwise the log is counted when the tab is shown or exported (a log of a million different
    // paths takes a hundred megabytes of counts, and its reading a good part of opening it).
    m_index = &index;
    // Stored before the early return below, because catchUp() needs the index and this flag after
    // a skipped update.
    m_firstLineCut = firstLineCut;
    if (!isVisible() && m_alerts.rules().empty()) {
        // Only the first skipped update has counts to drop; later ones find them already cleared.
        if (!m_behind)
            m_summary.clear();
        m_behind = true;
        return;
    }
    m_behind = false;
    // An appending change covers only the new lines, so the counts must be complete up to it.
    // showEvent and setRules call catchUp() for that when they end a time of skipped updates.
    m_summary.follow(index, change, firstLineCut);
    // A running timer is left alone: restarting it at each update would put the refresh off for as
    // long as lines arrive faster than its interval.
    if (isVisible() && !m_refreshTimer->isActive())
        m_refreshTimer->start();
}

// Does nothing unless updates were skipped, so it is cheap to call before every read of the
// counts. The recount goes through onCounted like any other, so the alert engine is handed these
// lines too.
void SummaryView::catchUp()
{
    if (!m_behind || !m_index)
        return;
    m_behind = false;
    m_summary.follow(*m_index, LogIndex::Change{}, m_firstLineCut);   // a rebuilt change: every line
}

// Either function may be empty. The figures on show are not rebuilt here; the countries appear
// with the next refresh.
void SummaryView::setCountries(SummaryReport::CountryOf countryOf, SummaryReport::CountryName countryName,
                               std::function<QPixmap(int)> flag)
{
    m_countryOf = std::move(countryOf);
    m_countryName = std::move(countryName);
    m_flag = std::move(flag);
    // Looks m_countryName up at each call, so an empty one gives an empty name instead of a failed
    // call.
    m_alerts.setCountries(m_countryOf, [this](int number) { return m_countryName ? m_countryName(number).name : QString(); });
}

void SummaryView::setRules(std::vector<AlertRule> rules)
{
    m_alerts.setRules(std::move(rules));
    // From now on updates are counted even while hidden, so the lines skipped before must be
    // counted first. When the last rule goes, the counts stay until the next setLog on a hidden
    // tab drops them.
    if (!m_alerts.rules().empty())
        catchUp();
    emit rulesChanged();
}

void SummaryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While hidden the timer is not started, so the figures may be old and the counts may have
    // been dropped.
    refresh();
}

// Order matters: the counts are completed first, the report is built from them, and only then are
// the widgets filled, all from that one report. Exports call this too, so it must work on a hidden
// tab.
void SummaryView::refresh()
{
    // A refresh still pending would only repeat this one.
    m_refreshTimer->stop();
    catchUp();
    m_report = SummaryReport::build(m_summary, m_countryOf, m_countryName);
    const QLocale locale;
    m_rate10->setText(locale.toString(m_report.perSecond10, 'f', 1));
    m_rate60->setText(locale.toString(m_report.perSecond60, 'f', 1));
    m_requests->setText(locale.toString(m_report.requests));
    m_visitors->setText(locale.toString(m_report.visitors));
    m_bytes->setText(sizeText(m_report.bytes));
    if (m_report.newestTime == SummaryLine::kNoTime) {
        m_newest->setText(QStringLiteral("Sin peticiones en el log recibido."));
    } else {
        // Turns seconds since 1970 into this computer's local time, as the sentence below tells
        // the reader.
        const auto when = [&](qint64 seconds) {
            return locale.toString(QDateTime::fromSecsSinceEpoch(seconds), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        };
        QString line = QStringLiteral("Peticiones del %1 al %2 (hora de este equipo); las tasas cuentan hasta la última.")
                           .arg(when(m_report.oldestTime), when(m_report.newestTime));
        if (m_report.unreadableLines > 0)
            line += QStringLiteral(" %1 líneas no son peticiones.").arg(locale.toString(m_report.unreadableLines));
        m_newest->setText(line);
    }

    m_classes->clear();
    // The classes 2xx to 5xx stay listed at zero, 1xx only when it occurs. Lines without status
    // have no entry here and show only in the bar.
    for (const int c : {2, 3, 4, 5, 1}) {
        const qint64 count = m_report.classes[std::size_t(c)];
        if (count == 0 && c == 1)
            continue;
        auto* item = new QTreeWidgetItem(m_classes);
        item->setText(0, QStringLiteral("%1xx").arg(c));
        item->setForeground(0, SummaryCharts::classColor(c));
        item->setText(1, locale.toString(count));
        item->setText(2, shareText(m_report.share(count)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kFilterRole, QStringLiteral("estado:%1xx").arg(c));
    }
    // An empty prefix makes the path or agent itself the filter.
    fillList(m_paths, m_report.topPaths, {});
    fillList(m_browsers, m_report.topBrowsers, {});
    fillList(m_robots, m_report.topRobots, {});
    fillList(m_paths4xx, m_report.topClientErrorPaths, QStringLiteral("estado:4xx "));
    fillList(m_paths5xx, m_report.topServerErrorPaths, QStringLiteral("estado:5xx "));
    // The table shows no referrer, so it cannot be filtered by one.
    fillList(m_referrers, m_report.topReferrers, {}, false);

    m_visitorList->clear();
    // Filled by hand because the columns differ from fillList's: country and bytes instead of a
    // share. The country cell stays blank when the report has none for the visitor, and the
    // address alone is the filter.
    for (const CountTable::Row& row : m_report.topVisitors) {
        auto* item = new QTreeWidgetItem(m_visitorList);
        item->setText(0, text(row.key));
        if (const SummaryReport::Country* country = m_report.countryOf(row)) {
            item->setText(1, country->name);
            if (m_flag)
                item->setIcon(1, QIcon(m_flag(country->number)));
        }
        item->setText(2, locale.toString(row.count));
        item->setText(3, sizeText(row.bytes));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kFilterRole, text(row.key));
    }
    m_countries->clear();
    // Without geolocation data every country is unknown: the box would say nothing.
    m_countries->parentWidget()->setVisible(
        std::any_of(m_report.topCountries.begin(), m_report.topCountries.end(),
                    [](const SummaryReport::CountryRow& row) { return row.country.number >= 0; }));
    // A negative number marks an unknown country, listed as "Desconocido" without a flag. These
    // entries store no filter, so clicking one does nothing.
    for (const SummaryReport::CountryRow& row : m_report.topCountries) {
        auto* item = new QTreeWidgetItem(m_countries);
        item->setText(0, row.country.number >= 0 ? row.country.name : QStringLiteral("Desconocido"));
        if (m_flag && row.country.number >= 0)
            item->setIcon(0, QIcon(m_flag(row.country.number)));
        item->setText(1, locale.toString(row.visitors));
        item->setText(2, locale.toString(row.requests));
        item->setText(3, shareText(m_report.share(row.requests)));
        for (int c = 1; c <= 3; ++c)
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // update() only schedules the repaint; by then m_report is the new one.
    m_minutes->update();
    m_classBar->update();
}

// An empty result means the user cancelled, and the callers then export nothing.
QString SummaryView::askPath(const QString& title, const QString& suggested, const QString& filter)
{
    if (m_askSavePath)
        return m_askSavePath(title, suggested, filter);
    return QFileDialog::getSaveFileName(this, title, suggested, filter);
}

bool SummaryView::exportCsvTo(const QString& path)
{
    // The export writes m_report, which may be old when the tab is hidden, so it is rebuilt first.
    refresh();
    QString error;
    if (WriteSummaryCsv(m_report, path, &error))
        return true;
    if (m_showError)
        m_showError(QStringLiteral("Exportar resumen (CSV)"),
                    QStringLiteral("No se pudo exportar el resumen a \"%1\":\n%2").arg(path, error));
    return false;
}

bool SummaryView::exportPngTo(const QString& path)
{
    refresh();
    const QImage image = SummaryCharts::render(m_report);
    // QSaveFile writes to a temporary file and puts it in place only at commit(), so a failed
    // export leaves an existing file as it was. The chain below stops at the first step that
    // fails, and commit() is then not reached.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG") && file.commit())
        return true;
    if (m_showError)
        m_showError(QStringLiteral("Exportar gráficos del resumen (PNG)"),
                    QStringLiteral("No se pudieron exportar los gráficos a \"%1\":\n%2").arg(path, file.errorString()));
    return false;
}

void SummaryView::editRules()
{
    // Editing works on a copy, so cancelling leaves the engine's rules untouched.
    std::vector<AlertRule> rules = m_alerts.rules();
    bool accepted = false;
    if (m_editRulesSeam) {
        // The seam changes the copy in place and returns whether to keep it, standing in for the
        // dialog's result.
        accepted = m_editRulesSeam(rules);
    } else {
        AlertRulesDialog dialog(rules, this);
        accepted = dialog.exec() == QDialog::Accepted;
        // Read while the dialog still exists, and after a cancel too; the copy is then simply not
        // used.
        rules = dialog.rules();
    }
    // Goes through setRules so that skipped lines are counted and rulesChanged is emitted; a
    // cancelled edit does neither.
    if (accepted)
        setRules(std::move(rules));
}
