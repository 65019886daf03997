// The table in hvclient's window: refilled on a completed log only while "Tabla" is selected, the colour
// options of the "Opciones" menu and the export item of "Archivo".
#include "WindowTestSupport.h"

#include "client/table/widgets/TableView.h"
#include "client/controls/ctlTabs.h"
#include "client/controls/ucListView.h"
#include "client/colors/SystemColor.h"
#include "client/colors/modUserColor.h"
#include "client/connection/tests/ConnectionTestSupport.h"

#include <QMenuBar>
#include <QTableView>

namespace {

QByteArray logOf(int lines)
{
    QByteArray text = sampleLines(0, lines);
    text.chop(1);
    return text.replace("\n", "\r\n");
}

QColor rowColor(TableView& table, int row)
{
    auto* view = qobject_cast<QTableView*>(table.lv()->GetHWND());
    const QImage image = view->viewport()->grab().toImage();
    const QRect cell = view->visualRect(view->model()->index(row, 0));
    return image.pixelColor(cell.right() - 6, cell.center().y());
}

TEST_F(WindowTest, TheTableRefillsOnlyWhileItsTabIsSelected)
{
    writeSettings();
    auto w = start();
    EXPECT_EQ(w->lv->lv()->ColumnCount(), 8);   // set up at start-up (the server column hidden)

    w->tabs->setSelectedTab(2);
    w->connection().onLogComplete(LogSnapshot::fromText(logOf(3)));
    EXPECT_EQ(w->lv->lv()->Count(), 3);
    EXPECT_EQ(w->lv->lv()->SubItemText(2, 0), QStringLiteral("/page2.html"));

    // In front of the diagram: a new log and both options change nothing in the table yet...
    w->tabs->setSelectedTab(3);
    w->connection().onLogComplete(LogSnapshot::fromText(logOf(5)));
    w->mColorUsers->trigger();
    w->mRowColors->trigger();
    EXPECT_EQ(setting(QStringLiteral("colorusers")), QStringLiteral("1"));
    EXPECT_EQ(setting(QStringLiteral("rowcolors")), QStringLiteral("0"));
    EXPECT_EQ(w->lv->lv()->Count(), 3);

    // ...until "Tabla" is selected: then the rows are the new log's, in their visitors' colours.
    w->tabs->setSelectedTab(2);
    EXPECT_EQ(w->lv->lv()->Count(), 5);
    QTRY_VERIFY(w->lv->isVisible());
    EXPECT_EQ(rowColor(*w->lv, 0), modUserColor::UserColor(0));
    EXPECT_EQ(rowColor(*w->lv, 4), modUserColor::UserColor(4));

    w->mColorUsers->trigger();
    w->mRowColors->trigger();
    EXPECT_EQ(rowColor(*w->lv, 0), toQColor(kColorButtonFace));
}

TEST_F(WindowTest, TheFileMenuExportsTheTable)
{
    writeSettings();
    auto w = start();
    QMenu* file = w->menuBar()->actions().first()->menu();
    ASSERT_TRUE(file);
    QAction* exportItem = nullptr;
    for (QAction* action : file->actions()) {
        if (action->text() == QStringLiteral("Exportar tabla (CSV)..."))
            exportItem = action;
    }
    ASSERT_TRUE(exportItem);

    w->tabs->setSelectedTab(2);
    w->connection().onLogComplete(LogSnapshot::fromText(logOf(2)));
    const QString csv = path(QStringLiteral("t.csv"));
    w->lv->setAskSavePath([csv] { return csv; });
    exportItem->trigger();
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().count("\r\n"), 3);
}

} // namespace
