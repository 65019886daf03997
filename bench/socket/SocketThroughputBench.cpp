// Streams the same bytes over loopback twice: between two CSocketMaster objects on one event loop,
// and between two plain blocking sockets (a second thread reads). Prints MB/s of both, their ratio
// and the peak resident memory, which must not grow with the length of the stream.
//
// Usage: hv_socket_bench [megabytes] (default 200)
#include "socket/CSocketMaster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// Compares the throughput of CSocketMaster with that of bare system calls on the same data. Both
// runners take the total and a shared piece, send it over and over, and return the seconds, or -1
// if the byte count at the receiver is wrong. main alternates them, keeps the best time of each
// and samples memory between the two.
constexpr qint64 kPiece = 1024 * 1024;  // the sender queues the stream one piece at a time
constexpr int kRuns = 3;

// ru_maxrss is in KB on Linux and is a high-water mark: it never falls, so a difference of two
// samples shows only new peaks.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray makePiece()
{
    QByteArray piece(kPiece, Qt::Uninitialized);
    // Each byte is written, as the array starts uninitialized. The second term shifts the pattern
    // every 4099 bytes: at i = 4099 the value is 28693 + 1, which ends as byte 22 instead of 21.
    for (qint64 i = 0; i < kPiece; ++i)
        piece[i] = static_cast<char>(i * 7 + i / 4099);
    return piece;
}

// Returns seconds taken, or a negative value on failure.
double runSocketMaster(qint64 total, const QByteArray& piece)
{
    CSocketMaster listener;
    CSocketMaster server;
    CSocketMaster client;
    // Port 0 lets the system choose a free port; LocalPort() supplies the number to the client
    // after Listen.
    listener.setLocalPort(0);
    listener.Listen();
    listener.onConnectionRequest = [&](int id) { server.Accept(id); };

    QEventLoop loop;
    bool failed = false;
    auto fail = [&](int16_t number, const QString& description, int, const QString& source,
                    const QString&, int, bool&) {
        std::fprintf(stderr, "error %d %s (%s)\n", number, qUtf8Printable(description),
                     qUtf8Printable(source));
        failed = true;
        loop.quit();
    };
    client.onError = fail;
    server.onError = fail;

    qint64 queued = 0;
    qint64 received = 0;
    QElapsedTimer timer;
    // Queues the next piece. It runs once on connect and then after each completed send, so a
    // single piece is handed over at a time and memory need not grow with the stream. queued is
    // raised before SendData, so a completion arriving inside that call would already see the new
    // count.
    auto feed = [&] {
        if (queued < total) {
            const qint64 n = std::min<qint64>(kPiece, total - queued);
            queued += n;
            client.SendData(n == kPiece ? piece : piece.left(n));
        }
    };
    client.onConnect = [&] {
        // Timing begins once the client is connected, which leaves the handshake out, as in
        // runPlain.
        timer.start();
        feed();
    };
    client.onSendComplete = feed;
    server.onDataArrival = [&](int) {
        received += server.GetData().size();
        if (received >= total)
            loop.quit();
    };
    client.Connect(QStringLiteral("127.0.0.1"), listener.LocalPort());
    // The loop is the timer's context object, so the 10-minute timer dies with it. Otherwise it
    // could fire during a later run and touch locals that no longer exist.
    QTimer::singleShot(600000, &loop, [&] {
        std::fprintf(stderr, "timed out after %lld bytes\n", static_cast<long long>(received));
        failed = true;
        loop.quit();
    });
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The loop also quits when too much arrives, so only an exact match counts as success.
    if (failed || received != total)
        return -1;
    return seconds;
}

double runPlain(qint64 total, const QByteArray& piece)
{
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // With the port left at 0, bind picks one, and getsockname writes it back into addr, which the
    // connect below then uses.
    if (listenFd < 0 || ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd, 1) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    const int writer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting before accept works on one thread because the kernel completes the handshake for
    // a listening socket and keeps the connection in its queue.
    if (::connect(writer, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return -1;
    const int reader = ::accept(listenFd, nullptr, nullptr);
    ::close(listenFd);
    if (reader < 0)
        return -1;

    qint64 received = 0;
    QElapsedTimer timer;
    timer.start();
    // Only this thread changes received, and the main thread reads it after the join, so no atomic
    // is needed.
    std::thread readerThread([&] {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::recv(reader, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            received += n;
        }
    });
    qint64 sent = 0;
    while (sent < total) {
        const qint64 n = std::min<qint64>(kPiece, total - sent);
        qint64 off = 0;
        // send may take only part of a piece, so off advances until the piece is gone. After an
        // error the outer loop still counts the piece and ends; the loss then shows up in the
        // final comparison.
        while (off < n) {
            const ssize_t w = ::send(writer, piece.constData() + off, n - off, MSG_NOSIGNAL);
            if (w <= 0)
                break;
            off += w;
        }
        sent += n;
    }
    ::shutdown(writer, SHUT_WR);
    // The shutdown above makes recv return 0 and lets the reader finish; without it this join
    // would wait forever. The time is taken afterwards, so it includes the last bytes received.
    readerThread.join();
    const double seconds = timer.nsecsElapsed() / 1e9;
    ::close(writer);
    ::close(reader);
    return received == total ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before an event loop can run.
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 200;
    const qint64 total = megabytes * 1024 * 1024;
    const QByteArray piece = makePiece();
    // Sampled after the piece is built, so its 1 MB is not reported as growth.
    const long rssStart = peakRssKb();

    std::printf("stream of %lld MB over 127.0.0.1, best of %d runs each\n",
                static_cast<long long>(megabytes), kRuns);
    // The machine is shared: the best of a few runs is the figure least disturbed by others.
    double masterSeconds = 1e300;
    double plainSeconds = 1e300;
    long rssAfterMaster = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double m = runSocketMaster(total, piece);
        // Taken before runPlain, so this round's plain sockets and reader buffer are not in the
        // sample.
        rssAfterMaster = std::max(rssAfterMaster, peakRssKb());
        const double p = runPlain(total, piece);
        if (m <= 0 || p <= 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        masterSeconds = std::min(masterSeconds, m);
        plainSeconds = std::min(plainSeconds, p);
    }
    const double mb = static_cast<double>(total) / (1024.0 * 1024.0);
    const double masterRate = mb / masterSeconds;
    const double plainRate = mb / plainSeconds;
    std::printf("CSocketMaster (one event loop): %8.1f MB/s  (%.2f s)\n", masterRate, masterSeconds);
    std::printf("plain blocking, reader thread:  %8.1f MB/s  (%.2f s)\n", plainRate, plainSeconds);
    // Rates are compared, so higher is better: 900 against 1500 MB/s gives 0.60.
    std::printf("ratio: %.2f (goal: at least 0.50)\n", masterRate / plainRate);
    std::printf("peak RSS: %ld KB at start, %ld KB after the CSocketMaster stream (+%ld KB)\n",
                rssStart, rssAfterMaster, rssAfterMaster - rssStart);
    return 0;
}
