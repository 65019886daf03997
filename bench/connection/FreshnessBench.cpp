// hvbench_freshness PORT HVTAIL LOG APPENDS: runs `hvtail -f -c 1000000` on LOG through the service on
// PORT, appends APPENDS numbered lines to LOG at 100 a second (one write each), and measures the time
// from each append to its line on hvtail's output: median, 95th percentile, maximum.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Exits with 0 when each line was printed exactly once, 1 when lines are missing or doubled or LOG
// cannot be opened, and 2 for a wrong call.
int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: hvbench_freshness PORT HVTAIL LOG APPENDS\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString port = QString::fromLatin1(argv[1]);
    const QString hvtail = QString::fromLocal8Bit(argv[2]);
    const QString log = QString::fromLocal8Bit(argv[3]);
    const int appends = std::atoi(argv[4]);
    // O_APPEND puts each write at the current end of the file, as a server writing its log does.
    const int fd = ::open(argv[3], O_WRONLY | O_APPEND);
    if (fd < 0 || appends <= 0) {
        std::fprintf(stderr, "hvbench_freshness: cannot open %s\n", argv[3]);
        return 1;
    }
    auto appendLine = [fd](const QByteArray& line) { return ::write(fd, line.constData(), size_t(line.size())) == line.size(); };

    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> appendedAt(size_t(appends), -1);
    // Indexed by line number, like appendedAt; -1 means the line has not been printed yet.
    std::vector<qint64> latency(size_t(appends), -1);
    int seen = 0, duplicates = 0, written = 0;
    bool started = false;
    QByteArray pending;

    QProcess tail;
    tail.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&tail, &QProcess::readyReadStandardOutput, [&] {
        // Read once before the output is taken, so all lines that arrive together get the same
        // arrival time.
        const qint64 now = clock.nsecsElapsed();
        pending += tail.readAllStandardOutput();
        qsizetype start = 0;
        for (qsizetype lf = pending.indexOf('\n'); lf >= 0; lf = pending.indexOf('\n', start)) {
            // A view into pending, which therefore must not change inside the loop. The lines used
            // up are removed in one go afterwards, and an incomplete last line waits for the next
            // output.
            const QByteArrayView line = QByteArrayView(pending).sliced(start, lf - start);
            start = lf + 1;
            if (line.contains("GET /freshness-start "))
                started = true;
            const qsizetype at = line.indexOf("GET /fresh/");
            if (at < 0)
                continue;
            // "GET /fresh/" has 11 characters, so "GET /fresh/42 HTTP" yields 42. The start line
            // does not contain this text and is not counted.
            const qsizetype from = at + 11;
            const qsizetype end = line.indexOf(' ', from);
            if (end < 0)
                continue;
            const int seq = line.sliced(from, end - from).toByteArray().toInt();
            if (seq < 0 || seq >= appends)
                continue;
            // The first arrival sets the latency; later ones are only counted as duplicates.
            if (latency[size_t(seq)] >= 0) {
                ++duplicates;
                continue;
            }
            latency[size_t(seq)] = now - appendedAt[size_t(seq)];
            ++seen;
        }
        pending.remove(0, start);
    });
    tail.start(hvtail, {"-f", "-c", "1000000", "127.0.0.1:" + port, log});

    QTimer writer;
    // Qt's default timer may be off by 5 percent, while a precise one aims at the millisecond,
    // which matters at an interval of 10 ms.
    writer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (written == appends) {
            writer.stop();
            return;
        }
        const QByteArray line = "203.0.113." + QByteArray::number(written % 250)
                                + " - - [15/Dec/2026:07:00:00 +0000] \"GET /fresh/" + QByteArray::number(written)
                                + " HTTP/1.1\" 200 512 \"-\" \"hvbench\"\n";
        // Stamped before the write, so the entry is there when the line comes back and the time of
        // the write is part of the latency.
        appendedAt[size_t(written)] = clock.nsecsElapsed();
        appendLine(line);
        ++written;
    });

    // Start appending once hvtail has printed the first tail (a line written just before it).
    appendLine("203.0.113.1 - - [15/Dec/2026:07:00:00 +0000] \"GET /freshness-start HTTP/1.1\" 200 1 \"-\" \"x\"\n");
    QTimer check;
    qint64 appendStart = 0;
    QObject::connect(&check, &QTimer::timeout, [&] {
        // Starts the writer once: after the last line it is inactive again, but written is no
        // longer 0.
        if (started && !writer.isActive() && written == 0) {
            appendStart = clock.nsecsElapsed();
            writer.start(10);
        }
        const bool allSeen = seen == appends;
        // Allows 10 ms for each line plus 120 s, counted from the start of the clock: 1000 lines
        // get 130 s.
        const bool tooLong = clock.nsecsElapsed() > qint64(appends) * 10'000'000 + 120'000'000'000LL;
        if (allSeen || tooLong || tail.state() == QProcess::NotRunning)
            QCoreApplication::quit();
    });
    check.start(50);
    app.exec();
    const double appendSeconds = double(clock.nsecsElapsed() - appendStart) / 1e9;
    if (tail.state() != QProcess::NotRunning) {
        ::kill(pid_t(tail.processId()), SIGINT);
        tail.waitForFinished(3000);
    }

    std::vector<double> ms;
    for (qint64 l : latency)
        if (l >= 0)
            ms.push_back(double(l) / 1e6);
    std::sort(ms.begin(), ms.end());
    // Picks a value from the sorted list without interpolating: of 200 values, 0.5 takes index 100
    // and 0.95 takes index 190. The index is held at the last element, and an empty list gives 0.
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
    std::printf("freshness of hvtail -f -c 1000000: %d appends (%.1f a second), %d printed, %d missing, %d twice\n",
                written, written / appendSeconds, seen, appends - seen, duplicates);
    std::printf("  append to output: median %.0f ms, 95th percentile %.0f ms, max %.0f ms\n", at(0.5), at(0.95),
                ms.empty() ? 0.0 : ms.back());
    return seen == appends && duplicates == 0 ? 0 : 1;
}
