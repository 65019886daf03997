// Diagram drawing speed, extended mode. The window's widget (offscreen): a redraw while the ring is
// turned and while the view is panned, with 200 and 1000 visitors in the log (only those that fit are
// drawn). The painter alone with every visitor drawn: the first drawing after a new log, a redraw while
// turning, and the reference drawing (which decodes, searches, looks everything up and paints every
// text on every call) side by side, at 1000 x 700 and on a large picture. Uses the geodata folder given
// as argument (or the client's); without one the extended mode draws like the simple one, which the
// output says.
#include "bench/client/CpuClock.h"
#include "client/log/LogSnapshot.h"
#include "client/diagram/DiagramArtwork.h"
#include "client/log/LogIndex.h"
#include "client/diagram/DiagramRenderer.h"
#include "client/diagram/tests/ReferenceDrawPic.h"
#include "client/diagram/widgets/DiagramView.h"
#include "client/diagram/FlagList.h"
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// `lines` request lines from `visitors` visitors with random public addresses, interleaved.
QByteArray makeLog(int lines, int visitors)
{
    std::mt19937 random(42);
    std::vector<QByteArray> hosts;
    for (int v = 0; v < visitors; ++v) {
        hosts.push_back(QByteArray::number(int(random() % 223) + 1) + '.' + QByteArray::number(int(random() % 256)) + '.'
                        + QByteArray::number(int(random() % 256)) + '.' + QByteArray::number(int(random() % 254) + 1));
    }
    static const char* pages[] = {"/", "/index.html", "/css/site.min.css", "/blog/2026/12/winter-sale.html",
                                  "/images/gallery/photo-0142.jpg", "/downloads/setup-1.4.2.exe",
                                  "/search?q=access+log+viewer&page=3&sort=relevance"};
    QByteArray text;
    text.reserve(qsizetype(lines) * 180);
    for (int i = 0; i < lines; ++i) {
        if (i)
            text += "\r\n";
        text += hosts[std::size_t(i % visitors)] + " - - [15/Dec/2026:06:00:00 +0000] \"GET " + pages[random() % 7]
            + " HTTP/1.1\" 200 " + QByteArray::number(int(random() % 5000000)) + " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"";
    }
    return text;
}

template <typename F>
double millis(F&& f)
{
    const auto start = CpuClock::now();
    f();
    return secondsSince(start) * 1000;
}

// The window's view: redraws while turning (the drag timer's work) and while panning.
void runView(int lines, int visitors, clsHostIP& geo, FlagList& flags)
{
    DiagramView view;
    view.resize(1000, 700);
    view.setGeolocation(&geo, &flags);
    view.setSnapshot(LogSnapshot::fromText(makeLog(lines, visitors)));
    const double first = millis([&] { view.chooseDiagramMode(1); });
    constexpr int kTurns = 40;
    const double turn = millis([&] {
        for (int i = 0; i < kTurns; ++i)
            view.setDiagramRotation(view.DiagramRotation() + 0.01);
    }) / kTurns;
    const double pan = millis([&] {
        for (int i = 0; i < kTurns; ++i)
            view.setViewOffset(view.viewOffset() + QPoint(3, 2));
    }) / kTurns;
    std::printf("view 1000x700, %6d lines, %4d visitors in the log, %4d not shown: first drawing %6.1f ms, "
                "redraw while turning %5.1f ms, while panning %5.1f ms\n",
                lines, visitors, view.hiddenVisitors(), first, turn, pan);
    // Zoomed out to the smallest font more boxes fit; at twice the view's scale they are drawn larger.
    view.setFontSize(diagram::kMinFontSize);
    const double small = millis([&] {
        for (int i = 0; i < kTurns; ++i)
            view.setDiagramRotation(view.DiagramRotation() + 0.01);
    }) / kTurns;
    view.scaleViewAt(QPointF(500, 350), 2);
    const double scaled = millis([&] {
        for (int i = 0; i < kTurns; ++i)
            view.setDiagramRotation(view.DiagramRotation() + 0.01);
    }) / kTurns;
    std::printf("    at %.0f points %4d not shown: redraw while turning %5.1f ms, at scale 2 %5.1f ms\n",
                diagram::kMinFontSize, view.hiddenVisitors(), small, scaled);
}

void run(int lines, int visitors, diagram::Sources sources, QSize size = QSize(1000, 700), bool fit = false)
{
    const QByteArray text = makeLog(lines, visitors);
    diagram::Options options;
    options.DiagramMode = 1;
    options.fitVisitors = fit;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);

    // First drawing after a new snapshot: best of three, each on a fresh snapshot.
    DiagramRenderer renderer;
    double first = 1e9;
    for (int i = 0; i < 3; ++i) {
        renderer.invalidate();
        sources.snapshot = LogSnapshot::fromText(text);
        first = std::min(first, millis([&] { renderer.draw(image, sources, options); }));
    }
    const LogSnapshotPtr snapshot = LogSnapshot::fromText(text);
    const double entries = millis([&] { LogIndex index; index.update(snapshot); });
    // Redraws while turning: the angle changes on every drawing.
    constexpr int kTurns = 20;
    const double turn = millis([&] {
        for (int i = 0; i < kTurns; ++i) {
            options.DiagramRotation += 0.01;
            renderer.draw(image, sources, options);
        }
    }) / kTurns;
    constexpr int kReferenceTurns = 3;
    const double reference = millis([&] {
        for (int i = 0; i < kReferenceTurns; ++i) {
            options.DiagramRotation += 0.01;
            ReferenceDrawPic(image, sources, options);
        }
    }) / kReferenceTurns;
    std::printf("%s %dx%d, %6d lines, %4d visitors (%4d drawn): first drawing %7.1f ms (index %5.1f ms), redraw while turning "
                "%6.1f ms, reference redraw %7.1f ms, %4.1fx faster\n",
                fit ? "what fits" : "all drawn", size.width(), size.height(), lines, visitors,
                int(renderer.drawnVisitors().size()), first, entries, turn, reference, reference / turn);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    clsHostIP geo;
    geo.setDataPath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : geo::defaultDataFolder());
    FlagList flags;
    flags.load(geo, geo::flagsFolder(geo.DataPath()));
    std::printf("geodata %s: %s, %d flags; times are CPU time of this thread\n", qPrintable(geo.DataPath()),
                geo.Available() ? "available" : "MISSING (extended draws as simple)", flags.loadedCount());
    diagram::Sources sources;
    sources.geo = &geo;
    sources.flags = &flags;
    sources.serverPicture = diagram::serverPicture();
    runView(20000, 200, geo, flags);
    runView(100000, 1000, geo, flags);
    run(20000, 200, sources);
    run(100000, 1000, sources);
    run(100000, 1000, sources, QSize(4000, 3000));
    run(100000, 1000, sources, QSize(4000, 3000), true);
    return 0;
}
