/*
 * Tests the generator directly and then the finished program as a separate process. The first test
 * parses 5000 generated lines with a strict pattern and gathers totals, which are checked after
 * the loop. The second runs the program with fixed amounts and inspects its exit and the file it
 * wrote.
 */
#include "tools/samplelog/SampleLogGenerator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <sstream>

// Every line is a well-formed combined-format line with a public address; the mix covers what the
// client has to show (304 with "-", POST and HEAD, sizes up to gigabytes, many visitors).
TEST(SampleLogGenerator, LinesAreCombinedFormatWithPublicAddresses)
{
    // The fixed seed makes the totals below repeatable, so the thresholds don't fail by chance.
    SampleLogGenerator generator(42);
    std::string text;
    for (int i = 0; i < 5000; ++i)
        generator.appendLine(text, 1765764184 + i);

    const QRegularExpression combined(
        R"(^(\d+\.\d+\.\d+\.\d+) - - \[\d\d/\w\w\w/\d{4}:\d\d:\d\d:\d\d \+0000\] )"
        R"re("(GET|POST|HEAD) (\S+) HTTP/(1\.1|2\.0)" (\d{3}) (-|\d+) "([^"]*)" "([^"]+)"$)re");
    QSet<QString> visitors, methods;
    int notModified = 0;
    quint64 largest = 0;
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const QRegularExpressionMatch m = combined.match(QString::fromStdString(line));
        // Stops the test at the first malformed line, since the captures used below would be
        // empty.
        ASSERT_TRUE(m.hasMatch()) << line;
        const QHostAddress address(m.captured(1));
        ASSERT_FALSE(address.isNull()) << line;
        EXPECT_TRUE(address.isGlobal()) << line;
        const quint32 ip = address.toIPv4Address();
        EXPECT_NE(ip >> 8, 0xCB007100u) << "documentation range: " << line;
        visitors.insert(m.captured(1));
        methods.insert(m.captured(2));
        if (m.captured(5) == "304") {
            ++notModified;
            EXPECT_EQ(m.captured(6), "-") << line;
        }
        if (m.captured(6) != "-")
            largest = qMax(largest, m.captured(6).toULongLong());
    }
    EXPECT_EQ(count, 5000);
    // The limits sit well below what the mix yields: the default pool has 600 visitors, and 12% of
    // 5000 lines is about 600 answers with 304.
    EXPECT_GT(visitors.size(), 200);
    EXPECT_EQ(methods, (QSet<QString>{"GET", "POST", "HEAD"}));
    EXPECT_GT(notModified, 100);
    // Two of the 25 resources are of the gigabyte class, so one well past 1 GiB is expected, which
    // also shows that sizes are not cut to 32 bits.
    EXPECT_GT(largest, 1ull << 30);
}

// A fixed amount, zero included, is written at once and the program ends; only without one does it
// keep writing at its rate.
TEST(SampleLogProgram, FixedAmountIsWrittenAndTheProgramEnds)
{
    struct Case {
        const char* name;
        QStringList args;
        // -1 means the number of lines is not known in advance; then only the size is checked, at
        // least 1024 bytes because the last line is written whole.
        int lines;
    } cases[] = {
        {"three lines", {"--lines", "3"}, 3},
        {"no lines", {"--lines", "0"}, 0},
        {"no bytes", {"--bytes", "0"}, 0},
        {"one kilobyte", {"--bytes", "1K"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own directory, as the program appends to an existing file.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString log = dir.filePath("access.log");
        QProcess program;
        program.start(QStringLiteral(HV_SAMPLELOG_PROGRAM), QStringList(c.args) << log);
        const bool ended = program.waitForFinished(60000);
        // A program that took the amount for missing would write on forever, so it is killed
        // before the assertion leaves the test.
        if (!ended)
            program.kill();
        ASSERT_TRUE(ended);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        if (c.lines >= 0)
            EXPECT_EQ(text.count('\n'), c.lines);
        else
            EXPECT_GE(text.size(), 1024);
    }
}
