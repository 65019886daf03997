// Decoding speed: DecodeLogLine over a generated combined log of 1,000,000 lines, next to
// awk '{print $1, $7, $10}' on the same file. Prints lines per CPU second and the ratio.
#include "bench/client/CpuClock.h"
#include "client/log/DecodeLogLine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/resource.h>

namespace {

// Builds the whole log in memory from a fixed seed, so repeated runs of one build time the same
// bytes.
QByteArray generateLog(int lines)
{
    static const char* const paths[] = {"/", "/index.html", "/css/site.css", "/js/app.js?v=12", "/images/logo.png",
                                        "/blog/2024/05/halvoran-release-notes.html", "/favicon.ico", "/api/items/42"};
    // The last agent puts a backslash before each inner quote in the log, so the decoder also
    // meets quotes that don't end the field.
    static const char* const agents[] = {
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
        "curl/7.88.1",
        "Googlebot/2.1 (+http://www.google.com/bot.html)",
        "Agent with \\\"escaped\\\" quotes",
    };
    static const char* const referrers[] = {"-", "https://www.example.org/", "https://search.example.com/?q=halvoran"};
    std::mt19937 rng(42);
    QByteArray log;
    // Widening before the multiplication keeps the product out of int, which would overflow from
    // about 10.7 million lines.
    log.reserve(qsizetype(lines) * 200);
    for (int i = 0; i < lines; ++i) {
        const unsigned ip = rng() % 5000;
        // One draw of ten picks the size class: 0 gives "-", 1 to 5 a size below 1024, 6 to 8 one
        // below 1048576, and 9 a larger one.
        const unsigned sizeKind = rng() % 10;
        QByteArray size;
        if (sizeKind == 0)
            size = "-";
        else if (sizeKind < 6)
            size = QByteArray::number(rng() % 1024);
        else if (sizeKind < 9)
            size = QByteArray::number(1024 + rng() % (1048576 - 1024));
        else
            size = QByteArray::number(1048576 + rng() % 50000000);
        const char* method = rng() % 20 == 0 ? "POST" : "GET";
        log += QByteArray::number(10 + ip / 250) + ".0." + QByteArray::number(ip / 50 % 256) + '.'
            + QByteArray::number(ip % 250) + " - - [06/May/2024:10:" + QByteArray::number(10 + i % 50) + ":"
            + QByteArray::number(10 + i % 49) + " +0200] \"" + method + ' ' + paths[rng() % std::size(paths)]
            + " HTTP/1.1\" 200 " + size + " \"" + referrers[rng() % std::size(referrers)] + "\" \""
            + agents[rng() % std::size(agents)] + "\"\n";
    }
    return log;
}

// The least CPU time of three passes of `decode` over every line of `log`.
template <typename Decode>
double bestOfThree(const QByteArray& log, Decode decode)
{
    // Starts above any real pass time, so the first pass replaces it.
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto start = CpuClock::now();
        qsizetype from = 0;
        while (from < log.size()) {
            qsizetype lf = log.indexOf('\n', from);
            // A last line without a line feed ends at the end of the log; from then becomes size +
            // 1 and the loop stops.
            if (lf < 0)
                lf = log.size();
            // Passes a view, so no line is copied. The search for line ends is inside the timed
            // part.
            decode(QByteArrayView(log).sliced(from, lf - from));
            from = lf + 1;
        }
        best = std::min(best, secondsSince(start));
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int lineCount = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir(QStringLiteral("/tmp/hvbench-XXXXXX"));   // removed at the end
    const QString path = dir.filePath(QStringLiteral("access.log"));
    const QByteArray log = generateLog(lineCount);
    {
        // The inner scope destroys the QFile, which flushes and closes it, before awk reads the
        // path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(log) != log.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("log: %d lines, %.1f MB in %s\n", lineCount, log.size() / 1048576.0, qPrintable(path));

    const QLocale locale;
    // Summing result sizes and printing the sum keeps the compiler from dropping the decoding as
    // unused work.
    qsizetype checksum = 0;
    const double best = bestOfThree(log, [&](QByteArrayView line) {
        const DecodedLine d = DecodeLogLine(line, locale);
        checksum += d[0].size() + d[1].size() + d[2].size() + d[3].size();
    });
    const double decodeRate = lineCount / best;

    // The same with the locale argument left out (a default QLocale per call), as most callers do.
    const double bestDefault
        = bestOfThree(log, [&](QByteArrayView line) { checksum -= DecodeLogLine(line)[0].size(); });
    std::printf("DecodeLogLine: %.3f CPU s for %d lines = %.2f million lines/s (best of 3; checksum %lld)\n", best,
                lineCount, decodeRate / 1e6, static_cast<long long>(checksum));

    std::printf("DecodeLogLine without a locale argument: %.2f million lines/s\n", lineCount / bestDefault / 1e6);

    // awk's own CPU time (user + system), taken from the finished children's usage.
    auto childrenCpu = [] {
        rusage usage;
        getrusage(RUSAGE_CHILDREN, &usage);
        // Whole seconds and microseconds are added separately: 1 s and 0 s with 250000 and 50000
        // microseconds give 1.3.
        return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    double awkBest = 1e9;
    // Split at blanks, a combined line has the host in field 1, the path in 7 and the size in 10.
    const std::string command = "awk '{print $1, $7, $10}' '" + path.toStdString() + "' > /dev/null";
    for (int round = 0; round < 3; ++round) {
        // The usage adds up over all children waited for, so each round needs its own starting
        // value. std::system waits for its shell, whose own CPU time is therefore included.
        const double before = childrenCpu();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "awk failed\n");
            return 1;
        }
        awkBest = std::min(awkBest, childrenCpu() - before);
    }
    const double awkRate = lineCount / awkBest;
    std::printf("awk '{print $1, $7, $10}': %.3f CPU s = %.2f million lines/s (best of 3; reads the file itself)\n", awkBest, awkRate / 1e6);
    // Both rates use the same line count, so a value above 1 means DecodeLogLine needed less CPU
    // time than awk.
    std::printf("ratio DecodeLogLine / awk: %.1fx\n", decodeRate / awkRate);
    return 0;
}
