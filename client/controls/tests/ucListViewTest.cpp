// The list view as a widget: real views under the offscreen platform, driven with QTest input and
// checked on grabbed pixels where colour is the behaviour.
#include "client/controls/tests/LogTableList.h"
#include "client/controls/tests/QtPrinters.h"
#include "client/controls/ucListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(ucListView, BeforeInitializeEverythingIsEmptyAndRefused)
{
    // Until Initialize there is no view behind the control. Calls must still return: false for
    // changes, -1 for searches, and empty or null for reads.
    ucListView lv;
    EXPECT_FALSE(lv.ItemAdd(0, "a"));
    EXPECT_FALSE(lv.ColumnAdd(0, "c", 10));
    EXPECT_FALSE(lv.Clear());
    EXPECT_EQ(lv.Count(), 0);
    EXPECT_EQ(lv.SubItemText(0, 0), QString());
    EXPECT_EQ(lv.ItemFindText("a"), -1);
    EXPECT_EQ(lv.GetHWND(), nullptr);
    EXPECT_TRUE(lv.Initialize());
    EXPECT_TRUE(lv.Initialize());   // a second call does nothing
    EXPECT_NE(lv.GetHWND(), nullptr);
}

TEST(ucListView, FirstItemAddTakesTheFocusWithoutItemClick)
{
    LogTableList t;
    t.show();
    // Made before the first row is added, so it would catch an ItemClick raised by the focus
    // moving in code.
    QSignalSpy clicks(&t.lv, &ucListView::ItemClick);
    ASSERT_TRUE(t.lv.ItemAdd(0, "first", 0, 0));
    EXPECT_TRUE(t.lv.ItemFocused(0));
    EXPECT_FALSE(t.lv.ItemSelected(0));
    ASSERT_TRUE(t.lv.ItemAdd(1, "second", 0, 0));
    // Goes in above the others, so "first" moves to 1 and "second" to 2.
    ASSERT_TRUE(t.lv.ItemAdd(0, "new top", 0, 0));
    // Adding to a non-empty list moves no focus: it stays on the row "first", now at index 1.
    EXPECT_TRUE(t.lv.ItemFocused(1));
    EXPECT_EQ(t.lv.ItemFindState(-1, ucListView::kStateFocused), 1);
    EXPECT_EQ(clicks.count(), 0);

    // Selecting a row with the mouse raises ItemClick once; pressing it again raises it for the focused row.
    QTest::mouseClick(t.view()->viewport(), Qt::LeftButton, {}, t.cellRect(2, 1).center());
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).toInt(), 2);
    // Neither the selection nor the focus changes this time, so ItemClick cannot depend on a
    // change alone.
    QTest::mouseClick(t.view()->viewport(), Qt::LeftButton, {}, t.cellRect(2, 1).center());
    ASSERT_EQ(clicks.count(), 2);
    EXPECT_EQ(clicks.at(1).at(0).toInt(), 2);
    // Space on the focused row.
    QTest::keyClick(t.view(), Qt::Key_Space);
    ASSERT_EQ(clicks.count(), 3);
    EXPECT_EQ(clicks.at(2).at(0).toInt(), 2);
    // Repeated clicks and space left the one row selected instead of toggling it or adding to it.
    EXPECT_EQ(t.lv.SelectedCount(), 1);
}

TEST(ucListView, CellTextsReadBackAtMost256Characters)
{
    LogTableList t;
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // One visible character that takes two of the counted units, for checking what happens when
    // the limit falls inside it.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");   // two UTF-16 units
    // In the fourth case 255 units and the pair make 257, so cutting at 256 would leave half a
    // pair; the whole pair is dropped and 255 remain. In the fifth, 254 and the pair make exactly
    // 256 and both stay.
    const Case cases[] = {
        {"300 characters", QString(300, 'x'), QString(256, 'x')},
        {"256 characters", QString(256, 'y'), QString(256, 'y')},
        {"empty", QString(), QString()},
        {"pair across the limit", QString(255, 'z') + smile + "tail", QString(255, 'z')},
        {"pair before the limit", QString(254, 'z') + smile + "tail", QString(254, 'z') + smile},
    };
    ASSERT_TRUE(t.lv.ItemAdd(0, "row", 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(t.lv.setSubItemText(0, 3, c.text));
        EXPECT_EQ(t.lv.SubItemText(0, 3), c.expected);
        // The row's own text has the same limit as the texts in the other columns.
        ASSERT_TRUE(t.lv.setItemText(0, c.text));
        EXPECT_EQ(t.lv.ItemText(0), c.expected);
    }
}

TEST(ucListView, OutOfRangeValuesAreRefusedOrLimited)
{
    LogTableList t;
    ASSERT_TRUE(t.lv.ItemAdd(0, "a", 0, 0));
    EXPECT_FALSE(t.lv.setSubItemText(1, 0, "x"));      // no such row
    EXPECT_FALSE(t.lv.setSubItemText(0, 4, "x"));      // no such column
    EXPECT_FALSE(t.lv.setSubItemText(-1, 0, "x"));
    EXPECT_EQ(t.lv.SubItemText(0, -3), QString());
    EXPECT_FALSE(t.lv.ItemAdd(-1, "neg", 0, 0));
    // A position that is too high is moved to the end, while a negative one is refused.
    EXPECT_TRUE(t.lv.ItemAdd(1000, "end", 0, 0));       // past the end appends
    EXPECT_EQ(t.lv.ItemText(1), "end");
    EXPECT_FALSE(t.lv.ItemRemove(2));
    EXPECT_FALSE(t.lv.ItemEnsureVisible(5));
    EXPECT_FALSE(t.lv.setItemSelected(7, true));
    // Widths are limited to 0 up to 32767 and the call still succeeds, unlike a wrong row or
    // column.
    EXPECT_TRUE(t.lv.setColumnWidth(0, 100000));
    EXPECT_EQ(t.lv.ColumnWidth(0), 32767);
    EXPECT_TRUE(t.lv.setColumnWidth(0, -5));
    EXPECT_EQ(t.lv.ColumnWidth(0), 0);
    // An unknown mode, border or scale is not kept: the settings read back as 1, 2 and 3.
    t.lv.setViewMode(9);
    EXPECT_EQ(t.lv.ViewMode(), 1);
    t.lv.setBorderStyle(-1);
    EXPECT_EQ(t.lv.BorderStyle(), 2);
    t.lv.setScaleMode(12);
    EXPECT_EQ(t.lv.ScaleMode(), 3);
    // Changing a column's alignment to an unknown value is refused, although adding a column with
    // one, as below, succeeds.
    EXPECT_FALSE(t.lv.setColumnAlign(1, 3));
    EXPECT_FALSE(t.lv.ColumnAutosize(1, -3));
    EXPECT_TRUE(t.lv.ColumnAdd(99, "appended", 50, 7));   // unknown alignment: left
    // There were four columns, so position 99 becomes index 4.
    EXPECT_EQ(t.lv.ColumnCount(), 5);
    EXPECT_EQ(t.lv.ColumnAlign(4), 0);
    EXPECT_EQ(t.lv.ColumnText(4), "appended");
}

TEST(ucListView, FontAndFocusReachTheViews)
{
    LogTableList t;
    t.show();
    t.lv.ItemAdd(0, "row", 0, 0);
    // Taken before the font changes, because the row height is compared with itself and not with a
    // fixed number.
    const int before = t.cellRect(0, 0).height();
    QFont big = t.lv.Font();
    big.setPointSize(big.pointSize() * 3);
    t.lv.setFont(big);
    // The font is three times as large; asking only for more than double leaves room for spacing
    // that does not grow with it.
    EXPECT_GT(t.cellRect(0, 0).height(), before * 2);
    EXPECT_EQ(t.view()->font().pointSize(), big.pointSize());
    t.lv.activateWindow();
    t.lv.setFocus();
    // The focus is given to the list, but the view inside must receive it. The window may become
    // active a little later, hence the retries.
    QTRY_VERIFY(t.view()->hasFocus());
    // Changing the mode puts another view in place, and the focus has to move along with it or the
    // keyboard would stop working.
    t.lv.setViewMode(3);
    EXPECT_TRUE(t.view()->hasFocus());   // the icon view now
}

// 32767 is the largest signed 16-bit number. The rows used below are all beyond it, so an index
// squeezed into 16 bits anywhere on the way would fail here.
TEST(ucListView, MoreThan32767RowsWork)
{
    LogTableList t;
    for (int i = 0; i < 40000; ++i)
        ASSERT_TRUE(t.lv.ItemAdd(i, QString::number(i), 0, 0));
    EXPECT_EQ(t.lv.Count(), 40000);
    EXPECT_TRUE(t.lv.setSubItemText(39999, 2, "10.0.0.1"));
    EXPECT_EQ(t.lv.SubItemText(39999, 2), "10.0.0.1");
    EXPECT_TRUE(t.lv.setItemSelected(35000, true));
    // Called without arguments, it finds the selected row from the top of the list.
    EXPECT_EQ(t.lv.ItemFindState(), 35000);
    EXPECT_EQ(t.lv.ItemFindText("39000"), 39000);
    EXPECT_TRUE(t.lv.ItemEnsureVisible(t.lv.Count() - 1));
}

}  // namespace
