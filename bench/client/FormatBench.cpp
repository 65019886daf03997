// Reading speed per log format: the same 1,000,000 requests written in each built-in format, read
// field by field through the format (LogFormat::locate) and into a LogIndex, beside the decoder of
// old (LocateLogFields) on the combined log; and detection on each log's first 1,000 lines. Prints
// lines per CPU second, each format's share of combined, and the detection times.
#include "bench/client/CpuClock.h"
#include "client/log/DetectLogFormat.h"
#include "client/log/LogFormat.h"
#include "client/log/LogIndex.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace {

// Holds the field texts of one request apart from any log syntax, so lineIn can write the same
// request in each format.
struct Request {
    QByteArray host, method, path, size, referrer, agent, status;
    int second;
};

// Draws happen in separate statements, so their order is fixed. Adding, removing or reordering one
// changes this request and the ones after it. The index i only sets the second.
Request request(std::mt19937& rng, int i)
{
    static const char* const paths[] = {"/", "/index.html", "/css/site.css", "/js/app.js?v=12", "/images/logo.png",
                                        "/blog/2024/05/halvoran-release-notes.html", "/favicon.ico", "/api/items/42"};
    static const char* const agents[] = {
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
        "curl/7.88.1", "Googlebot/2.1 (+http://www.google.com/bot.html)"};
    static const char* const referrers[] = {"-", "https://www.example.org/", "https://search.example.com/?q=halvoran"};
    const unsigned ip = rng() % 5000;
    Request r;
    r.host = QByteArray::number(10 + ip / 250) + ".0." + QByteArray::number(ip / 50 % 256) + '.' + QByteArray::number(ip % 250);
    r.method = rng() % 20 == 0 ? "POST" : "GET";
    r.path = paths[rng() % std::size(paths)];
    // The second draw happens only when a size is written, so requests consume different numbers
    // of draws. That is harmless because every format replays the same sequence.
    r.size = rng() % 10 == 0 ? QByteArray("-") : QByteArray::number(rng() % 2000000);
    r.referrer = referrers[rng() % std::size(referrers)];
    r.agent = agents[rng() % std::size(agents)];
    r.status = rng() % 10 == 0 ? "404" : "200";
    r.second = i % 60;
    return r;
}

// Pads to two digits, 7 to "07"; longer numbers are left whole.
QByteArray two(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

// Compares the name with each known format in turn. A name that matches none falls through to the
// w3c line at the end, so a new built-in format needs its own branch here.
QByteArray lineIn(const QString& format, const Request& r)
{
    const QByteArray clf = "[06/May/2024:10:11:" + two(r.second) + " +0200]";
    const QByteArray req = '"' + r.method + ' ' + r.path + " HTTP/1.1\"";
    // Begins with a space so that it can follow the quoted request directly; the formats that
    // extend combined append their extra fields after it.
    const QByteArray combinedTail = ' ' + r.status + ' ' + r.size + " \"" + r.referrer + "\" \"" + r.agent + '"';
    if (format == QLatin1String("combined"))
        return r.host + " - - " + clf + ' ' + req + combinedTail;
    if (format == QLatin1String("common"))
        return r.host + " - - " + clf + ' ' + req + ' ' + r.status + ' ' + r.size;
    if (format == QLatin1String("vhost_combined"))
        return "www.example.org:443 " + r.host + " - - " + clf + ' ' + req + combinedTail;
    if (format == QLatin1String("nginx_main"))
        return r.host + " - - " + clf + ' ' + req + combinedTail + " \"-\"";
    if (format == QLatin1String("traefik"))
        return r.host + " - - " + clf + ' ' + req + combinedTail + " 17 \"web@docker\" \"http://172.17.0.3:80\" 3ms";
    if (format == QLatin1String("lighttpd"))
        return r.host + " www.example.org - " + clf + ' ' + req + combinedTail;
    // Here the second fills the decimals of the timestamp, so 7 gives 1714983071.07. The size is a
    // bare JSON number, for which "-" would be invalid, so a missing size is written as 0. The
    // texts are inserted without escaping, which works because no path, referrer or agent above
    // contains a quote or backslash.
    if (format == QLatin1String("caddy"))
        return R"({"level":"info","ts":1714983071.)" + two(r.second) + R"(,"logger":"http.log.access","msg":"handled request","request":{"remote_ip":")"
            + r.host + R"(","remote_port":"41342","client_ip":")" + r.host + R"(","proto":"HTTP/1.1","method":")" + r.method
            + R"(","host":"www.example.org","uri":")" + r.path + R"(","headers":{"User-Agent":[")" + r.agent
            + R"("],"Referer":[")" + r.referrer + R"("],"Accept":["*/*"]}},"bytes_read":0,"user_id":"","duration":0.0009,"size":)"
            + (r.size == "-" ? QByteArray("0") : r.size) + R"(,"status":)" + r.status + "}";
    if (format == QLatin1String("nginx_json"))
        return R"({"time_iso8601":"2024-05-06T10:11:)" + two(r.second) + R"(+02:00","remote_addr":")" + r.host
            + R"(","remote_user":"","request":")" + r.method + ' ' + r.path + R"( HTTP/1.1","status":")" + r.status
            + R"(","body_bytes_sent":")" + (r.size == "-" ? QByteArray("0") : r.size) + R"(","http_referer":")" + r.referrer
            + R"(","http_user_agent":")" + r.agent + R"("})";
    // w3c
    QByteArray agent = r.agent;
    // Spaces separate the fields in w3c, so a space within the agent would shift every later
    // column. The replacement works on a copy because r is const.
    agent.replace(' ', '+');
    return "2024-05-06 08:11:" + two(r.second) + " 192.0.2.1 " + r.method + ' ' + r.path + " - 443 - " + r.host + ' '
        + agent + ' ' + r.referrer + ' ' + r.status + " 0 0 " + r.size + " 15";
}

// Seeds a new generator on each call, so line i describes the same request whatever the format,
// and the speeds compare like with like.
QByteArray logIn(const QString& format, int lines)
{
    std::mt19937 rng(42);
    QByteArray log;
    log.reserve(qsizetype(lines) * 300);
    // The #Fields directive names the columns for the reader. Its 16 names must stay in the order
    // in which lineIn writes the 16 values.
    if (format == QLatin1String("w3c"))
        log += "#Software: bench\r\n#Fields: date time s-ip cs-method cs-uri-stem cs-uri-query s-port cs-username c-ip "
               "cs(User-Agent) cs(Referer) sc-status sc-substatus sc-win32-status sc-bytes time-taken\r\n";
    for (int i = 0; i < lines; ++i)
        log += lineIn(format, request(rng, i)) + "\r\n";   // as the connection's snapshots end lines
    return log;
}

// The indirect call through std::function happens once per pass, not per line, so it adds nothing
// noticeable to the time.
double bestOfThree(const std::function<void()>& run)
{
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = CpuClock::now();
        run();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

// Hands each line to read as a view without its line ending, and accepts a last line that has
// none.
template <typename Read>
void eachLine(const QByteArray& log, Read read)
{
    qsizetype from = 0;
    while (from < log.size()) {
        qsizetype lf = log.indexOf('\n', from);
        if (lf < 0)
            lf = log.size();
        // For "ab\r\n" at from 0, lf is 3 and the byte before it is a carriage return, so the
        // length is 2. Testing lf > from first keeps an empty line from looking at a byte before
        // its own start.
        read(QByteArrayView(log).sliced(from, lf - from - (lf > from && log[lf - 1] == '\r' ? 1 : 0)));
        from = lf + 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lineCount = argc > 1 ? std::atoi(argv[1]) : 1000000;
    qsizetype checksum = 0;
    // These two stay 0 until combined has been measured; a format handled earlier would show a
    // share of 0%.
    double combinedLocate = 0;
    double combinedIndex = 0;
    std::printf("%d lines per format; CPU seconds, best of 3\n", lineCount);
    std::printf("%-15s %9s %14s %7s %14s %7s %10s %12s\n", "format", "MB", "locate Ml/s", "share", "index Ml/s", "share",
                "unfit", "detect ms");
    // A second argument names the formats to measure (combined always comes first, for the shares).
    QStringList names = LogFormat::builtInNames();
    // Combined is put in front of whatever was asked for, so naming it in the argument as well
    // measures it twice.
    if (argc > 2)
        names = QStringList{QStringLiteral("combined")} + QString::fromLatin1(argv[2]).split(',');
    for (const QString& name : names) {
        const QByteArray log = logIn(name, lineCount);
        const LogFormatGuess guess = DetectLogFormat(log);
        const LogFormatPtr format = guess.format;
        // For w3c the kind is compared instead of the key. A mismatch is only reported: the
        // measurements below go on with the detected format, not the one named in the row.
        if (format->kind() == LogFormat::Kind::W3c ? name != QLatin1String("w3c") : format->key() != name)
            std::printf("%s: detected as %s!\n", qPrintable(name), qPrintable(format->key()));
        const double locate = bestOfThree([&] {
            eachLine(log, [&](QByteArrayView line) {
                const LogLineFields f = format->locate(line);
                checksum += f.host.size() + f.path.size() + f.sizeField.size() + f.agent.size() + f.status.size();
            });
        });
        qsizetype unfit = 0;
        // Built once outside the timed function, so the index figure leaves out the cost of making
        // the snapshot.
        const LogSnapshotPtr snapshot = LogSnapshot::fromText(log);
        const double index = bestOfThree([&] {
            // A new index for each pass makes update read the whole log again, with nothing kept
            // from the pass before. The format is set before the lines are read.
            LogIndex idx;
            idx.setFormat(format);
            idx.update(snapshot);
            unfit = idx.unfitLines();
            checksum += idx.visitorCount();
        });
        // Detection alone: the first 1,000 lines, best of 20.
        double detect = 1e9;
        // A single detection is short, so more repetitions than the three used above help to find
        // an undisturbed one.
        for (int i = 0; i < 20; ++i) {
            const auto start = CpuClock::now();
            checksum += DetectLogFormat(log).explained;
            detect = std::min(detect, secondsSince(start));
        }
        if (name == QLatin1String("combined")) {
            combinedLocate = locate;
            combinedIndex = index;
        }
        // Shares divide times, combined's on top, because the line count is equal: 0.5 s for
        // combined and 1.0 s for this format give 50%.
        std::printf("%-15s %9.1f %14.2f %6.0f%% %14.2f %6.0f%% %10lld %12.2f\n", qPrintable(name), log.size() / 1048576.0,
                    lineCount / locate / 1e6, 100 * combinedLocate / locate, lineCount / index / 1e6,
                    100 * combinedIndex / index, static_cast<long long>(unfit), detect * 1000);
    }
    // The decoder of old on the combined log, as every view read it before formats came.
    const QByteArray combined = logIn(QStringLiteral("combined"), lineCount);
    // The seed is the same, so this log has the same bytes as the combined log measured above.
    const double old = bestOfThree([&] {
        eachLine(combined, [&](QByteArrayView line) {
            const LogLineFields f = LocateLogFields(line);
            checksum += f.host.size() + f.path.size() + f.sizeField.size() + f.agent.size() + f.status.size();
        });
    });
    // Again a ratio of times: 0.4 s for the old decoder against 0.5 s through the format prints
    // 80%.
    std::printf("LocateLogFields (the decoder of old) on combined: %.2f million lines/s; through the format: %.0f%% of it\n",
                lineCount / old / 1e6, 100 * old / combinedLocate);
    std::printf("(checksum %lld)\n", static_cast<long long>(checksum));
    return 0;
}
