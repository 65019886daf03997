// Sorting the list view's rows: the four comparison types, the three orders, refusals, and the
// selection and focus staying with their rows.
#include "client/controls/ListSortKey.h"
#include "client/controls/tests/QtPrinters.h"
#include "client/controls/ucListView.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The texts of one column from top to bottom, as the rows stand now.
QStringList column(const ucListView& lv, int subItem)
{
    QStringList texts;
    for (int i = 0; i < lv.Count(); ++i)
        texts << lv.SubItemText(i, subItem);
    return texts;
}

// A list that is never shown, as sorting needs no window. Column 0 names each row after its first
// position and column 1 holds the key, so after a sort column 0 tells where each row came from,
// even when two keys are equal.
struct Sorted : ucListView {
    explicit Sorted(const QStringList& keys)
    {
        Initialize();
        ColumnAdd(0, "name", 100);
        ColumnAdd(1, "key", 100);
        for (int i = 0; i < keys.size(); ++i) {
            ItemAdd(i, QStringLiteral("row%1").arg(i), 0, 0);
            setSubItemText(i, 1, keys[i]);
        }
    }
};

TEST(ucListViewSort, TypesAndOrders)
{
    struct Case {
        const char* name;
        QStringList keys;
        int order;
        int type;
        QStringList expected;   // row names after the sort
    };
    // Rows with equal keys keep their order in both directions: "A" and "a" stay row1, row2 even
    // when descending, so that result is not the ascending one reversed. As numbers, " 2.5 KB" is
    // 2.5, "2,25" is 2.25, "abc" is 0 and "1e1" is 10, which gives row2, row1, row0, row3. A text
    // that is no date comes before all the dates.
    const Case cases[] = {
        {"text ignoring case", {"b", "A", "a", "C"}, 1, 0, {"row1", "row2", "row0", "row3"}},
        {"text ignoring case, descending", {"b", "A", "a", "C"}, -1, 0, {"row3", "row0", "row1", "row2"}},
        {"exact text: capitals first", {"b", "a", "B", "A"}, 1, 1, {"row3", "row2", "row1", "row0"}},
        {"numbers, not text", {"10", "9", "100", "-1"}, 1, 2, {"row3", "row1", "row0", "row2"}},
        {"numbers with units and blanks", {" 2.5 KB", "2,25", "abc", "1e1"}, 1, 2, {"row2", "row1", "row0", "row3"}},
        {"numbers descending, ties keep order", {"1", "2", "1", "2"}, -1, 2, {"row1", "row3", "row0", "row2"}},
        {"dates of several forms",
         {"06/May/2024:10:11:12 +0200", "2024-05-06 09:00:00", "05/05/2024", "not a date"},
         1,
         3,
         {"row3", "row2", "row1", "row0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so no earlier sort can affect the order of ties.
        Sorted lv(c.keys);
        ASSERT_TRUE(lv.Sort(1, c.order, c.type));
        EXPECT_EQ(column(lv, 0), c.expected);
        // Order 0 puts the rows back in the order of their indexes.
        ASSERT_TRUE(lv.Sort(1, 0, c.type));
        EXPECT_EQ(column(lv, 1), c.keys);
    }
}

TEST(ucListViewSort, RefusedSortsLeaveTheRows)
{
    struct Case {
        const char* name;
        int column;
        int order;
        int type;
    };
    // One step outside each range: orders run from -1 to 1 and types from 0 to 3. The column case
    // uses 5 in a list of two columns.
    const Case cases[] = {
        {"order 2", 1, 2, 0}, {"order -2", 1, -2, 0}, {"type 4", 1, 1, 4},
        {"type -1", 1, 1, -1}, {"no such column", 5, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sorted lv({"c", "a", "b"});
        EXPECT_FALSE(lv.Sort(c.column, c.order, c.type));
        // The keys are given unsorted, so a sort that reported failure but still moved rows would
        // be noticed.
        EXPECT_EQ(column(lv, 1), QStringList({"c", "a", "b"}));
    }
    ucListView owner;
    owner.Initialize();
    owner.ColumnAdd(0, "c", 10);
    owner.SetOwnerData([](int item, int) { return QString::number(item); });
    owner.SetOwnerDataCount(3);
    EXPECT_FALSE(owner.Sort(0, 1, 0));   // the owner sorts its own rows
}

TEST(ucListViewSort, SelectionFocusAndChecksFollowTheirRows)
{
    Sorted lv({"c", "a", "b"});
    lv.setCheckBoxes(true);
    lv.setItemSelected(0, true);   // "c"
    lv.setItemFocused(2, true);    // "b"
    lv.setItemChecked(1, true);    // "a"
    // Sorting "c", "a", "b" moves row 0 to 2, row 1 to 0 and row 2 to 1. Each row carries a
    // different mark, so a mark left behind at its old index would be found on the wrong text.
    ASSERT_TRUE(lv.Sort(1, 1, 0));
    EXPECT_EQ(column(lv, 1), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(lv.ItemSelected(2));
    EXPECT_TRUE(lv.ItemFocused(1));
    EXPECT_TRUE(lv.ItemChecked(0));
    EXPECT_EQ(lv.SelectedCount(), 1);
}

TEST(ListSortKey, NumbersAsPeopleWriteThem)
{
    struct Case {
        const char* text;
        double value;
    };
    // Reading stops where the text no longer makes a number: "1.2.3" gives 1.2, and "1e" gives 1
    // because no digits follow the exponent sign. A comma serves as a decimal point, a text
    // without a number counts as 0, and a value too large for a double becomes the largest finite
    // one.
    const Case cases[] = {
        {"42", 42},     {"  -3.5", -3.5},   {"+7x", 7},     {"1,5 MB", 1.5},  {"", 0},  {"abc", 0},
        {"1e3", 1000},  {"1e", 1},          {"2E-1", 0.2},  {"-", 0},         {"1.2.3", 1.2},
        {"1e999", 1.7976931348623157e308},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(listsort::numberValue(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(ListSortKey, DatesInTheirCommonForms)
{
    const double may6 = listsort::dateValue(u"2024-05-06");
    // Unreadable dates give a value that is not finite. Without this check the comparisons below
    // could pass simply because both sides had failed alike.
    EXPECT_TRUE(std::isfinite(may6));
    // The day comes first: this is 6 May, not 5 June.
    EXPECT_EQ(listsort::dateValue(u"06/05/2024"), may6);
    EXPECT_EQ(listsort::dateValue(u"6/5/2024"), may6);
    // Brackets are skipped and the zone is not applied; taking off the two hours would give 22:00
    // of the day before.
    EXPECT_EQ(listsort::dateValue(u"[06/May/2024:00:00:00 +0200]"), may6);
    // Values count milliseconds, so one second is 1000, and the minute in the next check is 60000.
    EXPECT_EQ(listsort::dateValue(u"2024-05-06T00:00:01") - may6, 1000);
    EXPECT_EQ(listsort::dateValue(u"06/05/2024 00:01") - may6, 60000);
    // An unreadable text is below even a very early date, which is what puts such rows first in an
    // ascending sort.
    EXPECT_LT(listsort::dateValue(u"yesterday"), listsort::dateValue(u"01/01/1900"));
    EXPECT_FALSE(std::isfinite(listsort::dateValue(u"")));
}

}  // namespace
