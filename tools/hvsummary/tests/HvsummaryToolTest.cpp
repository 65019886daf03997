// hvsummary run as a user would: the JSON figures of a file against awk's count of the same file,
// standard input and CR LF ends, errors, and a service's log fetched over a real connection.
#include "client/connection/tests/ConnectionTestSupport.h"
#include "tools/tests/ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

// Builds an access log in the combined layout by drawing host, path, status and size for each line
// from small fixed lists. The seed is fixed, so repeated runs of one build give the same text, and
// the tests compare against a separate count of that text rather than against stored totals.
QByteArray generatedLog(int lines)
{
    static const char* const hosts[] = {"10.0.0.1", "10.0.0.2", "192.0.2.77", "2001:db8::9", "crawl.example.net"};
    static const char* const paths[] = {"/", "/index.html", "/img/a.png", "/search?q=x&page=2", "/admin", "/api/v1"};
    // 200 stands twice, so about two lines in seven carry it and the status counts differ clearly
    // from each other.
    static const char* const statuses[] = {"200", "200", "304", "404", "500", "301", "403"};
    std::mt19937 rng(3);
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        // About one line in six has "-" for its size: it must count as a request and add nothing
        // to the bytes.
        const QByteArray size = rng() % 6 == 0 ? QByteArray("-") : QByteArray::number(int(rng() % 90000));
        text += QByteArray(hosts[rng() % std::size(hosts)]) + " - - [15/Dec/2026:10:" + QByteArray::number(10 + i / 60 % 50)
            + ':' + QByteArray::number(10 + i % 50) + " +0000] \"GET " + paths[rng() % std::size(paths)] + " HTTP/1.1\" "
            + statuses[rng() % std::size(statuses)] + ' ' + size + " \"-\" \"Mozilla/5.0 (X11)\"\n";
    }
    return text;
}

// The same figures by awk, a reading that shares nothing with the program: requests, distinct
// hosts, bytes, then "status code count" and "path p count" and "host h count" lines.
QMap<QString, qint64> awkCount(const QString& file)
{
    // Split at blanks, a generated line has the host in $1, the path with its query in $7, the
    // status in $9 and the size in $10; the time and its zone take two fields. The byte sum is
    // printed with %.0f because 60000 lines averaging some 37500 bytes pass 2^31, which %d in some
    // awks does not hold.
    const QString script = QStringLiteral(
        "NF >= 10 { n++; h[$1]++; s[$9]++; p[$7]++; if ($10 ~ /^[0-9]+$/) b += $10 }"
        " END { printf \"requests %d\\nbytes %.0f\\n\", n, b; for (k in h) { v++; printf \"host %s %d\\n\", k, h[k] }"
        " printf \"visitors %d\\n\", v; for (k in s) printf \"status %s %d\\n\", k, s[k];"
        " for (k in p) printf \"path %s %d\\n\", k, p[k] }");
    const ToolRun run = runTool(QStringLiteral("awk"), {script, file});
    QMap<QString, qint64> out;
    for (const QByteArray& line : run.out.split('\n')) {
        // The key is all before the last space: "path /admin 12" becomes "path /admin" with 12.
        // The empty piece after the final LF has one word and is skipped.
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 2)
            out[QString::fromUtf8(line.left(line.lastIndexOf(' ')))] = words.last().toLongLong();
    }
    return out;
}

// A parse error fails the test without stopping it; the object is then empty and the callers'
// comparisons fail as well.
QJsonObject parseJson(const ToolRun& run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.left(400).constData();
    return document.object();
}

// The map is const, so looking up a name awk never saw gives 0 and adds no entry; a name only the
// program reports therefore fails against 0.
void expectAwkFigures(const QJsonObject& o, const QMap<QString, qint64>& awk)
{
    EXPECT_EQ(o["requests"].toInteger(), awk["requests"]);
    EXPECT_EQ(o["visitors"].toInteger(), awk["visitors"]);
    EXPECT_EQ(o["bytes"].toInteger(), awk["bytes"]);
    const QJsonObject status = o["status"].toObject();
    // The loop sees only statuses the program reported. The total, compared with all requests,
    // catches one it left out.
    qint64 statusTotal = 0;
    for (auto it = status.begin(); it != status.end(); ++it) {
        EXPECT_EQ(it.value().toInteger(), awk["status " + it.key()]) << it.key().toStdString();
        statusTotal += it.value().toInteger();
    }
    EXPECT_EQ(statusTotal, awk["requests"]);
    // The ten most requested, largest first, each with awk's count.
    for (const char* key : {"top_paths", "top_visitors"}) {
        const QJsonArray top = o[key].toArray();
        EXPECT_FALSE(top.isEmpty()) << key;
        const QString prefix = QLatin1String(key) == QLatin1String("top_paths") ? QStringLiteral("path ") : QStringLiteral("host ");
        qint64 previous = std::numeric_limits<qint64>::max();
        // Ends as the count of the last entry, which is the smallest because the order was checked
        // on the way.
        qint64 smallestShown = 0;
        for (const QJsonValue& entry : top) {
            const QJsonArray pair = entry.toArray();
            EXPECT_EQ(pair[1].toInteger(), awk[prefix + pair[0].toString()]) << pair[0].toString().toStdString();
            EXPECT_LE(pair[1].toInteger(), previous);
            previous = smallestShown = pair[1].toInteger();
        }
        // Nothing left out counts more than the smallest shown.
        for (auto it = awk.begin(); it != awk.end(); ++it)
            if (it.key().startsWith(prefix) && it.value() > smallestShown) {
                // Only strictly larger counts must be in the list, so a tie at its end may fall
                // either way: with 40 as the smallest shown, an absent 40 passes and an absent 41
                // fails.
                bool shown = false;
                for (const QJsonValue& entry : top)
                    shown = shown || prefix + entry.toArray()[0].toString() == it.key();
                EXPECT_TRUE(shown) << it.key().toStdString();
            }
    }
}

// The program while this test's own service runs on the event loop.
ToolRun runBesideService(const QStringList& args)
{
    // A blocking waitForFinished would stop the event loop the service needs to answer, so output
    // is gathered by signals while waitUntil polls the state.
    QProcess p;
    ToolRun run;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { run.out += p.readAllStandardOutput(); });
    QObject::connect(&p, &QProcess::readyReadStandardError, [&] { run.err += p.readAllStandardError(); });
    p.start(HV_HVSUMMARY_PATH, args);
    if (!waitUntil([&] { return p.state() == QProcess::NotRunning; }, 120000))
        return run;
    // Picks up what arrived after the last ready signal was handled.
    run.out += p.readAllStandardOutput();
    run.err += p.readAllStandardError();
    // After a crash exitCode() means nothing, so -1 makes the callers' check for 0 fail.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

} // namespace

TEST(Hvsummary, FiguresOfAFileMatchAwksCount)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("access.log"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Many 256 KB blocks, so lines cross the blocks' borders.
    const QByteArray log = generatedLog(60000);
    out.write(log);
    // Closing flushes the buffered end of the log before the program and awk open the file.
    out.close();
    // The empty folder given as geodata keeps countries out of this run and brings the notice
    // checked below, which is written only when a folder was named.
    const ToolRun run = runTool(HV_HVSUMMARY_PATH, {QStringLiteral("--json"), QStringLiteral("--geodata"), dir.path(), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject o = parseJson(run);
    expectAwkFigures(o, awkCount(file));
    // All six generated paths and five hosts fit within a list of ten, so none may be missing.
    EXPECT_EQ(o["top_paths"].toArray().size(), 6);
    EXPECT_EQ(o["top_visitors"].toArray().size(), 5);
    EXPECT_TRUE(run.err.contains("no geolocation data")) << run.err.constData();

    // Standard input with CR LF ends and no end on the last line gives the same figures; so does the text.
    QByteArray crlf = log;
    crlf.replace("\n", "\r\n");
    // The last line now stays in LineFeed's partial buffer until finish() counts it.
    crlf.chop(2);
    QProcess p;
    p.start(HV_HVSUMMARY_PATH, {QStringLiteral("--json"), QStringLiteral("-")});
    p.write(crlf);
    // The program reads until the end of input, so without this it would wait until the timeout.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(120000));
    ToolRun fromStdin;
    fromStdin.exitCode = p.exitCode();
    fromStdin.out = p.readAllStandardOutput();
    EXPECT_EQ(fromStdin.exitCode, 0);
    QJsonObject same = parseJson(fromStdin);
    QJsonObject withoutCountries = o;
    EXPECT_EQ(same, withoutCountries);

    const ToolRun text = runTool(HV_HVSUMMARY_PATH, {file});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.startsWith("Requests      60000\n")) << text.out.left(200).constData();
    // The line ends on both sides make each heading match a whole line, not a part of one.
    for (const char* heading : {"\nStatus classes\n", "\nTop paths\n", "\nTop visitors\n", "\nTop browsers\n", "\nPaths behind 5xx\n"})
        EXPECT_TRUE(text.out.contains(heading)) << heading;
}

TEST(Hvsummary, ErrorsAndUsage)
{
    QTemporaryDir dir;
    // Status 2 stands for arguments that cannot be used, 1 for a run that failed on its source.
    // The last case has a well-formed address but expects no service on port 1; its message must
    // carry this tool's name, though it comes from HvTail.
    const struct {
        QStringList args;
        int status;
        const char* message;
    } cases[] = {
        {{dir.filePath(QStringLiteral("missing.log"))}, 1, "hvsummary: cannot read"},
        {{}, 2, "a log FILE, HOST PATH or ssh://HOST/PATH is needed"},
        {{QStringLiteral("--frobnicate"), QStringLiteral("x")}, 2, "unknown option --frobnicate"},
        {{QStringLiteral("-f"), QStringLiteral("host"), QStringLiteral("/x")}, 2, "unknown option -f"},
        {{QStringLiteral("-c"), QStringLiteral("100"), QStringLiteral("file.log")}, 2, "not a file"},
        {{QStringLiteral("127.0.0.1:1"), QStringLiteral("/var/log/x"), QStringLiteral("extra")}, 2, "too many operands"},
        {{QStringLiteral("127.0.0.1:1"), QStringLiteral("/var/log/x")}, 1, "hvsummary: "},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(HV_HVSUMMARY_PATH, c.args);
        EXPECT_EQ(run.exitCode, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << run.err.constData();
        // The report is written only after the whole source was read, so a failed run leaves
        // standard output empty.
        EXPECT_TRUE(run.out.isEmpty()) << c.args.join(' ').toStdString();
    }
    const ToolRun help = runTool(HV_HVSUMMARY_PATH, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: hvsummary"));
}

TEST(Hvsummary, AServicesLogGivesTheFiguresOfItsTail)
{
    RealService service;
    const QByteArray log = generatedLog(3000);
    service.write(log);
    // No -c is given, so the match with awk's count of the whole file also needs the default tail
    // to cover this log, at most 3000 × 119 = 357000 bytes.
    const ToolRun remote = runBesideService({QStringLiteral("--json"), service.address(), service.logPath()});
    ASSERT_EQ(remote.exitCode, 0) << remote.err.constData();
    expectAwkFigures(parseJson(remote), awkCount(service.logPath()));

    // A tail shorter than the log: the figures of its whole lines only.
    const ToolRun tail = runBesideService({QStringLiteral("--json"), QStringLiteral("-c"), QStringLiteral("5000"),
                                                     service.address(), service.logPath()});
    ASSERT_EQ(tail.exitCode, 0) << tail.err.constData();
    // Generated lines are 89 to 119 bytes long, so 5000 bytes hold roughly 41 to 56 whole ones;
    // the bounds below leave some room on both sides.
    const qint64 requests = parseJson(tail)["requests"].toInteger();
    EXPECT_GT(requests, 20);
    EXPECT_LT(requests, 60);
}
