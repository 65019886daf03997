// The long forms of the service's reliability checks against a running halvoran, with the figures
// printed: many complete sessions (descriptors and resident memory of the service along the way),
// a client that asks without reading, resets in the middle of transfers, and the folder swap races (a
// sub-folder, the allowed folder itself and its parent swapped for a link).
// Usage: hvbench_sessions PORT SERVICE_PID LOG_FOLDER [SESSIONS] [SWAP_SECONDS]
// LOG_FOLDER must be an allowed folder of the service; the program writes its files there, swaps it and
// its parent, and makes a folder beside its parent for the outside files.
#include "BenchCommon.h"

#include "protocol/Protocol.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <thread>

namespace {

// Plays clients against a running service and samples the service's process between phases, so
// growth shows up beside the load that caused it. main writes a log, works out the exact chunk
// sizes a complete transfer must have, and passes them to session(), which replays one
// conversation and reports success or failure. The two abusive phases use raw sockets, as they
// shrink the receive buffer or force a reset. The swap races run last, because they rename the
// folders that the earlier phases read from.
int descriptors(const std::string& pid)
{
    return int(QDir(QString::fromStdString("/proc/" + pid + "/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Returns the current resident size in KB, or -1 when the status file cannot be read or has no
// VmRSS line. substr(6) drops the six characters of "VmRSS:"; stol then skips the blanks before
// the number and stops at the unit.
long residentKb(const std::string& pid)
{
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

void figures(const char* when, const std::string& pid)
{
    std::printf("  %-28s descriptors %3d, resident %6.1f MB, peak %6.1f MB\n", when, descriptors(pid),
                residentKb(pid) / 1024.0, bench::peakResidentKb(pid) / 1024.0);
    // The phases take long, so the figures are pushed out at once even when stdout is a pipe or a
    // file.
    std::fflush(stdout);
}

// Opening with WriteOnly truncates, so a repeated run starts from fresh content. A failure ends
// the whole program with status 2, because the later phases depend on these files.
void writeFile(const QByteArray& path, const QByteArray& content)
{
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        std::exit(2);
}

// One whole session: greeting, configuration, a transfer of `chunks` chunks, exit.
bool session(int port, const QByteArray& log, const QList<qsizetype>& chunkSizes)
{
    bench::Client c;
    if (!c.connectTo(port))
        return false;
    c.send("hello");
    if (c.read(protocol::greeting().size()) != protocol::greeting())
        return false;
    // 1 << 30 asks for a tail of 1 GiB, far more than the log holds, so the transfer covers the
    // whole file.
    c.send(protocol::configMessage(1 << 30, log));
    if (c.read(4) != protocol::kConfigAccepted)
        return false;
    c.send(protocol::kSendLog);
    for (qsizetype size : chunkSizes) {
        // The known size is what frames a message here: 5 header bytes plus the payload. A short
        // read counts as failure, and a wrong size would shift the reads that follow.
        if (c.read(5 + size).size() != 5 + size)
            return false;
        // The request goes out after the last chunk too; the answer to that one is the end mark
        // read below the loop.
        c.send(protocol::kNextChunk);
    }
    if (c.read(4) != protocol::kLogEnd)
        return false;
    c.send("exit");
    return c.read(4) == protocol::kDisconnect;
}

// Result of one race. A leak is also counted as a transfer, so leaks never exceeds transfers,
// while refused attempts are counted apart.
struct SwapFigures {
    int transfers = 0;
    int refused = 0;
    int leaks = 0;
};

// Fetches `request` again and again for `seconds` while a thread keeps exchanging `swapped` with
// `link`; leaves both as they were.
SwapFigures swapRace(int port, const QByteArray& swapped, const QByteArray& link, const QByteArray& request,
                     int seconds)
{
    // Shared with the swapper thread, hence atomic: stop ends its loop, and exchanges counts only
    // the renames that succeeded.
    std::atomic<bool> stop{false};
    std::atomic<long> exchanges{0};
    std::thread swapper([&] {
        while (!stop.load())
            if (::renameat2(AT_FDCWD, swapped.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0)
                ++exchanges;
    });
    SwapFigures f;
    const double end = bench::now() + seconds;
    while (bench::now() < end) {
        bench::Client c;
        if (!c.connectTo(port))
            break;
        c.send(protocol::configMessage(100000, request));
        // A refusal is an expected outcome, since the request may arrive while the link stands in
        // place of the folder. The attempt is counted and a new connection is made.
        if (c.read(4) != protocol::kConfigAccepted) {
            ++f.refused;
            continue;
        }
        c.send(protocol::kSendLog);
        if (c.read(4) != protocol::kLogData) {
            ++f.refused;
            continue;
        }
        // Reads the rest of the one chunk: the blank after "logd", six letters of text and the
        // six-byte line break marker. "inside" and "SECRET" are both six letters long, so the same
        // count fits either file.
        const QByteArray text = c.read(1 + 6 + 6);
        ++f.transfers;
        if (text.contains("SECRET"))
            ++f.leaks;
    }
    // The thread must be joined before the parity check, otherwise another exchange could follow
    // it.
    stop = true;
    swapper.join();
    // An odd number of exchanges leaves the two names swapped: after 7, the link sits at the
    // folder's path, and an eighth puts both back. The caller relies on this when it unlinks the
    // link name.
    if (exchanges % 2 != 0)
        ::renameat2(AT_FDCWD, swapped.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT SERVICE_PID LOG_FOLDER [SESSIONS] [SWAP_SECONDS]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string pid = argv[2];
    const QByteArray folder = argv[3];
    const int sessions = argc > 4 ? std::atoi(argv[4]) : 10000;
    const int swapSeconds = argc > 5 ? std::atoi(argv[5]) : 10;

    // A log of 3 chunks and a bit.
    QByteArray content;
    // Adds whole lines until the content reaches at least 16000 bytes, so the file ends with a
    // complete line.
    for (int i = 0; content.size() < 16000; ++i)
        content += "203.0.113." + QByteArray::number(i % 250) + " - - \"GET /page/" + QByteArray::number(i) +
                   " HTTP/1.1\" 200 " + QByteArray::number(i * 7) + "\r\n";
    const QByteArray log = folder + "/sessions.log";
    writeFile(log, content);
    // Chunk sizes follow from the encoded length, not from the 16000 or so raw bytes, because line
    // breaks grow when encoded.
    const long long encoded = bench::encodedTailLength(log.constData(), 1LL << 30);
    QList<qsizetype> chunkSizes;
    // The list ends with a chunk shorter than kChunkSize, even an empty one. A length of exactly
    // two chunks gives full, full, 0, while two chunks and 10 bytes give full, full, 10.
    for (long long left = encoded;; left -= protocol::kChunkSize) {
        chunkSizes.append(qsizetype(std::min<long long>(left, protocol::kChunkSize)));
        if (left < protocol::kChunkSize)
            break;
    }

    std::printf("== %d sessions (hello, configuration, a transfer of %lld encoded bytes in %lld chunks, exit)\n",
                sessions, encoded, (long long)chunkSizes.size());
    figures("after 0 sessions:", pid);
    const double start = bench::now();
    int failed = 0;
    for (int i = 1; i <= sessions; ++i) {
        if (!session(port, log, chunkSizes))
            ++failed;
        // Two samples, after 1000 sessions and at the end, let steady growth be told apart from
        // the cost of warming up.
        if (i == 1000 || i == sessions)
            figures(("after " + std::to_string(i) + " sessions:").c_str(), pid);
    }
    std::printf("  %d failed, %.2f ms per session\n", failed, (bench::now() - start) * 1000 / sessions);

    std::printf("== a client sending 50000 \\slg without reading\n");
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connect, so the connection starts with a small receive window and unread
        // replies soon back up on the service's side.
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return 1;
        const QByteArray cfg = protocol::configMessage(4000, log);
        (void)!::write(fd, cfg.constData(), size_t(cfg.size()));
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // The requests form one block, and sent marks how far the system has taken it. A partial
        // send therefore resumes at the right byte, even within a request.
        const QByteArray requests = QByteArray(protocol::kSendLog).repeated(50000);
        qsizetype sent = 0;
        const double until = bench::now() + 5;
        // Runs for the full 5 seconds. When the buffers are full the non-blocking send fails and
        // is tried again after 10 ms; once everything is sent it passes length 0 and adds nothing.
        while (bench::now() < until) {
            const ssize_t n = ::send(fd, requests.constData() + sent, size_t(requests.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            ::usleep(10000);
        }
        std::printf("  %lld of %lld request bytes taken by the system after 5 s\n", (long long)sent,
                    (long long)requests.size());
        figures("while unread:", pid);
        // Lingering with a timeout of 0 makes close drop unsent data and send a reset instead of
        // an orderly end. The pause after it gives the service time to notice before the next
        // figures.
        linger off{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        ::close(fd);
        ::usleep(200000);
        figures("after its reset:", pid);
    }

    std::printf("== 100 resets in the middle of a transfer, then one full session\n");
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return 1;
        // Configuration and request go out together, without waiting for the first reply.
        const QByteArray request = protocol::configMessage(1 << 30, log) + protocol::kSendLog;
        (void)!::write(fd, request.constData(), size_t(request.size()));
        // Holds the 4-byte configuration reply, the 5-byte header and one full chunk. Reading
        // stops there, with no request for the next chunk, so the reset falls between the first
        // chunk and the rest.
        char buffer[4 + 5 + protocol::kChunkSize];
        qsizetype got = 0;
        while (got < qsizetype(sizeof buffer)) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - size_t(got));
            if (n <= 0)
                break;
            got += n;
        }
        linger off{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        ::close(fd);
    }
    // The clock covers connecting and a full transfer, so a service still busy with the 100
    // dropped clients shows up as a long time here.
    const double served = bench::now();
    const bool next = session(port, log, chunkSizes);
    std::printf("  next client %s in %.1f ms\n", next ? "served" : "NOT SERVED", (bench::now() - served) * 1000);
    figures("after the resets:", pid);

    // The folder swap race: a sub-folder of the allowed folder, the allowed folder itself and its
    // parent, each exchanged again and again with a link to a folder outside that holds a file of the
    // same name.
    const QByteArray parent = folder.left(folder.lastIndexOf('/'));
    // Placed beside the parent, so it lies outside all three swapped folders and stays put while
    // they are exchanged.
    const QByteArray outside = parent + "-hvbench-outside";
    QDir().mkpath(QFile::decodeName(folder + "/realdir"));
    QDir().mkpath(QFile::decodeName(outside + "/realdir"));
    // Used by the parent race: with the parent replaced, the request resolves to the last
    // component of LOG_FOLDER inside the outside folder. It meets this file when that component is
    // "logs".
    QDir().mkpath(QFile::decodeName(outside + "/logs"));
    writeFile(folder + "/realdir/race.log", "inside\n");
    writeFile(folder + "/race.log", "inside\n");
    writeFile(outside + "/race.log", "SECRET\n");
    writeFile(outside + "/realdir/race.log", "SECRET\n");
    writeFile(outside + "/logs/race.log", "SECRET\n");
    // In each race the requested path passes through the swapped folder and also exists below the
    // link's target, so a followed link would deliver "SECRET" rather than a missing file.
    const struct {
        const char* name;
        QByteArray swapped;
        QByteArray linkTarget;
        QByteArray request;
    } races[] = {
        {"sub-folder", folder + "/realdir", outside, folder + "/realdir/race.log"},
        {"allowed folder", folder, outside, folder + "/race.log"},
        {"parent of the allowed folder", parent, outside, folder + "/race.log"},
    };
    int leaks = 0;
    for (const auto& race : races) {
        std::printf("== folder swap race (%s) for %d s\n", race.name, swapSeconds);
        // The link lies next to the folder it replaces, which keeps both names on the same file
        // system, as an exchanging rename requires. A link left from an earlier run is removed
        // first.
        const QByteArray link = race.swapped + "-swap";
        ::unlink(link.constData());
        ::symlink(race.linkTarget.constData(), link.constData());
        const SwapFigures f = swapRace(port, race.swapped, link, race.request, swapSeconds);
        ::unlink(link.constData());
        std::printf("  %d transfers, %d refused while the swap was in the way, %d carried the outside file\n",
                    f.transfers, f.refused, f.leaks);
        leaks += f.leaks;
    }
    QDir(QFile::decodeName(outside)).removeRecursively();
    figures("at the end:", pid);
    // Refused swap attempts do not count against the result; a failed session, an unserved client
    // after the resets or a single leak does.
    return failed == 0 && next && leaks == 0 ? 0 : 1;
}
