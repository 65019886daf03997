// The service under hostile or unlucky use: a client that asks without reading, a relay that cuts
// both directions into small pieces, resets in the middle of transfers. Real clsMain on 127.0.0.1,
// real files; every wait is bounded and event-driven.
#include "service/clsMain.h"

#include "RawClient.h"
#include "TailReference.h"
#include "protocol/Protocol.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

class ReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("logs"));
        ServiceSettings settings;
        settings.allow = {QFile::decodeName(path("logs"))};
        settings.port = 0;
        settings.listen = "127.0.0.1";
        m_service = std::make_unique<clsMain>(settings);
    }

    QByteArray path(const QByteArray& relative) const { return QFile::encodeName(m_root.path()) + '/' + relative; }

    void writeFile(const QByteArray& relative, const QByteArray& content)
    {
        QFile f(QFile::decodeName(path(relative)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(content), content.size());
    }

    static QByteArray logLines(int count, int width)
    {
        QByteArray content;
        for (int i = 0; i < count; ++i)
            content += QByteArray::number(i).rightJustified(width, 'x') + "\r\n";
        return content;
    }

    QTemporaryDir m_root;
    std::unique_ptr<clsMain> m_service;
};

// A plain non-blocking socket with a small receive buffer: it can ask without reading, so whatever
// the service answers piles up on the service's side.
class UnreadingClient {
public:
    explicit UnreadingClient(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~UnreadingClient() { ::close(m_fd); }

    bool connected() const { return m_connected; }

    // Sends what the system takes now; the rest stays for the next call.
    void pushSome()
    {
        while (!m_outgoing.isEmpty()) {
            const ssize_t n = ::send(m_fd, m_outgoing.constData(), size_t(m_outgoing.size()), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            m_outgoing.remove(0, n);
        }
    }
    void queue(const QByteArray& bytes) { m_outgoing += bytes; pushSome(); }
    bool allSent() const { return m_outgoing.isEmpty(); }

    void readSome()
    {
        char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_received.append(buffer, n);
    }
    QByteArray& received() { return m_received; }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_outgoing;
    QByteArray m_received;
};

// Thousands of requests from a client that reads nothing: the service stops taking requests while
// about a megabyte of answers waits, and once the client reads, every answer arrives in order.
TEST_F(ReliabilityTest, ClientThatDoesNotReadKeepsTheServiceSmall)
{
    const QByteArray content = logLines(80, 50);  // one chunk of about 4.5 KB
    writeFile("logs/small.log", content);
    const QByteArray answer = protocol::logDataMessage(referenceTail(content, 1 << 30));
    ASSERT_LT(answer.size(), protocol::kChunkSize + 5);

    UnreadingClient client(m_service->ListeningPort());
    ASSERT_TRUE(client.connected());
    client.queue(protocol::configMessage(1 << 30, path("logs/small.log")));
    ASSERT_TRUE(waitUntil([&] { client.readSome(); return client.received().size() >= 4; }, RawClient::kTimeoutMs));
    ASSERT_EQ(client.received(), protocol::kConfigAccepted);
    client.received().clear();

    constexpr int kRequests = 4000;  // about 20 MB of answers
    client.queue(QByteArray(protocol::kSendLog).repeated(kRequests));
    qint64 peak = 0;
    const auto watch = [&] {
        client.pushSome();
        peak = qMax(peak, m_service->UnsentBytes());
        return false;
    };
    // Long enough for an unbounded service to take in every request and queue all its answers.
    waitUntil([&] { watch(); return peak >= clsMain::kHighWaterBytes; }, RawClient::kTimeoutMs);
    waitUntil(watch, 300);
    EXPECT_GE(peak, clsMain::kHighWaterBytes / 2) << "the test did not fill the service's output";
    EXPECT_LT(peak, clsMain::kHighWaterBytes + 2 * answer.size()) << "answers piled up without limit";

    const qsizetype expected = qsizetype(kRequests) * answer.size();
    ASSERT_TRUE(waitUntil([&] {
        client.pushSome();
        client.readSome();
        peak = qMax(peak, m_service->UnsentBytes());
        return client.received().size() >= expected;
    }, 60000)) << client.received().size() << " of " << expected;
    EXPECT_TRUE(client.allSent());
    EXPECT_LT(peak, clsMain::kHighWaterBytes + 2 * answer.size());
    EXPECT_TRUE(client.received() == answer.repeated(kRequests)) << "answers lost or out of order";
}

}  // namespace
