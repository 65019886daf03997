// The "Resumen" tab inside hvclient's window: placed and resized with the other pages, following the
// log the window receives, and a click on one of its entries showing the table filtered by it.
#include "WindowTestSupport.h"

#include "client/controls/ctlTabs.h"
#include "client/controls/ucListView.h"
#include "client/summary/widgets/SummaryView.h"
#include "client/table/widgets/TableView.h"

#include <QTreeWidget>

namespace {

QByteArray accessLog()
{
    QByteArray text;
    for (int i = 0; i < 9; ++i) {
        const bool missing = i % 3 == 0;
        text += "10.0.0." + QByteArray::number(i % 4) + " - - [18/Dec/2026:07:00:0" + QByteArray::number(i)
            + " +0000] \"GET " + (missing ? "/missing" : "/page" + QByteArray::number(i)) + " HTTP/1.1\" "
            + (missing ? "404" : "200") + " 512 \"-\" \"Mozilla/5.0\"\r\n";
    }
    return text;
}

// The entry of `list` whose first column is `text`, once the tab has shown its figures.
QTreeWidgetItem* entry(QTreeWidget* list, const QString& text)
{
    QTreeWidgetItem* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        const auto items = list->findItems(text, Qt::MatchExactly, 0);
        found = items.isEmpty() ? nullptr : items.first();
        return found != nullptr;
    }, 10000);
    return shown ? found : nullptr;
}

TEST_F(WindowTest, TheSummaryTabIsPlacedWithThePagesAndItsEntriesFilterTheTable)
{
    writeSettings();
    auto w = start();
    w->tabs->setSelectedTab(4);
    w->connection().onLogComplete(LogSnapshot::fromText(accessLog()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->summaryView->isVisible(); }, 10000));

    // The page covers the same place as the table's, and follows the window when it shrinks (the
    // offscreen screen is no larger than the window starts).
    EXPECT_EQ(w->summaryView->geometry(), w->lv->geometry());
    const QSize before = w->summaryView->size();
    EXPECT_GT(before.width(), 400);
    w->resize(w->minimumSize());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->summaryView->width() < before.width(); }, 10000));
    EXPECT_LT(w->summaryView->height(), before.height());
    EXPECT_EQ(w->summaryView->geometry(), w->lv->geometry());

    // A click on the path behind the 404 answers shows the table with only those lines.
    auto* list = w->summaryView->findChild<QTreeWidget*>(QStringLiteral("paths4xx"));
    ASSERT_TRUE(list);
    QTreeWidgetItem* missing = entry(list, QStringLiteral("/missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(w->summaryView->report().requests, 9);
    EXPECT_EQ(w->summaryView->report().classes[4], 3);
    list->scrollToItem(missing);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(missing).center());
    EXPECT_EQ(w->tabs->SelectedTab(), 2);
    EXPECT_EQ(w->lv->filter(), QStringLiteral("estado:4xx /missing"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lv->lv()->Count() == 3; }, 10000)) << w->lv->lv()->Count();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(w->lv->lv()->SubItemText(row, 0), QStringLiteral("/missing"));

    // A visitor's entry filters by its address.
    w->tabs->setSelectedTab(4);
    auto* visitors = w->summaryView->findChild<QTreeWidget*>(QStringLiteral("visitors"));
    ASSERT_TRUE(visitors);
    QTreeWidgetItem* visitor = entry(visitors, QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(visitor);
    QTest::mouseClick(visitors->viewport(), Qt::LeftButton, {}, visitors->visualItemRect(visitor).center());
    EXPECT_EQ(w->tabs->SelectedTab(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->lv->lv()->Count() == 2; }, 10000)) << w->lv->lv()->Count();
}

} // namespace
