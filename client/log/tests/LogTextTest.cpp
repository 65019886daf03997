/*
 * Checks that log text is split at CR LF pairs and nowhere else, and that a long log loses no line
 * on the way to the line decoder.
 */
#include "client/log/DecodeLogLine.h"
#include "client/log/LogText.h"

#include <gtest/gtest.h>

namespace {

TEST(SplitLogText, SplitsAtCrLfOnly)
{
    const struct {
        const char* name;
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"empty text", "", {""}},
        {"one line", "a", {"a"}},
        {"ends with a break", "a\r\nb\r\n", {"a", "b", ""}},
        {"lone LF and CR stay", "a\nb\rc\r\nd", {"a\nb\rc", "d"}},
        {"empty lines", "\r\n\r\n", {"", "", ""}},
    };
    for (const auto& c : cases) {
        // The views point into `c.text`, which outlives them here; they are copied only so that
        // the lists compare by content.
        const QList<QByteArrayView> got = splitLogText(c.text);
        QList<QByteArray> copies;
        for (QByteArrayView v : got)
            copies << v.toByteArray();
        EXPECT_EQ(copies, c.lines) << c.name;
    }
}

TEST(SplitLogText, EveryLineOfALongLogIsKept)
{
    // More lines than a 16-bit count can hold: all of them decode.
    const QByteArray line = R"(10.0.0.1 - - [x] "GET /p HTTP/1.1" 200 1 "-" "A")";
    QByteArray text;
    const int count = 70000;
    for (int i = 0; i < count; ++i)
        text += line + "\r\n";
    // `text` must stay alive and unchanged while `lines` is used, since the views own no bytes.
    // Its final CR LF adds the empty line at index `count`.
    const QList<QByteArrayView> lines = splitLogText(text);
    ASSERT_EQ(lines.size(), count + 1);
    EXPECT_EQ(DecodeLogLine(lines[count - 1], QLocale::c())[FieldHost], QByteArray("10.0.0.1"));
    EXPECT_EQ(DecodeLogLine(lines[32768], QLocale::c())[FieldPath], QByteArray("/p"));
    EXPECT_TRUE(lines[count].isEmpty());
}

} // namespace
