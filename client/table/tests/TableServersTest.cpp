// The server column of a log merged from several services: shown texts, the "servidor:" filter, the
// sort, rows that follow appended lines, the sliced filter and the CSV.
#include "client/log/LogIndex.h"
#include "client/log/MergedLog.h"
#include "client/table/TableCsv.h"
#include "client/table/TableFilterJob.h"
#include "client/table/TableRows.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Takes the last two digits of 100 + second as the seconds, so 4 becomes 104 and then "04". The
// path comes without its leading slash, and the line end is included so that results can be joined
// into one log text.
QByteArray logLine(const char* host, int second, const QByteArray& path, int status = 200)
{
    return QByteArray(host) + " - - [06/May/2006:10:00:" + QByteArray::number(100 + second).right(2)
        + " +0000] \"GET /" + path + " HTTP/1.1\" " + QByteArray::number(status) + " 5 \"-\" \"a\"\r\n";
}

// "server path" per shown row.
std::vector<std::string> shown(TableRows& rows)
{
    std::vector<std::string> out;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out.push_back((rows.text(r, ColumnServer) + " " + rows.text(r, ColumnPath)).toStdString());
    return out;
}

using Rows = std::vector<std::string>;

class TableServers : public ::testing::Test {
protected:
    // The times interleave the services: second 0 is api, 1 is web1, 2 and 3 are Web2, 4 is web1
    // again. The expected rows therefore differ from the order in which the services were taken.
    void SetUp() override
    {
        merged.setServers({"web1", "Web2", "api"});
        web1 = logLine("10.0.0.1", 1, "a") + logLine("10.0.0.1", 4, "b", 404);
        merged.take(0, LogSnapshot::fromText(web1), false);
        merged.take(1, LogSnapshot::fromText(logLine("10.0.0.2", 2, "c") + logLine("10.0.0.2", 3, "d", 404)), false);
        merged.take(2, LogSnapshot::fromText(logLine("10.0.0.3", 0, "web1")), false);
        show();
    }
    // The servers go to the rows before the lines do, so that both the append and the full fill
    // work with the current names. The fill runs when the rows refuse the change.
    void show()
    {
        const LogIndex::Change change = index.update(merged.snapshot());
        rows.setServers(merged.servers());
        if (!rows.append(index, change, false))
            rows.fill(index, false);
    }

    MergedLog merged;
    // The whole text of service 0 so far: a test extends it and hands all of it to take again, not
    // just the new line.
    QByteArray web1;
    LogIndex index;
    TableRows rows;
};

TEST_F(TableServers, TheColumnFilterAndSortReadEachLinesServer)
{
    EXPECT_EQ(shown(rows), (Rows{"api /web1", "web1 /a", "Web2 /c", "Web2 /d", "web1 /b"}));
    // A part of a name is enough, a comma lists alternatives and a space joins conditions that
    // must both hold. "servidor:web estado:404" accepts web1 and Web2, then loses a and c because
    // their status is 200.
    const std::pair<const char*, Rows> filters[] = {
        {"servidor:web2", {"Web2 /c", "Web2 /d"}},
        {"SERVIDOR:WEB1,api", {"api /web1", "web1 /a", "web1 /b"}},
        {"servidor:web estado:404", {"Web2 /d", "web1 /b"}},
        {"servidor:nothere", {}},
        // A plain text finds the server's name as it finds any shown text.
        {"web1", {"api /web1", "web1 /a", "web1 /b"}},
    };
    for (const auto& [text, expected] : filters) {
        rows.setFilter(QString::fromUtf8(text));
        EXPECT_EQ(shown(rows), expected) << text;
        // Worked out in slices, the same.
        TableFilterJob job(merged.snapshot(), TableFilter(QString::fromUtf8(text)), rows.allLines(), merged.servers());
        // With five lines and steps of two, the job needs several calls before step reports that
        // it is done.
        while (!job.step(2)) {
        }
        EXPECT_EQ(job.takeResult(), rows.filteredLines()) << text;
    }
    rows.setFilter({});
    rows.sortBy(ColumnServer);
    // Case is ignored: by character codes "Web2" would come before "api".
    EXPECT_EQ(shown(rows), (Rows{"api /web1", "web1 /a", "web1 /b", "Web2 /c", "Web2 /d"}));
    rows.sortBy(ColumnServer);
    // A second sort by the same column reverses the servers, while lines of one server keep their
    // log order.
    EXPECT_EQ(shown(rows), (Rows{"Web2 /c", "Web2 /d", "web1 /a", "web1 /b", "api /web1"}));
}

TEST_F(TableServers, AppendedLinesJoinTheFilteredAndSortedRowsWithTheirServer)
{
    rows.setFilter(QStringLiteral("servidor:web1,web2"));
    rows.sortBy(ColumnServer);
    web1 += logLine("10.0.0.1", 9, "e");
    // Second 9 is later than the other lines, so the new line belongs at the end of the merged log
    // and counts as appended.
    ASSERT_TRUE(merged.take(0, LogSnapshot::fromText(web1), false).appended);
    show();
    EXPECT_EQ(shown(rows), (Rows{"web1 /a", "web1 /b", "web1 /e", "Web2 /c", "Web2 /d"}));
    // The whole sort gives the same.
    rows.sortInLogOrder();
    // Going back to log order first matters: sorting again by the column already sorted would
    // reverse it.
    rows.sortBy(ColumnServer);
    EXPECT_EQ(shown(rows), (Rows{"web1 /a", "web1 /b", "web1 /e", "Web2 /c", "Web2 /d"}));
}

TEST_F(TableServers, CsvHasTheServerColumnOnlyForSeveralServers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    ASSERT_TRUE(ExportTableCsv(rows, path).ok);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> records = file.readAll().split('\n');
    EXPECT_TRUE(records[0].startsWith("Hora,Servidor,"));
    EXPECT_TRUE(records[1].startsWith("06/05/2006 10:00:00,api,GET,"));

    TableRows single;
    // These rows come from a plain snapshot and get no servers, so the method column directly
    // follows the time.
    single.fill(LogSnapshot::fromText(web1), false);
    ASSERT_TRUE(ExportTableCsv(single, path).ok);
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_TRUE(again.readAll().startsWith("Hora,M\xc3\xa9todo,"));
}

} // namespace
