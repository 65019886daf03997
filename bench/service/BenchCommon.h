// Small helpers shared by the service benchmarks: wall time, peak resident memory, a blocking
// loopback client and the encoded length of a tail. Single-threaded programs.
#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// VmHWM of a process in kB (peak resident set), -1 when unknown.
inline long peakResidentKb(const std::string& pid = "self")
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Encoded length of the tail of the last n + 1 bytes of a file (the whole file when n >= its length).
inline long long encodedTailLength(const char* path, long long n)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    const long long length = std::ftell(f);
    const long long start = n >= length ? 0 : length - n - 1;
    std::fseek(f, start, SEEK_SET);
    long long encoded = 0;
    bool atLineStart = true;
    bool afterCr = false;  // a CR ended the last line; an LF right after it belongs to it
    static char block[1 << 20];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            const char c = block[i];
            const bool skip = afterCr && c == '\n';
            afterCr = c == '\r';
            if (skip)
                continue;
            if (c == '\n' || c == '\r') {
                encoded += 6;
                atLineStart = true;
            } else {
                encoded += 1;
                atLineStart = false;
            }
        }
    }
    std::fclose(f);
    if (!atLineStart)
        encoded += 6;
    return encoded;
}

class Client {
public:
    bool connectTo(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void send(const QByteArray& bytes) { (void)!::write(m_fd, bytes.constData(), size_t(bytes.size())); }
    // Exactly `count` bytes (fewer only when the connection ends).
    QByteArray read(qsizetype count)
    {
        QByteArray out(count, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < count) {
            const ssize_t n = ::read(m_fd, out.data() + done, size_t(count - done));
            if (n <= 0)
                break;
            done += n;
        }
        out.truncate(done);
        return out;
    }

private:
    int m_fd = -1;
};

}  // namespace bench
