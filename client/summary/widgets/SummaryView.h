// "Resumen": the live summary of the log held. Follows the window's index (setLog) through a
// LogSummary, so an append costs only its lines; the shown figures are rebuilt from it at most four
// times a second and only while the tab shows. Every entry of a list (and every status class) asks
// for the table filtered by it (filterRequested); the alert rules judge each appended line and the
// notifier delivers what fires. Exports the figures as CSV and the charts as PNG. Main thread only.
#pragma once

#include "client/summary/AlertEngine.h"
#include "client/summary/LogSummary.h"
#include "client/summary/SummaryReport.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <vector>

class AlertNotifier;
class QAction;
class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class SummaryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 250;

    explicit SummaryView(QWidget* parent = nullptr);

    // The window's index after an update, with the update's change (see LogSummary::follow).
    void setLog(const LogIndex& index, const LogIndex::Change& change, bool firstLineCut);
    // Country of a host and its name and flag; without them no countries are shown.
    void setCountries(SummaryReport::CountryOf countryOf, SummaryReport::CountryName countryName,
                      std::function<QPixmap(int number)> flag);

    void setRules(std::vector<AlertRule> rules);
    const std::vector<AlertRule>& rules() const { return m_alerts.rules(); }
    AlertEngine& alerts() { return m_alerts; }
    AlertNotifier* notifier() const { return m_notifier; }

    QAction* exportCsvAction() const { return m_exportCsv; }
    QAction* exportPngAction() const { return m_exportPng; }
    QAction* alertRulesAction() const { return m_editRules; }
    bool exportCsvTo(const QString& path);
    bool exportPngTo(const QString& path);
    // Seams for the file dialog and the error box (tests answer them).
    void setAskSavePath(std::function<QString(const QString& title, const QString& suggested, const QString& filter)> ask)
    {
        m_askSavePath = std::move(ask);
    }
    void setShowError(std::function<void(const QString& title, const QString& text)> show) { m_showError = std::move(show); }
    // Runs the rules dialog; the seam lets tests change the rules instead.
    void setEditRules(std::function<bool(std::vector<AlertRule>& rules)> edit) { m_editRulesSeam = std::move(edit); }

    // Builds the shown figures now.
    void refresh();
    const SummaryReport& report() const { return m_report; }
    const LogSummary& summary()
    {
        catchUp();
        return m_summary;
    }

signals:
    // A table filter ("estado:4xx /login", an address, ...) for the entry clicked.
    void filterRequested(const QString& filter);
    // A line for the event pane (alerts, a command that could not start).
    void eventLine(const QString& line);
    void rulesChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTreeWidget* addList(const QString& name, const QString& title, const QStringList& columns, int row, int column);
    void fillList(QTreeWidget* list, const std::vector<CountTable::Row>& rows, const QString& filterPrefix,
                  bool clickable = true);
    void itemClicked(QTreeWidgetItem* item);
    void editRules();
    QString askPath(const QString& title, const QString& suggested, const QString& filter);
    // Counts the log the summary fell behind on (see setLog).
    void catchUp();

    LogSummary m_summary;
    const LogIndex* m_index = nullptr;   // the log to count when the summary is behind
    bool m_behind = false;
    bool m_firstLineCut = false;
    AlertEngine m_alerts;
    AlertNotifier* m_notifier = nullptr;
    SummaryReport m_report;
    SummaryReport::CountryOf m_countryOf;
    SummaryReport::CountryName m_countryName;
    std::function<QPixmap(int)> m_flag;
    quint64 m_generation = 0;

    QTimer* m_refreshTimer = nullptr;
    QLabel* m_rate10 = nullptr;
    QLabel* m_rate60 = nullptr;
    QLabel* m_requests = nullptr;
    QLabel* m_visitors = nullptr;
    QLabel* m_bytes = nullptr;
    QLabel* m_newest = nullptr;
    QWidget* m_minutes = nullptr;
    QWidget* m_classBar = nullptr;
    QTreeWidget* m_classes = nullptr;
    QTreeWidget* m_paths = nullptr;
    QTreeWidget* m_visitorList = nullptr;
    QTreeWidget* m_countries = nullptr;
    QTreeWidget* m_browsers = nullptr;
    QTreeWidget* m_robots = nullptr;
    QTreeWidget* m_paths4xx = nullptr;
    QTreeWidget* m_paths5xx = nullptr;
    QTreeWidget* m_referrers = nullptr;
    QWidget* m_grid = nullptr;

    QAction* m_exportCsv = nullptr;
    QAction* m_exportPng = nullptr;
    QAction* m_editRules = nullptr;
    std::function<QString(const QString&, const QString&, const QString&)> m_askSavePath;
    std::function<void(const QString&, const QString&)> m_showError;
    std::function<bool(std::vector<AlertRule>&)> m_editRulesSeam;
};
