/*
 * Keeps totals, status counts, times and per-text tables for the requests of a log as its lines
 * come and go. count() books a request in or out with sign +1 or -1; addLine(), removeLine(),
 * rebuild() and follow() read the lines and pass their fields to it. follow() applies an index
 * change by taking lines of the held snapshot out and adding lines of the new one, or calls
 * rebuild() when the change does not fit what is held. A line must be removed under the format it
 * was counted with, or the counts drift from the log.
 */
#include "client/summary/LogSummary.h"

#include <algorithm>
#include <cstring>

namespace {

// word must be in lower case already, as only the letters of text are folded.
bool containsFolded(QByteArrayView text, const char* word)
{
    const std::size_t n = std::strlen(word);
    if (std::size_t(text.size()) < n)
        return false;
    for (std::size_t i = 0; i + n <= std::size_t(text.size()); ++i) {
        std::size_t j = 0;
        while (j < n) {
            char c = text[qsizetype(i + j)];
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
            if (c != word[j])
                break;
            ++j;
        }
        if (j == n)
            return true;
    }
    return false;
}

} // namespace

// A missing agent, empty or "-", counts as a robot. The words match anywhere in the agent, so
// "python-requests" is caught by "python-".
bool LogSummary::isRobot(QByteArrayView agent)
{
    static const char* const words[] = {"bot",         "crawl",       "spider",   "slurp",       "curl/",
                                        "wget",        "python-",     "go-http",  "java/",       "libwww",
                                        "httpclient",  "scrapy",      "feed",     "facebookexternalhit",
                                        "headless",    "monitor",     "okhttp",   "axios/",      "archiver"};
    if (agent.isEmpty() || agent == "-")
        return true;
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return containsFolded(agent, w); });
}

// Both branches must test the same fields in the same way, or a line would be taken from tables it
// never entered or stay in some for good.
void LogSummary::count(const SummaryLine& f, int sign)
{
    m_requests += sign;
    m_bytes += sign * f.bytes;
    // Codes above kMaxStatus share the last place, which keeps the index inside the array.
    m_status[std::size_t(std::min(f.status, kMaxStatus))] += sign;
    if (f.time != SummaryLine::kNoTime) {
        if (sign > 0)
            m_seconds.add(f.time);
        else
            m_seconds.remove(f.time);
    }
    const double bytes = f.bytes;
    if (sign > 0) {
        if (!f.path.isEmpty()) {
            m_paths.add(f.path);
            if (f.status >= 400 && f.status < 500)
                m_paths4xx.add(f.path);
            else if (f.status >= 500 && f.status < 600)
                m_paths5xx.add(f.path);
        }
        m_hosts.add(f.host, bytes);
        CountTable::Entry& agent = m_agents.add(f.agent);
        // A tag of -2 means the agent is new to the table, so isRobot() runs once for a distinct
        // agent while it is held, not once per line.
        if (agent.tag == -2)
            agent.tag = isRobot(f.agent) ? 1 : 0;
        if (!f.referrer.isEmpty())
            m_referrers.add(f.referrer);
    } else {
        if (!f.path.isEmpty()) {
            m_paths.remove(f.path);
            if (f.status >= 400 && f.status < 500)
                m_paths4xx.remove(f.path);
            else if (f.status >= 500 && f.status < 600)
                m_paths5xx.remove(f.path);
        }
        m_hosts.remove(f.host, bytes);
        m_agents.remove(f.agent);
        if (!f.referrer.isEmpty())
            m_referrers.remove(f.referrer);
    }
}

// Does not call onCounted; rebuild() and follow() do that themselves for the lines they report.
void LogSummary::addLine(QByteArrayView line)
{
    const SummaryLine fields = m_reader.read(line);
    if (fields.isRequest())
        count(fields, +1);
    else if (countsAsUnreadable(line))
        ++m_unreadable;
}

void LogSummary::removeLine(QByteArrayView line)
{
    const SummaryLine fields = m_reader.read(line);
    if (fields.isRequest())
        count(fields, -1);
    else if (countsAsUnreadable(line))
        --m_unreadable;
}

void LogSummary::clear()
{
    m_requests = 0;
    m_unreadable = 0;
    m_bytes = 0;
    m_status.fill(0);
    m_seconds.clear();
    for (CountTable* table : {&m_paths, &m_hosts, &m_agents, &m_referrers, &m_paths4xx, &m_paths5xx})
        table->clear();
    // Without a snapshot the next follow() has nothing to compare with and rebuilds.
    m_snapshot.reset();
    m_frontSkipped = false;
}

// Empty lines and header lines count neither as requests nor as unreadable.
bool LogSummary::countsAsUnreadable(QByteArrayView line) const
{
    return !line.isEmpty() && !m_reader.isHeader(line);
}

// Does not recount the lines held. If the format then differs from the index's, the next follow()
// puts the index's back and rebuilds.
void LogSummary::setFormat(LogFormatPtr format)
{
    m_reader.setFormat(std::move(format));
}

void LogSummary::rebuild(const LogSnapshot& log, bool firstLineCut)
{
    clear();
    LogSnapshot::PagesBehind pages(log);
    for (qsizetype i = firstLineCut ? 1 : 0; i < log.lineCount(); ++i) {
        const QByteArrayView line = log.line(i);
        pages.reached(log.lineStart(i));
        const SummaryLine fields = m_reader.read(line);
        if (fields.isRequest()) {
            count(fields, +1);
            // The false tells the listener that the line was read as part of the whole log and is
            // not news.
            if (onCounted)
                onCounted(fields, line, false);
        } else if (countsAsUnreadable(line)) {
            ++m_unreadable;
        }
    }
    m_frontSkipped = firstLineCut;
}

void LogSummary::follow(const LogIndex& index, const LogIndex::Change& change, bool firstLineCut)
{
    const LogSnapshotPtr now = index.snapshot() ? index.snapshot() : LogSnapshot::empty();
    // The lines are read as the index reads them; another format reads every line again.
    if (change.rebuilt || !m_snapshot || change.fromSerial != m_serial || index.format() != m_reader.format()) {
        // A serial other than the one held means that a change was missed, so the line numbers in
        // this one would not fit the held snapshot.
        m_reader.setFormat(index.format());
        rebuild(*now, firstLineCut);
        m_snapshot = now;
        m_serial = index.serial();
        return;
    }
    // The old snapshot still has the text of lines that are gone, which removeLine() must read to
    // undo them. It has to stay until the removals are done.
    const LogSnapshot& old = *m_snapshot;
    const qsizetype dropped = change.droppedLines;
    const qsizetype kept = change.keptLines;
    const qsizetype front = change.frontLines;
    auto take = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (i != 0 || !m_frontSkipped)
                removeLine(old.line(i));
    };
    take(0, dropped);
    take(dropped + kept, old.lineCount());
    auto give = [&](qsizetype from, qsizetype to, bool appended) {
        LogSnapshot::PagesBehind pages(*now, from < to ? now->lineStart(from) : 0);
        for (qsizetype i = from; i < to; ++i) {
            if (i == 0 && firstLineCut)
                continue;
            const QByteArrayView line = now->line(i);
            pages.reached(now->lineStart(i));
            const SummaryLine fields = m_reader.read(line);
            if (fields.isRequest()) {
                count(fields, +1);
                if (onCounted)
                    onCounted(fields, line, appended);
            } else if (countsAsUnreadable(line)) {
                ++m_unreadable;
            }
        }
    };
    // Lines in front of the kept ones are not new at the end of the log, so they are reported as
    // not appended.
    give(0, front, false);
    // A kept line that is now first: counted before unless it was the skipped cut line, and it should
    // be counted now unless the tail is said to begin inside it.
    if (front == 0 && kept > 0) {
        const bool wasCounted = !(dropped == 0 && m_frontSkipped);
        if (wasCounted && firstLineCut)
            removeLine(now->line(0));
        else if (!wasCounted && !firstLineCut)
            addLine(now->line(0));
    }
    give(front + kept, now->lineCount(), true);
    // Set after the steps above, which need to know whether the old first line was skipped.
    m_frontSkipped = firstLineCut;
    m_snapshot = now;
    m_serial = index.serial();
}

// Codes out of range give 0. For kMaxStatus the answer includes the higher codes that count() put
// there.
qint64 LogSummary::statusCount(int code) const
{
    return code >= 0 && code <= kMaxStatus ? m_status[std::size_t(code)] : 0;
}

// 4 sums the codes 400 to 499. 0 is handled apart, because the sum would also take in the codes 1
// to 99.
qint64 LogSummary::statusClassCount(int hundreds) const
{
    if (hundreds == 0)
        return m_status[0];
    qint64 total = 0;
    for (int code = hundreds * 100; code < hundreds * 100 + 100 && code <= kMaxStatus; ++code)
        total += m_status[std::size_t(code)];
    return total;
}

// Starts at 1, so requests booked under status 0 are left out; statusCount(0) gives those.
std::map<int, qint64> LogSummary::statusCounts() const
{
    std::map<int, qint64> counts;
    for (int code = 1; code <= kMaxStatus; ++code)
        if (m_status[std::size_t(code)] > 0)
            counts[code] = m_status[std::size_t(code)];
    return counts;
}

// Gives kNoTime when none of the requests held has a time, since m_seconds is then empty.
qint64 LogSummary::newestTime() const
{
    return m_seconds.isEmpty() ? SummaryLine::kNoTime : m_seconds.newest();
}

qint64 LogSummary::oldestTime() const
{
    return m_seconds.isEmpty() ? SummaryLine::kNoTime : m_seconds.oldest();
}

// Requests without a time are in no range, so even the widest one can give fewer than the total.
qint64 LogSummary::requestsBetween(qint64 from, qint64 to) const
{
    return m_seconds.between(from, to);
}
