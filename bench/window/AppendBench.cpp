// A growing log with the real views offscreen: 100 lines appended to a 1,000,000-line log (the
// oldest 100 leaving the tail) taken in by the index, the raw view and the diagram; the index's
// memory per line; the longest stretch the window does not answer while a find is typed letter by
// letter; a raw view repaint after a 3-line scroll. Times are wall-clock milliseconds on the main
// thread (the machine is shared: run it alone). Usage: bench_window_append [LINES]
#include "client/colors/VisitorColorNumbers.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/log/LogIndex.h"
#include "client/rawview/widgets/FindBar.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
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
    const int lines = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const auto hosts = makeHosts(300);
    const QByteArray first = makeLines(0, lines, hosts);

    RawLogView raw;
    raw.resize(900, 700);
    raw.show();
    DiagramView diagram;
    diagram.resize(900, 700);
    diagram.setSelectedPredicate([] { return true; });
    diagram.show();
    QTest::qWait(50);

    LogIndex index;
    QElapsedTimer t;
    auto snapshot = LogSnapshot::fromText(first);
    t.start();
    index.update(snapshot);
    NumberVisitorColors(index);
    const double indexBuild = msSince(t);
    raw.setSnapshot(snapshot);
    diagram.setIndex(&index);
    diagram.setSnapshot(snapshot);
    diagram.DrawPic();
    app.processEvents();
    std::printf("%d lines, %lld bytes, %d visitors: index built in %.1f ms\n", lines, qlonglong(first.size()),
                int(hosts.size()), indexBuild);
    std::printf("index memory per line: %.2f bytes (8 in the index, 8 line start in the snapshot)\n",
                double(index.lineMemoryBytes()) / double(index.lineCount()));

    // 100 lines appended, the oldest 100 dropped: best and median of 7 rounds.
    std::vector<double> idx, rawTimes, pic, detect, build;
    QByteArray text = first;
    int next = lines;
    for (int round = 0; round < 7; ++round) {
        const QByteArray added = makeLines(next, 100, hosts);
        next += 100;
        qsizetype drop = 0;
        for (int i = 0; i < 100; ++i)
            drop = text.indexOf("\r\n", drop) + 2;
        t.restart();
        QByteArray grown = text.mid(drop) + added;
        const auto nextSnapshot = LogSnapshot::fromText(grown);
        build.push_back(msSince(t));
        t.restart();
        const qsizetype shift = LogIndex::appendShift(*snapshot, *nextSnapshot);
        detect.push_back(msSince(t));
        if (shift != drop)
            std::printf("shift not found (%lld, want %lld)\n", qlonglong(shift), qlonglong(drop));
        t.restart();
        index.updateAppended(nextSnapshot, drop);
        NumberVisitorColors(index);
        idx.push_back(msSince(t));
        t.restart();
        raw.setSnapshot(nextSnapshot);
        raw.area()->viewport()->repaint();
        rawTimes.push_back(msSince(t));
        t.restart();
        diagram.setSnapshot(nextSnapshot);
        diagram.DrawPic();
        diagram.repaint();
        pic.push_back(msSince(t));
        text = std::move(grown);
        snapshot = nextSnapshot;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double views = median(idx) + median(rawTimes) + median(pic);
    std::printf("100 lines appended (median of 7): index %.2f ms, raw view %.2f ms, diagram (redrawn) %.2f ms; "
                "together %.2f ms\n",
                median(idx), median(rawTimes), median(pic), views);
    std::printf("  not counted above: new snapshot built by the connection %.1f ms; detecting the shift without "
                "the incremental fetch's flag %.1f ms\n",
                median(build), median(detect));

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

    // Raw view: one screen repainted after a 3-line scroll, median of 41.
    RawTextArea* area = raw.area();
    area->scrollToLine(lines / 2);
    area->viewport()->repaint();
    std::vector<double> repaint;
    for (int i = 0; i < 41; ++i) {
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + 3);
        t.restart();
        area->viewport()->repaint();
        repaint.push_back(msSince(t));
    }
    std::printf("raw view repaint after a 3-line scroll (%lld lines in sight): median %.2f ms\n",
                qlonglong(area->visibleLineCount()), median(repaint));
    return 0;
}
