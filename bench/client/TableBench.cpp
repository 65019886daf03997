// The table on a generated log of 1,000,000 lines (default; the first argument changes it): FillLV
// with "Colorear usuarios" on, the memory the table adds per row, repainting a screen of rows while
// scrolling (a page and 3 rows), filtering (plain text and the field filters), sorting by every kind of
// column, typing an 8-letter filter (the longest stretch the window does not answer, and the result
// after the last key), 100 appended lines and CSV export. Runs offscreen. With --grab FILE.png it also saves a
// picture of the table (on a short log) for a person to look at.
#include "bench/client/CpuClock.h"
#include "client/colors/VisitorColorNumbers.h"
#include "client/log/LogIndex.h"
#include "client/settings/ClientSettings.h"
#include "client/table/widgets/TableView.h"
#include "client/controls/ucListView.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <random>
#include <unistd.h>

namespace {

using WallClock = std::chrono::steady_clock;

// Both values are in seconds, so the printouts multiply by 1000 wherever they show milliseconds.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

// Runs work once on the calling thread. The braces evaluate from left to right, so the wall time
// is read before the CPU time. Whatever work merely queues for the event loop is not counted
// unless work runs that loop itself, as the first paint does through settle().
template <typename Work>
Timing timed(Work work)
{
    const auto wallStart = WallClock::now();
    const auto cpuStart = CpuClock::now();
    work();
    return {std::chrono::duration<double>(WallClock::now() - wallStart).count(), secondsSince(cpuStart)};
}

// The generator has a fixed seed, so one build gives the same bytes for the same arguments and
// runs can be compared. visitors must be above 0, because it is used as a divisor; 0 lines give an
// empty log.
QByteArray generateLog(int lines, int visitors)
{
    static const char* const paths[] = {"/", "/index.html", "/css/site.css", "/js/app.js?v=12", "/images/logo.png",
                                        "/blog/2024/05/release-notes.html", "/favicon.ico", "/api/items/42"};
    // The last agent brings UTF-8 letters and escaped quotes into the log. Its literal is split
    // after \x91 because the "a" that follows is a hex digit and would otherwise be read as part
    // of the escape.
    static const char* const agents[] = {
        "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (iPhone; CPU iPhone OS 17_1 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148",
        "curl/7.88.1",
        "Googlebot/2.1 (+http://www.google.com/bot.html)",
        "Navegador \xc3\x91" "and\xc3\xba/1.0 (es, \\\"beta\\\")",
    };
    std::mt19937 rng(42);
    QByteArray log;
    // The cast comes before the multiplication so that it is done in 64 bits: 20,000,000 lines
    // would ask for 4,000,000,000 bytes, which an int cannot hold.
    log.reserve(qsizetype(lines) * 200);
    for (int i = 0; i < lines; ++i) {
        const unsigned visitor = rng() % unsigned(visitors);
        QByteArray host;
        if (visitor % 50 == 0)
            host = "crawl-" + QByteArray::number(visitor) + ".example.net";
        else if (visitor % 50 == 1)
            host = "2001:db8::" + QByteArray::number(visitor, 16);
        else
            host = QByteArray::number(10 + visitor / 65536) + '.' + QByteArray::number(visitor / 256 % 256) + ".0."
                + QByteArray::number(visitor % 256);
        // One line in 20 each gets 404, 500 and 304, and the other 17 get 200, which tells what
        // row counts to expect from the status filters.
        const unsigned statusKind = rng() % 20;
        const char* status = statusKind == 0 ? "404" : statusKind == 1 ? "500" : statusKind == 2 ? "304" : "200";
        // Of ten lines, one has no size, five stay below 1 KB, three lie between 1 KB and 1 MB and
        // one is larger, so every size range turns up when sizes are formatted, filtered and
        // sorted.
        const unsigned sizeKind = rng() % 10;
        const QByteArray size = sizeKind == 0 ? QByteArray("-")
            : sizeKind < 6                   ? QByteArray::number(rng() % 1024)
            : sizeKind < 9                   ? QByteArray::number(1024 + rng() % (1048576 - 1024))
                                             : QByteArray::number(1048576 + rng() % 50000000);
        const char* method = rng() % 20 == 0 ? "POST" : "GET";
        // The break goes before each line except the first, so the log ends without one. The
        // append test relies on this and adds the break itself.
        if (i > 0)
            log += "\r\n";
        log += host + " - - [06/May/2024:10:" + QByteArray::number(10 + i % 50) + ":" + QByteArray::number(10 + i % 49)
            + " +0200] \"" + method + ' ' + paths[rng() % std::size(paths)] + " HTTP/1.1\" " + status + ' ' + size
            + " \"-\" \"" + agents[rng() % std::size(agents)] + "\"";
    }
    return log;
}

// The second number in statm is the resident size in pages; the first is read just to get past it.
// The result is 0 if the file cannot be opened or parsed.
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

// Several passes, because handling one event can post others, such as a paint after a layout.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The result is the exit code of the program. Both pictures come from the same view, first
// coloured and unfiltered, then with the colours off and a filter set.
int grabPicture(const QString& file)
{
    TableView view;
    view.resize(1000, 520);
    view.LVInit();
    view.setColorUsers(true);
    view.setSnapshot(LogSnapshot::fromText(generateLog(300, 12)));
    view.show();
    view.FillLV();
    settle();
    QImage image = view.grab().toImage();

    view.setColorUsers(false);
    view.setFilter(QStringLiteral("mozilla"));
    view.lv()->ItemEnsureVisible(0);
    settle();
    const QImage shaded = view.grab().toImage();
    // At scale 1 the picture is 1048 pixels high: two views of 520 and a gap of 8, in which the
    // grey fill shows. The fill is needed because a new QImage holds undefined pixels.
    QImage both(image.width(), image.height() + shaded.height() + 8, QImage::Format_RGB32);
    both.fill(Qt::darkGray);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&both);
        painter.drawImage(0, 0, image);
        painter.drawImage(0, image.height() + 8, shaded);
    }
    if (!both.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("saved %s (top: \"Colorear usuarios\"; bottom: shaded rows, filter \"mozilla\")\n", qPrintable(file));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Must happen before QApplication is constructed, which picks the platform plugin. A value
    // already in the environment is kept, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Holds the settings file and the exported CSV, and is deleted with its contents when main
    // returns. The settings path is set before a TableView exists, so the view starts from this
    // fresh file.
    QTemporaryDir dir(QStringLiteral("/tmp/hvtablebench-XXXXXX"));
    ClientSettings::setFilePath(dir.filePath(QStringLiteral("hvclient.ini")));
    ClientSettings::ensureFileExists();

    if (argc > 2 && std::strcmp(argv[1], "--grab") == 0)
        return grabPicture(QString::fromLocal8Bit(argv[2]));
    const int lineCount = argc > 1 ? std::atoi(argv[1]) : 1000000;

    LogSnapshotPtr snapshot = LogSnapshot::fromText(generateLog(lineCount, 5000));
    std::printf("log: %d lines, %.1f MB, 5000 visitors (4%% host names or IPv6)\n", lineCount,
                snapshot->text().size() / 1048576.0);

    TableView view;
    view.resize(1000, 700);
    view.LVInit();
    view.show();
    settle();
    // The view is already shown and settled, so window creation stays out of the figures, while
    // the colours are switched on before the fill so that their cost is in it.
    view.setColorUsers(true);
    view.setSnapshot(snapshot);

    // Gives freed heap pages, such as those left from generating the log, back to the system.
    // Otherwise the table could reuse them and its growth would look too small.
    malloc_trim(0);
    const long before = residentBytes();
    const Timing fill = timed([&] { view.FillLV(); });
    const Timing firstPaint = timed([&] { settle(); });
    malloc_trim(0);
    const long after = residentBytes();
    std::printf("FillLV with \"Colorear usuarios\": %.3f s wall, %.3f s CPU (goal < 1 s); then the first paint %.1f ms\n",
                fill.wall, fill.cpu, firstPaint.wall * 1000);
    const std::size_t kept = view.rows().memoryBytes();
    std::printf("memory added by the table: %.2f bytes per row kept (%zu bytes); resident growth %.2f bytes per row, "
                "its own log index included (goal < 16)\n",
                double(kept) / lineCount, kept, double(after - before) / lineCount);

    {
        // The same rows without a list view: what the table's own data costs in resident memory.
        malloc_trim(0);
        // A second set of rows is built while the view keeps its own. The growth is read inside
        // the block, while rows is still alive.
        const long bare = residentBytes();
        TableRows rows;
        rows.fill(snapshot, true);
        malloc_trim(0);
        std::printf("resident growth of the rows alone (no list view): %.2f bytes per row; the rest is the list "
                    "view's\n",
                    double(residentBytes() - bare) / lineCount);
    }

    // Repaint one screen at a time, each a page further (new rows: decoded on the spot), then back.
    auto* table = qobject_cast<QTableView*>(view.lv()->GetHWND());
    QScrollBar* bar = table->verticalScrollBar();
    // Counts from the row at the top pixel to the row at the bottom pixel, partly visible ones
    // included: rows 10 to 39 make 30. rowAt gives -1 below the last row, so the log has to fill
    // the viewport.
    const int visibleRows = table->rowAt(table->viewport()->height() - 1) - table->rowAt(0) + 1;
    std::mt19937 rng(7);
    const int pages = 300;
    double worst = 0;
    const Timing scroll = timed([&] {
        for (int i = 0; i < pages; ++i) {
            // The first 150 rounds jump to random places, the end included thanks to the + 1; the
            // other 150 go on one page at a time. The scroll bar limits values beyond its maximum.
            bar->setValue(i < pages / 2 ? int(rng() % unsigned(bar->maximum() + 1)) : bar->value() + bar->pageStep());
            const auto start = WallClock::now();
            // repaint() paints before it returns, whereas update() would only queue the work. The
            // worst value covers this call alone; the average also includes moving the scroll bar.
            table->viewport()->repaint();
            worst = std::max(worst, std::chrono::duration<double>(WallClock::now() - start).count());
        }
    });
    std::printf("repaint of a screen (%d rows x 4 cells) after a scroll: %.2f ms average wall, %.2f ms CPU, worst "
                "%.2f ms (goal < 10 ms)\n",
                visibleRows, scroll.wall * 1000 / pages, scroll.cpu * 1000 / pages, worst * 1000);

    // A small scroll: three rows down, one screen repainted each time.
    bar->setValue(bar->maximum() / 2);
    // Not timed: it paints the starting screen, so the first measured step brings in just three
    // new rows.
    table->viewport()->repaint();
    double worstSmall = 0;
    const Timing small = timed([&] {
        for (int i = 0; i < pages; ++i) {
            bar->setValue(bar->value() + 3);
            const auto start = WallClock::now();
            table->viewport()->repaint();
            worstSmall = std::max(worstSmall, std::chrono::duration<double>(WallClock::now() - start).count());
        }
    });
    std::printf("repaint after a 3-row scroll: %.2f ms average wall, %.2f ms CPU, worst %.2f ms (goal <= 5 ms)\n",
                small.wall * 1000 / pages, small.cpu * 1000 / pages, worstSmall * 1000);

    const Timing still = timed([&] {
        for (int i = 0; i < pages; ++i)
            table->viewport()->repaint();
    });
    std::printf("repaint of the same screen (no scrolling, rows already decoded): %.2f ms average wall, %.2f ms CPU\n",
                still.wall * 1000 / pages, still.cpu * 1000 / pages);

    // The event loop does not run between these filters, so a repaint they queue is not in their
    // times. This text fits the addresses of visitors 768 to 1023, about one row in twenty.
    const Timing filter = timed([&] { view.setFilter(QStringLiteral("10.3.0")); });
    std::printf("filter \"10.3.0\": %.3f s wall, %.3f s CPU, %d rows shown (goal < 0.5 s)\n", filter.wall, filter.cpu,
                view.lv()->Count());
    const Timing filterWord = timed([&] { view.setFilter(QStringLiteral("firefox")); });
    std::printf("filter \"firefox\": %.3f s wall, %.3f s CPU, %d rows shown\n", filterWord.wall, filterWord.cpu,
                view.lv()->Count());
    const Timing filterSize = timed([&] { view.setFilter(QStringLiteral("mb")); });
    std::printf("filter \"mb\" (formats every size): %.3f s wall, %.3f s CPU, %d rows shown\n", filterSize.wall,
                filterSize.cpu, view.lv()->Count());
    // The log spells the name with a capital Ñ, so these rows match only if case is ignored beyond
    // ASCII too.
    const Timing filterAccent = timed([&] { view.setFilter(QStringLiteral("ñandú")); });
    std::printf("filter \"ñandú\" (not ASCII): %.3f s wall, %.3f s CPU, %d rows shown\n", filterAccent.wall,
                filterAccent.cpu, view.lv()->Count());
    // Of 1,000,000 lines about 50,000 have status 404, as many have 500, and as many are POST; 17
    // in 20 of the POST lines have status 200.
    for (const char* text : {"estado:404", "estado:5xx", "metodo:POST", "metodo:POST estado:2"}) {
        const Timing field = timed([&] { view.setFilter(QString::fromLatin1(text)); });
        std::printf("filter \"%s\": %.3f s wall, %.3f s CPU, %d rows shown\n", text, field.wall, field.cpu,
                    view.lv()->Count());
    }
    const Timing filterTime = timed([&] { view.setFilter(QStringLiteral("10:2")); });
    std::printf("filter \"10:2\" (in the shown time): %.3f s wall, %.3f s CPU, %d rows shown\n", filterTime.wall,
                filterTime.cpu, view.lv()->Count());
    view.setFilter(QString());

    // Typing "mozilla/" one key every 80 ms, as a quick typist does: the longest time one turn of the
    // event loop takes (the window answers nothing meanwhile), and the result after the last key.
    {
        const QString word = QStringLiteral("mozilla/");
        double longest = 0;
        auto turn = [&] {
            const auto start = WallClock::now();
            QApplication::processEvents();
            longest = std::max(longest, std::chrono::duration<double>(WallClock::now() - start).count());
        };
        auto lastKey = WallClock::now();
        for (int i = 1; i <= word.size(); ++i) {
            const QString typed = word.left(i);
            const auto start = WallClock::now();
            // setText() does not emit textEdited, which Qt keeps for edits by the user, so the
            // signal is sent by hand to imitate a key.
            view.filterField()->setText(typed);
            emit view.filterField()->textEdited(typed);
            longest = std::max(longest, std::chrono::duration<double>(WallClock::now() - start).count());
            // Taken after the key's handler has returned: the handler's own time counts towards
            // the longest stretch, not towards the wait for the result. The last key skips the 80
            // ms loop, so its wait starts at once.
            lastKey = WallClock::now();
            while (i < word.size() && WallClock::now() - lastKey < std::chrono::milliseconds(80))
                turn();
        }
        // Both conditions are needed: the word has to be taken over after the typing pause, and
        // the filtering it starts has to end.
        while (view.filter() != word || view.isFiltering())
            turn();
        const double after = std::chrono::duration<double>(WallClock::now() - lastKey).count();
        // The 60 ms are a constant written here, not a measurement, so they have to be kept in
        // step with the pause the view uses.
        std::printf("typing \"mozilla/\" (8 keys, 80 ms apart): longest unresponsive stretch %.1f ms (goal <= 100 ms); "
                    "result %.3f s after the last key (goal <= 0.5 s, of which %d ms typing pause), %d rows\n",
                    longest * 1000, after, 60, view.lv()->Count());
        view.setFilter(QString());
    }

    malloc_trim(0);
    view.setFilter(QStringLiteral("10."));
    // Divided by all lines of the log, not by the rows shown, so it compares directly with the
    // unfiltered figure above.
    std::printf("memory kept with a filter showing %d rows: %.2f bytes per row\n", view.lv()->Count(),
                double(view.rows().memoryBytes()) / lineCount);
    const Timing clear = timed([&] { view.setFilter(QString()); });
    std::printf("clearing the filter: %.3f s wall\n", clear.wall);

    const char* const names[] = {"path", "size", "host", "agent", "time", "method", "status"};
    // The numbers are column indexes and also select the printed name. The signal is emitted as a
    // click on the header would do it.
    for (int column : {1, 3, 4, 5, 6}) {
        const Timing sort = timed([&] { emit view.lv()->ColumnClick(column); });
        std::printf("sort by column %d (%s): %.3f s wall, %.3f s CPU\n", column, names[column], sort.wall, sort.cpu);
    }
    view.setFilter(QString());
    // The loop ended with one click on column 6, so these are the second and third clicks on it.
    emit view.lv()->ColumnClick(6);
    emit view.lv()->ColumnClick(6);   // back to log order
    view.FillLV();

    {
        // 100 lines appended to the log, as the window hands them over: the index takes the new
        // snapshot and the table appends their rows (no refill).
        LogIndex index;
        LogIndex::Change change = index.update(snapshot);
        NumberVisitorColors(index);
        view.setLog(&index, change, false);
        // This fill is left out of the timing, so that the view already shows the indexed log when
        // the appended lines arrive.
        view.FillLV();
        QByteArray grown = snapshot->text();
        // The leading break ends the old last line, so exactly 100 lines are added. Their 50
        // visitors use host forms that the long log draws from as well.
        grown += "\r\n" + generateLog(100, 50);
        const LogSnapshotPtr next = LogSnapshot::fromText(grown);
        change = index.updateAppended(next, 0);
        NumberVisitorColors(index);
        // Indexing the new text and numbering its colours are done before the clock starts; this
        // covers the table's update and one repaint. The printout also tells whether rows were
        // appended or refilled, since the two times do not compare.
        const Timing append = timed([&] {
            view.setLog(&index, change, false);
            view.FillLV();
            table->viewport()->repaint();
        });
        std::printf("100 lines appended: table updated in %.3f s wall, %.3f s CPU (%s; goal <= 20 ms for all three "
                    "views)\n",
                    append.wall, append.cpu, view.rows().follows(index) ? "rows appended" : "refilled");
        // The view was given a pointer to index, which dies with this block, so it gets the plain
        // snapshot back first.
        view.setSnapshot(snapshot);
        view.FillLV();
    }

    const QString csv = dir.filePath(QStringLiteral("table.csv"));
    const Timing exportTime = timed([&] { view.exportCsvTo(csv); });
    const double megabytes = QFileInfo(csv).size() / 1048576.0;
    std::printf("CSV export of %d rows: %.1f MB in %.3f s wall (%.3f s CPU) = %.0f MB/s\n", view.lv()->Count(),
                megabytes, exportTime.wall, exportTime.cpu, megabytes / exportTime.wall);
    return 0;
}
