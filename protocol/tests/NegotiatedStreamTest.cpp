/*
 * Checks the client's reader of the negotiated stream, in which bodies are cut by the length in
 * their header instead of by their content. readAll() feeds pieces to one NegotiatedStream and
 * notes what next() returns as comparable values. One test shows that the pieces do not matter,
 * the other that malformed input ends the stream for good.
 */
#include "protocol/Deflate.h"
#include "protocol/NegotiatedStream.h"
#include "protocol/WireText.h"

#include <gtest/gtest.h>

using namespace protocol;
using Kind = NegotiatedStream::Message::Kind;

namespace {

// The offset defaults to 0 so that the expected lists can leave it out for kinds that carry none.
struct Seen {
    Kind kind;
    QByteArray text;
    qint64 offset = 0;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> readAll(const std::vector<QByteArrayView>& pieces)
{
    NegotiatedStream s;
    std::vector<Seen> out;
    for (QByteArrayView p : pieces) {
        s.append(p);
        while (std::optional<NegotiatedStream::Message> m = s.next()) {
            // Copied because the bytes are only a view, while the collected values outlive the
            // message. A transfer or an answer is written out again from its parsed fields
            // instead, so a wrongly read field shows up as different text.
            QByteArray text = m->bytes().toByteArray();
            if (m->kind == Kind::Transfer)
                text = transferMessage(m->transfer);
            else if (m->kind == Kind::Answer)
                text = answer(m->capabilities);
            out.push_back({m->kind, text, m->offset});
            // A broken stream goes on returning Broken, so without this return the inner loop
            // would not end.
            if (m->kind == Kind::Broken)
                return out;
        }
    }
    return out;
}

// Lines this alike compress well, which matters because deflateBody() gives nothing for a body
// that does not shrink and its result is dereferenced unchecked below.
QByteArray logLines(int count)
{
    QByteArray log;
    for (int i = 0; i < count; ++i)
        log += "192.168.1." + QByteArray::number(i % 200) + " - - \"GET /index.html HTTP/1.1\" 200 " +
               QByteArray::number(i) + "\n";
    return log;
}

}  // namespace

// A whole negotiated exchange, cut at every byte and at every pair of bytes, reads the same.
TEST(NegotiatedStream, MessagesAreCutExactlyWhateverTheReads)
{
    // The body holds a marker, a line end and words of the protocol, so a reader that searched the
    // body instead of counting its bytes would cut it wrongly.
    const QByteArray plain = "line with <|br\\> and lupd\nlog.\n";
    const QByteArray log = logLines(40);
    const QByteArray packed = *deflateBody(log);
    const QByteArray stream = "helo Halvoran v1.0.12 Ready" + answer(Capabilities{true, 1, true, true}) + "cfgk" +
                              transferMessage({false, 10, 10, 100, "a.b"}) + dataMessage(10, plain) +
                              deflatedMessage(10 + plain.size(), log.size(), packed) + dataMessage(99, "") +
                              doneMessage(99) + "lupd" + "disc";
    // Offsets are reported as the headers state them. The plain body is 31 bytes long, so the
    // deflated one is announced at 10 + 31 = 41; the jump to 99 afterwards is accepted, since the
    // reader does not add offsets up.
    const std::vector<Seen> expected = {
        {Kind::Greeting, "helo Halvoran v1.0.12 Ready"},
        {Kind::Answer, "will window zlib since\n"},
        {Kind::Word, "cfgk"},
        {Kind::Transfer, "tail whole 10 10 100 a.b\n"},
        {Kind::Data, plain, 10},
        {Kind::Data, log, 10 + plain.size()},
        {Kind::Data, "", 99},
        {Kind::Done, "", 99},
        {Kind::Word, "lupd"},
        {Kind::Word, "disc"},
    };
    EXPECT_EQ(readAll({stream}), expected);
    for (qsizetype cut = 1; cut < stream.size(); ++cut) {
        const QByteArrayView s(stream);
        ASSERT_EQ(readAll({s.first(cut), s.sliced(cut)}), expected) << "cut at " << cut;
    }
    // Pairs of cuts are sampled in steps of 7 and 13 to keep the run short. The second cut starts
    // equal to the first, so an empty middle piece is covered as well.
    for (qsizetype a = 1; a < 120; a += 7)
        for (qsizetype b = a; b < stream.size(); b += 13) {
            const QByteArrayView s(stream);
            ASSERT_EQ(readAll({s.first(a), s.sliced(a, b - a), s.sliced(b)}), expected) << a << "," << b;
        }
}

TEST(NegotiatedStream, AnythingElseBreaksTheStreamForGood)
{
    const QByteArray ten(10, 'x');
    // Far more plain text than the 100 bytes its header announces, packed into a small body, so
    // the excess only shows while inflating.
    const QByteArray big = *deflateBody(QByteArray(2 * kMaxDataBody, 'a'));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"an unknown word", "cfgk" "what"},
        {"a plain chunk", "logd abc"},
        {"a header without its line end", "data 1 2" + QByteArray(kMaxHeaderLine, ' ')},
        {"a length with a sign", "data 1 -2\nab"},
        {"a body over the limit", "data 0 " + QByteArray::number(kMaxDataBody + 1) + "\n"},
        {"a missing field", "defl 0 10\n" + ten},
        {"a deflated body that grows beyond its length", "defl 0 100 " + QByteArray::number(big.size()) + "\n" + big},
        {"a deflated body that is not zlib", "defl 0 10 10\n" + ten},
        {"a transfer header out of order", "tail whole 5 6 7 a\n"},
        {"a greeting without Ready", "helo " + QByteArray(protocol::kMaxGreeting, 'x')},
        {"a done without a number", "done x\n"},
    };
    for (const auto& c : cases) {
        NegotiatedStream s;
        s.append(c.bytes);
        // Valid messages may come before the break, as "cfgk" does in the first case. The loop
        // stops at Broken or when nothing more comes, and the assertion below tells the two apart:
        // a stream that merely waits for more bytes fails.
        std::optional<NegotiatedStream::Message> m;
        do
            m = s.next();
        while (m && m->kind != Kind::Broken);
        ASSERT_TRUE(m) << c.name;
        EXPECT_TRUE(s.broken()) << c.name;
        // A valid word must not revive the stream, because after a bad header nobody knows where
        // the next message starts.
        s.append("cfgk");
        EXPECT_EQ(s.next()->kind, Kind::Broken) << c.name;
    }
}
