// Judges counted lines against the alert rules. Rates are counted over the lines' own times (the 60
// seconds up to each line); a rule fires at most once a minute of the engine's clock, and only for
// lines appended to a log already held (a log read whole only sets the baseline: the known countries
// and the last minute's counts). Main thread only.
#pragma once

#include "client/summary/AlertRule.h"
#include "client/summary/SummaryLine.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct AlertEvent {
    QString rule;       // the rule's name
    QString message;    // Spanish, one line
    QByteArray line;    // the log line that made it fire
    int ruleIndex = -1; // in rules()
};

class AlertEngine {
public:
    static constexpr qint64 kQuietMs = 60000;   // a rule fires at most once in this time

    // Milliseconds of a steady clock; country number of a host (-1 unknown) and its name.
    using Clock = std::function<qint64()>;
    using CountryOf = std::function<int(QByteArrayView host)>;
    using CountryName = std::function<QString(int number)>;

    AlertEngine();

    void setRules(std::vector<AlertRule> rules);
    const std::vector<AlertRule>& rules() const { return m_rules; }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setCountries(CountryOf countryOf, CountryName countryName);

    // A new connection: the counts and the known countries start over (the quiet times stay).
    void reset();
    // One counted line (LogSummary::onCounted).
    void take(const SummaryLine& fields, QByteArrayView line, bool appended);

    std::function<void(const AlertEvent&)> onAlert;

private:
    bool has(AlertRule::Kind kind) const;
    void fire(std::size_t rule, const QString& message, QByteArrayView line);
    static qint64 countWithin(std::deque<qint64>& times, qint64 now);

    std::vector<AlertRule> m_rules;
    std::vector<QByteArray> m_pathTexts;   // PathMatch texts, lower case
    std::vector<qint64> m_lastFired;       // per rule; min when never
    Clock m_clock;
    CountryOf m_countryOf;
    CountryName m_countryName;
    std::deque<qint64> m_serverErrors;                                  // times of the last minute's 5xx
    std::unordered_map<std::string, std::deque<qint64>> m_visitorTimes; // per host, the last minute
    std::unordered_map<std::string, int> m_hostCountry;                 // hosts looked up
    std::set<int> m_countries;                                          // countries seen
    qint64 m_newest = SummaryLine::kNoTime;
    qint64 m_taken = 0;
};
