// The client's copy built from negotiated transfers reads exactly like a full fetch of the same tail,
// however the log grows, wherever its lines and the transfers' pieces are cut.
#include "client/connection/TailCopy.h"

#include <gtest/gtest.h>

using protocol::TransferHeader;

namespace {

// A full fetch of the last n + 1 bytes, built the plain way: lines end at CR LF, LF or a lone CR and
// each is ended with CR LF, an unfinished last one too.
QByteArray fullFetch(const QByteArray& file, qint64 n)
{
    const QByteArray tail = file.mid(n >= file.size() ? 0 : file.size() - n - 1);
    QByteArray text;
    qsizetype pos = 0;
    while (pos < tail.size()) {
        qsizetype end = pos;
        while (end < tail.size() && tail[end] != '\n' && tail[end] != '\r')
            ++end;
        text += tail.mid(pos, end - pos) + "\r\n";
        if (end == tail.size())
            break;
        pos = end + 1;
        if (tail[end] == '\r' && pos < tail.size() && tail[pos] == '\n')
            ++pos;
    }
    return text;
}

// The service's side: the header for a fetch (the appended bytes when they fit the tail).
TransferHeader header(qint64 length, qint64 n, const protocol::FetchRequest& fetch)
{
    const qint64 first = n >= length ? 0 : length - n - 1;
    const bool added = fetch.since && fetch.end >= first && fetch.end <= length;
    return {added, first, added ? fetch.end : first, length, "7.7.7.7"};
}

struct Random {
    quint32 state;
    quint32 next(quint32 bound) { return ((state = state * 1664525u + 1013904223u) >> 8) % bound; }
};

// Bytes a writer might append: pieces of lines with every kind of line end, cut anywhere.
QByteArray growth(Random& r)
{
    static const char* const pieces[] = {"GET /a HTTP/1.1", "\n", "\r\n", "\r", "x", "10.0.0.1 - -", "\n\n", "\r\r\n", ""};
    QByteArray out;
    const quint32 count = r.next(6);
    for (quint32 i = 0; i < count; ++i)
        out += pieces[r.next(std::size(pieces))];
    return out;
}

// Sends [header.from, header.end) of `file` to the copy in pieces of random sizes.
void transfer(TailCopy& copy, const QByteArray& file, const TransferHeader& h, Random& r, QByteArray* pieces = nullptr)
{
    ASSERT_TRUE(copy.begin(h));
    qint64 at = h.from;
    while (at < h.end) {
        const qint64 size = qMin<qint64>(h.end - at, r.next(7));
        ASSERT_TRUE(copy.add(at, QByteArrayView(file).sliced(at, size), pieces));
        at += size;
    }
    ASSERT_TRUE(copy.finish(h.end));
}

}  // namespace

TEST(TailCopy, AddedTransfersGiveWhatAFullFetchGives)
{
    for (const qint64 n : {0, 1, 2, 5, 17, 60, 1000}) {
        for (quint32 seed = 1; seed <= 40; ++seed) {
            Random r{seed * 7919u + quint32(n)};
            QByteArray file = growth(r);
            TailCopy copy;
            LogSnapshotPtr previous;
            QByteArray previousText;
            int added = 0;
            for (int step = 0; step < 30; ++step) {
                const TransferHeader h = header(file.size(), n, copy.nextFetch(true));
                transfer(copy, file, h, r);
                const QByteArray expected = fullFetch(file, n);
                ASSERT_EQ(copy.snapshot()->text(), expected) << "n " << n << " seed " << seed << " step " << step;
                // The lines are those of the text read afresh, and the snapshot before still reads as
                // it did (the copy never writes over bytes a snapshot views).
                const LogSnapshotPtr afresh = LogSnapshot::fromText(expected);
                ASSERT_EQ(copy.snapshot()->lineCount(), afresh->lineCount());
                for (qsizetype i = 0; i < afresh->lineCount(); ++i)
                    ASSERT_EQ(copy.snapshot()->lineStart(i), afresh->lineStart(i)) << "line " << i;
                if (previous)
                    ASSERT_EQ(previous->text(), previousText);
                const LogChange& c = copy.change();
                ASSERT_EQ(c.added, h.added);
                if (c.added) {
                    ++added;
                    // The new text is the kept part of the previous one and what was appended.
                    const QByteArray& before = previous->text();
                    ASSERT_EQ(expected.left(c.keptBytes), before.mid(c.droppedBytes, c.keptBytes));
                    ASSERT_LE(before.size() - c.droppedBytes - c.keptBytes, 2);
                    ASSERT_EQ(c.firstChangedLine, copy.snapshot()->lineAt(c.keptBytes));
                }
                previous = copy.snapshot();
                previousText = QByteArray(previous->text().constData(), previous->text().size());
                file += growth(r);
            }
            EXPECT_GT(added, 0);
        }
    }
}

// With a line limit the copy is the end of the full fetch from a line's start, with at most the limit's
// lines (a quarter more while they gather), whole and added transfers alike; each change still says
// how the text continues the one before, and a first line the limit cut at is counted whole.
TEST(TailCopy, TheLineLimitKeepsTheNewestLinesOfTheFullFetch)
{
    for (const qint64 limit : {1, 3, 8}) {
        for (quint32 seed = 1; seed <= 30; ++seed) {
            Random r{seed * 104729u + quint32(limit)};
            QByteArray file = growth(r);
            TailCopy copy;
            copy.setLineLimit(limit);
            LogSnapshotPtr previous;
            for (int step = 0; step < 30; ++step) {
                const TransferHeader h = header(file.size(), 40, copy.nextFetch(true));
                transfer(copy, file, h, r);
                const QByteArray full = fullFetch(file, 40);
                const QByteArray& kept = copy.snapshot()->text();
                ASSERT_TRUE(full.endsWith(kept)) << "limit " << limit << " seed " << seed << " step " << step;
                const qsizetype start = full.size() - kept.size();
                ASSERT_TRUE(start == 0 || full.mid(start - 2, 2) == "\r\n") << "seed " << seed << " step " << step;
                ASSERT_LE(kept.count("\r\n"), limit + limit / 4 + 1);   // an unfinished last line is ended too
                if (copy.droppedLines() == 0 && !h.added) {
                    ASSERT_EQ(kept, full);
                }
                const LogChange& c = copy.change();
                if (c.added) {
                    const QByteArray& before = previous->text();
                    ASSERT_EQ(kept.left(c.keptBytes), before.mid(c.droppedBytes, c.keptBytes)) << "seed " << seed;
                    ASSERT_LE(before.size() - c.droppedBytes - c.keptBytes, 2);
                }
                // A front the limit cut is a whole line, counted with the others.
                if (start > 0) {
                    ASSERT_FALSE(copy.summary().firstLineCut) << "seed " << seed << " step " << step;
                }
                previous = copy.snapshot();
                file += growth(r) + growth(r);
            }
        }
    }
}

TEST(TailCopy, AnAddedTransferThatDoesNotContinueTheCopyIsRefused)
{
    const QByteArray file = "one\ntwo\nthree";
    Random r{1};
    TailCopy copy;
    EXPECT_FALSE(copy.nextFetch(true).since) << "nothing to continue yet";
    transfer(copy, file, {false, 0, 0, 8, "a.b"}, r);
    EXPECT_EQ(copy.nextFetch(true), (protocol::FetchRequest{true, 8, "a.b"}));
    EXPECT_FALSE(copy.nextFetch(false).since) << "not granted";
    EXPECT_FALSE(copy.begin({true, 0, 7, 13, "a.b"})) << "another end";
    EXPECT_FALSE(copy.nextFetch(true).since) << "the copy is forgotten";
    transfer(copy, file, {false, 0, 0, 8, "a.b"}, r);
    ASSERT_TRUE(copy.begin({true, 0, 8, 13, "a.b"}));
    EXPECT_FALSE(copy.add(9, "hree")) << "a gap";
    transfer(copy, file, {false, 0, 0, 8, "a.b"}, r);
    ASSERT_TRUE(copy.begin({true, 0, 8, 13, "a.b"}));
    EXPECT_FALSE(copy.add(8, "three and more")) << "past the end";
}

// Without a kept text (hvtail), the pieces handed out are the text of the bytes in order.
TEST(TailCopy, PiecesWithoutAKeptTextFollowTheLog)
{
    Random r{5};
    QByteArray file;
    for (int i = 0; i < 50; ++i)
        file += growth(r);
    TailCopy copy(false);
    QByteArray pieces;
    qint64 end = 0;
    for (qint64 cut : {file.size() / 3, file.size() / 2, file.size()}) {
        transfer(copy, file, {end > 0, 0, end, cut, "a.b"}, r, &pieces);
        end = cut;
    }
    QByteArray expected = fullFetch(file, file.size());
    if (!file.endsWith('\n') && !file.endsWith('\r'))
        expected.chop(2);  // no end is made up for an unfinished last line
    // The pieces end their lines with LF alone (what hvtail writes).
    EXPECT_EQ(pieces, expected.replace("\r\n", "\n"));
    EXPECT_EQ(copy.snapshot(), nullptr);
}
