/*
 * Feeds text to a ClientRequestReader in chosen pieces and checks which requests come out and in
 * what order. The first half looks at framing alone, through frame(), which appends one read and
 * then drains next() until it gives nothing, as a caller with a socket would. The second half uses
 * a reader directly to look at the kind, the size limit and the parsed fields. The expected lists
 * also pin what is dropped: unknown text leaves no entry.
 */
#include "protocol/ClientRequestReader.h"

#include <QList>

#include <gtest/gtest.h>

using namespace protocol;

namespace {

// One reader serves the whole list of reads, so a request begun in one read can be finished by a
// later one. A fresh reader per read would lose "\cfg numb=" before its path came.
QList<QByteArray> frame(const QList<QByteArray>& reads)
{
    ClientRequestReader framer;
    QList<QByteArray> messages;
    for (const QByteArray& read : reads) {
        framer.append(read);
        // An empty result means that more bytes are needed, not that the stream is over, so the
        // outer loop goes on with the next read.
        while (const std::optional<ClientRequest> m = framer.next())
            messages.append(m->bytes);
    }
    return messages;
}

struct FramingCase {
    const char* name;
    QList<QByteArray> reads;
    QList<QByteArray> messages;
};

TEST(ClientRequestReader, SplitsAndJoinsMessages)
{
    // Several ends of a request are pinned here. A configuration ends at the semicolon after its
    // second value, whichever key comes first, or at a line break, which is then left out of its
    // bytes. The negotiated lines keep their LF as part of the message, but a backslash can end
    // them too: "\crd 5\slg" gives "\crd 5" and "\slg". "hello" counts when another command or a
    // line end follows the blanks, but "hello world" gives nothing at all.
    const FramingCase cases[] = {
        {"one message per read", {"hello", "\\slg", "\\sl!", "exit"}, {"hello", "\\slg", "\\sl!", "exit"}},
        {"merged in one read", {"hello\\cfg numb=5;logp=/a/b;\\slg\\sl!exit"},
         {"hello", "\\cfg numb=5;logp=/a/b;", "\\slg", "\\sl!", "exit"}},
        {"merged words", {"hellohelloexit"}, {"hello", "hello", "exit"}},
        {"configuration in pieces", {"\\cf", "g numb=", "12;lo", "gp=/var/log/x.log", ";"},
         {"\\cfg numb=12;logp=/var/log/x.log;"}},
        {"blanks and line ends between messages", {"  HELLO \r\n", "\\SLG\n"}, {"HELLO", "\\SLG"}},
        {"hello followed by words is not a greeting", {"hello world"}, {}},
        {"unknown text dropped, next command kept", {"xyz \\slg"}, {"\\slg"}},
        {"unknown text up to the line end", {"what?\nhello\n"}, {"hello"}},
        {"hello then a command after blanks", {"hello \\slg"}, {"hello", "\\slg"}},
        {"configuration ended by a line break", {"\\cfg numb=5;logp=/a\nhello"}, {"\\cfg numb=5;logp=/a", "hello"}},
        {"keys in any order", {"\\cfg logp=/a/b;numb=7;exit"}, {"\\cfg logp=/a/b;numb=7;", "exit"}},
        {"path with capitals and blanks", {"\\cfg numb=5;logp=/Var/My Logs/A.log;"},
         {"\\cfg numb=5;logp=/Var/My Logs/A.log;"}},
        {"announcement before the configuration, in pieces", {"\\can window=5 z", "lib\n\\cfg numb=5;logp=/a;"},
         {"\\can window=5 zlib\n", "\\cfg numb=5;logp=/a;"}},
        {"negotiated lines in one read", {"\\get 12 a.b\n\\crd 100\n\\get\n"}, {"\\get 12 a.b\n", "\\crd 100\n", "\\get\n"}},
        {"a line without its LF ends at the next command", {"\\crd 5\\slg"}, {"\\crd 5", "\\slg"}},
    };
    for (const FramingCase& c : cases)
        EXPECT_EQ(frame(c.reads), c.messages) << c.name;
}

TEST(ClientRequestReader, KindOfEachMessage)
{
    ClientRequestReader framer;
    framer.append("HELLO\\CFG numb=1;logp=/a;\\slg\\SL!exit\n");
    QList<RequestKind> kinds;
    while (const std::optional<ClientRequest> m = framer.next())
        kinds.append(m->kind);
    EXPECT_EQ(kinds, (QList<RequestKind>{RequestKind::Hello, RequestKind::Configure, RequestKind::SendLog,
                                          RequestKind::NextChunk, RequestKind::Exit}));
}

// A conversation cut at every byte position still yields the same messages.
TEST(ClientRequestReader, EverySplitPosition)
{
    const QByteArray stream = "hello\\cfg numb=4000;logp=/var/log/apache2/access.log;\\slg\\sl!\\sl!exit";
    // The uncut stream gives the reference, and the count of 6 (hello, configuration, one \slg,
    // two \sl!, exit) guards against comparing one empty list with another.
    const QList<QByteArray> expected = frame({stream});
    ASSERT_EQ(expected.size(), 6);
    // Starting at 1 and stopping before the size leaves both pieces with at least one byte.
    for (qsizetype cut = 1; cut < stream.size(); ++cut)
        EXPECT_EQ(frame({stream.left(cut), stream.mid(cut)}), expected) << "cut at " << cut;
    // With one byte per read no word arrives whole, so recognition has to rest on what the reader
    // kept from earlier reads.
    QList<QByteArray> bytes;
    for (char c : stream)
        bytes.append(QByteArray(1, c));
    EXPECT_EQ(frame(bytes), expected);
}

TEST(ClientRequestReader, EndlessConfigurationIsCutAtTheLimit)
{
    ClientRequestReader framer;
    // The path has no closing semicolon, and the 18 bytes before the filler push the text past
    // kMaxMessage, so only the limit can end this configuration.
    framer.append("\\cfg numb=1;logp=/" + QByteArray(ClientRequestReader::kMaxMessage, 'a'));
    const std::optional<ClientRequest> m = framer.next();
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->kind, RequestKind::Configure);
    EXPECT_TRUE(m->bytes.startsWith("\\cfg"));
    EXPECT_FALSE(framer.next().has_value());  // the rest is no message
    // The filler left after the cut is unknown text, which must be discarded rather than kept
    // waiting for a command that could complete it.
    EXPECT_EQ(framer.pending(), 0);
}

// Each request comes with its words read: the configuration lower-cased as the service takes it, the
// negotiated lines parsed or marked unreadable.
TEST(ClientRequestReader, RequestsCarryTheirWords)
{
    ClientRequestReader reader;
    reader.append("\\CFG numb=0042;logp=/Var/Log/A.log;\\cfg numb=-1;logp=/a;\\get 12 a.b\n\\get -5 a.b\n"
                  "\\get 1234567890123456789 a.b\n\\get 12 A!B\n\\crd 4096\n\\crd x\n\\can window=9 zlib\n\\can\n");
    QList<ClientRequest> r;
    while (std::optional<ClientRequest> m = reader.next())
        r.append(*m);
    // Ten lines give ten requests: an unreadable value empties the parsed field but does not
    // remove the request, so the indices below follow the order of the input.
    ASSERT_EQ(r.size(), 10);
    EXPECT_EQ(r[0].tailLength, 42);
    EXPECT_EQ(r[0].logPath, "/var/log/a.log");
    EXPECT_FALSE(r[1].tailLength.has_value());
    EXPECT_EQ(r[2].fetch, (FetchRequest{true, 12, "a.b"}));
    // These are a negative number, a number of 19 digits and an id with a forbidden character. The
    // long number would still fit a signed 64-bit integer, so its refusal shows a limit tighter
    // than overflow.
    for (int i : {3, 4, 5})
        EXPECT_FALSE(r[i].fetch.has_value()) << r[i].bytes.constData();
    EXPECT_EQ(r[6].credit, 4096);
    EXPECT_FALSE(r[7].credit.has_value());
    ASSERT_TRUE(r[8].announced.has_value());
    EXPECT_EQ(r[8].announced->credit, 9);
    EXPECT_TRUE(r[8].announced->zlib);
    // A bare "\can" may be read as no announcement or as one without a window; the test accepts
    // both and rules out only a window nobody asked for.
    EXPECT_FALSE(r[9].announced.has_value() && r[9].announced->window);
}

}  // namespace
