// Painting of the list view: the per-cell colouring event on grabbed pixels, owner-data rows at a
// million, and the header's fixed widths under a real mouse drag.
#include "client/controls/tests/LogTableList.h"
#include "client/controls/tests/QtPrinters.h"
#include "client/controls/ucListView.h"
#include "client/colors/SystemColor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The background of a cell that nobody coloured, read from the palette's Inactive group and not
// from whichever group is current.
QColor base(const QAbstractItemView* view)
{
    return view->palette().color(QPalette::Inactive, QPalette::Base);
}

TEST(ucListViewPaint, RowColoursComeFromOnSubItemPrePaintOnlyWithProcess)
{
    // What the handler answers for one row and the colour expected on the grabbed image.
    struct Case {
        const char* name;
        quint32 back;
        bool process;
        QColor expected;   // invalid: the list's own background
    };
    // The lowest byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33. A system colour
    // is a code and not a mix, so it is looked up in the application's palette. In the last case a
    // colour is set but process stays false, and the colour must be ignored.
    const Case cases[] = {
        {"plain colour", 0x0000FFu, true, QColor(255, 0, 0)},
        {"blue-green-red order", 0x00336699u, true, QColor(0x99, 0x66, 0x33)},
        {"system colour: button face", kColorButtonFace, true, QGuiApplication::palette().color(QPalette::Button)},
        {"process false keeps default", 0x0000FF00u, false, QColor()},
    };
    LogTableList t(true);
    const int rows = int(std::size(cases));
    // Row i stands for case i. The handler looks its answer up by row, so the two must stay in
    // step.
    for (int i = 0; i < rows; ++i) {
        t.lv.ItemAdd(i, cases[i].name, 0, 0);
        t.lv.setSubItemText(i, 1, "1");
    }
    QList<QPair<int, int>> asked;
    QObject::connect(&t.lv, &ucListView::OnSubItemPrePaint,
                     [&](int item, int subItem, quint32& back, quint32& fore, bool& process) {
                         // Every cell starts with process false and the list's own colours, so an
                         // answer given for one cell must not leak into the next.
                         EXPECT_FALSE(process);
                         EXPECT_EQ(back, t.lv.BackColor());
                         EXPECT_EQ(fore, t.lv.ForeColor());
                         asked.append({item, subItem});
                         back = cases[item].back;
                         process = cases[item].process;
                     });
    // Grabbing paints the list, and that is when the handler runs and fills the list of cells
    // asked about.
    const QImage image = t.grab();
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QColor want = cases[i].expected.isValid() ? cases[i].expected : base(t.view());
        for (int column = 0; column < 4; ++column) {
            EXPECT_EQ(t.blankPixel(image, i, column), want) << "column " << column;
            // The event comes for each column and not once per row, so a row coloured right across
            // was answered cell by cell.
            EXPECT_TRUE(asked.contains(QPair<int, int>(i, column)));
        }
    }
    // Switched off: nobody is asked and rows keep the list's colours.
    t.lv.setRaiseSubItemPrePaint(false);
    // Emptied so that the second grab is judged by itself.
    asked.clear();
    const QImage plain = t.grab();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(t.blankPixel(plain, 0, 1), base(t.view()));
}

TEST(ucListViewPaint, OwnerDataMillionRowsPaintAndScrollToTheEnd)
{
    LogTableList t(true);
    int reads = 0;
    // In this mode the list holds no texts and calls this reader when it needs one. The counter
    // shows how often that happens.
    ASSERT_TRUE(t.lv.SetOwnerData([&](int item, int subItem) {
        ++reads;
        return subItem == 2 ? QStringLiteral("10.0.%1.%2").arg(item / 256 % 256).arg(item % 256)
                            : QStringLiteral("r%1c%2").arg(item).arg(subItem);
    }));
    ASSERT_TRUE(t.lv.SetOwnerDataCount(1000000));
    EXPECT_EQ(t.lv.Count(), 1000000);
    EXPECT_TRUE(t.lv.OwnerData());
    EXPECT_EQ(t.lv.SubItemText(999999, 0), "r999999c0");
    // 999999 / 256 is 3906, and 3906 % 256 is 66; 999999 % 256 is 63. Row 999998 ends in .62, so
    // of the last two rows only the very last is coloured below.
    EXPECT_EQ(t.lv.SubItemText(999999, 2), "10.0.66.63");
    EXPECT_EQ(t.lv.SubItemText(1000000, 0), QString());
    // The texts and the rows belong to the owner, so the list refuses to write or add any.
    EXPECT_FALSE(t.lv.setSubItemText(0, 0, "owner's"));
    EXPECT_FALSE(t.lv.ItemAdd(0, "owner's", 0, 0));

    // Reads the list from inside its own painting, so these calls reach the reader too and count
    // towards the total.
    QObject::connect(&t.lv, &ucListView::OnSubItemPrePaint,
                     [&](int item, int, quint32& back, quint32&, bool& process) {
                         // The handler reads the row's host, as the table does.
                         if (t.lv.SubItemText(item, 2).endsWith(".63")) {
                             back = 0x00FF0000u;   // blue
                             process = true;
                         }
                     });
    // From here the counter covers only the scroll and one painting.
    reads = 0;
    ASSERT_TRUE(t.lv.ItemEnsureVisible(t.lv.Count() - 1));
    const QImage image = t.grab();
    const QRect viewport = t.view()->viewport()->rect();
    // The last row is the bottom one and whole.
    EXPECT_EQ(t.view()->indexAt(QPoint(5, viewport.bottom() - 1)).row(), 999999);
    const QRect last = t.cellRect(999999, 0);
    EXPECT_TRUE(viewport.contains(last)) << last.y() << " " << last.height() << " in " << viewport.height();
    EXPECT_EQ(t.blankPixel(image, 999999, 1), QColor(0, 0, 255));
    EXPECT_EQ(t.blankPixel(image, 999998, 1), base(t.view()));
    // Only what is on screen was read: a page of rows, not the list.
    EXPECT_GT(reads, 0);
    // The limit is loose, but far below the four million cells that reading the whole list would
    // take.
    EXPECT_LT(reads, 2000);

    // The owner's log grows: the new rows appear at the end and the old ones stay where they were.
    t.lv.setItemSelected(999990, true);
    ASSERT_TRUE(t.lv.SetOwnerDataCount(1000010));
    EXPECT_TRUE(t.lv.ItemSelected(999990));
    EXPECT_EQ(t.lv.SelectedCount(), 1);
    // The scroll position does not follow the new rows by itself here; the test asks for the new
    // last row, index 1000009.
    ASSERT_TRUE(t.lv.ItemEnsureVisible(t.lv.Count() - 1));
    QApplication::processEvents();
    EXPECT_EQ(t.view()->indexAt(QPoint(5, viewport.bottom() - 1)).row(), 1000009);
    // Unlike adding and editing, clearing is allowed on owner data.
    EXPECT_TRUE(t.lv.Clear());
    EXPECT_EQ(t.lv.Count(), 0);
}

TEST(ucListViewPaint, EnsureVisibleBeforeShownTakesEffectWhenShown)
{
    LogTableList t;
    t.lv.SetOwnerData([](int item, int) { return QString::number(item); });
    t.lv.SetOwnerDataCount(5000);
    // The list is not shown yet and its final size may still change, so the request is accepted
    // now and has to be remembered until there is a page to scroll.
    ASSERT_TRUE(t.lv.ItemEnsureVisible(4999));
    t.lv.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t.lv));
    // Tried repeatedly, because the scroll may need some turns of the event loop after the window
    // appears.
    QTRY_VERIFY(t.view()->viewport()->rect().contains(t.cellRect(4999, 0)));
}

TEST(ucListViewPaint, HeaderFixedWidthRefusesDividerDrags)
{
    struct Case {
        const char* name;
        bool fixed;
        bool changes;
    };
    // The same drag is done on both lists. The resizable one proves that the drag works at all;
    // without it, the fixed case could pass because the mouse missed the divider.
    for (const Case& c : {Case{"resizable", false, true}, Case{"fixed", true, false}}) {
        SCOPED_TRACE(c.name);
        LogTableList t(true);
        t.lv.setHeaderFixedWidth(c.fixed);
        // Listens from before the drag, so a column click caused by the drag would show up in the
        // count at the end.
        QSignalSpy columnClicks(&t.lv, &ucListView::ColumnClick);
        auto* table = qobject_cast<QTableView*>(t.view());
        ASSERT_NE(table, nullptr);
        QWidget* header = table->horizontalHeader()->viewport();
        const int y = header->height() / 2;
        // The last pixel of the first header button, where the divider can be gripped. For a width
        // of 200 that is x = 199.
        const int divider = t.lv.ColumnWidth(0) - 1;
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(divider, y));
        // Twelve moves of 5 pixels each, with the button still down, as a hand would drag.
        for (int x = divider + 5; x <= divider + 60; x += 5)
            QTest::mouseMove(header, QPoint(x, y));
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(divider + 60, y));
        // The first column starts at 200, so any other width means that the drag took effect.
        EXPECT_EQ(t.lv.ColumnWidth(0) != 200, c.changes) << t.lv.ColumnWidth(0);
        // Program changes still apply.
        EXPECT_TRUE(t.lv.setColumnWidth(0, 120));
        EXPECT_EQ(t.lv.ColumnWidth(0), 120);
        // A click in the middle of a header button is a column click.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(120 + 40, y));
        ASSERT_EQ(columnClicks.count(), 1);
        EXPECT_EQ(columnClicks.at(0).at(0).toInt(), 1);
    }
}

}  // namespace
