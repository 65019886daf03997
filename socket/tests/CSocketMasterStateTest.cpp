// Calls in the wrong state or with bad arguments raise SocketError with the right number, source
// and text, and leave the object as it was.
#include "SocketTestSupport.h"

#include "socket/ErrorTable.h"

#include <QPoint>

#include <gtest/gtest.h>

namespace {

// One table drives one parameterised test: a row gives the state to set up, the call to make and
// the error number and source to expect. Each run builds its own ConnectedPair and uses that
// pair's client as the object under test, so rows share no sockets. The tests after the table
// cover what a row cannot express: the defaults of a new object, a connection that still carries
// bytes after a refused call, an error that arrives as an event instead of an exception, and a
// bind by name followed by Listen.
enum class Setup { Closed, Listening, Connected };

struct StateErrorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Setup setup;
    // Gets the object already in the setup state and must throw before it returns; an error
    // delivered later as an event would not be caught.
    std::function<void(CSocketMaster&)> call;
    int number;
    // Names the routine that raises the error, which may differ from the one called: Bind(70000)
    // reports BindInternal, and GetData into a QPoint reports RecvData.
    const char* source;
};

// Test names and failure messages show the case by its name.
void PrintTo(const StateErrorCase& c, std::ostream* os) { *os << c.name; }

// The numbers follow a pattern: 40020 when the state forbids the call, 40014 for a number out of
// range, 40018 for a value of the wrong type, and 40006 for transferring data without a connection
// or accepting an unknown request. Port 65536 is the first value past the 16-bit limit of 65535.
// Connect refuses port 0 as well, while Bind takes it as a request for a free port.
const StateErrorCase kCases[] = {
    {"RemotePortWhileListening", Setup::Listening, [](CSocketMaster& s) { s.setRemotePort(80); },
     40020, "CSocketMaster.RemotePort"},
    {"RemotePortOutOfRange", Setup::Closed, [](CSocketMaster& s) { s.setRemotePort(65536); },
     40014, "CSocketMaster.RemotePort"},
    {"RemotePortNegative", Setup::Closed, [](CSocketMaster& s) { s.setRemotePort(-1); }, 40014,
     "CSocketMaster.RemotePort"},
    {"RemotePortNotANumber", Setup::Closed,
     [](CSocketMaster& s) { s.setRemotePort(QStringLiteral("http")); }, 40018,
     "CSocketMaster.RemotePort"},
    {"RemoteHostWhileConnected", Setup::Connected,
     [](CSocketMaster& s) { s.setRemoteHost(QStringLiteral("x")); }, 40020,
     "CSocketMaster.RemoteHost"},
    {"LocalPortWhileListening", Setup::Listening, [](CSocketMaster& s) { s.setLocalPort(1); },
     40020, "CSocketMaster.LocalPort"},
    {"LocalPortOutOfRange", Setup::Closed, [](CSocketMaster& s) { s.setLocalPort(70000); }, 40014,
     "CSocketMaster.LocalPort"},
    {"ProtocolWhileConnected", Setup::Connected, [](CSocketMaster& s) { s.setProtocol(0); }, 40020,
     "CSocketMaster.Protocol"},
    {"ConnectWhileConnected", Setup::Connected,
     [](CSocketMaster& s) { s.Connect(QStringLiteral("127.0.0.1"), 1); }, 40020,
     "CSocketMaster.Connect"},
    {"ConnectPortZero", Setup::Closed,
     [](CSocketMaster& s) { s.Connect(QStringLiteral("127.0.0.1"), 0); }, 40014,
     "CSocketMaster.Connect"},
    {"ConnectPort65536", Setup::Closed,
     [](CSocketMaster& s) { s.Connect(QStringLiteral("127.0.0.1"), 65536); }, 40014,
     "CSocketMaster.Connect"},
    {"ConnectPortNotANumber", Setup::Closed,
     [](CSocketMaster& s) { s.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("http")); },
     40018, "CSocketMaster.Connect"},
    {"ConnectWithoutAnyPort", Setup::Closed,
     [](CSocketMaster& s) { s.Connect(QStringLiteral("127.0.0.1")); }, 40014,
     "CSocketMaster.Connect"},
    {"BindWhileListening", Setup::Listening, [](CSocketMaster& s) { s.Bind(); }, 40020,
     "CSocketMaster.Bind"},
    {"BindPortOutOfRange", Setup::Closed, [](CSocketMaster& s) { s.Bind(70000); }, 40014,
     "CSocketMaster.BindInternal"},
    {"BindPortNotANumber", Setup::Closed, [](CSocketMaster& s) { s.Bind(QStringLiteral("x")); },
     40018, "CSocketMaster.BindInternal"},
    {"ListenWhileConnected", Setup::Connected, [](CSocketMaster& s) { s.Listen(); }, 40020,
     "CSocketMaster.Listen"},
    {"AcceptWhileListening", Setup::Listening, [](CSocketMaster& s) { s.Accept(3); }, 40020,
     "CSocketMaster.Accept"},
    {"AcceptOfUnknownRequest", Setup::Closed, [](CSocketMaster& s) { s.Accept(0); }, 40006,
     "CSocketMaster.Accept"},
    {"SendDataWhileClosed", Setup::Closed,
     [](CSocketMaster& s) { s.SendData(QByteArray("x")); }, 40006, "CSocketMaster.SendData"},
    {"SendDataWhileListening", Setup::Listening,
     [](CSocketMaster& s) { s.SendData(QVariant(QStringLiteral("x"))); }, 40006,
     "CSocketMaster.SendData"},
    {"SendDataOfUnsupportedType", Setup::Connected,
     [](CSocketMaster& s) { s.SendData(QVariant(QPoint(1, 2))); }, 40018,
     "CSocketMaster.SendData"},
    {"GetDataWhileClosed", Setup::Closed, [](CSocketMaster& s) { s.GetData(); }, 40006,
     "CSocketMaster.GetData"},
    {"PeekDataWhileListening", Setup::Listening,
     [](CSocketMaster& s) { QVariant v; s.PeekData(v); }, 40006, "CSocketMaster.PeekData"},
    {"GetDataNegativeMaxLen", Setup::Connected,
     [](CSocketMaster& s) { QVariant v; s.GetData(v, {}, -1); }, 40014, "CSocketMaster.GetData"},
    {"PeekDataNegativeMaxLen", Setup::Connected,
     [](CSocketMaster& s) { QVariant v; s.PeekData(v, {}, -5); }, 40014,
     "CSocketMaster.PeekData"},
    {"GetDataOfUnsupportedType", Setup::Connected,
     [](CSocketMaster& s) { QVariant v = QPoint(); s.GetData(v); }, 40018,
     "CSocketMaster.RecvData"},
    {"KeepAliveWithoutConnection", Setup::Closed,
     [](CSocketMaster& s) { s.SetKeepAlive(60, 10, 3, 30000); }, 40020,
     "CSocketMaster.SetKeepAlive"},
};

class StateErrorTest : public ::testing::TestWithParam<StateErrorCase> {};

TEST_P(StateErrorTest, RaisesNumberSourceAndTextAndKeepsState)
{
    const StateErrorCase& c = GetParam();
    ConnectedPair pair;
    // Taken before open(), so it relies on open() connecting this same client and not replacing
    // it. With Setup::Closed neither branch below runs and the client is used as constructed.
    CSocketMaster* subject = pair.client.get();
    if (c.setup == Setup::Connected) {
        ASSERT_TRUE(pair.open());
    } else if (c.setup == Setup::Listening) {
        // The client itself becomes the listener here; the pair stays unopened.
        listenOnAnyPort(*pair.client);
    }
    const int stateBefore = subject->State();
    try {
        c.call(*subject);
        // FAIL returns from the test body, so the state check at the end runs only after a
        // SocketError was caught.
        FAIL() << "no error raised";
    } catch (const SocketError& error) {
        EXPECT_EQ(error.number(), c.number);
        EXPECT_EQ(error.source(), QString::fromLatin1(c.source));
        // The expected text is looked up by number, so the table needs no wording of its own.
        EXPECT_EQ(error.description(), ComponentErrorText(c.number));
    }
    EXPECT_EQ(subject->State(), stateBefore);
}

INSTANTIATE_TEST_SUITE_P(Calls, StateErrorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

TEST(CSocketMasterState, NewObjectDefaultsAndCloseWithoutSocketDoesNothing)
{
    CSocketMaster socket;
    // Attached before CloseSck so that an event raised by closing an unused object would be
    // recorded.
    EventRecorder recorder;
    recorder.attach(socket);
    EXPECT_EQ(socket.State(), sckClosed);
    EXPECT_EQ(socket.SocketHandle(), -1);
    EXPECT_EQ(socket.Protocol(), sckTCPProtocol);
    EXPECT_EQ(socket.BytesReceived(), 0);
    EXPECT_TRUE(socket.RemoteHostIP().isEmpty());
    socket.CloseSck();
    EXPECT_EQ(socket.State(), sckClosed);
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_FALSE(socket.LocalHostName().isEmpty());
}

TEST(CSocketMasterState, ConnectWhileConnectedLeavesTheConnectionWorking)
{
    ConnectedPair pair;
    ASSERT_TRUE(pair.open());
    EXPECT_THROW(pair.client->Connect(QStringLiteral("127.0.0.1"), 1), SocketError);
    pair.client->SendData(QByteArray("still here"));
    // "still here" is 10 bytes; TCP may deliver them in pieces, so wait for the full count before
    // reading.
    ASSERT_TRUE(waitFor([&] { return pair.server->BytesReceived() == 10; }));
    EXPECT_EQ(pair.server->GetData(), QByteArray("still here"));
}

// Datagram mode is not offered: the first use reports 10043, and CloseSck makes the object usable
// again even though no socket was ever created.
TEST(CSocketMasterState, DatagramModeIsRefusedAndRecoverable)
{
    CSocketMaster socket;
    EventRecorder recorder;
    recorder.attach(socket);
    socket.setProtocol(sckUDPProtocol);
    // Does not throw, unlike the rows above: the failure goes to the error event and the state.
    // Both are checked without waiting, so they must be set before Connect returns.
    socket.Connect(QStringLiteral("127.0.0.1"), 9);
    EXPECT_EQ(socket.State(), sckError);
    EXPECT_EQ(recorder.errorNumber, 10043);
    EXPECT_EQ(recorder.errorDescription, "Protocol not supported.");
    EXPECT_EQ(recorder.errorSource, "CSocketMaster.SocketExists");
    socket.CloseSck();
    EXPECT_EQ(socket.State(), sckClosed);
    socket.setProtocol(sckTCPProtocol);
    EXPECT_EQ(socket.Protocol(), sckTCPProtocol);
}

// A local address given by name is resolved before binding; the bound port is reported.
TEST(CSocketMasterState, BindToNamedLocalAddress)
{
    CSocketMaster socket;
    socket.Bind(0, QStringLiteral("localhost"));
    // Checked without waiting: Bind has to finish the name lookup before it returns.
    EXPECT_EQ(socket.State(), sckOpen);
    // Port 0 lets the system choose, so the exact number cannot be known here.
    EXPECT_GT(socket.LocalPort(), 0);
    socket.Listen();  // a bound object may go on to listen
    EXPECT_EQ(socket.State(), sckListening);
    socket.CloseSck();
    EXPECT_EQ(socket.LocalPort(), 0);
}
