// The client connection against the real service on 127.0.0.1 and against a scripted stand-in for
// what the real one never sends.
#include "client/ClientConnection.h"

#include "ConnectionTestSupport.h"
#include "protocol/Protocol.h"
#include "service/tests/TailReference.h"

#include <gtest/gtest.h>

namespace {

// The expected value goes through LogSnapshot::fromReceived just as a received tail would, so a
// comparison is between two snapshot texts and not between a text and raw bytes.
QByteArray expectedLog(const QByteArray& file, qint64 n)
{
    return LogSnapshot::fromReceived(referenceTail(file, n))->text();
}

ClientConnection::Fields fieldsFor(const RealService& service, qint64 n)
{
    return {QString::number(n), service.logPath()};
}

TEST(ClientConnection, FetchesTheTailByItselfAndAgainOnEveryChange)
{
    RealService service;
    service.write(sampleLines(0, 100));
    ClientConnection connection;
    ConnectionRecorder rec(connection);
    // Set before connect(), because the first fetch starts without a request from the test and
    // needs the fields by then. The service is captured by reference and is declared first, so it
    // outlives the connection.
    connection.currentFields = [&] { return fieldsFor(service, 7000); };
    connection.connect(service.address());
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 1; }));
    EXPECT_EQ(rec.logs[0]->text(), expectedLog(service.content(), 7000));
    EXPECT_TRUE(connection.isConnected());
    EXPECT_EQ(rec.states, std::vector<bool>{true});
    const QStringList firstFetch{"Halvoran v1.0.12 Ready", "Configuración correcta", "Recibiendo paquetes...",
                                 "Recibiendo paquetes...", "Recepción terminada"};
    EXPECT_EQ(rec.lines, firstFetch);
    EXPECT_EQ(rec.progress.front(), 0);
    // Progress counts the bytes of the raw tail, so its last value is compared with the reference
    // tail's size and not with the text's.
    EXPECT_EQ(rec.progress.back(), referenceTail(service.content(), 7000).size());

    service.append(sampleLines(100, 3));
    ASSERT_TRUE(waitUntil([&] { return rec.logs.size() == 2; }));
    EXPECT_EQ(rec.logs[1]->text(), expectedLog(service.content(), 7000));
    // Only the two lines right after the first fetch are compared; what the second transfer
    // reports after them is left open.
    EXPECT_EQ(rec.lines.mid(firstFetch.size(), 2), (QStringList{"Cambio del log...", "Pidiendo actualización..."}));

    connection.disconnect();
    ASSERT_TRUE(waitUntil([&] { return !connection.isConnected(); }));
    EXPECT_EQ(rec.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(connection.socket().State(), sckClosed);
}

}  // namespace
