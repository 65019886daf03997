// List view speed and memory: owner-data rows (a million rows set and the last page painted, heap per
// row) and item rows (Clear and 100,000 rows of four cells). Prints CPU times of the best of three
// passes, because the machine is shared.
#include "bench/client/CpuClock.h"
#include "client/controls/ucListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPixmap>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

namespace {

// Bytes that malloc has handed out and not yet got back. The figure covers the whole process, so
// only the difference between two readings says anything about the list.
std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void setUpTable(ucListView& lv)
{
    lv.resize(1000, 700);
    lv.Initialize();
    lv.setViewMode(1);
    lv.setBorderStyle(2);
    lv.setGridLines(true);
    lv.setFullRowSelect(true);
    lv.setRaiseSubItemPrePaint(true);
    lv.ColumnAdd(0, "Archivo", 200);
    lv.ColumnAdd(1, "Tamaño", 80);
    lv.ColumnAdd(2, "Host", 150);
    lv.ColumnAdd(3, "Agente", 400);
    // Rows with an even index get a background and set process; odd rows leave the arguments as
    // they came. Both benchmarks use this handler, so its cost is inside their times wherever the
    // control emits the signal.
    QObject::connect(&lv, &ucListView::OnSubItemPrePaint, [](int item, int, quint32& back, quint32&, bool& process) {
        if (item % 2 == 0) {
            back = 0x8000000Fu;
            process = true;
        }
    });
}

// Derives each text from the row number alone and stores nothing, so the owner-data run adds no
// row storage of its own. Row 70000 gives picture-0.png, 20000 and 10.0.17.112.
QString ownerCell(int item, int subItem)
{
    switch (subItem) {
    case 0: return QStringLiteral("/images/picture-%1.png").arg(item % 1000);
    case 1: return QString::number(item % 50000);
    case 2: return QStringLiteral("10.0.%1.%2").arg(item / 256 % 256).arg(item % 256);
    default: return QStringLiteral("Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0");
    }
}

// Uses a new control for each pass, so no pass inherits rows or caches from the one before. The
// best total and the best painting time are kept separately and may come from different passes.
void ownerData()
{
    double best = 1e9;
    double bestPaint = 1e9;
    double perRow = 0;
    for (int pass = 0; pass < 3; ++pass) {
        ucListView lv;
        setUpTable(lv);
        lv.show();
        QApplication::processEvents();
        lv.SetOwnerData(ownerCell);
        QApplication::processEvents();
        // Read after the control has been shown and its events have run, so the difference below
        // leaves out what the empty control needs.
        const std::size_t before = heapInUse();
        const auto start = CpuClock::now();
        lv.SetOwnerDataCount(1000000);
        lv.ItemEnsureVisible(lv.Count() - 1);
        const auto painted = CpuClock::now();
        // grab() paints into the pixmap before it returns, so the clock covers the painting
        // without waiting for a paint event.
        const QPixmap page = lv.grab();
        const double total = secondsSince(start);
        const double paint = secondsSince(painted);
        QApplication::processEvents();
        // The last pass overwrites the earlier ones. A growth of 8,000,000 bytes would print as
        // 8.00 per row.
        perRow = double(heapInUse() - before) / 1000000.0;
        best = std::min(best, total);
        bestPaint = std::min(bestPaint, paint);
        if (page.isNull())
            std::printf("no picture\n");
    }
    std::printf("owner data: 1,000,000 rows set, last row scrolled to and painted: %.1f ms (of which painting %.1f ms)"
                " (goal < 50 ms)\n", best * 1000, bestPaint * 1000);
    std::printf("owner data: heap per row held by the control and its views: %.2f bytes (goal: 0 beyond the owner's)\n",
                perRow);
}

// Keeps one control for all passes, so from the second pass on Clear has 100,000 rows to drop
// inside the measured time.
void itemRows()
{
    ucListView lv;
    setUpTable(lv);
    lv.show();
    QApplication::processEvents();
    double best = 1e9;
    double bestShown = 1e9;
    std::size_t heap = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const std::size_t before = heapInUse();
        const auto start = CpuClock::now();
        lv.Clear();
        for (int i = 0; i < 100000; ++i) {
            lv.ItemAdd(i, ownerCell(i, 0), 0, 0);
            lv.setSubItemText(i, 1, ownerCell(i, 1));
            lv.setSubItemText(i, 2, ownerCell(i, 2));
            lv.setSubItemText(i, 3, ownerCell(i, 3));
        }
        // Stops before scrolling and painting; the shown time below uses the same start and so
        // includes the fill.
        const double fill = secondsSince(start);
        lv.ItemEnsureVisible(lv.Count() - 1);
        const QPixmap page = lv.grab();
        QApplication::processEvents();
        best = std::min(best, fill);
        bestShown = std::min(bestShown, secondsSince(start));
        if (pass == 0)   // later passes free the rows of the pass before
            heap = heapInUse() - before;
        (void)page;
    }
    std::printf("item rows: Clear + 100,000 x (ItemAdd + 3 x SubItemText): %.0f ms (goal < 1000 ms);"
                " with the last page shown: %.0f ms\n", best * 1000, bestShown * 1000);
    std::printf("item rows: heap per row: %.0f bytes (its four texts of ~100 characters included)\n", double(heap) / 100000.0);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must run before QApplication is constructed, because the platform plugin is chosen there. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ownerData();
    itemRows();
    return 0;
}
