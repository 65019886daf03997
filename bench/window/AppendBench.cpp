// A growing log with the real views offscreen: 100 lines appended to a 1,000,000-line log (the
// oldest 100 leaving the tail) as the connection's copy builds the new snapshot from a negotiated
// transfer, taken in by the index, the raw view, the table and the diagram; the index's memory per
// line; the longest stretch the window does not answer while a find is typed letter by letter; the
// raw view and the table repainted after a 3-line scroll. Times are wall-clock milliseconds on the main
// thread (the machine is shared: run it alone). Usage: bench_window_append [LINES]
#include "client/colors/VisitorColorNumbers.h"
#include "bench/window/NegotiatedTransfer.h"
#include "client/connection/TailCopy.h"
#include "client/controls/ucListView.h"
#include "client/settings/ClientSettings.h"
#include "client/table/widgets/TableView.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/log/LogIndex.h"
#include "client/rawview/widgets/FindBar.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

std::vector<QByteArray> makeHosts(int visitors)
{
    std::mt19937 random(42);
    std::vector<QByteArray> hosts;
    for (int v = 0; v < visitors; ++v)
        hosts.push_back(QByteArray::number(int(random() % 223) + 1) + '.' + QByteArray::number(int(random() % 256)) + '.'
                        + QByteArray::number(int(random() % 256)) + '.' + QByteArray::number(int(random() % 254) + 1));
    return hosts;
}

QByteArray makeLines(int from, int count, const std::vector<QByteArray>& hosts)
{
    static const char* pages[] = {"/", "/index.html", "/css/site.min.css", "/blog/2026/12/winter-sale.html",
                                  "/images/gallery/photo-0142.jpg", "/downloads/setup-1.4.2.exe",
                                  "/search?q=access+log+viewer&page=3&sort=relevance"};
    QByteArray text;
    text.reserve(qsizetype(count) * 180);
    for (int i = from; i < from + count; ++i) {
        const unsigned h = unsigned(i) * 2654435761u;
        text += hosts[(h >> 7) % hosts.size()] + " - - [15/Dec/2026:06:00:00 +0000] \"GET " + pages[(h >> 3) % 7]
            + " HTTP/1.1\" 200 " + QByteArray::number(int(h % 5000000)) + " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\r\n";
    }
    return text;
}

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("/tmp/hvappendbench-XXXXXX"));
    ClientSettings::setFilePath(dir.filePath(QStringLiteral("hvclient.ini")));
    ClientSettings::ensureFileExists();
    const int lines = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const auto hosts = makeHosts(300);
    QByteArray file = makeLines(0, lines, hosts);
    // The tail asked for holds the whole first log: each round's new lines push as many old ones out.
    const qint64 tailLength = file.size() - 1;

    RawLogView raw;
    raw.resize(900, 700);
    raw.show();
    DiagramView diagram;
    diagram.resize(900, 700);
    diagram.setSelectedPredicate([] { return true; });
    diagram.show();
    TableView table;
    table.resize(900, 700);
    table.LVInit();
    table.setColorUsers(true);
    table.show();
    QTest::qWait(50);

    // The log arrives as the connection's copy builds it from negotiated transfers.
    TailCopy copy;
    auto transfer = [&] { TransferTail(copy, file, tailLength); };
    transfer();
    LogSnapshotPtr snapshot = copy.snapshot();

    LogIndex index;
    QElapsedTimer t;
    t.start();
    const LogIndex::Change built = index.update(snapshot);
    NumberVisitorColors(index);
    const double indexBuild = msSince(t);
    raw.setSnapshot(snapshot);
    table.setLog(&index, built, false);
    t.restart();
    table.FillLV();
    const double tableFill = msSince(t);
    diagram.setIndex(&index);
    diagram.setSnapshot(snapshot);
    diagram.DrawPic();
    app.processEvents();
    std::printf("%d lines, %lld bytes, %d visitors: index built in %.1f ms, table filled in %.1f ms\n", lines,
                qlonglong(snapshot->text().size()), int(hosts.size()), indexBuild, tableFill);
    std::printf("index memory per line: %.2f bytes (8 in the index, 8 line start in the snapshot)\n",
                double(index.lineMemoryBytes()) / double(index.lineCount()));

    // 100 lines appended, the oldest 100 dropped, as the window takes them: medians of 7 rounds, wall
    // time and the main thread's processor time (the machine is shared: wall time counts the waits).
    struct Figure {
        std::vector<double> wall, cpu;
    };
    auto measure = [](Figure& figure, auto&& work) {
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuMs();
        work();
        figure.cpu.push_back(threadCpuMs() - cpuStart);
        figure.wall.push_back(msSince(wall));
    };
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    Figure build, idx, rawTake, rawPaint, tableTake, tablePaint, pic, detect;
    QTableView* tableView = qobject_cast<QTableView*>(table.lv()->GetHWND());
    int next = lines;
    for (int round = 0; round < 7; ++round) {
        file += makeLines(next, 100, hosts);
        next += 100;
        measure(build, [&] { transfer(); });
        const LogSnapshotPtr nextSnapshot = copy.snapshot();
        const LogChange& bytes = copy.change();
        qsizetype shift = 0;
        measure(detect, [&] { shift = LogIndex::appendShift(*snapshot, *nextSnapshot); });
        if (!bytes.added || shift != bytes.droppedBytes)
            std::printf("not an appended transfer (shift %lld, dropped %lld)\n", qlonglong(shift),
                        qlonglong(bytes.droppedBytes));
        LogIndex::Change change;
        measure(idx, [&] {
            change = index.updateAppended(nextSnapshot, bytes.droppedBytes, bytes.keptBytes);
            NumberVisitorColors(index);
        });
        measure(rawTake, [&] { raw.setSnapshot(nextSnapshot, &change); });
        measure(rawPaint, [&] { raw.area()->viewport()->repaint(); });
        measure(tableTake, [&] {
            table.setLog(&index, change, true);
            table.FillLV();
        });
        measure(tablePaint, [&] { tableView->viewport()->repaint(); });
        if (!table.rows().follows(index))
            std::printf("the table did not take the appended lines\n");
        measure(pic, [&] {
            diagram.setSnapshot(nextSnapshot);
            diagram.DrawPic();
            diagram.repaint();
        });
        snapshot = nextSnapshot;
    }
    auto line = [&](const char* what, const Figure& figure) {
        std::printf("  %-44s %7.2f ms wall %7.2f ms CPU\n", what, median(figure.wall), median(figure.cpu));
    };
    std::printf("100 lines appended to a %d-line log (medians of 7):\n", lines);
    line("new snapshot (the connection's copy)", build);
    line("index", idx);
    line("raw view: lines taken in", rawTake);
    line("raw view: screen painted", rawPaint);
    line("table: rows taken in", tableTake);
    line("table: screen painted", tablePaint);
    line("diagram: taken in and drawn", pic);
    const double cpuAll = median(build.cpu) + median(idx.cpu) + median(rawTake.cpu) + median(rawPaint.cpu)
        + median(tableTake.cpu) + median(tablePaint.cpu) + median(pic.cpu);
    const double wallAll = median(build.wall) + median(idx.wall) + median(rawTake.wall) + median(rawPaint.wall)
        + median(tableTake.wall) + median(tablePaint.wall) + median(pic.wall);
    std::printf("  all three views updated and painted, with the snapshot: %.2f ms wall, %.2f ms CPU (goal <= 20 ms)\n",
                wallAll, cpuAll);
    std::printf("  (the window paints only the view in front; the others only take the lines in)\n");
    line("detecting the shift without the fetch's flag", detect);

    // Typing a find of 8 letters, one key every 2 slices of the search before it (fast typing), then
    // waiting for the result; the longest single stretch of work between two events is what a person
    // feels as the window not answering.
    raw.openFind();
    QLineEdit* field = raw.findBar()->field();
    field->clear();
    raw.area()->scrollToLine(0);
    raw.area()->setSelection(RawSelection());
    const QString typed = QStringLiteral("winter-x");   // its first seven letters are in the log
    double longest = 0;
    double afterLast = 0;
    for (int i = 0; i < typed.size(); ++i) {
        t.restart();
        QTest::keyClick(field, typed[i].toLatin1());
        longest = std::max(longest, msSince(t));
        QElapsedTimer sinceKey;
        sinceKey.start();
        for (int slices = 0; raw.searching() && (i + 1 == typed.size() || slices < 2); ++slices) {
            t.restart();
            app.processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, msSince(t));
        }
        if (i + 1 == typed.size())
            afterLast = msSince(sinceKey);
    }
    std::printf("find typed letter by letter (8 letters, %d lines): longest stretch without answering %.1f ms, "
                "result %.0f ms after the last key (%s)\n",
                lines, longest, afterLast, raw.findBar()->note().toUtf8().constData());

    // A 3-line scroll as the window does it (the scroll bar moves, the next turn of the event loop
    // paints), and for comparison the whole screen painted again after it; median of 41 each.
    auto scrolled = [&](QAbstractScrollArea* view, const char* what, const char* goal) {
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        view->viewport()->repaint();
        app.processEvents();
        Figure small, whole;
        for (int i = 0; i < 41; ++i) {
            measure(small, [&] {
                bar->setValue(bar->value() + 3);
                app.processEvents();
            });
            measure(whole, [&] { view->viewport()->repaint(); });
        }
        std::printf("%s: %.2f ms wall, %.2f ms CPU (goal %s); the whole screen painted again %.2f ms wall, %.2f ms "
                    "CPU\n",
                    what, median(small.wall), median(small.cpu), goal, median(whole.wall), median(whole.cpu));
    };
    const QByteArray rawWhat = "raw view after a 3-line scroll (" + QByteArray::number(raw.area()->visibleLineCount())
        + " lines in sight)";
    scrolled(raw.area(), rawWhat.constData(), "<= 3 ms");
    const QByteArray tableWhat = "table after a 3-row scroll ("
        + QByteArray::number(tableView->rowAt(tableView->viewport()->height() - 1) - tableView->rowAt(0) + 1)
        + " rows in sight)";
    scrolled(tableView, tableWhat.constData(), "<= 5 ms");
    return 0;
}
