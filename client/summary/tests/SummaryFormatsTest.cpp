// The summary of a log in each format the index detects: the same requests written as combined's
// relatives, Caddy and nginx JSON and W3C, counted through the window's index and compared with the
// requests as they were made (not read back from the text).
#include "client/log/LogIndex.h"
#include "client/summary/LogSummary.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// What a request is before a format writes it. The path includes its query, and a referrer of "-"
// stands for none.
struct Request {
    QByteArray host, method, path, referrer, agent;
    int status = 200;
    qint64 size = 0;
    qint64 time = 0;   // seconds since 1970 UTC
};

// One draw per statement keeps the order of the draws fixed, so the same seed yields the same
// requests for each format.
Request makeRequest(std::mt19937& rng, qint64 time)
{
    static const char* const hosts[] = {"10.0.0.1", "192.168.7.40", "2001:db8::5", "203.0.113.9"};
    static const char* const paths[] = {"/", "/index.html", "/search?q=x&y=1", "/img/logo.png", "/api/v1/items/7"};
    static const char* const agents[] = {"Mozilla/5.0 (X11; Linux x86_64) Firefox/115.0", "Googlebot/2.1", "curl/7.88.1"};
    static const char* const referrers[] = {"-", "https://example.com/", "https://search.example/?q=halvoran"};
    static const int statuses[] = {200, 200, 304, 404, 500, 503};
    Request r;
    r.host = hosts[rng() % std::size(hosts)];
    r.method = rng() % 4 ? "GET" : "POST";
    r.path = paths[rng() % std::size(paths)];
    r.agent = agents[rng() % std::size(agents)];
    r.referrer = referrers[rng() % std::size(referrers)];
    r.status = statuses[rng() % std::size(statuses)];
    r.size = rng() % 100000;
    r.time = time;
    return r;
}

// Gives only the clock reading at that offset; the caller must write the matching zone itself, as
// " +0200]" goes with 7200.
QByteArray timeText(qint64 time, const char* pattern, int offsetSeconds)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(time, Qt::OffsetFromUTC, offsetSeconds);
    return QLocale(QLocale::C).toString(t, QLatin1String(pattern)).toLatin1();
}

// One request as each format writes it; `json` escapes the path's "&" as JSON may.
QByteArray lineIn(const QByteArray& format, const Request& r)
{
    // At +0200, 1760000000 reads 10:53:20, though the expected time stays in UTC.
    const QByteArray clf = '[' + timeText(r.time, "dd/MMM/yyyy:HH:mm:ss", 7200) + " +0200]";
    const QByteArray request = '"' + r.method + ' ' + r.path + " HTTP/1.1\"";
    const QByteArray status = QByteArray::number(r.status);
    const QByteArray size = QByteArray::number(r.size);
    const QByteArray tail = ' ' + status + ' ' + size + " \"" + r.referrer + "\" \"" + r.agent + '"';
    QByteArray jsonPath = r.path;
    jsonPath.replace("&", "\\u0026");
    // This format has no referrer or agent, which the expected figures must allow for.
    if (format == "common")
        return r.host + " - - " + clf + ' ' + request + ' ' + status + ' ' + size;
    // The server's name comes first here, so taking the first field as the visitor would count one
    // single host.
    if (format == "vhost_combined")
        return "www.example.org:443 " + r.host + " - - " + clf + ' ' + request + tail;
    if (format == "nginx_main")
        return r.host + " - - " + clf + ' ' + request + tail + " \"-\"";
    if (format == "traefik")
        return r.host + " - - " + clf + ' ' + request + tail + " 17 \"web@docker\" \"http://172.17.0.3:80\" 3ms";
    // Here the server's name is the second field instead, where the others have "-".
    if (format == "lighttpd")
        return r.host + " www.example.org - " + clf + ' ' + request + tail;
    // The .25 gives the time a fraction; the test still expects the request in its whole second.
    // Size and status are bare numbers, and status comes after the headers.
    if (format == "caddy")
        return R"({"level":"info","ts":)" + QByteArray::number(r.time) + R"(.25,"logger":"http.log.access","request":{"remote_ip":")"
            + r.host + R"(","client_ip":")" + r.host + R"(","proto":"HTTP/1.1","method":")" + r.method + R"(","uri":")" + jsonPath
            + R"(","headers":{"User-Agent":[")" + r.agent + R"("],"Referer":[")" + r.referrer + R"("]}},"size":)" + size
            + R"(,"status":)" + status + "}";
    // Unlike in Caddy's line, status and size are quoted, and method, path and protocol share one
    // string that has to be taken apart.
    if (format == "nginx_json")
        return R"({"time_iso8601":")" + timeText(r.time, "yyyy-MM-ddTHH:mm:ss", 7200) + R"(+02:00","remote_addr":")" + r.host
            + R"(","request":")" + r.method + ' ' + jsonPath + R"( HTTP/1.1","status":")" + status + R"(","body_bytes_sent":")" + size
            + R"(","http_referer":")" + r.referrer + R"(","http_user_agent":")" + r.agent + R"("})";
    // w3c, in UTC; "+" for the blanks of the agent
    QByteArray agent = r.agent;
    // None of the agents has a "+" of its own, so turning each one back into a blank restores the
    // text the test expects.
    agent.replace(' ', '+');
    // W3C keeps path and query in two columns: "/search?q=x&y=1" is written as "/search q=x&y=1",
    // and "/" as "/ -". The expected path is the joined one, without a "?" when the query is "-".
    const qsizetype q = r.path.indexOf('?');
    // The columns must keep the order of the #Fields line the test writes. The server's address
    // comes before the visitor's, so the two can be told apart only by the column names.
    return timeText(r.time, "yyyy-MM-dd HH:mm:ss", 0) + " 192.0.2.1 " + r.method + ' ' + r.path.left(q < 0 ? r.path.size() : q)
        + ' ' + (q < 0 ? QByteArray("-") : r.path.mid(q + 1)) + " 443 - " + r.host + ' ' + agent + ' ' + r.referrer + ' '
        + status + " 0 0 " + size;
}

std::map<QByteArray, qint64> asMap(const CountTable& table)
{
    std::map<QByteArray, qint64> out;
    for (const CountTable::Row& row : table.top(1 << 30))
        out[row.key] = row.count;
    return out;
}

} // namespace

// Each format gets its own text, index and summary, but the same 400 requests. The expected
// figures come from the requests themselves, so a mistake in writing a line can't cancel out one
// in reading it.
TEST(LogSummary, EveryDetectedFormatIsSummarised)
{
    const QByteArray formats[] = {"common", "vhost_combined", "nginx_main", "traefik", "lighttpd", "caddy", "nginx_json", "w3c"};
    for (const QByteArray& format : formats) {
        SCOPED_TRACE(format.constData());
        std::mt19937 rng(13);
        std::vector<Request> requests;
        QByteArray text;
        // A W3C log names its columns in the #Fields header, so that has to stand before the first
        // request.
        if (format == "w3c")
            text += "#Software: test\r\n#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip "
                    "cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status sc-bytes\r\n";
        // Three requests per second: 400 of them cover 1760000000 to 1760000133, the last second
        // holding just one.
        for (int i = 0; i < 400; ++i) {
            requests.push_back(makeRequest(rng, 1760000000 + i / 3));
            text += lineIn(format, requests.back()) + "\r\n";
        }
        text += "a line of no format\r\n";
        if (format == "w3c")
            text += "#Date: 2025-10-09 09:00:00\r\n";   // a header again: neither request nor unreadable

        LogIndex index;
        LogSummary summary;
        summary.follow(index, index.update(LogSnapshot::fromText(text)));
        // The W3C format is told by its kind, the others by their key. An ASSERT, since after a
        // wrong detection the figures below would mean nothing; it ends the whole test, not just
        // this format.
        ASSERT_EQ(index.format()->kind() == LogFormat::Kind::W3c ? QByteArray("w3c") : index.format()->key().toLatin1(), format);

        std::map<QByteArray, qint64> paths, hosts, agents, referrers, paths5xx;
        std::map<int, qint64> status;
        std::map<qint64, qint64> seconds;
        double bytes = 0;
        for (const Request& r : requests) {
            ++paths[r.path];
            ++hosts[r.host];
            // Requests in the common format have no agent but are still counted, all 400 under the
            // empty text; their referrers are not counted at all.
            ++agents[format == "common" ? QByteArray() : r.agent];
            if (format != "common" && r.referrer != "-")
                ++referrers[r.referrer];
            if (r.status >= 500)
                ++paths5xx[r.path];
            ++status[r.status];
            ++seconds[r.time];
            bytes += double(r.size);
        }
        EXPECT_EQ(summary.requests(), qint64(requests.size()));
        // Only the line of no format. Neither the W3C headers nor the empty rest after the last
        // line end may add to it.
        EXPECT_EQ(summary.unreadableLines(), 1);
        EXPECT_DOUBLE_EQ(summary.bytes(), bytes);
        EXPECT_EQ(summary.statusCounts(), status);
        EXPECT_EQ(asMap(summary.paths()), paths);
        EXPECT_EQ(asMap(summary.hosts()), hosts);
        EXPECT_EQ(asMap(summary.agents()), agents);
        EXPECT_EQ(asMap(summary.referrers()), referrers);
        EXPECT_EQ(asMap(summary.serverErrorPaths()), paths5xx);
        for (const auto& [second, count] : seconds)
            EXPECT_EQ(summary.requestsBetween(second, second), count) << second;
        // The times never go down, so the first and last requests hold the oldest and the newest.
        EXPECT_EQ(summary.oldestTime(), requests.front().time);
        EXPECT_EQ(summary.newestTime(), requests.back().time);

        // The same log fed line by line with the format told (as hvsummary does) counts the same.
        LogSummary fed;
        // Without an index nothing detects the format here, so it has to be set before the first
        // line is added.
        fed.setFormat(index.format());
        // The index isn't there to strip line ends, so the "\r" is taken off here; the view does
        // it without copying the line.
        for (const QByteArray& line : text.split('\n'))
            fed.addLine(QByteArrayView(line).chopped(line.endsWith('\r') ? 1 : 0));
        EXPECT_EQ(fed.requests(), summary.requests());
        EXPECT_EQ(asMap(fed.paths()), paths);
        EXPECT_EQ(fed.newestTime(), summary.newestTime());
    }
}
