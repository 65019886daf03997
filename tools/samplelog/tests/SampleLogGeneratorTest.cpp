#include "tools/samplelog/SampleLogGenerator.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <sstream>

// Every line is a well-formed combined-format line with a public address; the mix covers what the
// client has to show (304 with "-", POST and HEAD, sizes up to gigabytes, many visitors).
TEST(SampleLogGenerator, LinesAreCombinedFormatWithPublicAddresses)
{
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
    EXPECT_GT(visitors.size(), 200);
    EXPECT_EQ(methods, (QSet<QString>{"GET", "POST", "HEAD"}));
    EXPECT_GT(notModified, 100);
    EXPECT_GT(largest, 1ull << 30);
}
