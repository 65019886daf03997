/*
 * Turns counted log lines into alerts. take() first updates the state by which rates and countries
 * are judged, for old and appended lines alike; then, for appended lines, it tries the rules in
 * order and hands those that hold to fire(), which applies the quiet time and calls onAlert. Two
 * clocks are in play: the windows use the seconds in the lines, the quiet times use the
 * milliseconds of m_clock. m_rules, m_pathTexts and m_lastFired share one index, so setRules()
 * changes them together.
 */
#include "client/summary/AlertEngine.h"

#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

// Marks a rule that has not fired. fire() compares with it before subtracting, since now minus the
// smallest qint64 would overflow.
constexpr qint64 kNever = std::numeric_limits<qint64>::min();

// Substring search that folds A to Z in text alone, so lowerWord must come in lower case. Bytes
// outside ASCII must match exactly. An empty word finds nothing, which keeps a PathMatch rule
// without text from firing on every path.
bool containsFolded(QByteArrayView text, const QByteArray& lowerWord)
{
    if (lowerWord.isEmpty() || text.size() < lowerWord.size())
        return false;
    for (qsizetype i = 0; i + lowerWord.size() <= text.size(); ++i) {
        qsizetype j = 0;
        while (j < lowerWord.size()) {
            char c = text[i + j];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != lowerWord[j])
                break;
            ++j;
        }
        if (j == lowerWord.size())
            return true;
    }
    return false;
}

QString shown(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes.data(), bytes.size());
}

} // namespace

AlertEngine::AlertEngine()
{
    // The timer is static, so engines that keep this default clock count from one shared start,
    // the first call.
    m_clock = [] {
        static QElapsedTimer since;
        if (!since.isValid())
            since.start();
        return since.elapsed();
    };
}

void AlertEngine::setRules(std::vector<AlertRule> rules)
{
    m_rules = std::move(rules);
    // The quiet times are lost here, even for rules that were in the old list too.
    m_lastFired.assign(m_rules.size(), kNever);
    m_pathTexts.clear();
    for (const AlertRule& rule : m_rules)
        m_pathTexts.push_back(rule.kind == AlertRule::Kind::PathMatch ? rule.text.toUtf8().toLower() : QByteArray());
}

void AlertEngine::setCountries(CountryOf countryOf, CountryName countryName)
{
    m_countryOf = std::move(countryOf);
    m_countryName = std::move(countryName);
}

void AlertEngine::reset()
{
    m_serverErrors.clear();
    m_visitorTimes.clear();
    m_hostCountry.clear();
    m_countries.clear();
    m_newest = SummaryLine::kNoTime;
}

bool AlertEngine::has(AlertRule::Kind kind) const
{
    return std::any_of(m_rules.begin(), m_rules.end(), [kind](const AlertRule& r) { return r.kind == kind; });
}

qint64 AlertEngine::countWithin(std::deque<qint64>& times, qint64 now)
{
    // Keeps the 60 whole seconds from now - 59 to now: at 1000, 941 stays and 940 goes. Stopping
    // at the first time inside the window needs the deque in ascending order.
    while (!times.empty() && times.front() < now - 59)
        times.pop_front();
    return qint64(times.size());
}

void AlertEngine::fire(std::size_t rule, const QString& message, QByteArrayView line)
{
    const qint64 now = m_clock();
    // Suppressed calls leave m_lastFired alone, so a condition that lasts can fire again 60000 ms
    // after the last alert instead of staying silent.
    if (m_lastFired[rule] != kNever && now - m_lastFired[rule] < kQuietMs)
        return;
    m_lastFired[rule] = now;
    if (onAlert)
        onAlert({m_rules[rule].name, message, line.toByteArray(), int(rule)});
}

void AlertEngine::take(const SummaryLine& f, QByteArrayView line, bool appended)
{
    if (m_rules.empty())
        return;
    const bool timed = f.time != SummaryLine::kNoTime;
    if (timed)
        m_newest = std::max(m_newest, f.time);
    // Lines mostly come in time order; one from before the last minute changes no rate.
    const bool recent = timed && f.time > m_newest - 60;

    if (recent && f.status >= 500 && f.status < 600 && has(AlertRule::Kind::ServerErrors)) {
        // Kept in time order, so a line a little out of order still leaves the window in time.
        m_serverErrors.insert(std::upper_bound(m_serverErrors.begin(), m_serverErrors.end(), f.time), f.time);
    }
    qint64 visitorCount = 0;
    if (recent && has(AlertRule::Kind::VisitorRate)) {
        std::deque<qint64>& times = m_visitorTimes[std::string(f.host.data(), std::size_t(f.host.size()))];
        times.insert(std::upper_bound(times.begin(), times.end(), f.time), f.time);
        visitorCount = countWithin(times, m_newest);
        // Hosts that went quiet are forgotten now and then, so the table follows the active ones.
        if (++m_taken % 4096 == 0)
            for (auto it = m_visitorTimes.begin(); it != m_visitorTimes.end();)
                it = countWithin(it->second, m_newest) == 0 ? m_visitorTimes.erase(it) : std::next(it);
    }
    int country = -1;
    bool newCountry = false;
    if (m_countryOf && has(AlertRule::Kind::NewCountry)) {
        const std::string host(f.host.data(), std::size_t(f.host.size()));
        auto it = m_hostCountry.find(host);
        // Unknown hosts (-1) are remembered as well, so a host is looked up once until reset().
        if (it == m_hostCountry.end())
            it = m_hostCountry.emplace(host, m_countryOf(f.host)).first;
        country = it->second;
        // insert() reports true the first time a country comes. -1 is kept out of the set and so
        // raises no alert.
        newCountry = country >= 0 && m_countries.insert(country).second;
    }
    // Must stay below the bookkeeping above, or the lines of a log read whole would leave no
    // counts and no known countries behind.
    if (!appended)
        return;

    const QLocale locale;
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const AlertRule& rule = m_rules[i];
        switch (rule.kind) {
        case AlertRule::Kind::ServerErrors:
            if (recent && f.status >= 500 && f.status < 600) {
                const qint64 count = countWithin(m_serverErrors, m_newest);
                // Strictly above: with a threshold of 10, the eleventh 5xx in the window fires.
                // The current line is already in the count.
                if (count > rule.threshold)
                    fire(i, QStringLiteral("%1 respuestas 5xx en el último minuto (más de %2); la última: %3")
                                .arg(locale.toString(count), locale.toString(rule.threshold), shown(f.path)),
                         line);
            }
            break;
        case AlertRule::Kind::PathMatch:
            // Host and path go into one arg() call, because chained calls would read a %2 inside
            // the host as a place marker.
            if (containsFolded(f.path, m_pathTexts[i]))
                fire(i, QStringLiteral("%1 pidió %2").arg(shown(f.host), shown(f.path)), line);
            break;
        case AlertRule::Kind::VisitorRate:
            if (visitorCount > rule.threshold)
                fire(i, QStringLiteral("%1 hizo %2 peticiones en el último minuto (más de %3)")
                            .arg(shown(f.host), locale.toString(visitorCount), locale.toString(rule.threshold)),
                     line);
            break;
        case AlertRule::Kind::NewCountry:
            if (newCountry)
                fire(i, QStringLiteral("Primera visita desde %1: %2")
                            .arg(m_countryName ? m_countryName(country) : QString::number(country), shown(f.host)),
                     line);
            break;
        }
    }
}
