/*
 * Checks that a snapshot turns received bytes into text, with each break marker decoded to CR LF,
 * and splits that text into lines. The cases go in through `fromReceived`, which decodes, or
 * `fromText`, which takes text already holding CR LF. A last group looks up lines by byte offset
 * and decodes within the caller's buffer.
 */
#include "client/log/DecodeLogLine.h"
#include "client/log/LogSnapshot.h"

#include <gtest/gtest.h>

namespace {

QList<QByteArray> linesOf(const LogSnapshot& s)
{
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < s.lineCount(); ++i)
        lines << s.line(i).toByteArray();
    return lines;
}

TEST(LogSnapshot, DecodesMarkersAndSplitsLikeTheViews)
{
    // Every marker closes a line, so n markers give n + 1 lines and an empty text still has one.
    // Only the whole six-byte marker counts. The last case gives its lengths by hand because a
    // plain literal would end at the NUL byte.
    const struct {
        const char* name;
        QByteArray received;
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"empty", "", "", {""}},
        {"no marker", "abc", "abc", {"abc"}},
        {"ends with a marker", "a<|br\\>b<|br\\>", "a\r\nb\r\n", {"a", "b", ""}},
        {"marker first", "<|br\\>x", "\r\nx", {"", "x"}},
        {"two markers in a row", "<|br\\><|br\\>", "\r\n\r\n", {"", "", ""}},
        {"partial markers stay", "<|br\\<|br<|b", "<|br\\<|br<|b", {"<|br\\<|br<|b"}},
        {"marker after a near miss", "<|b<|br\\>z", "<|b\r\nz", {"<|b", "z"}},
        {"cut marker at the end", "a<|br\\", "a<|br\\", {"a<|br\\"}},
        {"lone LF and CR stay in a line", "a\nb\rc<|br\\>d", "a\nb\rc\r\nd", {"a\nb\rc", "d"}},
        {"bytes pass through", QByteArray("\xff\x00<<|br\\>", 9), QByteArray("\xff\x00<\r\n", 5), {QByteArray("\xff\x00<", 3), ""}},
    };
    for (const auto& c : cases) {
        const LogSnapshotPtr s = LogSnapshot::fromReceived(c.received);
        EXPECT_EQ(s->text(), c.text) << c.name;
        EXPECT_EQ(linesOf(*s), c.lines) << c.name;
    }
}

TEST(LogSnapshot, KeepsEveryLineOfALongLog)
{
    // More lines than a 16-bit count can hold: all of them are there and decode.
    const QByteArray line = R"(10.0.0.1 - - [x] "GET /p HTTP/1.1" 200 1 "-" "A")";
    QByteArray text;
    const int count = 70000;
    for (int i = 0; i < count; ++i)
        text += line + "\r\n";
    const LogSnapshotPtr s = LogSnapshot::fromText(text);
    ASSERT_EQ(s->lineCount(), count + 1);
    EXPECT_EQ(DecodeLogLine(s->line(count - 1), QLocale::c())[FieldHost], QByteArray("10.0.0.1"));
    // 32768 is the first index a signed 16-bit number cannot hold.
    EXPECT_EQ(DecodeLogLine(s->line(32768), QLocale::c())[FieldPath], QByteArray("/p"));
    EXPECT_TRUE(s->line(count).isEmpty());
}

TEST(LogSnapshot, FindsTheLineOfAnOffset)
{
    const LogSnapshotPtr s = LogSnapshot::fromText("ab\r\ncd\r\n");
    ASSERT_EQ(s->lineCount(), 3);
    EXPECT_EQ(s->lineAt(0), 0);
    EXPECT_EQ(s->lineAt(3), 0);
    EXPECT_EQ(s->lineAt(4), 1);
    EXPECT_EQ(s->lineAt(8), 2);
    EXPECT_EQ(s->lineAt(100), 2);
    EXPECT_EQ(s->lineStart(2), 8);
}

TEST(LogSnapshot, DecodesInPlaceWithoutASecondCopy)
{
    QByteArray received;
    for (int i = 0; i < 1000; ++i)
        received += "line<|br\\>";
    // Decoding only shrinks the text, ten bytes to six per line here, so it fits where it is and
    // the buffer's address must not change.
    const char* before = received.constData();
    LogSnapshot::decodeMarkers(received);
    EXPECT_EQ(received.constData(), before);
    EXPECT_EQ(received.size(), 1000 * 6);
    EXPECT_EQ(LogSnapshot::fromText(received)->lineCount(), 1001);
}

}  // namespace
