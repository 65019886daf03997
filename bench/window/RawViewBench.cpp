// The raw view with a large tail: from "log." of a 1,000,000-line (about 140 MB) transfer to the window
// showing its last lines (time and the client's peak memory beside the tail's size), then repainting
// one screen of the raw view while scrolling through it. Runs the real fMain offscreen; the chunks are
// handed to the connection one whole message at a time, as its framer would hand them on.
//   bench_window_rawview [LINES]
#include "client/connection/ClientConnection.h"
#include "client/settings/ClientSettings.h"
#include "client/settings/modINI.h"
#include "client/rawview/widgets/RawLogView.h"
#include "client/rawview/widgets/RawTextArea.h"
#include "client/window/fMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Resident and peak resident memory of this process, in bytes.
qint64 statusField(const char* name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qsizetype(strlen(name))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// 20,000 visitors, as a busy day brings (a new address on every line is no real log and makes the
// visitor index the whole figure).
QByteArray sampleLine(int i)
{
    const int visitor = int((qint64(i) * 7919) % 20000);
    return "10." + QByteArray::number(visitor / 65536) + '.' + QByteArray::number(visitor / 256 % 256) + '.'
           + QByteArray::number(visitor % 256) + " - - [15/Dec/2026:06:" + QByteArray::number(10 + i % 50)
           + ":00 +0000] \"GET /articulos/pagina-" + QByteArray::number(i) + ".html HTTP/1.1\" 200 "
           + QByteArray::number(1000 + i % 90000) + " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"";
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    ClientSettings::setFilePath(dir.filePath(QStringLiteral("hvclient.ini")));
    ClientSettings::ensureFileExists();
    WindowSeams quiet;
    quiet.showCritical = [](QWidget*, const QString&, const QString&) {};
    fMain window(CommandLine(QStringList()), quiet);
    window.Form_Load();
    window.resize(1200, 800);
    QCoreApplication::processEvents();

    // The service's chunks: 5000 bytes each, line breaks sent as the marker. The bench's own copy of
    // them is gone before the client's memory is read.
    const qint64 baseline = statusField("VmRSS:");
    QByteArray encoded;
    for (int i = 0; i < lines; ++i)
        encoded += sampleLine(i) + (i + 1 < lines ? "<|br\\>" : "");
    ClientConnection& connection = window.connection();
    auto addLog = std::move(connection.onAddLog);
    connection.onAddLog = nullptr;   // the pane's line per chunk is not what is measured here
    connection.assumeAskedTail(encoded.size());
    qsizetype chunks = 0;
    for (qsizetype at = 0; at < encoded.size(); at += 5000, ++chunks)
        connection.handleMessage("logd " + encoded.mid(at, 5000));
    const qsizetype encodedSize = encoded.size();
    encoded = QByteArray();
    connection.onAddLog = std::move(addLog);
    const qint64 received = statusField("VmRSS:");

    resetPeak();
    QElapsedTimer timer;
    timer.start();
    connection.handleMessage("log.");
    RawTextArea* area = window.logf->area();
    area->viewport()->repaint();
    const double toLastLinesMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 peak = statusField("VmHWM:");
    const LogSnapshot& snapshot = *window.logf->snapshot();
    const double tail = double(snapshot.text().size());

    std::printf("raw view: %d lines, %.1f MB decoded (%.1f MB on the wire, %lld chunks)\n", lines, tail / 1e6,
                double(encodedSize) / 1e6, static_cast<long long>(chunks));
    std::printf("  \"log.\" to the last lines painted: %.0f ms (goal < 1000 ms); end in sight: %s\n", toLastLinesMs,
                area->showsEnd() ? "yes" : "NO");
    std::printf("  client memory above the idle window: received %.0f MB, peak after \"log.\" %.0f MB = %.2f x tail"
                " (goal < 2.5)\n",
                double(received - baseline) / 1e6, double(peak - baseline) / 1e6, double(peak - baseline) / tail);

    // One screen repainted per scroll step, through the whole log and at random places.
    std::vector<double> times;
    const qsizetype count = snapshot.lineCount();
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        const qsizetype line = i < 200 ? count * i / 200 : qsizetype(random() % quint64(count));
        area->scrollToLine(line);
        timer.restart();
        area->viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("  repaint of one screen (%lld lines in sight) while scrolling: median %.2f ms, 95th %.2f ms,"
                " max %.2f ms (goal < 5 ms)\n",
                static_cast<long long>(area->visibleLineCount()), times[times.size() / 2],
                times[times.size() * 95 / 100], times.back());

    // The same screen painted again (a selection dragged, the window uncovered): its lines are laid out.
    times.clear();
    for (int i = 0; i < 200; ++i) {
        timer.restart();
        area->viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("  repaint of the same screen: median %.2f ms, 95th %.2f ms\n", times[times.size() / 2],
                times[times.size() * 95 / 100]);
    return 0;
}
