/*
 * Drives a real, visible table widget with small synthetic logs and checks cell texts, painted
 * pixels, stored settings and exported bytes. Most tests hand a log over as a snapshot and refill,
 * which leaves the rows ready at once; two go through a log index instead, where appended lines
 * are taken in directly and a filtered refill runs in slices. Typed filters and scrolling finish
 * in the event loop, so those checks poll rather than compare straight away. Visitor colours come
 * from a numbering shared with the diagram, and several tests compare painted cells with it. Where
 * rows can be built in two ways, a second object built in one go serves as the reference.
 */
#include "client/settings/ClientSettings.h"
#include "client/table/TableRow.h"
#include "client/table/widgets/TableView.h"
#include "client/controls/ucListView.h"
#include "client/diagram/DiagramRenderer.h"
#include "client/colors/SystemColor.h"
#include "client/colors/VisitorColorNumbers.h"
#include "client/log/LogIndex.h"
#include "client/colors/modUserColor.h"
#include "client/table/tests/TableLogTestLines.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The member order matters. Members are destroyed in reverse, so the view goes first, while the
// flag its callback reads and the folder holding the settings file still exist.
class TableViewTest : public ::testing::Test
{
protected:
    // The settings path is set before LVInit because LVInit reads the stored options; the other
    // way round, a test would start from whatever file was in use before. The window must be
    // exposed before the tests grab its pixels or send it clicks.
    void SetUp() override
    {
        // The expected texts use the C locale's decimal point, as in "1.43 MB"; the machine's own
        // locale might write a comma.
        QLocale::setDefault(QLocale::c());
        ClientSettings::setFilePath(m_dir.filePath("hvclient.ini"));
        ASSERT_TRUE(ClientSettings::ensureFileExists());
        m_view.resize(1200, 420);
        m_view.LVInit();
        m_view.setIsTableSelected([this] { return m_tableSelected; });
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    // The snapshot route filters during the refill itself, so callers can read the row count right
    // after this returns, even with a filter set.
    void fill(const QList<QByteArray>& lines)
    {
        m_view.setSnapshot(LogSnapshot::fromText(tableLogText(lines)));
        m_view.FillLV();
    }

    QTableView* table() const { return qobject_cast<QTableView*>(m_view.lv()->GetHWND()); }

    // The painted background of a cell, away from its text and its grid lines.
    QColor cellColor(const QImage& image, int row, int column) const
    {
        // The column is the model's number, not its place on screen; visualRect allows for moved
        // columns. The rectangle is in viewport coordinates, which are also the coordinates of the
        // image from grab() at a device pixel ratio of 1.
        const QRect cell = table()->visualRect(table()->model()->index(row, column));
        return image.pixelColor(cell.right() - 6, cell.center().y());
    }

    // Takes the viewport alone, without the header, so row 0 starts at the top of the image when
    // scrolled to the start.
    QImage grab() const { return table()->viewport()->grab().toImage(); }

    // rowAt gives -1 where no row lies, so lastVisibleRow is -1 when the rows do not reach the
    // bottom of the viewport. Use it only with logs long enough to fill the view.
    int firstVisibleRow() const { return table()->rowAt(0); }
    int lastVisibleRow() const { return table()->rowAt(table()->viewport()->height() - 1); }

    // Asked of the control rather than written as a constant, so the checks hold under another
    // palette.
    QColor plain() const { return toQColor(m_view.lv()->BackColor()); }

    QTemporaryDir m_dir;
    bool m_tableSelected = true;
    TableView m_view;
};

// The path and size carry the row's position, so a row can be recognised after filtering or
// sorting: row 3 asks for "/p3" and has the size 300.
QList<QByteArray> linesWithHosts(const QList<QByteArray>& hosts)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < hosts.size(); ++i)
        lines.append(tableLogLine(hosts[i], "GET /p" + QByteArray::number(i), QByteArray::number(100 * i), "A"));
    return lines;
}

TEST_F(TableViewTest, SetsUpTheListAndItsColumns)
{
    ucListView* lv = m_view.lv();
    EXPECT_EQ(lv->ViewMode(), 1);
    EXPECT_EQ(lv->BorderStyle(), 2);
    EXPECT_TRUE(lv->GridLines());
    EXPECT_TRUE(lv->FullRowSelect());
    EXPECT_TRUE(lv->RaiseSubItemPrePaint());
    // The eighth, "Servidor", shows only for a log merged from several services.
    ASSERT_EQ(lv->ColumnCount(), 8);
    // Both arrays follow the column numbers, not the order on screen: "Hora" is column 4 yet
    // stands first in the window. The same numbers are what "hiddencolumns" stores.
    const QStringList titles = {"Archivo", "Tamaño", "Host", "Agente", "Hora", "Método", "Estado", "Servidor"};
    const int widths[] = {200, 80, 150, 400, 150, 60, 55, 90};
    for (int c = 0; c < 6; ++c) {   // the last column on screen (Agente) takes the width left over
        EXPECT_EQ(lv->ColumnText(c), titles[c]);
        if (c != ColumnAgent)
            EXPECT_EQ(lv->ColumnWidth(c), widths[c]);
    }
    // On screen in reading order.
    EXPECT_EQ(m_view.shownColumns(), (std::vector<int>{ColumnTime, ColumnMethod, ColumnPath, ColumnStatus, ColumnSize,
                                                       ColumnHost, ColumnAgent}));
    EXPECT_TRUE(table()->horizontalHeader()->stretchLastSection());
    // These are the defaults of a new settings file: shading and error marks on, visitor colours
    // off.
    EXPECT_TRUE(m_view.rowColorsAction()->isChecked());
    EXPECT_FALSE(m_view.colorUsersAction()->isChecked());
    EXPECT_TRUE(m_view.markErrorsAction()->isChecked());
}

TEST_F(TableViewTest, RowsOfTheLogWithTheLastRowShown)
{
    fill({tableLogLine("10.0.0.1", "GET /index.html", "2326", "TestAgent/1.0"),
          tableLogLine("10.0.0.1", "POST /form", "10", "X/1"), ""});
    ucListView* lv = m_view.lv();
    ASSERT_EQ(lv->Count(), 2);   // none for the empty line after the final line break
    // Sizes are shown in scaled units: 2326 / 1024 is about 2.27 and shows as "2 KB", while 10
    // stays in bytes.
    const QStringList row0 = {"/index.html", "2 KB", "10.0.0.1", "TestAgent/1.0", "06/05/2006 10:00:00", "GET", "200"};
    const QStringList row1 = {"/form", "10 bytes", "10.0.0.1", "X/1", "06/05/2006 10:00:00", "POST", "200"};
    for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(lv->SubItemText(0, c), row0[c]);
        EXPECT_EQ(lv->SubItemText(1, c), row1[c]);
    }
    EXPECT_EQ(m_view.countLabel()->text(), "2 de 2 filas");

    // The cut first line of a tail is no row either.
    m_view.setSnapshot(LogSnapshot::fromText("ut end\r\n" + tableLogLine("h", "GET /x", "1", "A") + "\r\n"), true);
    // With the flag set, "ut end" is taken as the rest of a line that began before the tail, so
    // only the /x request becomes a row.
    m_view.FillLV();
    ASSERT_EQ(lv->Count(), 1);
    EXPECT_EQ(lv->SubItemText(0, ColumnPath), "/x");
}

// Row numbers beyond the signed 16-bit range must survive the whole way from the fill to the paint
// handler.
TEST_F(TableViewTest, FortyThousandLinesFillTheTableAndTheLastRowIsVisible)
{
    QList<QByteArray> hosts;
    for (int i = 0; i < 40000; ++i)
        hosts.append("10.1." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250));
    m_view.colorUsersAction()->trigger();
    fill(linesWithHosts(hosts));
    ASSERT_EQ(m_view.lv()->Count(), 40000);
    EXPECT_EQ(m_view.lv()->SubItemText(39999, 0), "/p39999");
    QTRY_COMPARE(lastVisibleRow(), 39999);
    // Rows past 32,767 are painted in their visitor's colour.
    const QImage image = grab();
    EXPECT_EQ(cellColor(image, 39999, 3), modUserColor::UserColor(39999));
    EXPECT_EQ(cellColor(image, 39998, 3), modUserColor::UserColor(39998));
}

TEST_F(TableViewTest, EvenRowsAreShadedWithTheButtonFace)
{
    fill(linesWithHosts({"10.0.0.1", "10.0.0.2", "name", "::1", "10.0.0.1", "10.0.0.3"}));
    const QImage image = grab();
    const QColor face = toQColor(kColorButtonFace);
    // If the two colours were equal, the loop below would pass without any shading being painted.
    ASSERT_NE(face, plain());
    // Rows count from 0, so the first row is a shaded one. The hosts mix addresses and names
    // because shading depends on the row's position alone.
    for (int row = 0; row < 6; ++row) {
        for (int column : {1, 3})
            EXPECT_EQ(cellColor(image, row, column), row % 2 == 0 ? face : plain()) << row << "/" << column;
    }
}

// Only dotted addresses get a colour here; "name" and "::1" keep the plain background. Repeated
// hosts take the colour of their first row, and the row shading, on by default, gives way to
// visitor colours.
TEST_F(TableViewTest, VisitorsHaveOneColourAndOtherHostsThePlainOne)
{
    m_view.setColorUsers(true);
    fill(linesWithHosts({"10.0.0.1", "name", "10.0.0.2", "::1", "10.0.0.1", "10.0.0.2"}));
    const QImage image = grab();
    const QColor first = modUserColor::UserColor(0);
    const QColor second = modUserColor::UserColor(1);
    ASSERT_NE(first, second);
    const QColor expected[] = {first, plain(), second, plain(), first, second};   // never shaded
    for (int row = 0; row < 6; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(cellColor(image, row, column), expected[row]) << row << "/" << column;
    }
    // The diagram asks the same numbering and gets the same colours.
    EXPECT_EQ(modUserColor::GetUserIndex(1, "10.0.0.1"), 0);
    EXPECT_EQ(modUserColor::GetUserIndex(1, "10.0.0.2"), 1);
    EXPECT_EQ(modUserColor::colUsers().size(), 4);   // the other hosts are numbered after them

    // The text colour follows the brightness of the visitor's colour.
    for (int row : {0, 2}) {
        // The handler answers through its reference parameters. The text colour starts at an
        // arbitrary value and process at false, so a handler that did nothing would be noticed.
        // Row / 2 gives the visitor number: row 0 is visitor 0 and row 2 is visitor 1.
        quint32 back = 0;
        quint32 fore = 0x123456;
        bool process = false;
        emit m_view.lv()->OnSubItemPrePaint(row, 0, back, fore, process);
        EXPECT_TRUE(process);
        EXPECT_EQ(fore, TextColorOn(modUserColor::UserColorSum(row / 2)));
    }
}

// A row's colour must depend on its host and not on which rows were painted before it, so the
// table is scrolled to the start and back and the colours are compared at each stop.
TEST_F(TableViewTest, ColoursDoNotChangeWhenScrolling)
{
    // 600 rows over 40 visitors, first seen in a shuffled order.
    QList<QByteArray> hosts;
    // Because 7 and 40 share no factor, each block of 40 rows holds all 40 hosts once, beginning
    // 0, 7, 14; i / 40 shifts the next block by one. Hosts therefore appear neither in numeric
    // order nor at a fixed row pattern.
    for (int i = 0; i < 600; ++i)
        hosts.append("192.168.0." + QByteArray::number((i * 7 + i / 40) % 40));
    m_view.setColorUsers(true);
    fill(hosts.isEmpty() ? QList<QByteArray>() : linesWithHosts(hosts));
    QTRY_COMPARE(lastVisibleRow(), 599);

    // Rows whose middle is in view (the first and last may be cut).
    auto rowsInView = [this] {
        QList<int> rows;
        for (int row = firstVisibleRow(); row <= lastVisibleRow(); ++row) {
            // cellColor samples the middle of the cell, so a row whose middle lies outside the
            // viewport would be read outside the image.
            const int middle = table()->visualRect(table()->model()->index(row, 2)).center().y();
            if (middle >= 0 && middle < table()->viewport()->height())
                rows.append(row);
        }
        return rows;
    };
    auto visibleColors = [&] {
        const QImage image = grab();
        QList<QColor> colors;
        for (int row : rowsInView())
            colors.append(cellColor(image, row, 2));
        return colors;
    };
    // Worked out from the hosts and the shared numbering alone, without the painted image, so it
    // can serve as the expected value for both scroll positions.
    auto expectedColors = [&] {
        QList<QColor> colors;
        for (int row : rowsInView())
            colors.append(modUserColor::UserColor(modUserColor::GetUserIndex(1, hosts[row])));
        return colors;
    };
    const QList<QColor> atEnd = visibleColors();
    // Two empty lists would compare equal; this makes sure that enough rows were really looked at.
    ASSERT_GT(atEnd.size(), 10);
    EXPECT_EQ(atEnd, expectedColors());

    m_view.lv()->ItemEnsureVisible(0);
    QTRY_COMPARE(firstVisibleRow(), 0);
    const QList<QColor> atStart = visibleColors();
    EXPECT_EQ(atStart, expectedColors());

    m_view.lv()->ItemEnsureVisible(599);
    QTRY_COMPARE(lastVisibleRow(), 599);
    EXPECT_EQ(visibleColors(), atEnd);
    // Painting changed nothing in the shared numbering: still 40 visitors in order of first request.
    EXPECT_EQ(modUserColor::colUsers().size(), 40);
    EXPECT_EQ(modUserColor::colUsers().first().IP, hosts.first());
}

// The order is the point: the table numbers the visitors first, and the diagram, drawn later from
// its own snapshot of the same text, must reuse those numbers instead of starting again.
TEST_F(TableViewTest, TheDiagramDrawsEachVisitorInItsTableColour)
{
    const QList<QByteArray> hosts = {"name", "10.0.0.7", "10.0.0.3", "10.0.0.7", "::1", "10.0.0.9", "10.0.0.3"};
    m_view.setColorUsers(true);
    fill(linesWithHosts(hosts));
    const QImage table = grab();
    QList<QColor> tableColors;
    for (int row : {1, 2, 5})
        tableColors.append(cellColor(table, row, 0));

    DiagramRenderer renderer;
    QImage diagram(900, 700, QImage::Format_RGB32);
    diagram::Sources sources;
    sources.snapshot = LogSnapshot::fromText(tableLogText(linesWithHosts(hosts)));
    renderer.draw(diagram, sources, diagram::Options());

    // The diagram finds the table's numbers (and numbers the hosts the table leaves uncoloured after
    // them), so each dotted visitor's box has the colour of its rows.
    EXPECT_EQ(modUserColor::GetUserIndex(1, "10.0.0.7"), 0);
    EXPECT_EQ(modUserColor::GetUserIndex(1, "10.0.0.3"), 1);
    EXPECT_EQ(modUserColor::GetUserIndex(1, "10.0.0.9"), 2);
    // Searching for the exact colour avoids any knowledge of the diagram's layout. The mask drops
    // the alpha byte, and the limit of 50 pixels asks for a filled area rather than a few chance
    // matches.
    for (const QColor& color : tableColors) {
        qsizetype pixels = 0;
        for (int y = 0; y < diagram.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(diagram.constScanLine(y));
            for (int x = 0; x < diagram.width(); ++x)
                pixels += (line[x] & 0xffffff) == (color.rgb() & 0xffffff);
        }
        EXPECT_GT(pixels, 50) << color.name().toStdString();
    }
    // The table's colours stay after the diagram has drawn.
    EXPECT_EQ(grab(), table);
}

// With another tab selected, FillLV leaves the rows alone, so the options are stored while the two
// old rows stay, although a log of five is already waiting. Selecting the tab does nothing by
// itself either; the next FillLV brings the new log in.
TEST_F(TableViewTest, TogglingWhileAnotherTabIsSelectedStoresButDoesNotRefill)
{
    fill(linesWithHosts({"10.0.0.1", "10.0.0.2"}));
    m_tableSelected = false;
    m_view.setSnapshot(LogSnapshot::fromText(tableLogText(linesWithHosts({"a", "b", "c", "d", "e"}))));

    m_view.colorUsersAction()->trigger();
    // "?" is the default GS returns when nothing is stored, so it tells a missing entry from a
    // stored "0" or "1".
    EXPECT_EQ(GS("colorusers", "?"), "1");
    m_view.rowColorsAction()->trigger();
    EXPECT_EQ(GS("rowcolors", "?"), "0");
    EXPECT_EQ(m_view.lv()->Count(), 2);
    EXPECT_EQ(m_view.lv()->SubItemText(0, 2), "10.0.0.1");

    m_tableSelected = true;
    m_view.FillLV();
    EXPECT_EQ(m_view.lv()->Count(), 5);

    // A new table reads the stored options.
    TableView other;
    other.LVInit();
    EXPECT_TRUE(other.colorUsersAction()->isChecked());
    EXPECT_FALSE(other.rowColorsAction()->isChecked());
}

TEST_F(TableViewTest, FilterFieldHidesRowsAndEscapeClearsIt)
{
    fill(linesWithHosts({"10.0.0.1", "10.0.0.2", "10.0.0.1", "name", "10.0.0.12"}));
    QLineEdit* field = m_view.filterField();
    field->setFocus();
    QTest::keyClicks(field, "10.0.0.1");
    QTRY_COMPARE(m_view.lv()->Count(), 3);   // 10.0.0.1 twice and 10.0.0.12
    EXPECT_EQ(m_view.countLabel()->text(), "3 de 5 filas");
    EXPECT_EQ(m_view.lv()->SubItemText(2, 2), "10.0.0.12");

    // A new log keeps the filter.
    fill(linesWithHosts({"10.0.0.1", "10.0.0.2", "10.0.0.1", "name", "10.0.0.12", "10.0.0.1"}));
    EXPECT_EQ(m_view.lv()->Count(), 4);
    EXPECT_EQ(m_view.countLabel()->text(), "4 de 6 filas");

    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    // Unlike typing, Escape takes effect before the key event returns, so no polling is needed
    // here.
    EXPECT_EQ(m_view.lv()->Count(), 6);

    // The window's way in (a visitor double-clicked in the diagram).
    m_view.setFilter("NAME");
    EXPECT_EQ(field->text(), "NAME");
    EXPECT_EQ(m_view.lv()->Count(), 1);
}

// Clicks on one column go through ascending, descending and back to log order; a click on a
// different column starts with ascending whatever the last one was.
TEST_F(TableViewTest, HeaderClickSortsAgainReversesAndTheSortHoldsAcrossRefills)
{
    fill({tableLogLine("b", "GET /b", "2048", "A"), tableLogLine("a", "GET /a", "900", "A"),
          tableLogLine("c", "GET /c", "1500000", "A"), tableLogLine("d", "GET /d", "-", "A")});
    QHeaderView* header = table()->horizontalHeader();
    // The position is asked for by column number, so it holds for moved columns. Clicking the
    // middle keeps away from the section's edges, where a press would resize the column instead.
    auto clickHeader = [header](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    auto column = [this](int c) {
        QStringList texts;
        for (int row = 0; row < m_view.lv()->Count(); ++row)
            texts.append(m_view.lv()->SubItemText(row, c));
        return texts;
    };
    clickHeader(1);
    // Sizes sort by their byte count, with "-" lowest. Sorted as text, "1.43 MB" would come before
    // "900 bytes".
    EXPECT_EQ(column(1), (QStringList{"-", "900 bytes", "2 KB", "1.43 MB"}));
    clickHeader(1);
    EXPECT_EQ(column(1), (QStringList{"1.43 MB", "2 KB", "900 bytes", "-"}));
    clickHeader(2);
    EXPECT_EQ(column(2), (QStringList{"a", "b", "c", "d"}));
    // A new log (twice a second on a live one) keeps the order the user chose.
    m_view.FillLV();
    EXPECT_EQ(column(2), (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(header->isSortIndicatorShown());
    clickHeader(2);
    EXPECT_EQ(column(2), (QStringList{"d", "c", "b", "a"}));
    clickHeader(2);   // back to log order
    EXPECT_EQ(column(2), (QStringList{"b", "a", "c", "d"}));
    EXPECT_FALSE(header->isSortIndicatorShown());
    clickHeader(ColumnStatus);
    // Relies on "Orden del log" being the last item of the menu; an item added after it would be
    // triggered instead. A sort column of -1 stands for log order.
    m_view.columnMenu()->actions().last()->trigger();   // "Orden del log"
    EXPECT_EQ(m_view.rows().sortColumn(), -1);
}

// Hiding a column affects the screen, the stored list and the export together. The CSV has the
// shown columns in their order on screen, so "Hora" comes first although its number is 4.
TEST_F(TableViewTest, ColumnChooserHidesColumnsStoresThemAndExportFollows)
{
    fill({tableLogLine("10.0.0.1", "GET /a", "10", "A")});
    QMenu* menu = m_view.columnMenu();
    QAction* agent = nullptr;
    for (QAction* item : menu->actions()) {
        if (item->text() == "Agente")
            agent = item;
    }
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(agent->isChecked());
    agent->trigger();
    EXPECT_FALSE(m_view.isColumnShown(ColumnAgent));
    EXPECT_TRUE(table()->isColumnHidden(ColumnAgent));
    m_view.setColumnShown(ColumnMethod, false);
    EXPECT_EQ(GS("hiddencolumns", "?"), "3,5");

    const QString path = m_dir.filePath("t.csv");
    ASSERT_TRUE(m_view.exportCsvTo(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "Hora,Archivo,Estado,Tama\xc3\xb1o,Host\r\n06/05/2006 10:00:00,/a,200,10 bytes,10.0.0.1\r\n");

    // A new table shows the stored choice; one column always stays.
    TableView other;
    other.LVInit();
    EXPECT_FALSE(other.isColumnShown(ColumnAgent));
    EXPECT_FALSE(other.isColumnShown(ColumnMethod));
    // Asks to hide them all in turn; the request that would leave no column is refused, so one
    // remains.
    for (int column = 0; column < kTableColumnCount; ++column)
        other.setColumnShown(column, false);
    EXPECT_EQ(other.shownColumns().size(), 1u);
    // The other table has meanwhile stored a nearly full list in the same settings file. This
    // table writes its own state, in which only these two were hidden, so the entry ends up empty.
    m_view.setColumnShown(ColumnAgent, true);
    m_view.setColumnShown(ColumnMethod, true);
    EXPECT_EQ(GS("hiddencolumns", "?"), "?");   // stored empty: read back as the default
}

TEST_F(TableViewTest, FailedRequestsAreMarkedWhileTheOptionIsOn)
{
    // Shading would otherwise colour rows 0 and 2 and hide the difference between plain and marked
    // rows.
    m_view.setRowColors(false);
    // Written out in full because tableLogLine has no parameter for the status. The three requests
    // share one host, so all are visitor 0 once visitor colours are on.
    fill({R"(10.0.0.1 - - [06/May/2006:10:00:00 +0200] "GET /ok HTTP/1.1" 200 1 "-" "A")",
          R"(10.0.0.1 - - [06/May/2006:10:00:00 +0200] "GET /gone HTTP/1.1" 404 1 "-" "A")",
          R"(10.0.0.1 - - [06/May/2006:10:00:00 +0200] "POST /x HTTP/1.1" 503 1 "-" "A")"});
    QImage image = grab();
    EXPECT_EQ(cellColor(image, 0, ColumnPath), plain());
    EXPECT_EQ(cellColor(image, 1, ColumnPath), QColor(255, 240, 200));
    EXPECT_EQ(cellColor(image, 2, ColumnPath), QColor(255, 222, 222));
    EXPECT_EQ(cellColor(image, 1, ColumnStatus), QColor(230, 130, 0));
    EXPECT_EQ(cellColor(image, 2, ColumnStatus), QColor(192, 0, 0));

    // In visitor colours the rows keep their visitor's colour; the status cell still shows.
    m_view.setColorUsers(true);
    image = grab();
    EXPECT_EQ(cellColor(image, 2, ColumnPath), modUserColor::UserColor(0));
    EXPECT_EQ(cellColor(image, 2, ColumnStatus), QColor(192, 0, 0));

    m_view.markErrorsAction()->trigger();
    EXPECT_EQ(GS("markerrors", "?"), "0");
    image = grab();
    // With the marks off, the status cell loses its red too and takes the visitor's colour like
    // the rest of the row.
    EXPECT_EQ(cellColor(image, 2, ColumnStatus), modUserColor::UserColor(0));
}

TEST_F(TableViewTest, TypedFilterRunsInSlicesAndEndsWithTheWholeScansRows)
{
    QList<QByteArray> hosts;
    for (int i = 0; i < 60000; ++i)
        hosts.append("10." + QByteArray::number(i % 3) + ".0." + QByteArray::number(i % 17));
    fill(linesWithHosts(hosts));
    // A reference without a widget: it filters the same snapshot in one pass, and the sliced job
    // must end with exactly its lines.
    TableRows whole;
    QLineEdit* field = m_view.filterField();
    field->setFocus();
    // Each key starts over (or narrows); only the last text counts.
    for (const char* typed : {"10.1", "10.1.0.1", "estado:2"}) {
        field->clear();
        QTest::keyClicks(field, typed);
        // Both conditions are needed. Just after typing no job may have started yet, so
        // isFiltering() alone could be false while the old filter is still applied.
        QTRY_VERIFY_WITH_TIMEOUT(!m_view.isFiltering() && m_view.filter() == typed, 20000);
        whole.fill(m_view.rows().snapshot(), false);
        whole.setFilter(typed);
        EXPECT_EQ(m_view.rows().shownLines(), whole.shownLines()) << typed;
        EXPECT_EQ(m_view.lv()->Count(), int(whole.rowCount())) << typed;
    }
}

// Compares the picture of a table that takes in appended lines with that of a new table filled
// from the same index, first in log order and then sorted by size. Text and line numbers carry on
// from the first round into the second.
TEST_F(TableViewTest, AppendedLinesArePaintedAsAFullRefillPaintsThem)
{
    m_view.setColorUsers(true);
    auto line = [](int i) {
        return tableLogLine("10.0." + QByteArray::number(i % 3) + "." + QByteArray::number(i * 7 % 11),
                            "GET /p" + QByteArray::number(i), QByteArray::number(i * 313 % 9000), "A");
    };
    QByteArray text;
    int next = 0;
    for (; next < 400; ++next)
        text += line(next) + "\r\n";
    LogIndex index;
    m_view.setLog(&index, index.update(LogSnapshot::fromText(text)), false);
    // Runs after every index update and before the rows are painted, so that newly arrived
    // visitors already have their number.
    NumberVisitorColors(index);
    m_view.FillLV();
    for (int sort : {-1, int(ColumnSize)}) {
        if (sort >= 0)
            emit m_view.lv()->ColumnClick(sort);
        for (int step = 0; step < 3; ++step) {
            // Lines drop from the front and new visitors arrive at the end.
            text.remove(0, 50 + 97 * step);
            for (int i = 0; i < 5; ++i)
                text += line(next++) + "\r\n";
            // Its size of 1 places it near the start when sorting by size, so an appended line has
            // to be inserted into the sorted rows and can not just go at the end.
            text += tableLogLine("10.9.9." + QByteArray::number(next), "GET /new", "1", "B") + "\r\n";
            const LogIndex::Change change = index.update(LogSnapshot::fromText(text));
            NumberVisitorColors(index);
            m_view.setLog(&index, change, true);
            // Checked before FillLV, which could otherwise hide a missed update by filling the
            // rows again.
            EXPECT_TRUE(m_view.rows().follows(index));   // taken in without a refill
            m_view.FillLV();

            TableView whole;
            whole.resize(m_view.size());
            whole.LVInit();
            whole.setColorUsers(true);
            // An empty change announces no appended lines, so this table gets its rows from the
            // full refill below. It receives the same single header click, and so the same sort
            // direction.
            whole.setLog(&index, LogIndex::Change(), true);
            if (sort >= 0)
                emit whole.lv()->ColumnClick(sort);
            whole.FillLV();
            whole.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&whole));
            const QTableView* wholeTable = qobject_cast<QTableView*>(whole.lv()->GetHWND());
            m_view.lv()->ItemEnsureVisible(m_view.lv()->Count() - 1);
            whole.lv()->ItemEnsureVisible(whole.lv()->Count() - 1);
            ASSERT_EQ(m_view.rows().shownLines(), whole.rows().shownLines());
            // The images can only match at the same scroll offset, which may settle a little
            // later, so this is waited for before the comparison.
            QTRY_COMPARE(table()->verticalScrollBar()->value(), wholeTable->verticalScrollBar()->value());
            EXPECT_EQ(grab(), wholeTable->viewport()->grab().toImage()) << "sort " << sort << " step " << step;
        }
    }
}

TEST_F(TableViewTest, ARefillWithAFilterRunsInSlicesWhileTheOldRowsStay)
{
    QByteArray text;
    for (int i = 0; i < 60000; ++i)
        text += tableLogLine("10.0." + QByteArray::number(i % 5) + ".1", "GET /p" + QByteArray::number(i), "1", "A")
            + "\r\n";
    LogIndex index;
    m_view.setLog(&index, index.update(LogSnapshot::fromText(text)), false);
    m_view.setFilter("10.0.3.1");
    m_view.FillLV();
    QTRY_VERIFY_WITH_TIMEOUT(!m_view.isFiltering(), 20000);
    // One host in five matches: 60000 / 5 = 12000.
    ASSERT_EQ(m_view.lv()->Count(), 12000);
    // A log that does not continue the last one: the rows are made again, the filter in slices.
    const LogIndex::Change change = index.update(LogSnapshot::fromText("x\r\n" + text + text.left(text.size() / 2)));
    ASSERT_TRUE(change.rebuilt);
    m_view.setLog(&index, change, false);
    m_view.FillLV();
    // No events run between FillLV and these checks, so the job can not have finished: the table
    // still shows the 12000 rows of the old log.
    EXPECT_TRUE(m_view.isFiltering());
    EXPECT_EQ(m_view.lv()->Count(), 12000);
    EXPECT_TRUE(m_view.countLabel()->text().startsWith("Filtrando"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_view.isFiltering(), 20000);
    EXPECT_TRUE(m_view.rows().follows(index));
    TableRows whole;
    whole.setFilter("10.0.3.1");
    whole.fill(index, false, false);
    EXPECT_EQ(m_view.rows().shownLines(), whole.shownLines());
    // The full text gives 12000 matches. Its first half by bytes holds at least 30000 lines, as
    // the early paths are shorter, and so adds 6000 or more.
    EXPECT_GE(m_view.lv()->Count(), 18000);
}

TEST_F(TableViewTest, ExportWritesTheShownRowsAndReportsFailures)
{
    // The agent contains a comma and quotes, each quote with a backslash before it as in the log.
    // In the CSV the field is quoted and its quotes are doubled, while the backslashes stay: \"x\"
    // becomes \""x\"".
    fill({tableLogLine("10.0.0.1", "GET /a", "10", "Agente \xc3\xb1, \\\"x\\\""), tableLogLine("h", "GET /b", "1", "B")});
    QString asked = m_dir.filePath("tabla.csv");
    QStringList errors;
    // Captured by reference, so giving "asked" a new value below changes what the next export is
    // told.
    m_view.setAskSavePath([&asked] { return asked; });
    m_view.setShowError([&errors](const QString& text) { errors.append(text); });
    m_view.setFilter("10.0.0.1");

    m_view.exportCsvAction()->trigger();
    QFile file(asked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(),
              "Hora,M\xc3\xa9todo,Archivo,Estado,Tama\xc3\xb1o,Host,Agente\r\n06/05/2006 10:00:00,GET,/a,200,10 bytes,"
              "10.0.0.1,\"Agente \xc3\xb1, \\\"\"x\\\"\"\"\r\n");
    EXPECT_TRUE(errors.isEmpty());

    // The folder "missing" does not exist, so the file can not be created: one message that names
    // the path, and no file left behind.
    asked = m_dir.filePath("missing/tabla.csv");
    EXPECT_FALSE(m_view.exportCsv());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(asked));
    EXPECT_FALSE(QFile::exists(asked));

    asked.clear();   // the dialog was cancelled
    // Cancelling also returns false but is no failure, so the number of messages stays at 1.
    EXPECT_FALSE(m_view.exportCsv());
    EXPECT_EQ(errors.size(), 1);
}

// Invisible characters show as escapes in the cells (a direction override can not turn "gnp.exe" into
// "exe.png"), while the filter and the CSV use the text itself.
TEST_F(TableViewTest, InvisibleCharactersShowAsEscapesButFilterAndCsvUseTheText)
{
    // A hex escape in a C++ literal takes in every hex digit that follows. The "g" of "gnp" ends
    // "\xae" here; a name beginning with a to f would need the literal split at that place.
    fill({tableLogLine("10.0.0.1", "GET /bidi-\xe2\x80\xaegnp.exe", "4", "Agent\xe2\x80\x8b\xc2\xad"),
          tableLogLine("h", "GET /plain", "1", "B")});
    m_view.setFilter("gnp.exe");
    ASSERT_EQ(m_view.lv()->Count(), 1);
    EXPECT_EQ(m_view.lv()->SubItemText(0, ColumnPath), QStringLiteral("/bidi-\\u202egnp.exe"));
    EXPECT_EQ(m_view.lv()->SubItemText(0, ColumnAgent), QStringLiteral("Agent\\u200b\\u00ad"));
    EXPECT_EQ(m_view.lv()->SubItemText(0, ColumnHost), QStringLiteral("10.0.0.1"));
    // The model must give the same escaped text as SubItemText, as it is what the view draws.
    EXPECT_EQ(table()->model()->index(0, ColumnPath).data().toString(), QStringLiteral("/bidi-\\u202egnp.exe"));

    // This filter holds the real character U+202E and matches; the next one holds a backslash
    // followed by the letters u202e, which exist only in the displayed form.
    m_view.setFilter(QStringLiteral("-\u202eg"));
    EXPECT_EQ(m_view.lv()->Count(), 1);
    m_view.setFilter(QStringLiteral("\\u202e"));   // the escape's letters are not in the text
    EXPECT_EQ(m_view.lv()->Count(), 0);

    m_view.setFilter("gnp.exe");
    const QString path = m_dir.filePath("bidi.csv");
    m_view.setAskSavePath([&path] { return path; });
    m_view.exportCsvAction()->trigger();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // The commas around the value show that the raw bytes fill the whole field, with no quotes
    // added: invisible characters alone do not cause quoting.
    EXPECT_TRUE(csv.contains(",/bidi-\xe2\x80\xaegnp.exe,")) << csv.toStdString();
    EXPECT_TRUE(csv.contains(",Agent\xe2\x80\x8b\xc2\xad\r\n")) << csv.toStdString();
    EXPECT_FALSE(csv.contains("\\u")) << csv.toStdString();
}

} // namespace
