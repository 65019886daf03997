// The service's half of a negotiated transfer: what a fetch sends, the identity of a log file, and the
// messages of a transfer read back through the client's decoder.
#include "protocol/NegotiatedStream.h"
#include "service/LogIdentity.h"
#include "service/TransferPlan.h"
#include "service/TransferSender.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using protocol::FetchRequest;
using protocol::TransferHeader;

namespace {

// Opens whatever file has the name at this moment. Used as a temporary, the descriptor stays open
// until the end of the full expression, long enough for the call that reads it.
UniqueFd openRead(const QString& path)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
}

// The default mode truncates in place and keeps the inode, which the identity test needs for its
// rewritten log; Append keeps the old bytes as well.
void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    ASSERT_TRUE(f.open(mode));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray accessLog(int lines, int seed = 0)
{
    QByteArray log;
    for (int i = 0; i < lines; ++i)
        log += "10.1." + QByteArray::number((i + seed) % 97) + ".7 - - [15/Dec/2026:10:00:00 +0000] \"GET /a/" +
               QByteArray::number(i * 7 + seed) + " HTTP/1.1\" 200 " + QByteArray::number(i % 5000) + "\r\n";
    return log;
}

// Every message of the transfer, read back: the header and the bytes in order.
struct ReadBack {
    TransferHeader header;
    QByteArray bytes;
    // Stays -1 if no Done message came, because 0 is a possible end offset.
    qint64 done = -1;
    qint64 bodies = 0;
    int dataMessages = 0;
};

// Pulls messages until the sender has none left and feeds each to the client's decoder, emptying
// the decoder before the next pull. The body sizes the sender reports are summed apart from the
// decoded bytes, so a caller can compare the size on the wire with the content.
ReadBack runTransfer(TransferSender& sender)
{
    NegotiatedStream stream;
    ReadBack r;
    qint64 body = 0;
    while (std::optional<QByteArray> m = sender.next(&body)) {
        r.bodies += body;
        stream.append(*m);
        while (std::optional<NegotiatedStream::Message> msg = stream.next()) {
            if (msg->kind == NegotiatedStream::Message::Transfer)
                r.header = msg->transfer;
            else if (msg->kind == NegotiatedStream::Message::Data) {
                // Each block must start where the last one ended: from 12345, after 100 bytes, the
                // next offset is 12445. This relies on the header having come first.
                EXPECT_EQ(msg->offset, r.header.from + r.bytes.size());
                r.bytes += msg->bytes();
                ++r.dataMessages;
            } else if (msg->kind == NegotiatedStream::Message::Done)
                r.done = msg->offset;
            else
                ADD_FAILURE() << "unexpected message " << int(msg->kind);
        }
    }
    EXPECT_FALSE(sender.active());
    return r;
}

}  // namespace

TEST(TransferPlan, AppendedBytesOnlyWhenTheCopyIsOfThisFileAndFitsTheTail)
{
    // With length 1000 and tail 99 the tail starts at 1000 - 99 - 1 = 900. A copy that ends at 950
    // gets the bytes from 950 on. One that ends at 900 just reaches the tail, but 899 would leave
    // a gap of one byte, so the whole tail is sent. A tail as long as the file would start at -1
    // and is held at 0.
    const struct {
        const char* name;
        qint64 length, tail;
        FetchRequest request;
        bool sameFile;
        TransferHeader expected;
    } cases[] = {
        {"a plain fetch", 1000, 99, {}, true, {false, 900, 900, 1000, {}}},
        {"a tail longer than the file", 50, 99, {}, true, {false, 0, 0, 50, {}}},
        {"a tail as long as the file", 50, 50, {}, true, {false, 0, 0, 50, {}}},
        {"appended", 1000, 99, {true, 950, "x"}, true, {true, 900, 950, 1000, {}}},
        {"nothing appended", 1000, 99, {true, 1000, "x"}, true, {true, 900, 1000, 1000, {}}},
        {"appended exactly a tail", 1000, 99, {true, 900, "x"}, true, {true, 900, 900, 1000, {}}},
        {"grown by more than a tail", 1000, 99, {true, 899, "x"}, true, {false, 900, 900, 1000, {}}},
        {"shorter than the copy", 1000, 99, {true, 1001, "x"}, true, {false, 900, 900, 1000, {}}},
        {"another file", 1000, 99, {true, 950, "x"}, false, {false, 900, 900, 1000, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(planTransfer(c.length, c.tail, c.request, c.sameFile), c.expected) << c.name;
}

TEST(LogIdentity, SameFileWhileItGrowsAnotherOnceReplacedOrRewritten)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("access.log");
    write(log, accessLog(5));
    // Taken while the log has only five lines; it must still match after the file has grown.
    const std::optional<LogIdentity> first = LogIdentity::of(openRead(log).get());
    ASSERT_TRUE(first);
    EXPECT_EQ(LogIdentity::parse(first->text()), first);
    EXPECT_TRUE(protocol::isIdentity(first->text()));

    write(log, accessLog(50, 5), QIODevice::Append);
    EXPECT_TRUE(first->matches(openRead(log).get())) << "grown";
    const std::optional<LogIdentity> grown = LogIdentity::of(openRead(log).get());
    // By now the log is long enough to fill the prefix, so the checks below use an identity over
    // kPrefix bytes.
    EXPECT_EQ(grown->prefixLength, LogIdentity::kPrefix);

    write(log, accessLog(60, 1));  // truncated and written again in place: same inode
    EXPECT_FALSE(grown->matches(openRead(log).get())) << "rewritten";
    // The old file lives on under the new name, so its inode cannot be given to the log created
    // next.
    ASSERT_TRUE(QFile::rename(log, dir.filePath("access.log.1")));
    write(log, accessLog(60, 5));
    EXPECT_FALSE(grown->matches(openRead(log).get())) << "replaced";
    EXPECT_FALSE(grown->matches(openRead(dir.filePath("access.log.1")).get())) << "rewritten before the move";

    // Covers a wrong number of parts, a sign, a prefix length of 1025, a digit that is not
    // hexadecimal, a leading zero and a last part of nine digits.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2.-3.4", "1.2.1025.4", "g.2.3.4", "1.2.03.4", "1.2.3.100000000"})
        EXPECT_FALSE(LogIdentity::parse(bad)) << bad;
}

TEST(TransferSender, MessagesCarryTheFileBytesExactlyPlainAndDeflated)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("access.log");
    const QByteArray content = accessLog(3000) + "a line with <|br\\> inside\nand an unfinished one";
    write(log, content);
    for (const bool deflate : {false, true}) {
        // The last start is the end of the file: no data is left to send, yet the header and a
        // Done with the full length must still come.
        for (const qint64 from : {qint64(0), qint64(12345), qint64(content.size())}) {
            TransferSender sender;
            const TransferHeader header{from > 0, 0, from, content.size(), "1.2.3.4"};
            sender.start(openRead(log), header, deflate);
            const ReadBack r = runTransfer(sender);
            EXPECT_EQ(r.header, header);
            EXPECT_EQ(r.bytes, content.mid(from)) << "deflate " << deflate << " from " << from;
            EXPECT_EQ(r.done, content.size());
            // A message carries at most kDataBlock bytes of the file, so this quotient is a lower
            // bound; it is 0 when nothing is left.
            EXPECT_GE(r.dataMessages, (content.size() - from) / protocol::kDataBlock);
            if (deflate && from == 0) {
                // Counts the bodies as sent, not the decoded bytes, which are the same with and
                // without deflate.
                EXPECT_LT(r.bodies, content.size() / 4) << "access logs shrink";
            }
        }
    }
}

TEST(TransferSender, AFileThatShrinksEndsTheTransferWhereItsBytesEnd)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("access.log");
    const QByteArray content = accessLog(4000);
    write(log, content);
    TransferSender sender;
    sender.start(openRead(log), {false, 0, 0, content.size(), "1.2.3.4"}, false);
    qint64 body = 0;
    ASSERT_TRUE(sender.next(&body));  // the header
    ASSERT_TRUE(sender.next(&body));  // the first block
    // Cuts the file after one block has gone out, leaving 100 of the bytes the header announced.
    // The log must be longer than this length, or truncate would extend it with zeros.
    ASSERT_TRUE(::truncate(QFile::encodeName(log).constData(), protocol::kDataBlock + 100) == 0);
    NegotiatedStream stream;
    // The two messages pulled above are not fed to this decoder, so what it collects starts with
    // the second block.
    while (std::optional<QByteArray> m = sender.next(&body))
        stream.append(*m);
    ReadBack rest;
    while (std::optional<NegotiatedStream::Message> msg = stream.next()) {
        if (msg->kind == NegotiatedStream::Message::Data)
            rest.bytes += msg->bytes();
        else if (msg->kind == NegotiatedStream::Message::Done)
            rest.done = msg->offset;
    }
    EXPECT_EQ(rest.bytes, content.mid(protocol::kDataBlock, 100));
    // Done names the offset really reached, not the end given in the header.
    EXPECT_EQ(rest.done, protocol::kDataBlock + 100);
}
