#include "client/settings/ClientSettings.h"
#include "client/table/widgets/TableView.h"
#include "client/controls/ucListView.h"
#include "client/diagram/DiagramRenderer.h"
#include "client/colors/SystemColor.h"
#include "client/colors/modUserColor.h"
#include "client/table/tests/TableLogTestLines.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        ClientSettings::setFilePath(m_dir.filePath("hvclient.ini"));
        ASSERT_TRUE(ClientSettings::ensureFileExists());
        m_view.resize(900, 420);
        m_view.LVInit();
        m_view.setIsTableSelected([this] { return m_tableSelected; });
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    void fill(const QList<QByteArray>& lines)
    {
        m_view.setSnapshot(LogSnapshot::fromText(tableLogText(lines)));
        m_view.FillLV();
    }

    QTableView* table() const { return qobject_cast<QTableView*>(m_view.lv()->GetHWND()); }

    // The painted background of a cell, away from its text and its grid lines.
    QColor cellColor(const QImage& image, int row, int column) const
    {
        const QRect cell = table()->visualRect(table()->model()->index(row, column));
        return image.pixelColor(cell.right() - 6, cell.center().y());
    }

    QImage grab() const { return table()->viewport()->grab().toImage(); }

    int firstVisibleRow() const { return table()->rowAt(0); }
    int lastVisibleRow() const { return table()->rowAt(table()->viewport()->height() - 1); }

    QColor plain() const { return toQColor(m_view.lv()->BackColor()); }

    QTemporaryDir m_dir;
    bool m_tableSelected = true;
    TableView m_view;
};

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
    ASSERT_EQ(lv->ColumnCount(), 4);
    const QStringList titles = {"Archivo", "Tamaño", "Host", "Agente"};
    const int widths[] = {200, 80, 150, 400};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(lv->ColumnText(c), titles[c]);
        EXPECT_EQ(lv->ColumnWidth(c), widths[c]);
    }
    EXPECT_TRUE(m_view.rowColorsAction()->isChecked());
    EXPECT_FALSE(m_view.colorUsersAction()->isChecked());
}

TEST_F(TableViewTest, RowsOfTheLogWithTheLastRowShown)
{
    fill({tableLogLine("10.0.0.1", "GET /index.html", "2326", "TestAgent/1.0"),
          tableLogLine("10.0.0.1", "POST /form", "10", "X/1"), ""});
    ucListView* lv = m_view.lv();
    ASSERT_EQ(lv->Count(), 3);
    const QStringList row0 = {"/index.html", "2 KB", "10.0.0.1", "TestAgent/1.0"};
    const QStringList row1 = {"-", "", "10.0.0.1", "X/1"};       // POST
    const QStringList row2 = {"-", "", "", ""};                   // after the final line break
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(lv->SubItemText(0, c), row0[c]);
        EXPECT_EQ(lv->SubItemText(1, c), row1[c]);
        EXPECT_EQ(lv->SubItemText(2, c), row2[c]);
    }
    EXPECT_EQ(m_view.countLabel()->text(), "3 de 3 filas");
}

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
    ASSERT_NE(face, plain());
    for (int row = 0; row < 6; ++row) {
        for (int column : {1, 3})
            EXPECT_EQ(cellColor(image, row, column), row % 2 == 0 ? face : plain()) << row << "/" << column;
    }
}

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
    EXPECT_EQ(modUserColor::colUsers().size(), 2);

    // The text colour follows the brightness of the visitor's colour.
    for (int row : {0, 2}) {
        quint32 back = 0;
        quint32 fore = 0x123456;
        bool process = false;
        emit m_view.lv()->OnSubItemPrePaint(row, 0, back, fore, process);
        EXPECT_TRUE(process);
        EXPECT_EQ(fore, TextColorOn(modUserColor::UserColorSum(row / 2)));
    }
}

TEST_F(TableViewTest, ColoursDoNotChangeWhenScrolling)
{
    // 600 rows over 40 visitors, first seen in a shuffled order.
    QList<QByteArray> hosts;
    for (int i = 0; i < 600; ++i)
        hosts.append("192.168.0." + QByteArray::number((i * 7 + i / 40) % 40));
    m_view.setColorUsers(true);
    fill(hosts.isEmpty() ? QList<QByteArray>() : linesWithHosts(hosts));
    QTRY_COMPARE(lastVisibleRow(), 599);

    // Rows whose middle is in view (the first and last may be cut).
    auto rowsInView = [this] {
        QList<int> rows;
        for (int row = firstVisibleRow(); row <= lastVisibleRow(); ++row) {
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
    auto expectedColors = [&] {
        QList<QColor> colors;
        for (int row : rowsInView())
            colors.append(modUserColor::UserColor(modUserColor::GetUserIndex(1, hosts[row])));
        return colors;
    };
    const QList<QColor> atEnd = visibleColors();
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

TEST_F(TableViewTest, TogglingWhileAnotherTabIsSelectedStoresButDoesNotRefill)
{
    fill(linesWithHosts({"10.0.0.1", "10.0.0.2"}));
    m_tableSelected = false;
    m_view.setSnapshot(LogSnapshot::fromText(tableLogText(linesWithHosts({"a", "b", "c", "d", "e"}))));

    m_view.colorUsersAction()->trigger();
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
    EXPECT_EQ(m_view.lv()->Count(), 6);

    // The window's way in (a visitor double-clicked in the diagram).
    m_view.setFilter("NAME");
    EXPECT_EQ(field->text(), "NAME");
    EXPECT_EQ(m_view.lv()->Count(), 1);
}

TEST_F(TableViewTest, HeaderClickSortsAndAgainReverses)
{
    fill({tableLogLine("b", "GET /b", "2048", "A"), tableLogLine("a", "GET /a", "900", "A"),
          tableLogLine("c", "GET /c", "1500000", "A"), tableLogLine("d", "GET /d", "-", "A")});
    QHeaderView* header = table()->horizontalHeader();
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
    EXPECT_EQ(column(1), (QStringList{"-", "900 bytes", "2 KB", "1.43 MB"}));
    clickHeader(1);
    EXPECT_EQ(column(1), (QStringList{"1.43 MB", "2 KB", "900 bytes", "-"}));
    clickHeader(2);
    EXPECT_EQ(column(2), (QStringList{"a", "b", "c", "d"}));
    m_view.FillLV();
    EXPECT_EQ(column(2), (QStringList{"b", "a", "c", "d"}));
}

TEST_F(TableViewTest, ExportWritesTheShownRowsAndReportsFailures)
{
    fill({tableLogLine("10.0.0.1", "GET /a", "10", "Agente \xc3\xb1, \\\"x\\\""), tableLogLine("h", "GET /b", "1", "B")});
    QString asked = m_dir.filePath("tabla.csv");
    QStringList errors;
    m_view.setAskSavePath([&asked] { return asked; });
    m_view.setShowError([&errors](const QString& text) { errors.append(text); });
    m_view.setFilter("10.0.0.1");

    m_view.exportCsvAction()->trigger();
    QFile file(asked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "Archivo,Tama\xc3\xb1o,Host,Agente\r\n/a,10 bytes,10.0.0.1,\"Agente \xc3\xb1, \\\"\"x\\\"\"\"\r\n");
    EXPECT_TRUE(errors.isEmpty());

    asked = m_dir.filePath("missing/tabla.csv");
    EXPECT_FALSE(m_view.exportCsv());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(asked));
    EXPECT_FALSE(QFile::exists(asked));

    asked.clear();   // the dialog was cancelled
    EXPECT_FALSE(m_view.exportCsv());
    EXPECT_EQ(errors.size(), 1);
}

} // namespace
