// Test helper: a plain non-blocking socket on 127.0.0.1 with a small receive buffer, which can ask
// without reading, so whatever the service answers piles up on the service's side.
#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // Reads up to `count` bytes of what has arrived (a slow reader).
    void readAtMost(qsizetype count)
    {
        char buffer[64 * 1024];
        const ssize_t n = ::recv(m_fd, buffer, size_t(qMin<qsizetype>(count, sizeof buffer)), 0);
        if (n > 0)
            m_received.append(buffer, n);
    }
    QByteArray& received() { return m_received; }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_outgoing;
    QByteArray m_received;
};
