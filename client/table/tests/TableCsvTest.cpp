/*
 * Exports the shown rows of small and large logs to CSV files in a temporary folder and checks
 * what lands on disk. readCsv splits a file back into records and reports bad quoting or line ends
 * as test failures, so each field can be compared with the text the rows show. The second test
 * puts an old file at the target path, lets exports to it be cancelled or run out of room, and
 * checks that its bytes survive and nothing is left beside it.
 */
#include "client/table/TableCsv.h"
#include "client/table/TableRows.h"
#include "client/table/tests/TableLogTestLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

// A strict RFC 4180 reader: records end with CR LF, quoted fields may hold anything.
QList<QStringList> readCsv(const QByteArray& bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote stands for one quote and takes both characters, so it is looked for
            // before the closing quote: "a""b" reads as a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            quoted = true;
        } else if (c == u',') {
            record.append(field);
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // CR and LF end a record only together; a CR alone falls to the last branch and stays
            // in the field.
            record.append(field);
            records.append(record);
            record.clear();
            field.clear();
            ++i;
        } else {
            EXPECT_NE(c, u'\n') << "bare line break outside quotes";
            EXPECT_NE(c, u'"') << "quote inside an unquoted field";
            field += c;
        }
    }
    // A final CR LF leaves both empty. Anything left here is an unfinished record, which the
    // result does not hold.
    EXPECT_TRUE(record.isEmpty() && field.isEmpty()) << "the last record has no CR LF";
    return records;
}

// A file that cannot be opened reads as empty, so the caller's comparison fails.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TableCsv, ShownRowsReadBackExactly)
{
    QLocale::setDefault(QLocale::c());
    // The Latin-1 agent is written as two literals because a hex escape takes every hex digit
    // after it: in one literal the "a" of "and" would join \xd1.
    const QList<QByteArray> lines = {
        tableLogLine("10.0.0.1", "GET /a,b", "2326", "Mozilla/5.0 (X11, Linux)"),
        tableLogLine("10.0.0.2", "GET /q", "-", "Say \\\"hi\\\", ok"),
        tableLogLine("10.0.0.1", "GET /ñ", "10", "Agent\nwith\r\nbreaks"),
        tableLogLine("h", "GET /latin", "1", "\xd1" "and\xfa"),
        tableLogLine("10.0.0.1", "POST /x", "1", "日本語 ✓"),
    };
    const QByteArray text = tableLogText(lines);
    TableRows rows;
    rows.fill(LogSnapshot::fromText(text), false);
    ASSERT_EQ(rows.rowCount(), 6);   // the CR LF inside the third line starts a row of its own

    QTemporaryDir dir;
    const QString path = dir.filePath("table.csv");
    // Starts at -1, so an export that never reports progress fails the check below.
    qsizetype lastDone = -1;
    const CsvExportResult result = ExportTableCsv(rows, path, [&](qsizetype done, qsizetype total) {
        EXPECT_EQ(total, 6);
        lastDone = done;
        return true;
    });
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.rows, 6);
    EXPECT_EQ(lastDone, 6);

    const QByteArray bytes = readFile(path);
    EXPECT_EQ(result.bytes, bytes.size());
    // Every column, in the order the table shows them.
    EXPECT_TRUE(bytes.startsWith("Hora,M\xc3\xa9todo,Archivo,Estado,Tama\xc3\xb1o,Host,Agente\r\n"));
    // Record 0 is the header, so row r is record r + 1 and six rows make seven records.
    const QList<QStringList> records = readCsv(bytes);
    ASSERT_EQ(records.size(), 7);
    EXPECT_EQ(records[0], (QStringList{"Hora", "Método", "Archivo", "Estado", "Tamaño", "Host", "Agente"}));
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        const TableRowTexts& t = rows.texts(r);
        QStringList shown;
        for (int column : kTableColumnOrder) {
            if (column != ColumnServer)   // a log of one server has no server column
                shown.append(t[std::size_t(column)]);
        }
        EXPECT_EQ(records[r + 1], shown) << "row " << r;
    }
    EXPECT_EQ(records[1][2], "/a,b");
    EXPECT_EQ(records[1][6], "Mozilla/5.0 (X11, Linux)");
    EXPECT_EQ(records[2][6], "Say \\\"hi\\\", ok");
    EXPECT_EQ(records[3][6], "Agent\nwit");   // its closing quote is on the next row
    EXPECT_EQ(records[5][6], "Ñandú");
    EXPECT_EQ(records[6],
              (QStringList{"06/05/2006 10:00:00", "POST", "/x", "200", "1 bytes", "10.0.0.1", "日本語 ✓"}));

    // The chosen columns only, in the order asked.
    ASSERT_TRUE(ExportTableCsv(rows, path, {}, {ColumnStatus, ColumnHost}).ok);
    const QList<QStringList> two = readCsv(readFile(path));
    ASSERT_EQ(two.size(), 7);
    EXPECT_EQ(two[0], (QStringList{"Estado", "Host"}));
    EXPECT_EQ(two[1], (QStringList{"200", "10.0.0.1"}));

    // Only the shown rows, in shown order.
    rows.setFilter("10.0.0.1");
    // The first call sorts by size ascending, the second turns it round: 2326, 10 and 1 bytes for
    // the three rows of this host.
    rows.sortBy(ColumnSize);
    rows.sortBy(ColumnSize);
    ASSERT_TRUE(ExportTableCsv(rows, path).ok);
    const QList<QStringList> filtered = readCsv(readFile(path));
    ASSERT_EQ(filtered.size(), 4);
    EXPECT_EQ(filtered[1][4], "2 KB");
    EXPECT_EQ(filtered[2][4], "10 bytes");
    EXPECT_EQ(filtered[3][4], "1 bytes");
}

// Each line gives a CSV row of over 50 bytes, so the 40000 lines used below make about 2 MB, far
// beyond the 64 KB limit set later.
LogSnapshotPtr bigLog(int lines)
{
    QList<QByteArray> all;
    for (int i = 0; i < lines; ++i)
        all.append(tableLogLine("10.0.0.1", "GET /p" + QByteArray::number(i), "100", "Agent"));
    return LogSnapshot::fromText(tableLogText(all));
}

TEST(TableCsv, AFailedOrCancelledExportLeavesNoHalfFile)
{
    TableRows rows;
    rows.fill(bigLog(40000), false);
    QTemporaryDir dir;
    const QString path = dir.filePath("old.csv");
    {
        // The inner block closes the file, and so flushes it, before an export touches the path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier export\r\n");
    }

    // No such folder.
    const CsvExportResult missing = ExportTableCsv(rows, dir.filePath("no/such/folder/t.csv"));
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());

    // Cancelled from the progress callback.
    const CsvExportResult cancelled = ExportTableCsv(rows, path, [](qsizetype done, qsizetype) { return done < 8192; });
    EXPECT_FALSE(cancelled.ok);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(readFile(path), "earlier export\r\n");

    // A write that fails half-way: the file size limit stops it after 64 KB.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, it lets
    // the write fail with an error instead. Only the soft limit is lowered, so it can be raised
    // again without privileges.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const CsvExportResult failed = ExportTableCsv(rows, path);
    // Limit and handler belong to the whole process, so both are put back before the checks, whose
    // own output may go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.cancelled);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_EQ(readFile(path), "earlier export\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.csv"});
}

} // namespace
