/*
 * Runs TableRows over small made-up logs and compares the rows it shows with lists worked out by
 * hand, or with a second TableRows that reached the same state another way. A test fills the rows
 * from a snapshot or a LogIndex, sets a filter or a sort, and reads back texts, line numbers and
 * visitor numbers. Further tests cover the sliced filter job, the cell colours and a JSON log up
 * to its CSV export. The visitor list in modUserColor and the default locale are shared by the
 * whole process, so tests that depend on them set them up first.
 */
#include "client/colors/TableColors.h"
#include "client/colors/VisitorColorNumbers.h"
#include "client/log/LogIndex.h"
#include "client/table/TableCsv.h"
#include "client/table/TableFilterJob.h"
#include "client/table/TableRows.h"
#include "client/colors/modUserColor.h"
#include "client/table/tests/TableLogTestLines.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The lines are joined by CR LF with none after the last, so entry i is line i of the snapshot as
// long as no entry holds a CR LF itself.
LogSnapshotPtr snapshotOf(const QList<QByteArray>& lines)
{
    return LogSnapshot::fromText(tableLogText(lines));
}

// Reads the column in shown order, so the result reflects the filter and the sort as well as the
// texts.
std::vector<QString> column(TableRows& rows, int c)
{
    std::vector<QString> out;
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        out.push_back(rows.text(r, c));
    return out;
}

TEST(TableRows, OneRowPerLineWithTheShownTexts)
{
    // `rows` is the expected row count and `row` the one whose texts are compared. The texts stand
    // in the order of the column numbers (path, size, host, agent, time, method, status), which is
    // not the order the table shows them in.
    struct Case {
        const char* name;
        QByteArray text;
        qsizetype rows;
        qsizetype row;
        TableRowTexts texts;
    };
    const QByteArray get = tableLogLine("10.0.0.1", "GET /index.html", "2326", "TestAgent/1.0");
    const QByteArray post = tableLogLine("10.0.0.1", "POST /form", "2326", "X/1");
    const QString time = "06/05/2006 10:00:00";
    // What a line that does not read as an access-log line shows: "-" as its path and nothing in
    // the other columns.
    const TableRowTexts none = {"-", "", "", "", "", "", ""};
    const Case cases[] = {
        {"a line", get, 1, 0, {"/index.html", "2 KB", "10.0.0.1", "TestAgent/1.0", time, "GET", "200"}},
        {"no row after a final line break", get + "\r\n", 1, 0,
         {"/index.html", "2 KB", "10.0.0.1", "TestAgent/1.0", time, "GET", "200"}},
        {"POST has its path and size", post, 1, 0, {"/form", "2 KB", "10.0.0.1", "X/1", time, "POST", "200"}},
        {"an empty line inside", get + "\r\n\r\n" + get, 3, 1, none},
        {"UTF-8 agent", tableLogLine("h", "GET /a", "1", "Ñandú/1.0"), 1, 0,
         {"/a", "1 bytes", "h", "Ñandú/1.0", time, "GET", "200"}},
        {"Latin-1 agent", tableLogLine("h", "GET /a", "1", "\xd1" "and\xfa"), 1, 0,
         {"/a", "1 bytes", "h", "Ñandú", time, "GET", "200"}},
        {"a lone LF stays in its line", "x\ny", 1, 0, none},
        {"an unreadable time is shown as written", R"(h - - [yesterday] "GET /a HTTP/1.1" 404 1 "-" "A")", 1, 0,
         {"/a", "1 bytes", "h", "A", "yesterday", "GET", "404"}},
    };
    for (const Case& c : cases) {
        TableRows rows;
        rows.fill(LogSnapshot::fromText(c.text), false);
        ASSERT_EQ(rows.rowCount(), c.rows) << c.name;
        EXPECT_EQ(rows.texts(c.row), c.texts) << c.name;
    }
}

TEST(TableRows, TheCutFirstLineOfATailAndTheEmptyLastLineAreNoRows)
{
    const QByteArray a = tableLogLine("10.0.0.1", "GET /a", "1", "A");
    const QByteArray b = tableLogLine("10.0.0.2", "GET /b", "1", "B");
    TableRows rows;
    rows.fill(LogSnapshot::fromText("cut end of a line\r\n" + a + "\r\n" + b + "\r\n"), true, true);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.lineCount(), 2);
    EXPECT_EQ(column(rows, ColumnPath), (std::vector<QString>{"/a", "/b"}));
    EXPECT_EQ(rows.shownLines(), (std::vector<std::uint32_t>{1, 2}));
    // The cut line takes no visitor number: the first whole line's host gets 0.
    EXPECT_EQ(rows.visitorNumber(0), 0);
    EXPECT_EQ(rows.visitorNumber(1), 1);
    rows.setFilter("/b");
    EXPECT_EQ(rows.shownLines(), (std::vector<std::uint32_t>{2}));
    // A tail that is one cut line has no row.
    rows.setFilter("");
    rows.fill(LogSnapshot::fromText("cut\r\n"), false, true);
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST(TableRows, AnEmptyTextHasNoRows)
{
    TableRows rows;
    rows.fill(LogSnapshot::fromText(""), true);
    EXPECT_EQ(rows.rowCount(), 0);
    // A null snapshot is accepted and counts as a log without lines.
    rows.fill(nullptr, false);
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST(TableRows, EveryLineOfALongLogHasItsRow)
{
    QList<QByteArray> lines;
    for (int i = 0; i < 40000; ++i)
        lines.append(tableLogLine("10.0." + QByteArray::number(i / 250) + "." + QByteArray::number(i % 250),
                                  "GET /p" + QByteArray::number(i), QByteArray::number(i), "A"));
    TableRows rows;
    rows.fill(snapshotOf(lines), true);
    ASSERT_EQ(rows.rowCount(), 40000);
    EXPECT_EQ(rows.text(39999, ColumnPath), "/p39999");
    EXPECT_EQ(rows.text(32768, ColumnHost), "10.0.131.18");
    EXPECT_EQ(rows.visitorNumber(39999), 39999);
    // Reading rows far apart and back again gives the same texts (the cache holds few rows).
    EXPECT_EQ(rows.text(3, ColumnPath), "/p3");
    // Rows 3 and 259 are 256 apart, so a cache that picks its slot by the row number modulo 256,
    // or a smaller power of two, would put both in one slot; row 3 is then read again to see that
    // it is not answered with row 259's text.
    EXPECT_EQ(rows.text(3 + 256, ColumnPath), "/p259");
    EXPECT_EQ(rows.text(3, ColumnPath), "/p3");
}

TEST(TableRows, VisitorNumbersRestartOnceAndFollowRowOrder)
{
    const QList<QByteArray> hosts = {"10.0.0.1", "name", "::1", "10.0.0.2", "10.0.0.1", "1.2.3.4.5", "a.b.c",
                                     "10.0.0.3", "10.0.0.2"};
    QList<QByteArray> lines;
    for (const QByteArray& host : hosts)
        lines.append(tableLogLine(host, "GET /", "1", "A"));
    // The diagram numbered other hosts before.
    modUserColor::GetUserIndex(0, "192.168.1.1");
    modUserColor::GetUserIndex(1, "192.168.1.2");

    TableRows rows;
    rows.fill(snapshotOf(lines), true);
    const std::vector<std::int32_t> expected = {0, -1, -1, 1, 0, -1, -1, 2, 1};
    for (qsizetype r = 0; r < rows.rowCount(); ++r)
        EXPECT_EQ(rows.visitorNumber(r), expected[std::size_t(r)]) << "row " << r;

    // The shared list starts with the table's numbers (the other hosts follow), so the diagram draws
    // the same colours.
    ASSERT_EQ(modUserColor::colUsers().size(), 7);
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        if (expected[std::size_t(r)] >= 0) {
            EXPECT_EQ(modUserColor::GetUserIndex(1, hosts[r]), expected[std::size_t(r)]) << "row " << r;
        }
    }

    // The same numbers as painting every row from row 0 downwards, with the row as `keep`.
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        // Row 0 passes 0 as `keep` and so restarts the list, later rows pass a number above 0 and
        // keep it. Row 0 has to be a dotted host for this, or the restart would be skipped.
        if (IsDottedHost(hosts[r])) {
            EXPECT_EQ(modUserColor::GetUserIndex(qint32(r), hosts[r]), rows.visitorNumber(r)) << "row " << r;
        }
    }

    // Filtered and sorted rows keep their line's number.
    rows.setFilter("10.0.0.2");
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.visitorNumber(0), 1);
    EXPECT_EQ(rows.visitorNumber(1), 1);

    rows.dropVisitorNumbers();
    EXPECT_EQ(rows.visitorNumber(0), -1);
}

TEST(TableRows, FilterMatchesShownTextsIgnoringCase)
{
    const QList<QByteArray> lines = {
        tableLogLine("10.0.0.1", "GET /Index.HTML", "2326", "Mozilla/5.0"),       // 0: 2 KB
        tableLogLine("10.0.0.2", "POST /form", "10", "curl/7.88"),                // 1: 10 bytes
        tableLogLine("host.example", "GET /img/logo.png", "-", "Ñandú/1.0"),     // 2: size "-"
        tableLogLine("10.0.0.1", "GET /big", "5000000", "Googlebot"),            // 3: 4.77 MB
        "",                                                                        // 4: "-" and empty
        R"(10.0.0.3 - - [07/May/2006:23:59:01 +0200] "HEAD /gone HTTP/1.1" 404 0 "-" "A")",    // 5
        R"(10.0.0.3 - - [07/May/2006:23:59:02 +0200] "POST /wp-login.php HTTP/1.1" 503 - "-" "A")",  // 6
        tableLogLine("10.0.0.4", "GET /end", "1", "Z"),                           // 7
    };
    struct Case {
        const char* text;
        std::vector<qsizetype> lines;
    };
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"index.html", {0}},                  // path, other case
        {"10.0.0.1", {0, 3}},                 // host
        {"MOZILLA", {0}},                     // agent
        {"kb", {0}},                          // formatted size
        {"4.77 mb", {3}},
        {"4.77", {3}},                        // only in the size text, not in the line
        {"2 k", {0}},
        {" MB", {3}},
        {"0.0.1", {0, 3}},                    // two points: no size text holds it
        {"ndÚ/", {2}},
        {"-", {2, 4, 6}},                     // the shown path "-" and the size "-"
        {"ñANDÚ", {2}},                       // non-ASCII, other case
        {"2326", {}},                         // the raw byte count is not shown
        {"HTTP", {}},                         // nor the rest of the line
        {"nothing like this", {}},
        {"wp-login", {6}},                    // a POST's path
        {"post", {1, 6}},                     // the method column
        {"404", {5}},                         // the status column
        {"07/05/2006", {5, 6}},               // the time as shown
        {"23:59:0", {5, 6}},
        {"May/2006", {}},                     // not as written
        {"estado:404", {5}},
        {"ESTADO:5xx", {6}},
        {"estado:4", {5}},                    // a beginning: every 4xx
        {"estado:2", {0, 1, 2, 3, 7}},
        {"estado:404,503", {5, 6}},
        {"metodo:post", {1, 6}},
        {"método:HEAD", {5}},
        {"metodo:post estado:5xx", {6}},
        {"metodo:post 10.0.0.2", {1}},        // a field term and plain text
        {"10.0.0.3 estado:404", {5}},
        {"estado:", {}},                      // no value: plain text
        {"estado:,", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"host:x", {}},                       // an unknown field is plain text
    };
    // The size texts are part of what is matched, so the locale is fixed: 5000000 bytes are 4.77
    // MB with a decimal point, which "4.77" has to find.
    QLocale::setDefault(QLocale::c());
    TableRows rows;
    rows.fill(snapshotOf(lines), false);
    for (const Case& c : cases) {
        rows.setFilter(QString::fromUtf8(c.text));
        std::vector<qsizetype> shown;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            shown.push_back(rows.lineOf(r));
        EXPECT_EQ(shown, c.lines) << c.text;
    }

    // A refill with a new log keeps the filter.
    rows.setFilter("10.0.0.1");
    QList<QByteArray> more = lines;
    more.append(tableLogLine("10.0.0.1", "GET /new", "1", "A"));
    rows.fill(snapshotOf(more), false);
    EXPECT_EQ(rows.filter(), "10.0.0.1");
    EXPECT_EQ(column(rows, ColumnPath), (std::vector<QString>{"/Index.HTML", "/big", "/new"}));
}

TEST(TableRows, SortsByColumnAndHoldsAcrossRefills)
{
    const QList<QByteArray> lines = {
        tableLogLine("b.example", "GET /b", "2048", "zeta"),      // 0: 2 KB
        tableLogLine("A.example", "GET /a", "900", "Alpha"),      // 1: 900 bytes
        tableLogLine("c.example", "GET /C", "-", "beta"),         // 2: -
        tableLogLine("a.example", "GET /c", "1500000", "gamma"),  // 3: 1.43 MB
        tableLogLine("d.example", "GET /d", "1100", "Delta"),     // 4: 1 KB
    };
    TableRows rows;
    rows.fill(snapshotOf(lines), false);
    // Gives the log line behind each shown row, which tells apart rows whose texts are equal but
    // for letter case.
    auto order = [&rows] {
        std::vector<qsizetype> shown;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            shown.push_back(rows.lineOf(r));
        return shown;
    };
    rows.sortBy(ColumnSize);
    EXPECT_EQ(order(), (std::vector<qsizetype>{2, 1, 4, 0, 3}));   // by bytes, not by text
    rows.sortBy(ColumnSize);
    EXPECT_FALSE(rows.sortAscending());
    EXPECT_EQ(order(), (std::vector<qsizetype>{3, 0, 4, 1, 2}));
    rows.sortBy(ColumnHost);   // another column starts ascending; equal keys keep log order
    EXPECT_TRUE(rows.sortAscending());
    EXPECT_EQ(order(), (std::vector<qsizetype>{1, 3, 0, 2, 4}));
    rows.sortBy(ColumnHost);
    EXPECT_EQ(order(), (std::vector<qsizetype>{4, 2, 0, 1, 3}));
    rows.sortBy(ColumnPath);
    EXPECT_EQ(order(), (std::vector<qsizetype>{1, 0, 2, 3, 4}));
    rows.sortBy(ColumnAgent);
    EXPECT_EQ(order(), (std::vector<qsizetype>{1, 2, 4, 3, 0}));
    EXPECT_EQ(rows.text(0, ColumnAgent), "Alpha");

    // Sorting applies to the filtered rows, and a new filter keeps the sort.
    rows.setFilter("example");
    rows.sortBy(ColumnSize);
    rows.setFilter("a.example");
    EXPECT_EQ(order(), (std::vector<qsizetype>{1, 3}));

    // A refill keeps the sort; the third click on a column returns to log order.
    rows.fill(snapshotOf(lines), false);
    EXPECT_EQ(rows.sortColumn(), ColumnSize);
    EXPECT_EQ(order(), (std::vector<qsizetype>{1, 3}));
    rows.setFilter("");
    EXPECT_EQ(order(), (std::vector<qsizetype>{2, 1, 4, 0, 3}));
    // The sort is ascending at this point, so these are the second and third clicks: descending
    // first, then no sort, which sortColumn reports as -1.
    rows.sortBy(ColumnSize);
    rows.sortBy(ColumnSize);
    EXPECT_EQ(rows.sortColumn(), -1);
    EXPECT_EQ(order(), (std::vector<qsizetype>{0, 1, 2, 3, 4}));
}

TEST(TableRows, TimeSortsByTheMomentAndStatusAsANumber)
{
    const QList<QByteArray> lines = {
        R"(h - - [06/May/2006:10:00:00 +0200] "GET /a HTTP/1.1" 404 1 "-" "A")",   // 0: 08:00 UTC
        R"(h - - [06/May/2006:09:00:00 +0000] "POST /b HTTP/1.1" 99 1 "-" "A")",   // 1: 09:00 UTC
        R"(h - - [06/May/2006:07:30:00 +0000] "get /c HTTP/1.1" 500 1 "-" "A")",   // 2: 07:30 UTC
        R"(h - - [later] "HEAD /d HTTP/1.1" 2000 1 "-" "A")",                      // 3: no time, no status
        R"(h - - [05/May/2006:23:00:00 -0100] "GET /e HTTP/1.1" 200 1 "-" "A")",   // 4: 00:00 UTC
    };
    TableRows rows;
    rows.fill(snapshotOf(lines), false);
    auto order = [&rows] {
        std::vector<qsizetype> shown;
        for (qsizetype r = 0; r < rows.rowCount(); ++r)
            shown.push_back(rows.lineOf(r));
        return shown;
    };
    const struct {
        int column;
        std::vector<qsizetype> ascending;
    } cases[] = {
        {ColumnTime, {3, 4, 2, 0, 1}},
        {ColumnStatus, {3, 1, 4, 0, 2}},   // 99 before 200: numbers, not texts
        {ColumnMethod, {0, 2, 4, 3, 1}},   // letter case ignored
    };
    for (const auto& c : cases) {
        rows.sortBy(c.column);
        EXPECT_EQ(order(), c.ascending) << c.column;
        rows.sortBy(c.column);
        // Times and statuses differ in every line, so descending is the exact reverse here. For
        // the method it would not be: GET, get and GET are equal keys.
        const std::vector<qsizetype> descending(c.ascending.rbegin(), c.ascending.rend());
        if (c.column != ColumnMethod) {   // equal methods keep log order both ways
            EXPECT_EQ(order(), descending) << c.column;
        }
        rows.sortInLogOrder();
    }
}

// A line of the growing log below: hosts dotted and not, sizes, times, methods and statuses that vary.
QByteArray growingLine(int i)
{
    const unsigned h = unsigned(i) * 2654435761u;
    static const char* const hosts[] = {"10.0.0.1", "10.0.0.2", "name.example", "10.0.0.30", "::1", "10.0.1.4",
                                        "192.168.7.7", "a.b.c"};
    static const char* const methods[] = {"GET", "POST", "HEAD"};
    static const char* const statuses[] = {"200", "404", "503", "301"};
    return QByteArray(hosts[(h >> 5) % 8]) + " - - [06/May/2006:10:" + QByteArray::number(10 + (h >> 9) % 50)
        + ":00 +0200] \"" + methods[(h >> 11) % 3] + " /p" + QByteArray::number((h >> 13) % 40) + " HTTP/1.1\" "
        + statuses[(h >> 17) % 4] + " " + ((h >> 19) % 9 == 0 ? QByteArray("-") : QByteArray::number((h >> 3) % 5000))
        + " \"-\" \"Agent " + QByteArray::number((h >> 23) % 5) + "\"";
}

TEST(TableRows, AppendedLinesGiveTheRowsAndColoursOfAFullRefill)
{
    QLocale::setDefault(QLocale::c());
    // Each view is a filter and a sort under which the growing log is followed; -1 leaves the rows
    // in log order.
    struct View {
        const char* filter;
        int sortColumn;
        bool descending;
    };
    const View views[] = {
        {"", -1, false},          {"10.0.0", -1, false},          {"", ColumnSize, false},
        {"", ColumnHost, true},   {"estado:404", ColumnTime, false}, {"/p1", ColumnPath, true},
        {"agent 3", ColumnStatus, true}, {"", ColumnMethod, false},
    };
    for (const View& view : views) {
        SCOPED_TRACE(std::string(view.filter) + " sorted by " + std::to_string(view.sortColumn));
        LogIndex index;
        TableRows rows;
        // Used for both the followed rows and the reference, so the two differ only in how they
        // got their lines. The second sortBy on the same column makes the sort descending.
        auto setUp = [&](TableRows& r) {
            r.setFilter(QString::fromUtf8(view.filter));
            if (view.sortColumn >= 0) {
                r.sortBy(view.sortColumn);
                if (view.descending)
                    r.sortBy(view.sortColumn);
            }
        };
        setUp(rows);
        QByteArray text;
        int next = 0;
        for (int i = 0; i < 60; ++i)
            text += growingLine(next++) + "\r\n";
        // The index takes the text first, then its hosts are numbered, then the rows read it. Each
        // step below keeps this order, so the rows find the numbers of the lines they take in.
        index.update(LogSnapshot::fromText(text));
        NumberVisitorColors(index);
        rows.fill(index, true, false);
        // Each step drops bytes from the front (inside a line, at a line start, between CR and LF) and
        // appends lines, sometimes ending inside one that the next step completes.
        const int drops[] = {0, 37, 0, 181, 2, 0, 555, 1, 90, 0, 1200};
        for (int step = 0; step < 11; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            qsizetype drop = std::min<qsizetype>(drops[step], text.size());
            // The table's value for this step is not used: cutting right after the CR leaves a
            // text that starts with the LF.
            if (step == 4)
                drop = text.indexOf("\r\n") + 1;   // between CR and LF
            text.remove(0, drop);
            const int added = 1 + step % 4;
            for (int i = 0; i < added; ++i)
                text += growingLine(next++) + "\r\n";
            // No line break follows these 30 characters, so the next step's first line is joined
            // onto them. A line the rows already know then grows, and it has to be read, filtered
            // and sorted again, not just followed by new ones.
            if (step % 3 == 1)
                text += growingLine(next++).left(30);   // an unfinished line
            // True in steps 4, 6, 8 and 10. In steps 1, 3 and 7 bytes are dropped too but the
            // first line is not declared cut, so what is left of it must show as a row.
            const bool cut = drop > 0 && step % 2 == 0;
            const LogIndex::Change change = index.update(LogSnapshot::fromText(text));
            // A rebuilt index would call for a full fill, and this test is about following a
            // change step by step.
            ASSERT_FALSE(change.rebuilt);
            NumberVisitorColors(index);
            ASSERT_TRUE(rows.append(index, change, cut));
            // The reference is new in each step and filled from the same index, so a difference
            // can only come from what `rows` carried over from earlier steps.
            TableRows whole;
            setUp(whole);
            whole.fill(index, true, cut);
            // Line numbers are compared before the texts, as they show a wrong filter result or
            // order directly. ASSERT ends the test at the first difference, since the next step
            // builds on this state.
            ASSERT_EQ(rows.shownLines(), whole.shownLines());
            ASSERT_EQ(rows.lineCount(), whole.lineCount());
            for (qsizetype r = 0; r < rows.rowCount(); ++r) {
                ASSERT_EQ(rows.visitorNumber(r), whole.visitorNumber(r)) << "row " << r;
                ASSERT_EQ(rows.texts(r), whole.texts(r)) << "row " << r;
            }
        }
        // A change the rows did not follow is refused: they are filled again instead.
        text += growingLine(next++) + "\r\n";
        // This change is kept back while the index takes another one, so it no longer leads from
        // what the rows hold to what the index holds.
        const LogIndex::Change skipped = index.update(LogSnapshot::fromText(text));
        text += growingLine(next++) + "\r\n";
        index.update(LogSnapshot::fromText(text));
        EXPECT_FALSE(rows.append(index, skipped, false));
        EXPECT_FALSE(rows.follows(index));
        EXPECT_EQ(rows.visitorNumber(0), -1);   // no numbers from an index that moved on
    }
}

TEST(TableFilterJob, SlicesAndNarrowingGiveTheWholeScansResult)
{
    QList<QByteArray> lines;
    const char* const methods[] = {"GET", "POST", "HEAD"};
    const char* const statuses[] = {"200", "404", "503", "301"};
    // 7 and 13 have no common factor, so the hosts run through 91 addresses before they repeat.
    // Methods, statuses, minutes and agents repeat at other intervals, which gives the filters
    // different sets of lines to find.
    for (int i = 0; i < 3000; ++i) {
        lines.append("10.0." + QByteArray::number(i % 7) + "." + QByteArray::number(i % 13) + " - - [06/May/2006:10:"
                     + QByteArray::number(10 + i % 50) + ":00 +0200] \"" + methods[i % 3] + " /p" + QByteArray::number(i)
                     + " HTTP/1.1\" " + statuses[i % 4] + " " + QByteArray::number(i * 37) + " \"-\" \"Agent "
                     + QByteArray::number(i % 5) + "\"");
    }
    const LogSnapshotPtr snapshot = snapshotOf(lines);
    QLocale::setDefault(QLocale::c());
    TableRows whole;
    whole.fill(snapshot, false);
    TableRows sliced;
    sliced.fill(snapshot, false);
    // Typed one key at a time: each text narrows the last result where it may.
    const QStringList typed = {"1", "10", "10.", "10.0.3", "10.0.3.1", "10.0.3.12", "estado:4", "estado:40",
                               "estado:404 metodo:g", "a", "ag", "agent 4", "kb", "3 kb", "bytes", "10:1", ""};
    for (const QString& text : typed) {
        whole.setFilter(text);
        // Takes the locale of the rows, because terms such as "3 kb" are matched against size
        // texts formatted with it.
        const TableFilter filter(text, sliced.locale());
        // Asks whether every line the new text matches is already in the current result. If so the
        // job needs to scan only those lines, otherwise it starts from all of them.
        const bool narrow = filter.narrows(sliced.filterObject());
        TableFilterJob job(snapshot, filter, narrow ? sliced.filteredLines() : sliced.allLines());
        // step returns true once the scan is finished, and the result is taken only after that.
        while (!job.step(97)) {
        }
        // The filter goes in with its lines, so that filterObject belongs to filteredLines when
        // the next text asks whether it narrows.
        sliced.setFilterResult(job.filter(), job.takeResult());
        EXPECT_EQ(sliced.shownLines(), whole.shownLines()) << text.toStdString();
        EXPECT_EQ(sliced.filter(), text);
    }
    EXPECT_TRUE(TableFilter("10.0.3").narrows(TableFilter("10.0")));
    EXPECT_FALSE(TableFilter("10.0").narrows(TableFilter("10.0.3")));
    // More values let more through: "estado:4,5" also wants the 5xx lines that "estado:4" had
    // dropped. The next pair would in fact give fewer lines but is refused as well; a refusal
    // costs only a full scan, while a wrong yes would lose rows.
    EXPECT_FALSE(TableFilter("estado:4,5").narrows(TableFilter("estado:4")));
    EXPECT_FALSE(TableFilter("a estado:4").narrows(TableFilter("a")));
}

TEST(TableCellColors, ShadingAndVisitorColoursNeverCombine)
{
    const quint32 fore = 0x00112233;
    const QColor v3 = modUserColor::UserColor(3);
    // Red goes into the lowest byte, green into the next and blue above it, so red 1, green 2,
    // blue 3 would give 0x030201.
    const quint32 v3Back = quint32(v3.red()) | quint32(v3.green()) << 8 | quint32(v3.blue()) << 16;
    struct Case {
        const char* name;
        TableColorOptions options;
        qint64 row;
        qint32 visitor;
        CellColors expected;
    };
    // The options are the shading and the visitor colours, in that order. Shading falls on even
    // rows and only while visitor colours are off: with both on, row 0 without a visitor stays
    // plain. With visitor colours off, the number 3 has no effect.
    const Case cases[] = {
        {"shaded row 0", {true, false}, 0, -1, {true, kColorButtonFace, fore}},
        {"plain row 1", {true, false}, 1, 3, {false, 0, fore}},
        {"shaded row 4", {true, false}, 4, 3, {true, kColorButtonFace, fore}},
        {"no shading", {false, false}, 2, 3, {false, 0, fore}},
        {"visitor colour", {true, true}, 1, 3, {true, v3Back, TextColorOn(modUserColor::UserColorSum(3))}},
        {"visitor colour, shading off", {false, true}, 0, 3, {true, v3Back, TextColorOn(modUserColor::UserColorSum(3))}},
        {"no visitor: plain, not shaded", {true, true}, 0, -1, {false, 0, fore}},
    };
    for (const Case& c : cases) {
        const CellColors got = TableCellColors(c.options, c.row, c.visitor, fore);
        EXPECT_EQ(got.process, c.expected.process) << c.name;
        // Without `process` the cell is left as it is, so its colours are not compared.
        if (c.expected.process) {
            EXPECT_EQ(got.back, c.expected.back) << c.name;
            EXPECT_EQ(got.fore, c.expected.fore) << c.name;
        }
    }
}

TEST(TableCellColors, TextColourFollowsBrightness)
{
    EXPECT_EQ(TextColorOn(200 + 200 + 200), kColorButtonText);
    EXPECT_EQ(TextColorOn(10 + 20 + 30), kColorHighlightText);
    // The argument is the sum of red, green and blue. 383 and 382 both give 127 when divided by 3
    // as whole numbers, so this pair fails if the average is rounded down before it is compared.
    EXPECT_EQ(TextColorOn(383), kColorButtonText);      // average 127.67
    EXPECT_EQ(TextColorOn(382), kColorHighlightText);   // average 127.33
}

} // namespace

namespace {

// A log in nginx's JSON form: escaped quotes and \u escapes reach every consumer decoded.
TEST(TableRows, AJsonLogShowsSortsFiltersAndExportsDecodedTexts)
{
    auto line = [](const char* host, const char* agent, const char* status) {
        return R"({"time_iso8601":"2024-03-01T10:00:00+00:00","remote_addr":")" + QByteArray(host)
            + R"(","request":"GET /caf\u00e9 HTTP/1.1","status":")" + status + R"(","body_bytes_sent":"2048","http_user_agent":")"
            + agent + R"("})";
    };
    TableRows rows;
    rows.fill(snapshotOf({line("10.0.0.2", R"(Zed \"quoted\")", "404"), line("10.0.0.1", R"(\u00c1gil)", "200"),
                          "not json at all"}),
              false);
    ASSERT_EQ(rows.rowCount(), 3);
    // The format is recognised although the third line is not JSON.
    EXPECT_EQ(rows.index()->format()->key(), "nginx_json");
    const TableRowTexts first = rows.texts(0);
    EXPECT_EQ(first[ColumnPath], QString::fromUtf8("/café"));
    EXPECT_EQ(first[ColumnAgent], "Zed \"quoted\"");
    EXPECT_EQ(first[ColumnHost], "10.0.0.2");
    EXPECT_EQ(first[ColumnSize], "2 KB");
    EXPECT_EQ(first[ColumnTime], "01/03/2024 10:00:00");
    EXPECT_EQ(rows.text(2, ColumnPath), "not json at all");   // shown raw
    EXPECT_EQ(rows.text(2, ColumnHost), "");

    rows.sortBy(ColumnAgent);
    // Code point order: the decoded "Á" after "Z".
    EXPECT_EQ(column(rows, ColumnAgent), (std::vector<QString>{"", "Zed \"quoted\"", QString::fromUtf8("Ágil")}));
    rows.sortInLogOrder();
    rows.setFilter("\"quoted\"");   // in the line only as \"quoted\"
    EXPECT_EQ(column(rows, ColumnHost), std::vector<QString>{"10.0.0.2"});
    rows.setFilter(QString::fromUtf8("ágil"));
    EXPECT_EQ(column(rows, ColumnHost), std::vector<QString>{"10.0.0.1"});
    // Only the second line has a 2xx status; the line that is not JSON has no status and is left
    // out.
    rows.setFilter("estado:2xx");
    EXPECT_EQ(column(rows, ColumnHost), std::vector<QString>{"10.0.0.1"});

    rows.setFilter(QString());
    QTemporaryDir dir;
    const QString path = dir.filePath("json.csv");
    ASSERT_TRUE(ExportTableCsv(rows, path, {}, {ColumnHost, ColumnAgent}).ok);
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The agent with quotes is quoted and its own quotes are doubled, the accented one is written
    // as plain UTF-8, and the line without host and agent leaves just the comma between two empty
    // fields.
    EXPECT_EQ(csv.readAll(), QByteArray("Host,Agente\r\n10.0.0.2,\"Zed \"\"quoted\"\"\"\r\n10.0.0.1,\xc3\x81gil\r\n,\r\n"));
}

} // namespace
