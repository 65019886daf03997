// Which visitors the diagram shows on a busy log, as the window draws it: overlapping parts of the
// picture with 675 visitors in 960x540 pixels (the window's choice of what fits, and every visitor
// drawn as before for comparison), and how many visitors move when an update of a live log brings one
// new visitor. Extended mode with the geodata folder given as argument (or the client's).
#include "bench/client/CpuClock.h"
#include "client/diagram/DiagramArtwork.h"
#include "client/diagram/DiagramRenderer.h"
#include "client/diagram/FlagList.h"
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"
#include "client/log/LogIndex.h"
#include "client/log/LogSnapshot.h"

#include <QGuiApplication>

#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

QByteArray line(const QByteArray& host, std::mt19937& random)
{
    static const char* pages[] = {"/", "/index.html", "/css/site.min.css", "/blog/2026/12/winter-sale.html",
                                  "/images/gallery/photo-0142.jpg", "/downloads/setup-1.4.2.exe",
                                  "/search?q=access+log+viewer&page=3&sort=relevance"};
    return host + " - - [15/Dec/2026:06:00:00 +0000] \"GET " + pages[random() % 7] + " HTTP/1.1\" 200 "
        + QByteArray::number(int(random() % 5000000)) + " \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"";
}

// About 1 MB: every visitor once, then requests from visitors at random.
QByteArray busyLog(int visitors, int lines)
{
    std::mt19937 random(42);
    std::vector<QByteArray> hosts;
    for (int v = 0; v < visitors; ++v)
        hosts.push_back(QByteArray::number(int(random() % 223) + 1) + '.' + QByteArray::number(int(random() % 256)) + '.'
                        + QByteArray::number(int(random() % 256)) + '.' + QByteArray::number(int(random() % 254) + 1));
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        if (i)
            text += "\r\n";
        text += line(hosts[std::size_t(i < visitors ? i : int(random() % std::uint32_t(visitors)))], random);
    }
    return text;
}

int overlaps(const std::vector<QRectF>& extents)
{
    int n = 0;
    for (std::size_t i = 0; i < extents.size(); ++i)
        for (std::size_t j = i + 1; j < extents.size(); ++j)
            n += extents[i].intersects(extents[j]) ? 1 : 0;
    return n;
}

std::map<qint32, QRectF> byId(const DiagramRenderer& r)
{
    std::map<qint32, QRectF> out;
    for (std::size_t i = 0; i < r.drawnVisitors().size(); ++i)
        out[r.drawnVisitors()[i]] = r.drawnExtents()[i];
    return out;
}

void run(const char* name, diagram::Sources sources, diagram::Options options, const QByteArray& text)
{
    QImage image(960, 540, QImage::Format_ARGB32_Premultiplied);
    LogIndex index;
    index.update(LogSnapshot::fromText(text));
    sources.snapshot = index.snapshot();
    sources.index = &index;
    DiagramRenderer renderer;
    auto start = CpuClock::now();
    renderer.draw(image, sources, options);
    const double first = secondsSince(start) * 1000;
    int worst = overlaps(renderer.drawnExtents());
    for (double rotation : {0.4, 1.3, 2.2, 3.1, 4.0, 5.5}) {   // turning the ring
        options.DiagramRotation = rotation;
        renderer.draw(image, sources, options);
        worst = std::max(worst, overlaps(renderer.drawnExtents()));
    }
    const std::size_t shown = renderer.drawnVisitors().size();
    const int hidden = renderer.hiddenVisitors();

    // A live update: one new visitor at the end of the log.
    const auto before = byId(renderer);
    std::mt19937 random(7);
    index.update(LogSnapshot::fromText(text + "\r\n" + line("192.0.2.200", random)));
    sources.snapshot = index.snapshot();
    start = CpuClock::now();
    renderer.draw(image, sources, options);
    const double update = secondsSince(start) * 1000;
    const auto after = byId(renderer);
    int moved = 0;
    int stayed = 0;
    for (const auto& [id, extent] : after) {
        if (before.count(id)) {
            ++stayed;
            moved += before.at(id) != extent ? 1 : 0;
        }
    }
    std::printf("%-28s %4zu shown, %3d counted; overlapping pairs (7 turns, worst) %6d; after one new visitor: %4d of %4d "
                "moved; first drawing %6.1f ms, update %6.1f ms\n",
                name, shown, hidden, worst, moved, stayed, first, update);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    clsHostIP geo;
    geo.setDataPath(argc > 1 ? QString::fromLocal8Bit(argv[1]) : geo::defaultDataFolder());
    FlagList flags;
    flags.load(geo, geo::flagsFolder(geo.DataPath()));
    std::printf("geodata %s: %s; 675 visitors in 5,800 lines (%.2f MB), 960x540, extended with size labels; CPU ms\n",
                qPrintable(geo.DataPath()), geo.Available() ? "available" : "MISSING (extended draws as simple)",
                double(busyLog(675, 5800).size()) / 1e6);
    diagram::Sources sources;
    sources.geo = &geo;
    sources.flags = &flags;
    sources.serverPicture = diagram::serverPicture();
    diagram::Options options;
    options.DiagramMode = 1;
    options.showBandWidth = true;
    const QByteArray text = busyLog(675, 5800);
    options.fitVisitors = true;   // the window and hvdiagram
    run("what fits (window)", sources, options, text);
    options.fontSize = 5;
    run("what fits, 5 points", sources, options, text);
    options.fontSize = diagram::kStartFontSize;
    options.fitVisitors = false;  // every visitor, evenly spread anew
    run("every visitor (as before)", sources, options, text);
    return 0;
}
