// The framer of the service's byte stream: every message comes out once and in order, however the
// stream is cut into reads, and a chunk is given out (acknowledged) once.
#include "protocol/ServiceMessageFramer.h"
#include "protocol/Protocol.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

#include <gtest/gtest.h>

namespace {

using Frame = ServiceMessageFramer::Frame;

// Encoded log text of `lines` access-log-like lines.
QByteArray encodedLines(int lines, int seed = 1)
{
    // The seed changes the first number of the address and the request's query, so transfers with
    // different seeds differ in content and slightly in length.
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        text += QByteArray::number(10 + (i * 7 + seed) % 240) + ".1.2." + QByteArray::number(i % 250)
                + " - - [15/Dec/2026:06:00:00 +0000] \"GET /blog.html?x=" + QByteArray::number(i * seed)
                + " HTTP/1.1\" 200 " + QByteArray::number(100 + i) + " \"-\" \"Mozilla/5.0\"";
        if (i % 3 == 1)
            text += " <|br <|b <| log. lupd";  // near misses of the marker, words inside a line
        text += protocol::kLineBreakMarker;
    }
    return text;
}

// The messages of one transfer of `encoded`, as the service sends them.
QList<QByteArray> transfer(const QByteArray& encoded)
{
    QList<QByteArray> messages;
    // The first chunk shorter than kChunkSize ends the transfer. With chunks of 5000 bytes, 12000
    // bytes go out as 5000, 5000 and 2000, but exactly 5000 go out as a full chunk and an empty
    // one, since mid() at the end gives nothing. An empty text is sent as one empty chunk.
    for (qsizetype at = 0;; at += protocol::kChunkSize) {
        const QByteArray chunk = encoded.mid(at, protocol::kChunkSize);
        messages << protocol::logDataMessage(chunk);
        if (chunk.size() < protocol::kChunkSize)
            break;
    }
    messages << protocol::kLogEnd;
    return messages;
}

// Feeds `stream` cut at `cuts` (sorted positions) and returns the messages, each chunk with its
// ChunkMore frames joined to it, and how many chunk messages were given out.
struct Result {
    QList<QByteArray> messages;
    // Counts LogData frames only. A chunk that comes out in several frames therefore counts once,
    // which is what keeps it from being acknowledged twice.
    int chunkMessages = 0;
};
// The kind each word stands for.
ServiceMessageFramer::Kind kindOfWord(QByteArrayView bytes)
{
    using K = ServiceMessageFramer::Kind;
    const QByteArray word = bytes.first(std::min<qsizetype>(4, bytes.size())).toByteArray().toLower();
    const std::pair<const char*, K> words[] = {{"helo", K::Greeting},  {"cfgk", K::ConfigAccepted},
                                               {"cfg!", K::ConfigRefused}, {"logd", K::LogData},
                                               {"log.", K::LogEnd},    {"disc", K::Disconnect},
                                               {"lupd", K::LogUpdated}};
    for (const auto& [text, kind] : words) {
        if (word == text)
            return kind;
    }
    // drain() handles ChunkMore before it asks for the word, so this result for an unknown word
    // cannot match the frame's kind and makes the expectation fail.
    return K::ChunkMore;
}

// A chunk is kept as "logd " + its data, whatever its separator was and however it came out. Every
// frame's kind must be the one of its word, and its parameter what follows the word and one byte.
void drain(ServiceMessageFramer& framer, Result& result)
{
    using Kind = ServiceMessageFramer::Kind;
    // Frames only view their bytes, so what is kept is copied into the result before the framer is
    // called again.
    while (const std::optional<Frame> f = framer.next()) {
        // A broken stream: why, and nothing after it.
        const char* broken = f->kind == Kind::Unframable        ? "!no message"
                             : f->kind == Kind::ChunkTooLong    ? "!chunk too long"
                             : f->kind == Kind::EndlessGreeting ? "!endless greeting"
                                                                : nullptr;
        // The break is reported once as a frame, and after that next() stays empty and nothing is
        // held back. The tags start with "!" so that they cannot be mistaken for a message.
        if (broken) {
            result.messages << broken;
            EXPECT_FALSE(framer.next()) << broken;
            EXPECT_EQ(framer.pending(), 0) << broken;
            continue;
        }
        if (f->kind == Kind::ChunkMore) {
            // A continuation has no word of its own, so its parameter is the whole frame, and it
            // makes sense only after the chunk it continues.
            EXPECT_FALSE(result.messages.isEmpty());
            EXPECT_EQ(f->param, f->bytes);
            if (!result.messages.isEmpty())
                result.messages.back() += f->param;
            continue;
        }
        EXPECT_EQ(f->kind, kindOfWord(f->bytes)) << f->bytes.toByteArray().toStdString();
        // The limit of 5 is lowered to the frame's size because sliced() must not start past the
        // end: a bare "cfgk" has only 4 bytes and gives an empty parameter.
        EXPECT_EQ(f->param, f->bytes.sliced(std::min<qsizetype>(5, f->bytes.size())));
        if (f->kind == Kind::LogData) {
            // The word keeps its case, but the separator is written afresh, so a chunk announced
            // by a bare "logd" compares equal to "logd ".
            result.messages << f->bytes.first(4).toByteArray() + " " + f->param.toByteArray();
            ++result.chunkMessages;
        } else {
            result.messages << f->bytes.toByteArray();
        }
    }
}

// The cuts must rise and stay within the stream, since each piece runs from the previous cut to
// the next. Two equal cuts make an empty read. Draining after each read is what brings out partial
// chunks.
Result feed(const QByteArray& stream, const QList<qsizetype>& cuts)
{
    ServiceMessageFramer framer;
    Result result;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        framer.append(QByteArrayView(stream).sliced(from, cut - from));
        drain(framer, result);
        from = cut;
    }
    framer.append(QByteArrayView(stream).sliced(from));
    drain(framer, result);
    return result;
}

// The number of chunk messages a correct framer must give out, for comparison with
// Result::chunkMessages.
int chunksIn(const QList<QByteArray>& messages)
{
    int n = 0;
    for (const QByteArray& m : messages)
        n += m.left(4).toLower() == "logd" ? 1 : 0;
    return n;
}

QByteArray joined(const QList<QByteArray>& messages)
{
    QByteArray all;
    for (const QByteArray& m : messages)
        all += m;
    return all;
}

// A session as a service of this or an older version may send it.
const QList<QByteArray> kSession = [] {
    // The words follow one another without any separator, so "cfgk" runs straight into "logd". The
    // empty transfer in the middle checks that a chunk without data is told apart from one whose
    // data has yet to come.
    QList<QByteArray> m{protocol::greeting(), protocol::kConfigAccepted};
    m << transfer(encodedLines(2)) << protocol::kLogUpdated << transfer(QByteArray()) << protocol::kLogUpdated
      << transfer(encodedLines(1, 3)) << protocol::kDisconnect;
    return m;
}();

TEST(ServiceMessageFramer, WholeMessagesInOneRead)
{
    // The case of exactly one full chunk takes 4994 bytes and a marker of 6, which makes 5000, so
    // an empty chunk must follow it before "log.".
    const struct {
        const char* name;
        QList<QByteArray> messages;
    } cases[] = {
        {"a session", kSession},
        {"greeting then change notice", {protocol::greeting(), protocol::kLogUpdated}},
        {"end of transfer then change notice", {"logd ", protocol::kLogEnd, protocol::kLogUpdated}},
        {"capitals", {"HELO HALVORAN V1.0.12 READY", "CFGK", "LOGD ", "LOG."}},
        {"refusal and end", {"cfg!", "disc"}},
        {"full chunks", transfer(encodedLines(120))},
        {"exactly one full chunk", transfer(encodedLines(200).left(protocol::kChunkSize - 6) + "<|br\\>")},
        {"older service: notice after a full chunk and after the last",
         [] {
             // Seventy lines fill one chunk and part of a second. After both inserts the order is
             // full chunk, notice, last chunk, notice, end, so a notice is expected between chunks
             // and also just before "log.".
             QList<QByteArray> t = transfer(encodedLines(70));
             t.insert(1, protocol::kLogUpdated);
             t.insert(t.size() - 1, protocol::kLogUpdated);
             return t;
         }()},
    };
    for (const auto& c : cases) {
        const Result r = feed(joined(c.messages), {});
        EXPECT_EQ(r.messages, c.messages) << c.name;
        EXPECT_EQ(r.chunkMessages, chunksIn(c.messages)) << c.name;
    }
}

TEST(ServiceMessageFramer, EveryCutOfASession)
{
    const QByteArray stream = joined(kSession);
    // The cuts at 0 and at the full size feed an empty read before or after the stream.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        const Result r = feed(stream, {cut});
        ASSERT_EQ(r.messages, kSession) << "cut at " << cut;
        ASSERT_EQ(r.chunkMessages, chunksIn(kSession)) << "cut at " << cut;
    }
}

TEST(ServiceMessageFramer, EveryPairOfCutsOfASmallTransfer)
{
    // Kept to a single log line because the number of pairs grows with the square of the stream's
    // length.
    QList<QByteArray> messages{protocol::greeting(), protocol::kConfigAccepted};
    messages << transfer(encodedLines(1)) << protocol::kLogUpdated;
    const QByteArray stream = joined(messages);
    for (qsizetype a = 0; a <= stream.size(); ++a) {
        for (qsizetype b = a; b <= stream.size(); ++b) {
            const Result r = feed(stream, {a, b});
            ASSERT_EQ(r.messages, messages) << "cuts at " << a << " and " << b;
            ASSERT_EQ(r.chunkMessages, chunksIn(messages)) << "cuts at " << a << " and " << b;
        }
    }
}

TEST(ServiceMessageFramer, CutsAroundChunkBordersOfALongTransfer)
{
    const QList<QByteArray> messages = transfer(encodedLines(100));
    // A hundred lines are a little over 11000 bytes, which gives two full chunks, a short one and
    // the end word, so borders between full chunks are covered too.
    ASSERT_GE(messages.size(), 4);
    const QByteArray stream = joined(messages);
    qsizetype border = 0;
    for (const QByteArray& m : messages) {
        border += m.size();
        // Twelve bytes on either side take in the marker that may end a message and the word and
        // separator that open the next. The first full chunk ends at 5 + 5000 = 5005, so the cuts
        // there run from 4993 to 5017. The bounds keep them inside the stream.
        for (qsizetype cut = std::max<qsizetype>(0, border - 12); cut <= std::min(stream.size(), border + 12); ++cut) {
            const Result r = feed(stream, {cut});
            ASSERT_EQ(r.messages, messages) << "cut at " << cut;
            ASSERT_EQ(r.chunkMessages, chunksIn(messages)) << "cut at " << cut;
        }
    }
}

// A text of 5001 to 5005 bytes ends in a last chunk that holds only the end of its last marker.
TEST(ServiceMessageFramer, ALastChunkWithTheEndOfAMarkerCutByTheChunkBorder)
{
    for (qsizetype k = 1; k < protocol::kLineBreakMarkerLength; ++k) {
        // For k = 1 this is 4995 letters and the marker, 5001 bytes in all: the first chunk takes
        // five bytes of the marker and the last one holds only ">". The framer can see that the
        // last chunk is complete only by remembering how the previous one ended.
        const QByteArray text = QByteArray(protocol::kChunkSize + k - protocol::kLineBreakMarkerLength, 'a')
                                + protocol::kLineBreakMarker;
        QList<QByteArray> messages = transfer(text);
        messages << protocol::kLogUpdated;
        ASSERT_EQ(messages[1].size(), 5 + k);
        const QByteArray stream = joined(messages);
        // The first message ends at 5005, so the cuts start 15 bytes before that border and cover
        // everything after it.
        for (qsizetype cut = protocol::kChunkSize - 10; cut <= stream.size(); ++cut) {
            const Result r = feed(stream, {cut});
            ASSERT_EQ(r.messages, messages) << "last chunk of " << k << ", cut at " << cut;
            ASSERT_EQ(r.chunkMessages, 2) << "last chunk of " << k << ", cut at " << cut;
        }
    }
}

TEST(ServiceMessageFramer, RandomReadsOfLongTransfers)
{
    // The fixed seed gives the same sequence on each run, so a failing run number can be
    // reproduced.
    QRandomGenerator random(10);
    for (int run = 0; run < 200; ++run) {
        QList<QByteArray> messages{protocol::greeting(), protocol::kConfigAccepted};
        messages << transfer(encodedLines(int(random.bounded(1, 300)), run)) << protocol::kLogUpdated;
        const QByteArray stream = joined(messages);
        QList<qsizetype> cuts;
        // The upper bound is exclusive, so reads are 1 to 1500 bytes long. A full chunk message of
        // 5005 bytes thus needs at least four reads, and the cuts rise strictly, as feed() needs.
        for (qsizetype at = random.bounded(1, 1501); at < stream.size(); at += random.bounded(1, 1501))
            cuts << at;
        const Result r = feed(stream, cuts);
        ASSERT_EQ(r.messages, messages) << "run " << run;
        ASSERT_EQ(r.chunkMessages, chunksIn(messages)) << "run " << run;
    }
}

// The extreme case for the count: a chunk trickles in over thousands of reads, yet may be given
// out as a new chunk just once.
TEST(ServiceMessageFramer, ByteByByte)
{
    QList<QByteArray> messages{protocol::greeting(), protocol::kConfigAccepted};
    messages << transfer(encodedLines(40)) << protocol::kLogUpdated << protocol::kDisconnect;
    const QByteArray stream = joined(messages);
    QList<qsizetype> cuts;
    for (qsizetype i = 1; i < stream.size(); ++i)
        cuts << i;
    const Result r = feed(stream, cuts);
    EXPECT_EQ(r.messages, messages);
    EXPECT_EQ(r.chunkMessages, chunksIn(messages));
}

TEST(ServiceMessageFramer, BytesThatStartNoMessageBreakTheStream)
{
    // A chunk is complete when it reaches 5000 bytes or ends in a marker. That is why 5000 plain
    // letters come out without one while "logd abc" yields nothing yet. For a chunk that is too
    // long, the 5000 bytes that fit are still delivered before the break is reported.
    const QByteArray whole(protocol::kChunkSize, 'a');
    const struct {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> messages;
    } cases[] = {
        {"garbage alone", {"xyz"}, {"!no message"}},
        {"garbage, then a message in the next read", {"hello there", "cfgk"}, {"!no message"}},
        {"garbage after a message in the same read", {"cfgkjunk", "lupd"}, {"cfgk", "!no message"}},
        {"a bare greeting word waits for its end", {"helo"}, {}},
        {"a greeting without Ready", {"helo " + QByteArray(ServiceMessageFramer::kMaxGreeting, 'x')},
         {"!endless greeting"}},
        {"a chunk over 5000 bytes", {"logd " + whole + "b<|br\\>", "log."}, {"logd " + whole, "!chunk too long"}},
        {"a chunk over 5000 bytes, its rest in the next read", {"logd " + whole, "bbb"},
         {"logd " + whole, "!chunk too long"}},
        {"a whole chunk, then a word", {"logd " + whole, "log."}, {"logd " + whole, "log."}},
        {"a bare chunk word is an empty chunk", {"logd", "log."}, {"logd ", "log."}},
        {"a bare chunk word, then its separator and data", {"logd", " a<|br\\>", "log."}, {"logd a<|br\\>", "log."}},
        {"a short chunk without a marker waits", {"logd abc"}, {}},
    };
    for (const auto& c : cases) {
        ServiceMessageFramer framer;
        Result got;
        // The reads share one framer, so "cfgk" or "lupd" arriving after garbage shows that later
        // valid words stay unread once the stream is broken.
        for (const QByteArray& read : c.reads) {
            framer.append(read);
            drain(framer, got);
        }
        EXPECT_EQ(got.messages, c.messages) << c.name;
    }
}

}  // namespace
