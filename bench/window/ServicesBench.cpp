// The window following 5 services (the real fMain, offscreen): 1,000,000 lines in all merged from the
// services' tails, then 100 lines appended (to one service, then spread over four) taken into every
// view: the merged log, the index, the raw view with its server marks, the table with its server
// column, the summary, and the view on screen painted. Each service's log is built by its own
// connection copy from negotiated transfers, as the window's connections build them. Times are
// wall-clock milliseconds on the main thread, medians of 7 rounds; the machine's load is printed
// beside them (the machine is shared). Usage: bench_window_services [LINES]
#include "bench/window/NegotiatedTransfer.h"
#include "client/connection/TailCopy.h"
#include "client/controls/ctlTabs.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"
#include "client/settings/ClientSettings.h"
#include "client/table/widgets/TableView.h"
#include "client/window/ConnectionPanel.h"
#include "client/window/fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "client/controls/ucListView.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kServices = 5;

QByteArray makeLines(int server, int from, int count)
{
    static const char* pages[] = {"/", "/index.html", "/css/site.min.css", "/blog/2026/12/winter-sale.html",
                                  "/images/gallery/photo-0142.jpg", "/search?q=access+log+viewer&page=3"};
    QByteArray text;
    text.reserve(qsizetype(count) * 170);
    for (int i = from; i < from + count; ++i) {
        const unsigned h = unsigned(i * kServices + server) * 2654435761u;
        // One line a second per service, the services a fraction of a second apart.
        const int second = i;
        char time[40];
        std::snprintf(time, sizeof time, "%02d/Dec/2026:%02d:%02d:%02d +0000", 1 + second / 86400 % 28,
                      second / 3600 % 24, second / 60 % 60, second % 60);
        // A few hundred visitors, as a busy site's tail holds (the window's other benchmarks alike).
        text += "10." + QByteArray::number(server) + '.' + QByteArray::number(int(h >> 20) % 4) + '.'
            + QByteArray::number(int(h >> 9) % 60 + 1) + " - - [" + time + "] \"GET " + pages[(h >> 3) % 6]
            + " HTTP/1.1\" 200 " + QByteArray::number(int(h % 50000)) + " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"\r\n";
    }
    return text;
}

// One service's file and its connection's copy of the tail.
struct Service {
    QByteArray file;
    qint64 tailLength = 0;
    TailCopy copy;
    int next = 0;

    void transfer() { TransferTail(copy, file, tailLength); }
};

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QByteArray residentMemory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return "?";
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed();
    }
    return "?";
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir(QStringLiteral("/tmp/hvservicesbench-XXXXXX"));
    ClientSettings::setFilePath(dir.filePath(QStringLiteral("hvclient.ini")));
    ClientSettings::ensureFileExists();
    const int lines = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    std::printf("machine load (1, 5, 15 min): %s\n", loadAverage().constData());

    fMain w;
    w.Form_Load();
    w.resize(1280, 800);
    w.Frame1->setServiceName(0, QStringLiteral("web1"));
    for (int i = 1; i < kServices; ++i)
        w.addService({QStringLiteral("web%1").arg(i + 1), QStringLiteral("127.0.0.1:%1").arg(6000 + i),
                      QStringLiteral("1000000000"), QStringLiteral("/var/log/access.log")});
    QTest::qWait(50);

    std::vector<std::unique_ptr<Service>> services;
    QElapsedTimer t;
    t.start();
    for (int s = 0; s < kServices; ++s) {
        auto service = std::make_unique<Service>();
        const int count = lines / kServices;
        service->file = makeLines(s, 0, count);
        service->next = count;
        // Each tail holds its whole first log: new lines push as many old ones out.
        service->tailLength = service->file.size() - 1;
        service->transfer();
        services.push_back(std::move(service));
    }
    const double built = msSince(t);
    // The logs reach the window as its connections hand them over.
    auto deliver = [&](int s) {
        Service& service = *services[std::size_t(s)];
        if (s == 0)
            w.connection().onLogComplete(service.copy.snapshot());
        else
            w.fleet().link(s).onLog(service.copy.snapshot(), service.copy.change(), false);
    };
    t.restart();
    for (int s = 0; s < kServices; ++s)
        deliver(s);
    const double firstMerge = msSince(t);
    app.processEvents();
    std::printf("%d services, %lld lines merged (%lld bytes): copies built in %.0f ms, first tails merged and shown "
                "in %.0f ms\n",
                kServices, qlonglong(w.logIndex().lineCount() - 1), qlonglong(w.snapshot()->text().size()), built,
                firstMerge);

    QTableView* table = qobject_cast<QTableView*>(w.lv->lv()->GetHWND());
    struct Case {
        const char* what;
        int tab;
        std::vector<int> targets;   // services that get the 100 lines, split evenly
    };
    const Case cases[] = {
        {"table shown, 100 lines to one service", 2, {1}},
        {"table shown, 25 lines to each of 4 services", 2, {1, 2, 3, 4}},
        {"raw view shown, 100 lines to one service", 1, {2}},
        {"diagram shown, 100 lines to one service", 3, {3}},
    };
    std::printf("100 appended lines into all views (medians of 7 rounds):\n");
    for (const Case& c : cases) {
        w.tabs->setSelectedTab(c.tab);
        app.processEvents();
        std::vector<double> take, paint;
        for (int round = 0; round < 7; ++round) {
            const int each = 100 / int(c.targets.size());
            for (int s : c.targets) {
                Service& service = *services[std::size_t(s)];
                service.file += makeLines(s, service.next, each);
                service.next += each;
                service.transfer();
            }
            QElapsedTimer wall;
            wall.start();
            for (int s : c.targets)
                deliver(s);
            take.push_back(msSince(wall));
            wall.restart();
            if (c.tab == 1)
                w.logf->area()->viewport()->repaint();
            else if (c.tab == 2)
                table->viewport()->repaint();
            else
                w.pic->repaint();
            paint.push_back(msSince(wall));
        }
        std::printf("  %-46s %7.2f ms taken in + %6.2f ms painted = %7.2f ms\n", c.what, median(take), median(paint),
                    median(take) + median(paint));
    }
    std::printf("status line: %s\n", w.transferText().toUtf8().constData());
    std::printf("resident memory at the end (the benchmark's own 5 files and copies included): %s\n",
                residentMemory().constData());
    std::printf("machine load after: %s\n", loadAverage().constData());
    return 0;
}
