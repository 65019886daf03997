// hvtail against a broken or hostile service on 127.0.0.1: each misbehaviour ends the run with a
// protocol error on standard error and status 1, the connection closed, and nothing printed of the
// broken transfer (the tail printed before stays the only output), even with -f.
#include "client/connection/tests/HostileService.h"
#include "tools/hvtail/HvTail.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(HvtailHostile, EachMisbehaviourIsAProtocolErrorWithStatus1)
{
    const QByteArray log = sampleLines(0, 20);
    for (const HostileCase& c : kHostileCases) {
        HostileService service(c.behaviour, c.negotiated, log);
        TailOptions options;
        options.host = service.address();
        options.path = QStringLiteral("/logs/access.log");
        options.bytes = kHostileTail;
        options.follow = true;  // a lost connection would be tried again: a protocol error is not
        options.stallMs = kHostileStallMs;
        QByteArray out;
        QStringList err;
        int status = -1;
        HvTail tail(
            options,
            [&](QByteArrayView bytes) {
                out += bytes;
                return true;
            },
            [&](const QString& line) { err << line; });
        tail.onFinished = [&](int s) { status = s; };
        tail.start();
        ASSERT_TRUE(waitUntil([&] { return status >= 0; })) << c.name;
        EXPECT_EQ(status, HvTail::Failed) << c.name;
        ASSERT_FALSE(err.isEmpty()) << c.name;
        EXPECT_TRUE(err.last().startsWith("hvtail: protocol error from " + service.address() + ": " + c.hvtailText))
            << c.name << ": " << err.last().toStdString();
        EXPECT_EQ(out, service.greetingMisbehaves() ? QByteArray() : log) << c.name;
        EXPECT_TRUE(waitUntil([&] { return service.closedByClient(); })) << c.name;
    }
}

TEST(HvtailHostile, TheProgramExitsWithStatus1)
{
    HostileService service(HostileService::Behaviour::ChunkTooLong, false, sampleLines(0, 5));
    QProcess tail;
    tail.start(HV_HVTAIL_PATH, {"-f", "-c", QString::number(kHostileTail), service.address(), "/logs/access.log"});
    ASSERT_TRUE(waitUntil([&] { return tail.state() == QProcess::NotRunning; }));
    EXPECT_EQ(tail.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tail.exitCode(), 1);
    EXPECT_EQ(tail.readAllStandardOutput(), sampleLines(0, 5));
    EXPECT_EQ(tail.readAllStandardError(), "hvtail: protocol error from " + service.address().toUtf8()
                                               + ": a chunk of more than 5000 bytes; connection closed\n");
}

}  // namespace
