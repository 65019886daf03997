// The summary over a large log held by the window's index: the figures of a whole log read at once
// (the first log of a connection), then 100 lines appended with the oldest 100 leaving (medians of 7
// rounds), the shown figures built from the kept counts, and the memory the counts take. Times are
// the thread's processor time and wall time (the machine is shared). Usage: bench_summary LOGFILE
// (LF or CR LF lines; run-bench writes it with hvsamplelog).
#include "bench/client/CpuClock.h"
#include "client/log/LogIndex.h"
#include "client/summary/LogSummary.h"
#include "client/summary/SummaryReport.h"
#include "tools/samplelog/SampleLogGenerator.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

long residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_summary LOGFILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_summary: cannot read %s\n", argv[1]);
        return 1;
    }
    QByteArray text = file.readAll();
    if (!text.contains("\r\n"))
        text.replace("\n", "\r\n");   // the snapshot's line ends
    file.close();

    LogIndex index;
    const LogIndex::Change built = index.update(LogSnapshot::fromText(text));
    const qsizetype lines = index.lineCount() - (text.endsWith("\r\n") ? 1 : 0);

    // The whole log read by a fresh summary, three times (the machine is shared: the best counts);
    // the memory is that of the first.
    double wholeCpu = 1e9;
    double wholeWall = 0;
    long counts = 0;
    const int wholeRounds = qEnvironmentVariableIntValue("HV_BENCH_WHOLE_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("HV_BENCH_WHOLE_ROUNDS") : 3;
    for (int round = 0; round < wholeRounds; ++round) {
        LogSummary fresh;
        const long before = residentBytes();
        QElapsedTimer wall;
        wall.start();
        const auto cpu = CpuClock::now();
        fresh.follow(index, built);
        const double seconds = secondsSince(cpu);
        if (seconds < wholeCpu) {
            wholeCpu = seconds;
            wholeWall = double(wall.nsecsElapsed()) / 1e9;
        }
        if (round == 0)
            counts = residentBytes() - before;
    }
    LogSummary summary;
    summary.follow(index, built);
    QElapsedTimer wall;
    wall.start();
    auto cpu = CpuClock::now();
    cpu = CpuClock::now();
    SummaryReport report = SummaryReport::build(summary);
    const double reportCpu = secondsSince(cpu);
    std::printf("%lld lines, %.0f MB: summary from the index %.3f s processor (%.3f s wall; best of %d); figures shown built in %.1f ms; "
                "the counts take %.1f MB (%lld requests, %lld visitors, %lld paths, %lld agents)\n",
                qlonglong(lines), double(text.size()) / 1e6, wholeCpu, wholeWall, wholeRounds, reportCpu * 1e3, double(counts) / 1e6,
                qlonglong(report.requests), qlonglong(report.visitors), qlonglong(summary.paths().size()),
                qlonglong(summary.agents().size()));

    // 100 lines appended, the oldest 100 leaving; each new snapshot and the index's update are not timed.
    SampleLogGenerator generator(99);
    std::time_t when = std::time_t(report.newestTime);
    std::vector<double> appendCpu, appendWall, reportTimes;
    for (int round = 0; round < 7; ++round) {
        std::string added;
        for (int i = 0; i < 100; ++i)
            generator.appendLine(added, ++when);
        QByteArray more = QByteArray::fromStdString(added);
        more.replace("\n", "\r\n");
        qsizetype cut = 0;
        for (int i = 0; i < 100; ++i)
            cut = text.indexOf("\r\n", cut) + 2;
        text = text.mid(cut) + more;
        // The previous snapshot is let go after the timing: without the summary the index's update
        // lets it go, so its release is no work of the summary's.
        LogSnapshotPtr previous = index.snapshot();
        const LogIndex::Change change = index.update(LogSnapshot::fromText(text));
        wall.restart();
        cpu = CpuClock::now();
        summary.follow(index, change);
        appendCpu.push_back(secondsSince(cpu) * 1e3);
        appendWall.push_back(double(wall.nsecsElapsed()) / 1e6);
        previous.reset();
        if (change.rebuilt)
            std::printf("warning: the index read the log whole in round %d\n", round);
        cpu = CpuClock::now();
        report = SummaryReport::build(summary);
        reportTimes.push_back(secondsSince(cpu) * 1e3);
    }
    std::printf("100 appended lines (100 leaving), %lld held: %.3f ms processor (%.3f ms wall), median of 7; "
                "figures shown built in %.1f ms\n",
                qlonglong(lines), median(appendCpu), median(appendWall), median(reportTimes));
    std::printf("requests %lld (expected %lld)\n", qlonglong(report.requests), qlonglong(lines));
    return 0;
}
