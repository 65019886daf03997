// The negotiated level between the client connection and the service: new and old peers in every
// pairing, windowed transfers, fetches of only what was appended, and what a window is told about them.
#include "client/ClientConnection.h"

#include "ConnectionTestSupport.h"
#include "protocol/Protocol.h"
#include "service/tests/TailReference.h"

#include <gtest/gtest.h>

namespace {

// Cuts the last n bytes with the reference implementation and turns them into text by way of a
// snapshot, which gives the tests a result worked out apart from the connection.
QByteArray expectedLog(const QByteArray& file, qint64 n)
{
    return LogSnapshot::fromReceived(referenceTail(file, n))->text();
}

}  // namespace

TEST(NegotiatedConnection, FollowsAGrowingLogWithAppendedBytesOnly)
{
    RealService service;
    service.write(sampleLines(0, 300));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    connection.currentFields = [&] { return ClientConnection::Fields{"20000", service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; })) << rec.lines.join("\n").toStdString();
    EXPECT_TRUE(connection.isNegotiated());
    EXPECT_EQ(rec.logs[0]->text(), expectedLog(service.content(), 20000));
    for (int round = 1; round <= 3; ++round) {
        // The appended bytes end in the middle of a line, so the next round's first line continues
        // "unfinished 1" and so on. An update therefore has to extend the last line it already
        // holds.
        service.append(sampleLines(1000 * round, 5) + "unfinished " + QByteArray::number(round));
        // The first fetch is already in the list, so round 1 waits for two logs and round 3 for
        // four.
        ASSERT_TRUE(waitUntil([&] { return int(rec.logs.size()) == round + 1; })) << rec.lines.join("\n").toStdString();
        EXPECT_EQ(rec.logs.back()->text(), expectedLog(service.content(), 20000)) << round;
        EXPECT_TRUE(connection.lastChange().added) << round;
    }
}

TEST(NegotiatedConnection, WithoutAKeptLogTheTextArrivesInPieces)
{
    RealService service;
    service.write(sampleLines(0, 5));
    ClientConnection connection;
    // Chosen before connect(), so that the first transfer already runs without a kept log.
    connection.setKeepLog(false);
    ConnectionRecorder rec(connection);
    // Never cleared between the transfers: the pieces of both must join into the expected text. If
    // the second transfer sent the first five lines again, they would stand here twice and the
    // comparison would fail.
    QByteArray text;
    int ends = 0;
    // The piece is only a view, so its bytes are copied into the text during the call.
    connection.onTransferText = [&](QByteArrayView piece) { text += piece; };
    connection.onTransferEnd = [&] { ++ends; };
    connection.currentFields = [&] { return ClientConnection::Fields{"2000", service.logPath()}; };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return ends == 1; })) << rec.lines.join("\n").toStdString();
    service.append(sampleLines(5, 1));
    ASSERT_TRUE(waitUntil([&] { return ends == 2; })) << rec.lines.join("\n").toStdString();
    EXPECT_EQ(text, expectedLog(service.content(), 2000));
    EXPECT_TRUE(rec.logs.empty());
}
