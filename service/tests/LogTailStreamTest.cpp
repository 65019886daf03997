/*
 * Compares the chunks LogTailStream makes of a log's tail with fixed sizes and texts and with the
 * in-memory reference from TailReference.h. Each content is written to a file of its own, streamed
 * to its end and compared chunk by chunk. The expected text has a marker in place of each line end
 * and is cut every 5000 bytes.
 */
#include "service/LogTailStream.h"

#include "TailReference.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A failed open gives no chunk at all, while an empty file gives one empty chunk, so the two
// cannot be confused in the checks.
QList<QByteArray> streamedChunks(const QString& path, qint64 n)
{
    LogTailStream stream;
    QList<QByteArray> chunks;
    if (!stream.open(QFile::encodeName(path), n))
        return chunks;
    while (!stream.atEnd())
        chunks.append(stream.nextChunk());
    return chunks;
}

class LogTailStreamTest : public ::testing::Test {
protected:
    // Numbers the files log0, log1 and so on, so no content overwrites an earlier one. Uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("log%1").arg(m_count++));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    void expectSameAsReference(const QByteArray& content, qint64 n, const std::string& what)
    {
        const QList<QByteArray> expected = referenceChunks(referenceTail(content, n));
        const QList<QByteArray> actual = streamedChunks(write(content), n);
        // Must stop here on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ(actual.size(), expected.size()) << what << " N=" << n;
        for (qsizetype i = 0; i < expected.size(); ++i)
            ASSERT_EQ(actual[i], expected[i]) << what << " N=" << n << " chunk " << i;
    }

    QTemporaryDir m_dir;
    int m_count = 0;
};

struct TailCase {
    const char* name;
    QByteArray content;
    qint64 n;
    QList<int> chunkSizes;  // expected sizes of the chunks
};

TEST_F(LogTailStreamTest, ChunkBordersAndLengths)
{
    // The line break becomes a marker of six bytes: 4994 + 6 = 5000.
    const QByteArray line4994 = QByteArray(4994, 'a') + '\n';  // encodes to exactly 5000 bytes
    const QByteArray line5994 = QByteArray(5994, 'b') + '\n';  // 6000 bytes
    // A chunk below 5000 bytes ends the list, so a text that fills its last chunk is followed by
    // an empty one: 5000 gives {5000, 0}, but 12000 gives {5000, 5000, 2000}. A tail of N covers N
    // + 1 bytes, and a last line without a break still gets its marker, hence 11 + 6 for N = 10.
    const TailCase cases[] = {
        {"empty file", {}, 100, {0}},
        {"exactly 5000 encoded", line4994, 1 << 20, {5000, 0}},
        {"exactly 10000 encoded", line4994 + line4994, 1 << 20, {5000, 5000, 0}},
        {"12000 encoded", line5994 + line5994, 1 << 20, {5000, 5000, 2000}},
        {"N = 10 of 100 bytes: last 11 bytes", QByteArray(100, 'x'), 10, {11 + 6}},
        {"N = 99 of 100 bytes: whole file", QByteArray(100, 'x'), 99, {100 + 6}},
        {"N = 0: last byte, a line break", "abc\n", 0, {6}},
    };
    for (const TailCase& c : cases) {
        const QList<QByteArray> chunks = streamedChunks(write(c.content), c.n);
        QList<int> sizes;
        for (const QByteArray& chunk : chunks)
            sizes.append(int(chunk.size()));
        EXPECT_EQ(sizes, c.chunkSizes) << c.name;
        expectSameAsReference(c.content, c.n, c.name);
    }
}

TEST_F(LogTailStreamTest, EncodingOfLineEnds)
{
    struct Case {
        const char* name;
        QByteArray content;
        QByteArray encoded;
    } cases[] = {
        {"LF lines", "a\nb\n", "a<|br\\>b<|br\\>"},
        {"CRLF lines", "a\r\nb\r\n", "a<|br\\>b<|br\\>"},
        {"no final line break", "a\nb", "a<|br\\>b<|br\\>"},
        {"empty lines", "\n\r\n", "<|br\\><|br\\>"},
        {"lone CR ends a line", "a\rb\n", "a<|br\\>b<|br\\>"},
        {"CR before CRLF", "a\r\r\n", "a<|br\\><|br\\>"},
        {"CR lines", "a\rb\r", "a<|br\\>b<|br\\>"},
        {"LF CR is two line ends", "a\n\rb", "a<|br\\><|br\\>b<|br\\>"},
        // A CR LF read between its two bytes: the line reads the same before and after the LF.
        {"CR at the very end", "a\r", "a<|br\\>"},
        {"the same line once its LF arrived", "a\r\n", "a<|br\\>"},
        {"marker inside a line passes through", "x<|br\\>y\n", "x<|br\\>y<|br\\>"},
    };
    for (const Case& c : cases) {
        const QList<QByteArray> chunks = streamedChunks(write(c.content), 1 << 20);
        // These texts are far below 5000 bytes, so the single chunk is the whole encoding.
        ASSERT_EQ(chunks.size(), 1) << c.name;
        EXPECT_EQ(chunks[0], c.encoded) << c.name;
        // Holds the reference to the same literals, since the other tests rely on it.
        EXPECT_EQ(referenceTail(c.content, 1 << 20), c.encoded) << c.name;
    }
}

// Content that puts a CR LF, a lone CR and a marker exactly where one read of the stream ends.
TEST_F(LogTailStreamTest, ReadBlockBordersDoNotChangeTheText)
{
    const qsizetype block = LogTailStream::kBlockSize;
    for (qsizetype shift = -2; shift <= 2; ++shift) {
        // Puts the CR at offset block - 1 + shift. With shift 0 it is the last byte of the first
        // block and its LF the first byte of the second.
        QByteArray content(block - 1 + shift, 'a');
        content += "\r\nb\rc\n";
        content += QByteArray(block - 7, 'd') + "\r\n" + QByteArray(3, 'e');
        expectSameAsReference(content, content.size(), "shift " + std::to_string(shift));
        // The tail takes N + 1 bytes and so starts at offset block - 4 for every shift, which
        // leaves the CR one to five bytes after the start.
        expectSameAsReference(content, content.size() - block + 3, "tail, shift " + std::to_string(shift));
    }
}

// Many generated logs, many tail lengths: the streamed chunks equal the in-memory reference.
TEST_F(LogTailStreamTest, MatchesReferenceOnGeneratedLogs)
{
    // The fixed seed makes the same logs on every run, so a failure can be repeated.
    QRandomGenerator rng(20261215);
    for (int file = 0; file < 40; ++file) {
        QByteArray content;
        const int lines = int(rng.bounded(0, file < 30 ? 120 : 4000));
        const bool crlf = rng.bounded(2) == 1;
        for (int i = 0; i < lines; ++i) {
            // About one line in eight may reach 5999 bytes, long enough to run over a chunk cut by
            // itself.
            const int length = int(rng.bounded(0, rng.bounded(8) == 0 ? 6000 : 300));
            QByteArray line(length, 'x');
            for (qsizetype k = 0; k < line.size(); ++k)
                line[k] = char(rng.bounded(32, 127));
            if (rng.bounded(10) == 0)
                line.insert(line.size() / 2, "<|br\\>");
            if (rng.bounded(20) == 0)
                line.insert(line.size() / 3, '\r');
            content += line;
            content += crlf ? "\r\n" : "\n";
        }
        if (rng.bounded(2) == 0)
            content += "partial line without break";
        const qint64 length = content.size();
        // length - 1 already covers the whole file and the larger values must change nothing. An
        // empty log makes it -1, where both sides must agree as well. The + 1 in the random bound
        // keeps the range from being empty then.
        const qint64 tails[] = {0, 1, 2, length / 2, length - 1, length, length + 7,
                                qint64(rng.bounded(0, int(length) + 1)), 2147483647};
        for (qint64 n : tails)
            expectSameAsReference(content, n, "file " + std::to_string(file));
    }
}

// The snapshot is the length at open: what is appended later is not part of this transfer.
TEST_F(LogTailStreamTest, SnapshotIgnoresLaterAppends)
{
    const QString path = write("one\ntwo\n");
    LogTailStream stream;
    // 100 is more than the file holds even after the append, so only the length taken at open can
    // keep "three" out.
    ASSERT_TRUE(stream.open(QFile::encodeName(path), 100));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("three\n");
    f.close();
    EXPECT_EQ(stream.nextChunk(), QByteArray("one<|br\\>two<|br\\>"));
    EXPECT_TRUE(stream.atEnd());
}

}  // namespace
