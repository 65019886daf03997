// The summary's figures against a count made here with a regular expression over the same lines, and
// the figures of a followed, growing log against those of the same log read whole.
#include "client/log/LogIndex.h"
#include "client/summary/LogSummary.h"
#include "client/summary/SummaryCsv.h"
#include "client/summary/SummaryReport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Independent count: the combined format read by a regular expression, nothing shared with the code.
struct Expected {
    // These mirror the getters of LogSummary that expectSame compares. Sums of bytes are doubles,
    // as in the table's rows. The maps hold just what was seen, so comparing them also catches an
    // entry the summary has in excess.
    qint64 requests = 0;
    double bytes = 0;
    std::map<int, qint64> status;
    std::map<QByteArray, qint64> paths, hosts, agents, referrers, paths4xx, paths5xx;
    std::map<QByteArray, double> hostBytes;
    std::map<qint64, qint64> seconds;
};

// A line the expression doesn't match is skipped without a trace, so cut lines, blank pieces and
// garbage may be passed in as they are.
Expected countByRegex(const QList<QByteArray>& lines)
{
    // The path is matched lazily up to " HTTP/", so "/a b.html" stays one path despite its blank.
    // Referrer and agent are one optional group; a line without them still matches and leaves
    // captures 7 and 8 empty.
    static const QRegularExpression re(QStringLiteral(
        R"re(^(\S+) \S+ \S+ \[([^\]]+)\] "(\S+) (.*?) HTTP/[^"]*" (\d{3}) (\S+)(?: "([^"]*)" "(.*)")?$)re"));
    Expected e;
    for (const QByteArray& line : lines) {
        const auto m = re.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            continue;
        ++e.requests;
        const QByteArray host = m.captured(1).toUtf8();
        const QByteArray path = m.captured(4).toUtf8();
        const int status = m.captured(5).toInt();
        // A size of "-" fails the conversion and adds 0 bytes, but the line still counts as a
        // request and its host still gets an entry in hostBytes.
        bool numeric = false;
        const double bytes = m.captured(6).toLongLong(&numeric);
        e.bytes += numeric ? bytes : 0;
        ++e.status[status];
        ++e.paths[path];
        ++e.hosts[host];
        e.hostBytes[host] += numeric ? bytes : 0;
        ++e.agents[m.captured(8).toUtf8()];
        // "-" means no referrer was sent, so it must not show up as a referrer; agents have no
        // such exception.
        if (!m.captured(7).isEmpty() && m.captured(7) != QLatin1String("-"))
            ++e.referrers[m.captured(7).toUtf8()];
        if (status / 100 == 4)
            ++e.paths4xx[path];
        if (status / 100 == 5)
            ++e.paths5xx[path];
        // The first 20 characters are the clock reading, "09/Oct/2025:09:53:20"; a blank follows
        // at index 20 and the sign of the zone at 21.
        const QDateTime parsed = QLocale(QLocale::C).toDateTime(m.captured(2).left(20), QStringLiteral("dd/MMM/yyyy:HH:mm:ss"));
        // The hours are read with their sign, the minutes without, hence the separate factor:
        // "-0330" gives -3 * 3600 - 30 * 60 = -12600.
        const int zone = m.captured(2).mid(21, 3).toInt() * 3600 + (m.captured(2).at(21) == '-' ? -1 : 1) * m.captured(2).mid(24, 2).toInt() * 60;
        // The reading is relabelled as UTC without moving the clock, and the zone is then
        // subtracted. 09:53:20 +0100 becomes 09:53:20 UTC less 3600 s, that is 08:53:20 or
        // 1760000000. Without the relabelling the result would depend on the time zone of the
        // machine.
        QDateTime utc = parsed;
        utc.setTimeSpec(Qt::UTC);
        ++e.seconds[utc.toSecsSinceEpoch() - zone];
    }
    return e;
}

// Asks for far more rows than the tests create, so the whole table comes back and not just its
// head; the map then makes the order of the rows irrelevant.
std::map<QByteArray, qint64> asMap(const CountTable& table)
{
    std::map<QByteArray, qint64> out;
    for (const CountTable::Row& row : table.top(1 << 30))
        out[row.key] = row.count;
    return out;
}

// Compares every figure kept in Expected with the summary's own. The checks are EXPECTs, so one
// run shows all the figures that differ.
void expectSame(LogSummary& summary, const Expected& e)
{
    EXPECT_EQ(summary.requests(), e.requests);
    EXPECT_DOUBLE_EQ(summary.bytes(), e.bytes);
    EXPECT_EQ(summary.statusCounts(), e.status);
    EXPECT_EQ(asMap(summary.paths()), e.paths);
    EXPECT_EQ(asMap(summary.hosts()), e.hosts);
    EXPECT_EQ(asMap(summary.agents()), e.agents);
    EXPECT_EQ(asMap(summary.referrers()), e.referrers);
    EXPECT_EQ(asMap(summary.clientErrorPaths()), e.paths4xx);
    EXPECT_EQ(asMap(summary.serverErrorPaths()), e.paths5xx);
    for (const auto& [host, bytes] : e.hostBytes)
        EXPECT_DOUBLE_EQ(summary.hosts().find(host)->bytes, bytes) << host.constData();
    // Each expected second is asked for alone, then the widest range is asked for at once. The
    // second check finds requests filed under a second the regular expression never saw, which the
    // loop would miss.
    qint64 timed = 0;
    for (const auto& [second, count] : e.seconds) {
        EXPECT_EQ(summary.requestsBetween(second, second), count) << second;
        timed += count;
    }
    EXPECT_EQ(summary.requestsBetween(std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max()), timed);
}

// `second` is UTC, but the line shows it at +0100, so a reader that ignores the zone is off by
// 3600 s. The lists hold awkward values on purpose: a path with a blank, one with encoded quotes,
// an IPv6 host and a host name. Repeated entries only weigh the draw, as 200 does with three
// places in nine.
QByteArray makeLine(std::mt19937& rng, qint64 second)
{
    static const char* const hosts[] = {"10.0.0.1", "10.0.0.2", "192.168.7.40", "2001:db8::5", "crawler.example.org",
                                        "203.0.113.9"};
    static const char* const paths[] = {"/", "/index.html", "/a b.html", "/search?q=x&y=%22z%22", "/img/logo.png",
                                        "/api/v1/items/7"};
    static const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64) Firefox/115.0", "Googlebot/2.1",
                                         "curl/7.88.1", "Mozilla/5.0 (iPhone) Safari/605.1"};
    static const char* const referrers[] = {"-", "https://example.com/", "https://search.example/?q=halvoran"};
    static const char* const statuses[] = {"200", "200", "200", "304", "404", "403", "500", "503", "301"};
    static const char* const methods[] = {"GET", "GET", "POST", "HEAD"};
    const QDateTime t = QDateTime::fromSecsSinceEpoch(second, Qt::OffsetFromUTC, 3600);
    // About one line in five has no size, to exercise the "-" case.
    const QByteArray size = rng() % 5 == 0 ? QByteArray("-") : QByteArray::number(int(rng() % 100000));
    return QByteArray(hosts[rng() % std::size(hosts)]) + " - - ["
        + QLocale(QLocale::C).toString(t, QStringLiteral("dd/MMM/yyyy:HH:mm:ss")).toLatin1() + " +0100] \""
        + methods[rng() % std::size(methods)] + ' ' + paths[rng() % std::size(paths)] + " HTTP/1.1\" "
        + statuses[rng() % std::size(statuses)] + ' ' + size + " \"" + referrers[rng() % std::size(referrers)] + "\" \""
        + agents[rng() % std::size(agents)] + '"';
}

// The last line gets its line end too, so the text holds complete lines only and splitting it at
// "\n" yields an empty last piece.
QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

TEST(LogSummary, CountsWhatAnIndependentReadingCounts)
{
    // A fixed seed, so a failure comes back on the next run.
    std::mt19937 rng(7);
    QList<QByteArray> lines;
    // i / 3 puts three lines in each second, giving 1000 seconds from 1760000000 to 1760000999,
    // the newest time checked below.
    for (int i = 0; i < 3000; ++i)
        lines << makeLine(rng, 1760000000 + i / 3);
    // Lines that are no request the format describes: counted apart, never as requests.
    lines << "garbage without fields" << "" << "   ";
    LogSummary summary;
    for (const QByteArray& line : lines)
        summary.addLine(line);
    expectSame(summary, countByRegex(lines));
    // Three odd lines went in but two are expected here: not everything that isn't a request
    // counts as unreadable.
    EXPECT_EQ(summary.unreadableLines(), 2);
    EXPECT_EQ(summary.newestTime(), 1760000000 + 2999 / 3);

    // Taking every line back leaves nothing behind.
    for (const QByteArray& line : lines)
        summary.removeLine(line);
    // The sizes must be 0 as well as the sums: a text whose count falls to zero has to leave its
    // table, not stay as a row of 0.
    EXPECT_EQ(summary.requests(), 0);
    EXPECT_EQ(summary.paths().size() + summary.hosts().size() + summary.agents().size(), 0);
    EXPECT_EQ(summary.newestTime(), SummaryLine::kNoTime);
}

// Each step changes the text, lets the index work out the change, hands that change to the summary
// and compares the result with a fresh count of the whole current text. The same index and summary
// live through all the steps, so an error left by one step also shows in those after it.
TEST(LogSummary, FollowingAGrowingLogMatchesReadingItWhole)
{
    std::mt19937 rng(11);
    QList<QByteArray> lines;
    for (int i = 0; i < 400; ++i)
        lines << makeLine(rng, 1760000000 + i);
    LogIndex index;
    LogSummary followed;
    QByteArray text = joined(lines);
    followed.follow(index, index.update(LogSnapshot::fromText(text)));
    // The first 400 lines end at 1760000399, so appended lines are newer than what is there.
    qint64 second = 1760000400;
    // Appends with the front dropped at line ends, inside a line (a cut line, not a request), the
    // unfinished last line going on, and a text that continues nothing (read whole).
    enum Step { Append, DropLines, CutInside, Unfinished, Replace };
    // The order matters: an Append comes after CutInside and after Replace, so ordinary growth is
    // also tried on a text that starts with a cut line and on one that was just read afresh.
    const Step steps[] = {Append, DropLines, CutInside, Append, Unfinished, DropLines, Replace, Append, CutInside};
    for (const Step step : steps) {
        bool cut = false;
        // Made before the loop below advances `second`, so this line shares its second with the
        // first of the 37 appended lines and arrives after newer ones: times out of order.
        const QByteArray unfinished = makeLine(rng, second + 1);
        if (step == Replace) {
            lines.clear();
            for (int i = 0; i < 50; ++i)
                lines << makeLine(rng, ++second);
            text = joined(lines);
        } else {
            for (int i = 0; i < 37; ++i)
                text += makeLine(rng, ++second) + "\r\n";
            // Removes up to and including the first line end at or after byte 3000, so the text
            // starts with a whole line again.
            if (step == DropLines)
                text.remove(0, text.indexOf("\r\n", 3000) + 2);
            // Of the 25 bytes, 2 are the line end and 23 belong to the next line, so the text now
            // starts within a line.
            if (step == CutInside) {
                text.remove(0, text.indexOf("\r\n", 2000) + 25);
                cut = true;
            }
            if (step == Unfinished)
                text += unfinished.left(40);
        }
        // The index must be updated first: the change it returns is what tells the summary which
        // lines to add or take back.
        const LogIndex::Change change = index.update(LogSnapshot::fromText(text));
        followed.follow(index, change, cut);
        if (step == Unfinished) {
            // The line goes on in the next log: the old last line is read again.
            text += unfinished.mid(40) + "\r\n";
            followed.follow(index, index.update(LogSnapshot::fromText(text)), false);
        }
        // Splitting at "\n" leaves the "\r" on the lines, where it would keep the expression from
        // matching, so it is chopped off.
        QList<QByteArray> now = text.split('\n');
        for (QByteArray& line : now)
            line.chop(line.endsWith('\r') ? 1 : 0);
        // In later steps the cut line may still be at the front; it isn't removed then, but lacks
        // the host and the blanks the expression needs, so it isn't counted.
        if (cut)
            now.removeFirst();
        SCOPED_TRACE(int(step));
        expectSame(followed, countByRegex(now));
    }
}

TEST(SummaryReport, RatesMinutesSharesAndTopLists)
{
    LogSummary summary;
    // 1759999980 is 29333333 * 60, so t0 to t0 + 59 fall in one minute and the per-minute figures
    // below are exact.
    const qint64 t0 = 1759999980;   // a whole minute
    auto line = [](qint64 t, const char* host, const char* path, int status, const char* agent) {
        const QDateTime time = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
        return QByteArray(host) + " - - [" + QLocale(QLocale::C).toString(time, QStringLiteral("dd/MMM/yyyy:HH:mm:ss")).toLatin1()
            + " +0000] \"GET " + path + " HTTP/1.1\" " + QByteArray::number(status) + " 100 \"-\" \"" + agent + '"';
    };
    // 30 requests two minutes before the newest one, 60 in the last minute, 20 of them in the last 10 s.
    for (int i = 0; i < 30; ++i)
        summary.addLine(line(t0 - 120 + i, "10.0.0.9", "/old", 200, "Mozilla/5.0"));
    // The first 40 requests take seconds 0 to 39 and the other 20 take seconds 50 to 59 twice
    // over. So the last 10 s hold 20 requests, the last minute 60, and the newest time is t0 + 59.
    for (int i = 0; i < 60; ++i)
        summary.addLine(line(t0 + (i < 40 ? i % 50 : 50 + i % 10), i % 3 ? "10.0.0.1" : "10.0.0.2",
                             i % 4 ? "/a" : "/missing", i % 4 ? 200 : 404, i % 5 ? "Mozilla/5.0" : "bingbot/2.0"));
    const SummaryReport r = SummaryReport::build(summary);
    EXPECT_EQ(r.requests, 90);
    EXPECT_EQ(r.newestTime, t0 + 59);
    EXPECT_DOUBLE_EQ(r.perSecond10, 20 / 10.0);
    EXPECT_DOUBLE_EQ(r.perSecond60, 60 / 60.0);
    // Index 59 is the minute of the newest request; the 30 old ones lie two minutes back at 57,
    // and the empty minute between them keeps its place as 0.
    EXPECT_EQ(r.perMinute[59], 60);
    EXPECT_EQ(r.perMinute[57], 30);
    EXPECT_EQ(r.perMinute[58], 0);
    // i % 4 is 0 for 15 of the 60 requests, which get the 404; 15 of 90 is 16.67 %.
    EXPECT_EQ(r.classes[4], 15);
    EXPECT_DOUBLE_EQ(r.share(r.classes[4]), 100.0 * 15 / 90);
    ASSERT_EQ(r.topPaths.size(), 3u);
    EXPECT_EQ(r.topPaths[0].key, "/a");
    EXPECT_EQ(r.topPaths[0].count, 45);
    ASSERT_EQ(r.topClientErrorPaths.size(), 1u);
    EXPECT_EQ(r.topClientErrorPaths[0].key, "/missing");
    // i % 5 is 0 for 12 requests, the robot's; the other 48 and the 30 old ones make the browser's
    // 78.
    ASSERT_EQ(r.topRobots.size(), 1u);
    EXPECT_EQ(r.topRobots[0].count, 12);
    EXPECT_EQ(r.topBrowsers[0].count, 78);
    EXPECT_EQ(r.topVisitors[0].key, "10.0.0.1");
    EXPECT_EQ(r.topVisitors[0].count, 40);
    EXPECT_EQ(r.topVisitors[0].bytes, 4000);
    EXPECT_TRUE(r.topCountries.empty());

    // With a lookup, countries add up their visitors' requests; each host is looked up once.
    int lookups = 0;
    // The counter sees calls over two builds. Three hosts give 3 lookups and not 6, so the answers
    // must outlast a single report.
    const auto countryOf = [&](QByteArrayView host) { ++lookups; return host == "10.0.0.2" ? 5 : 7; };
    const auto countryName = [](int n) { return SummaryReport::Country{n, QStringLiteral("C%1").arg(n), QStringLiteral("País %1").arg(n)}; };
    SummaryReport::build(summary, countryOf, countryName);
    const SummaryReport withCountries = SummaryReport::build(summary, countryOf, countryName);
    EXPECT_EQ(lookups, 3);
    ASSERT_EQ(withCountries.topCountries.size(), 2u);
    EXPECT_EQ(withCountries.topCountries[0].country.code, "C7");
    EXPECT_EQ(withCountries.topCountries[0].requests, 70);
    EXPECT_EQ(withCountries.topCountries[0].visitors, 2);
    EXPECT_EQ(withCountries.countryOf(withCountries.topVisitors[0])->code, "C7");

    // The CSV holds the same figures, one record each, and replaces a file whole.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("resumen.csv"));
    QString error;
    ASSERT_TRUE(WriteSummaryCsv(withCountries, path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_TRUE(csv.startsWith("seccion,entrada,peticiones,porcentaje,bytes,pais\r\n"));
    // The line ends on both sides pin a whole record, including the empty fields at its end.
    EXPECT_TRUE(csv.contains("\r\ntotal,peticiones,90,100,9000,\r\n"));
    EXPECT_TRUE(csv.contains("\r\nclases,4xx,15,16.67,,\r\n"));
    EXPECT_TRUE(csv.contains("\r\nvisitantes,10.0.0.1,40,44.44,4000,C7\r\n"));
    EXPECT_TRUE(csv.contains("\r\npaises,País 7,70,77.78,,C7\r\n"));
    // A folder that doesn't exist must give false and a message, not a silent loss.
    EXPECT_FALSE(WriteSummaryCsv(withCountries, dir.filePath(QStringLiteral("no/such/folder.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LogSummary, RobotsAreToldFromBrowsers)
{
    // A missing agent, empty or "-", counts as a robot. "Mozilla/5.0" alone decides nothing, as it
    // opens both robots' and browsers' texts.
    const struct {
        const char* agent;
        bool robot;
    } cases[] = {
        {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", true},
        {"Mozilla/5.0 (compatible; YandexSpider)", true},
        {"curl/8.1.0", true},
        {"Wget/1.21", true},
        {"python-requests/2.31", true},
        {"", true},
        {"-", true},
        {"Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0", false},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogSummary::isRobot(c.agent), c.robot) << c.agent;
}
