// Several clients against a real halvoran, with real hvtail processes, on loopback only; prints:
//   1. 50 `hvtail -f` on one log written 100 lines a second: every line exactly once to every client,
//      and the freshness (write to print) p50/p95 with 50 clients next to 1 client;
//   2. the service's memory with 8 clients that never read, each after 10,000 requests, and after
//      they have gone;
//   3. a 100 MB tail read by hvtail alone and beside a client that never reads;
//   4. 1,000 connects a second for 10 s from 127.0.0.1 while a client on 127.0.0.2 is served, with
//      the service's descriptors along the way.
// Usage: hvbench_clients HALVORAN HVTAIL WORK_DIR [FOLLOW_SECONDS [PHASES]]
//   FOLLOW_SECONDS: default 20, 60 is the full run; PHASES: which of 1234 to run (default all).
// Every phase is bounded in time; the program starts and stops its own halvoran for each phase.
#include "BenchCommon.h"

#include "protocol/Protocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Main sets these three from the arguments before the first phase, and the phases only read them.
QString g_halvoran;
QString g_hvtail;
QString g_work;

// Polls the condition once per turn of the event loop and returns whether it held. When the time
// is up the condition is asked one last time, so a success on the final turn still counts.
template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // WaitForMoreEvents sleeps until something happens. This timer makes something happen every 20
    // ms, so conditions and the deadline are checked even when no process or socket stirs.
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Waits through waitUntil instead of sleeping, so process output and timers are still handled
// meanwhile.
void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Reads one kB figure from the process's status file. The key includes its colon: for "VmRSS:" a
// line holding "5120 kB" after it gives 5120. A missing process or key gives -1.
long statusKb(qint64 pid, const char* key)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Counts the entries of the process's fd directory. The System filter lets in entries that are
// neither plain files nor directories, such as sockets, which are what the connect flood is about.
int descriptors(qint64 pid)
{
    return int(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// A halvoran of its own, on a port the system chooses, serving `g_work`.
class Service {
public:
    // Writes the configuration, starts the process and returns only once its port is known, so
    // callers can connect at once. The extra settings follow the [service] keys and therefore land
    // in the same section.
    explicit Service(const QByteArray& extraSettings)
    {
        const QString conf = g_work + "/halvoran.conf";
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write("[service]\nallow = " + QFile::encodeName(g_work) + "\nport = 0\nlisten = 127.0.0.1\n" + extraSettings);
        // Closing flushes the settings to disk; the process started below must find them complete.
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVORAN_CONFIG", conf);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        m_process.setProcessEnvironment(env);
        m_process.setStandardErrorFile(g_work + "/service.err");
        m_process.start(g_halvoran, {});
        QByteArray out;
        waitUntil([&] {
            out += m_process.readAllStandardOutput();
            // Output can arrive in pieces, so the port number might be cut in the middle. Waiting
            // for the newline makes sure that all of its digits are there.
            return out.contains("Listening: ") && out.endsWith('\n');
        }, 20000);
        // Skips the 11 characters of the label. toInt() accepts the rest only if it is a bare
        // number and otherwise gives 0, which ends the program below.
        m_port = out.mid(out.indexOf("Listening: ") + 11).trimmed().toInt();
        if (m_port <= 0) {
            std::fprintf(stderr, "halvoran did not start: %s\n", out.constData());
            std::exit(1);
        }
    }
    ~Service()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        // Waits up to 10 s for the exit, so the next phase does not normally start its service
        // beside this one.
        m_process.waitForFinished(10000);
    }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    QProcess m_process;
    int m_port = 0;
};

QByteArray accessLine(qint64 seq, int width = 0)
{
    QByteArray line = "10.0." + QByteArray::number(seq % 200) + "." + QByteArray::number(seq % 250) +
                      " - - [15/Dec/2026:06:00:00 +0000] \"GET /item/" + QByteArray::number(seq) +
                      " HTTP/1.1\" 200 1234 \"-\" \"Mozilla/5.0 (X11; Linux x86_64)\"";
    if (width > line.size())
        line += QByteArray(width - line.size(), 'x');
    return line + '\n';
}

// Picks the nearest rank, without interpolation. For 21 values and p = 0.95 the index is 0.95 x 20
// + 0.5, cut to 19, the second largest. It takes a copy because it sorts.
double percentile(std::vector<double> v, double p)
{
    // NAN makes every later "<=" comparison false, so a run without samples is reported as a goal
    // not met.
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// ---- 1. hvtail -f clients on one log ----

struct FollowResult {
    // Turns false when a client misses a line or gets it twice, and also when some hvtail never
    // started.
    bool exact = true;
    qint64 lines = 0;
    // Samples of all clients together, one for the first sighting of each line by each client.
    std::vector<double> latencyMs;
};

// Starts the clients, waits until each one has printed the first line, then appends numbered lines
// on a fixed schedule while the clients' output is matched against the write times. Writer and
// readers share one thread and its event loop, so the data between them needs no locks.
FollowResult follow(int clients, int seconds, int rate)
{
    const QString log = g_work + "/follow.log";
    QFile::remove(log);
    {
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        // This line is there before any client connects. Seeing it printed proves that a client is
        // connected and receiving, so the timing does not include its start.
        f.write("start of the log\n");
    }
    // Room enough for the tail to cover what the log grows between two fetches of a loaded machine.
    Service service("max_clients = 64\nmax_clients_per_address = 64\n");
    struct Tail {
        std::unique_ptr<QProcess> process;
        QByteArray pending;
        // Number of sightings per line, indexed by line number: 0 means missing, 1 correct, 2 or
        // more repeated.
        std::vector<int> seen;
        bool started = false;
    };
    // Sized once and never grown: the output handlers keep references to the elements, and a
    // reallocation would leave them dangling.
    std::vector<Tail> tails(clients);
    std::vector<double> writtenAt;  // bench::now() of each line's write
    FollowResult result;
    const qint64 total = qint64(seconds) * rate;
    for (Tail& t : tails) {
        t.seen.assign(size_t(total), 0);
        t.process = std::make_unique<QProcess>();
        QProcess* p = t.process.get();
        QObject::connect(p, &QProcess::readyReadStandardOutput, [&t, p, &writtenAt, &result] {
            t.pending += p->readAllStandardOutput();
            // One time stamp for everything read in this call, so lines that arrive together count
            // as printed together.
            const double now = bench::now();
            qsizetype from = 0;
            // Takes complete lines only. A line cut by the end of the read stays in pending until
            // its newline arrives.
            for (qsizetype nl; (nl = t.pending.indexOf('\n', from)) >= 0; from = nl + 1) {
                // A view into pending, not a copy, so pending may be shortened only after the
                // loop.
                const QByteArrayView line(t.pending.constData() + from, nl - from);
                if (line == "start of the log") {
                    t.started = true;
                    continue;
                }
                const qsizetype at = line.indexOf("/item/");
                if (at < 0)
                    continue;
                // Skips the six characters of "/item/"; "/item/42 HTTP/1.1" yields 42.
                const QByteArrayView rest = line.sliced(at + 6);
                const qint64 seq = rest.first(qMax<qsizetype>(0, rest.indexOf(' '))).toLongLong();
                if (seq < 0 || seq >= qint64(t.seen.size()))
                    continue;
                // Repeats raise the count and so spoil exactness, but only the first sighting
                // gives a latency sample.
                if (++t.seen[size_t(seq)] == 1 && size_t(seq) < writtenAt.size())
                    result.latencyMs.push_back((now - writtenAt[size_t(seq)]) * 1000);
            }
            t.pending.remove(0, from);
        });
        p->setStandardErrorFile(QProcess::nullDevice());
        // The 30,000 bytes hold some 250 of these lines, about 2.5 s of writing at 100 lines a
        // second.
        p->start(g_hvtail, {"-f", "-c", "30000", service.address(), log});
    }
    if (!waitUntil([&] { return std::all_of(tails.begin(), tails.end(), [](const Tail& t) { return t.started; }); },
                   60000)) {
        std::printf("  not every hvtail started\n");
        result.exact = false;
        return result;
    }

    QFile writer(log);
    // Unbuffered, so each write reaches the file at once and the recorded time is when the line
    // could first be seen. With a buffer the latency would include waiting in this program.
    writer.open(QIODevice::Append | QIODevice::Unbuffered);
    QTimer tick;
    const double begin = bench::now();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // On schedule however late the timer is: 100 lines a second means line n at n / 100 s.
        const qint64 due = std::min<qint64>(total, qint64((bench::now() - begin) * rate) + 1);
        while (qint64(writtenAt.size()) < due) {
            // The time is recorded before the write, and its index becomes the line's number, so
            // the output handler finds the entry by that number.
            writtenAt.push_back(bench::now());
            writer.write(accessLine(qint64(writtenAt.size()) - 1));
        }
    });
    tick.start(1000 / rate);
    waitUntil([&] { return qint64(writtenAt.size()) >= total; }, (seconds + 30) * 1000);
    tick.stop();
    // Waits for the last line at every client, for at most 30 s. Lines missing by then count
    // against exactness below.
    waitUntil([&] {
        return std::all_of(tails.begin(), tails.end(), [&](const Tail& t) { return t.seen[size_t(total - 1)] > 0; });
    }, 30000);
    for (Tail& t : tails) {
        ::kill(pid_t(t.process->processId()), SIGINT);
        for (qint64 i = 0; i < total; ++i)
            result.exact = result.exact && t.seen[size_t(i)] == 1;
        // Adds up the lines seen exactly once by each client: 50 clients over 20 s at 100 lines a
        // second can reach 100,000.
        result.lines += std::count(t.seen.begin(), t.seen.end(), 1);
    }
    // A second loop, after every client has been signalled, lets them shut down side by side
    // instead of one after the other.
    for (Tail& t : tails)
        t.process->waitForFinished(5000);
    return result;
}

// ---- 2. clients that never read ----

class RawSocket {
public:
    // `nonBlocking`: connect() does not wait for the handshake (a flood's pace stays its own).
    explicit RawSocket(int port, const char* from = "127.0.0.1", int receiveBuffer = 0, bool nonBlocking = false)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
        // Has to come before connect(), because the window is negotiated in the handshake. A small
        // buffer fills quickly, and the answers then pile up on the sender's side.
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        // Binds the source address and leaves the port at 0 for the system to choose. Linux
        // accepts any 127.x.x.x address here, so one machine can appear as several clients.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A non-blocking connect normally reports EINPROGRESS, which counts as a good start;
        // established() tells later whether it succeeded.
        m_ok = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ||
               (nonBlocking && errno == EINPROGRESS);
    }
    // The handshake completed (for a non-blocking connect, by now).
    bool established() const
    {
        int error = 0;
        socklen_t length = sizeof error;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        // Both checks are needed: a handshake still under way has no error yet, but it has no peer
        // either, so getpeername() fails.
        return ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 &&
               ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
    }
    ~RawSocket() { ::close(m_fd); }
    bool ok() const { return m_ok; }
    int fd() const { return m_fd; }
    // Repeats until partial sends add up to the whole message. False means that some of it may
    // already have gone out. MSG_NOSIGNAL turns a closed connection into an error instead of a
    // signal.
    bool sendAll(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    // Returns fewer bytes than asked when the connection ends or fails, so callers must check the
    // length or compare the content.
    QByteArray read(qsizetype count)
    {
        QByteArray out(count, Qt::Uninitialized);
        qsizetype done = 0;
        while (done < count) {
            const ssize_t n = ::recv(m_fd, out.data() + done, size_t(count - done), 0);
            if (n <= 0)
                break;
            done += n;
        }
        out.truncate(done);
        return out;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// Fills the service with requests whose answers nobody reads, and compares its memory before,
// during and after.
void neverReading()
{
    const QString log = g_work + "/answers.log";
    {
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 200; ++i)
            f.write(accessLine(i, 100));  // every "\slg" answers a whole chunk of 5000 bytes
    }
    Service service("");  // the defaults: 8 clients, 4 from one address
    pause(300);
    // The baseline after a short settling time; kB divided by 1024 gives the MB printed below.
    const double idle = statusKb(service.pid(), "VmRSS:") / 1024.0;
    constexpr int kClients = 8;
    constexpr int kRequests = 10000;
    // One address per client, so the limit per address turns none of them away.
    const char* sources[kClients] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4",
                                     "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8"};
    std::vector<std::unique_ptr<RawSocket>> clients;
    // One configuration followed by all the requests, without waiting for answers. The tail size
    // of 1 << 30 exceeds the file, so it covers the whole log.
    const QByteArray requests = protocol::configMessage(1 << 30, QFile::encodeName(log)) +
                                QByteArray(protocol::kSendLog).repeated(kRequests);
    for (const char* from : sources) {
        clients.push_back(std::make_unique<RawSocket>(service.port(), from, 4096));
        ::fcntl(clients.back()->fd(), F_SETFL, O_NONBLOCK);
    }
    // Non-blocking: what the system does not take now is sent on later rounds.
    std::vector<qsizetype> sent(kClients, 0);
    // Each round gives every client a turn, so one with a full socket does not hold up the others.
    // The result is ignored: a service that stops taking requests is a valid outcome, and the wait
    // ends after 10 s.
    waitUntil([&] {
        bool all = true;
        for (int i = 0; i < kClients; ++i) {
            while (sent[i] < requests.size()) {
                const ssize_t n = ::send(clients[i]->fd(), requests.constData() + sent[i],
                                         size_t(requests.size() - sent[i]), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent[i] += n;
            }
            all = all && sent[i] == requests.size();
        }
        return all;
    }, 10000);
    pause(2000);  // the service has taken what it will take
    // VmRSS is what the service holds at this moment, while VmHWM keeps the highest value so far.
    // The goal is judged by the peak, so a short burst counts too.
    const double held = statusKb(service.pid(), "VmRSS:") / 1024.0;
    const double peak = statusKb(service.pid(), "VmHWM:") / 1024.0;
    // Closes all eight sockets; the pause gives the service time to notice before its memory is
    // read again.
    clients.clear();
    pause(1500);
    const double after = statusKb(service.pid(), "VmRSS:") / 1024.0;
    // "Back to idle" allows 10 percent plus 1 MB: from 20 MB idle, up to 23 MB passes.
    std::printf("  8 clients that never read, 10,000 requests each: resident %.1f MB while they wait "
                "(peak %.1f MB; goal < 96 MB: %s); idle %.1f MB before, %.1f MB after they left (%s)\n",
                held, peak, peak < 96 ? "met" : "NOT met", idle, after,
                after <= idle * 1.1 + 1 ? "back to idle" : "NOT back to idle");
}

// ---- 3. a stalled client beside a 100 MB reader ----

double timedTail(const Service& service, const QString& log, qint64 bytes)
{
    // Times the whole hvtail process, its start and connection included, with its output
    // discarded. A run over 300 s or with a failing exit code gives NAN, which carries through the
    // ratio and prints as NOT met.
    QProcess tail;
    tail.setStandardOutputFile(QProcess::nullDevice());
    tail.setStandardErrorFile(QProcess::nullDevice());
    const double start = bench::now();
    tail.start(g_hvtail, {"-c", QString::number(bytes), service.address(), log});
    if (!tail.waitForFinished(300000) || tail.exitCode() != 0)
        return NAN;
    return bench::now() - start;
}

void stalledBesideReader()
{
    const QString log = g_work + "/big.log";
    {
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        QByteArray block;
        // Builds just over 1 MiB of whole lines once and writes it repeatedly, which is quicker
        // than formatting 100 MB. The file overshoots 100 MB by less than one block.
        for (qint64 seq = 0; block.size() < 1 << 20; ++seq)
            block += accessLine(seq);
        for (qint64 written = 0; written < 100'000'000; written += block.size())
            f.write(block);
    }
    const qint64 size = QFileInfo(log).size();
    Service service("");
    // This result is dropped on purpose; without it the first timed run would also pay for cold
    // caches.
    timedTail(service, log, size);  // the page cache and the service warm
    const double alone = timedTail(service, log, size);
    RawSocket stalled(service.port(), "127.0.0.2", 4096);
    stalled.sendAll(protocol::configMessage(1 << 30, QFile::encodeName(log)) +
                    QByteArray(protocol::kSendLog).repeated(10000));
    // Gives the service time to run into the unread connection before the reader starts.
    pause(500);
    const double beside = timedTail(service, log, size);
    const double aloneAgain = timedTail(service, log, size);
    // The mean of two runs evens out drift of the machine. With 2.00 s and 2.10 s the base is 2.05
    // s, and 2.40 s beside the stalled client gives 1.17x, within the goal.
    const double base = (alone + aloneAgain) / 2;
    std::printf("  hvtail of a %.0f MB tail: %.2f s and %.2f s alone, %.2f s beside a client that never reads: "
                "%.2fx (goal <= 1.2x: %s)\n",
                size / 1e6, alone, aloneAgain, beside, beside / base, beside / base <= 1.2 ? "met" : "NOT met");
    QFile::remove(log);
}

// ---- 4. a connect flood from one address ----

void connectFlood(int seconds)
{
    const QString log = g_work + "/served.log";
    {
        QFile f(log);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 100; ++i)
            f.write(accessLine(i));
    }
    Service service("");
    pause(300);
    const int before = descriptors(service.pid());
    // Shared by the two threads below and this one, hence atomic. Only the session thread writes
    // slowestMs, so its separate load and store cannot lose a value.
    std::atomic<bool> stop{false};
    std::atomic<long> connects{0};
    std::atomic<long> established{0};
    std::atomic<long> sessions{0};
    std::atomic<long> failures{0};
    std::atomic<long> slowestMs{0};
    std::atomic<long> slow{0};  // sessions over half a second (a handshake dropped by a full backlog)
    // The encoded length of the whole file, as its tail is larger than the file. The session loop
    // uses it to know how many bytes each chunk must bring.
    const long expectedChunk = bench::encodedTailLength(QFile::encodeName(log).constData(), 1 << 30);
    // One connection a millisecond, each closed 200 ms later: up to 200 open at once.
    std::thread flood([&] {
        std::deque<std::unique_ptr<RawSocket>> open;
        const double begin = bench::now();
        for (long n = 0; !stop; ++n) {
            // Each connection's time is counted from the start, not from the one before, so delays
            // do not add up. Number 2500 is due at 2.5 s, and a late thread skips the sleep until
            // it has caught up.
            const double due = begin + n / 1000.0;
            const double wait = due - bench::now();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(wait));
            open.push_back(std::make_unique<RawSocket>(service.port(), "127.0.0.1", 0, true));
            ++connects;
            if (open.size() > 200) {
                // Asks just before closing, when the handshake has had about 200 ms. Connections
                // still open when the flood stops are closed unasked and do not enter this count.
                established += open.front()->established() ? 1 : 0;
                open.pop_front();
            }
        }
    });
    // The well-behaved client: whole sessions, one after the other.
    std::thread served([&] {
        while (!stop) {
            const double start = bench::now();
            RawSocket c(service.port(), "127.0.0.2");
            // The chain follows the order of the protocol and stops at the first step that fails,
            // which then counts as a failed session.
            bool ok = c.ok() && c.sendAll("hello") && c.read(protocol::greeting().size()) == protocol::greeting() &&
                      c.sendAll(protocol::configMessage(1 << 30, QFile::encodeName(log))) &&
                      c.read(4) == protocol::kConfigAccepted && c.sendAll(protocol::kSendLog);
            // Reads 5 bytes of header plus the data of each chunk and asks for the next. A chunk
            // below full size is the last. With chunks of 5000, 12,000 bytes come as 5000, 5000
            // and 2000, while 10,000 end with an empty chunk, which is why left may be 0.
            for (long left = expectedChunk; ok && left >= 0; left -= protocol::kChunkSize) {
                const long size = std::min<long>(left, protocol::kChunkSize);
                ok = c.read(5 + size).size() == 5 + size && c.sendAll(protocol::kNextChunk);
                if (size < protocol::kChunkSize)
                    break;
            }
            ok = ok && c.read(4) == protocol::kLogEnd;
            (ok ? sessions : failures)++;
            // Failed sessions are timed too, so a stall that ends in an error still shows in the
            // slowest time.
            const long ms = long((bench::now() - start) * 1000);
            slowestMs = std::max(slowestMs.load(), ms);
            slow += ms > 500 ? 1 : 0;
        }
    });
    int most = before;
    int least = before;
    const QDeadlineTimer deadline(seconds * 1000);
    while (!deadline.hasExpired()) {
        // Sets the sampling interval, so a peak shorter than 100 ms between two samples may not
        // show in the range.
        pause(100);
        const int now = descriptors(service.pid());
        most = std::max(most, now);
        least = std::min(least, now);
    }
    // Must come before the joins, since both threads loop until they see it. The session thread
    // first finishes the session it is in.
    stop = true;
    flood.join();
    served.join();
    pause(1000);
    const int after = descriptors(service.pid());
    std::printf("  %ld connects in %d s from 127.0.0.1 (%.0f a second, %ld of them completed the handshake); meanwhile 127.0.0.2 completed %ld sessions "
                "(%ld failed, %ld over 500 ms, slowest %ld ms): %s\n",
                connects.load(), seconds, connects.load() / double(seconds), established.load(), sessions.load(), failures.load(),
                slow.load(), slowestMs.load(), sessions > 0 && failures == 0 ? "served" : "NOT served");
    // "Flat" means no more descriptors at the end than before and at most 16 more in any sample:
    // starting from 12, up to 28 passes.
    std::printf("  service descriptors: %d before, %d to %d during, %d after (%s)\n", before, least, most, after,
                after <= before && most <= before + 16 ? "flat" : "NOT flat");
}

void followPhase(int seconds, int rate)
{
    std::printf("== hvtail -f on one log written %d lines a second for %d s\n", rate, seconds);
    std::fflush(stdout);
    // The run with one client sets the yardstick for the 50 and is cut to 10 s at most.
    const FollowResult one = follow(1, std::min(seconds, 10), rate);
    const FollowResult fifty = follow(50, seconds, rate);
    std::printf("  1 client: %lld lines, every line exactly once: %s; freshness p50 %.0f ms, p95 %.0f ms\n",
                one.lines, one.exact ? "yes" : "NO", percentile(one.latencyMs, 0.5), percentile(one.latencyMs, 0.95));
    std::printf("  50 clients: %lld lines in all, every line exactly once to every client: %s; freshness p50 %.0f ms, "
                "p95 %.0f ms\n",
                fifty.lines, fifty.exact ? "yes" : "NO", percentile(fifty.latencyMs, 0.5),
                percentile(fifty.latencyMs, 0.95));
    const double ratio = percentile(fifty.latencyMs, 0.95) / percentile(one.latencyMs, 0.95);
    std::printf("  freshness p95, 50 clients against 1: %.2fx (goal <= 1.3x: %s)\n", ratio, ratio <= 1.3 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv)
{
    // Needed before any phase runs, because QProcess and waitUntil depend on its event loop.
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s HALVORAN HVTAIL WORK_DIR [FOLLOW_SECONDS [PHASES]]\n", argv[0]);
        return 2;
    }
    g_halvoran = QString::fromLocal8Bit(argv[1]);
    g_hvtail = QString::fromLocal8Bit(argv[2]);
    g_work = QString::fromLocal8Bit(argv[3]);
    const int seconds = argc > 4 ? std::atoi(argv[4]) : 20;
    // Each character selects a phase. The table below fixes the order, so "31" runs phase 1 before
    // phase 3.
    const QByteArray phases = argc > 5 ? QByteArray(argv[5]) : QByteArray("1234");
    ::signal(SIGPIPE, SIG_IGN);

    // A null title marks a phase that prints its own heading, as followPhase does with its rate
    // and duration.
    const struct {
        char key;
        const char* title;
        std::function<void()> run;
    } all[] = {
        {'1', nullptr, [&] { followPhase(seconds, 100); }},
        {'2', "memory with clients that never read", neverReading},
        {'3', "a client that never reads beside one reading a 100 MB tail", stalledBesideReader},
        {'4', "1,000 connects a second from one address", [] { connectFlood(10); }},
    };
    for (const auto& phase : all) {
        if (!phases.contains(phase.key))
            continue;
        if (phase.title)
            std::printf("== %s\n", phase.title);
        // Shows the heading before a phase that may take minutes, even when the output goes to a
        // pipe or file and is buffered.
        std::fflush(stdout);
        phase.run();
        std::fflush(stdout);
    }
    return 0;
}
