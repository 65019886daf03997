// hvbench_hostile HVTAIL HVCLIENT WORK TAIL [STALL]: the long forms of the clients' bounds. A service
// of this program on 127.0.0.1 serves each client (a real hvtail -f process and a real hvclient window
// under QT_QPA_PLATFORM=offscreen) one honest small tail, then misbehaves at full speed: endless whole
// chunks, endless chunks dense with markers, a 200 MB chunk without a marker, an endless greeting, a
// garbage flood, negotiated data past the transfer's end and a transfer larger than the tail; with
// STALL = 1 also one whole chunk and then silence (the real 30 s limit). An honest tail of TAIL bytes
// is the comparison. Prints, per case and client, when the client closed, how much was sent, and the
// client's peak resident memory against the asked tail. Each flood stops after 4 GB or 60 s.
#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <memory>
#include <string>

namespace {

// field includes its colon: for "VmRSS:", a line "VmRSS:   20480 kB" gives 20480, since stol skips
// the blanks and stops at the unit. The result is -1 if the process is gone or has no such line.
long statusKb(qint64 pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return -1;
}

enum class Behaviour { Honest, EndlessChunks, DenseChunks, HugeChunk, EndlessGreeting, Garbage, DataPastEnd, HugeHeader, Stall };

// negotiated chooses the dialogue: transfer, data and done messages instead of "logd" chunks that
// the client acknowledges.
struct Case {
    const char* name;
    Behaviour behaviour;
    bool negotiated;
};

const QByteArray kSmallLog = "10.0.0.1 - - [15/Dec/2026:06:00:00 +0000] \"GET / HTTP/1.1\" 200 10 \"-\" \"x\"\n";

// One client against one misbehaviour.
class Run {
public:
    // Port 0 lets the system pick a free port, which runOne reads back through port() before it
    // starts the client. The handlers run only inside the event loop, which runOne enters after
    // setPid().
    Run(const Case& c, qint64 tail) : m_case(c), m_tail(tail)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One connection is served per run; a client that connects again gets no answer.
            if (m_peer)
                return;
            m_peer.reset(m_server.nextPendingConnection());
            // This value stands only if the flood starts with the greeting, because that case does
            // not go through misbehave(), which measures again.
            m_baselineKb = statusKb(m_pid, "VmRSS:");
            QObject::connect(m_peer.get(), &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(m_peer.get(), &QTcpSocket::bytesWritten, [this] { pump(); });
            QObject::connect(m_peer.get(), &QTcpSocket::disconnected, [this] { closed(); });
        });
    }
    int port() const { return m_server.serverPort(); }
    void setPid(qint64 pid) { m_pid = pid; }

    bool done = false;
    double seconds = 0;  // from the misbehaviour's start to the client's close
    qint64 sent = 0;     // bytes of the misbehaviour
    long baselineKb = -1;
    long peakKb = -1;
    bool closedByClient = false;

private:
    // The input is collected in m_in and searched as a whole, so a request split over several
    // reads is still recognised. The flags make sure that each step is answered once.
    void read()
    {
        const QByteArray data = m_peer->readAll();
        m_in += data;
        if (m_in.contains("hello") && !m_greeted) {
            m_greeted = true;
            if (m_case.behaviour == Behaviour::EndlessGreeting) {
                start("helo ");
                return;
            }
            m_peer->write(protocol::greeting());
        }
        // The path is complete only when another semicolon follows it: ";logp=/logs/acc" waits for
        // more input, ";logp=/logs/access.log;" goes on.
        if (m_in.contains(";logp=") && m_in.lastIndexOf(';') > m_in.indexOf(";logp=") && !m_configured) {
            m_configured = true;
            if (m_case.negotiated && m_in.contains("\\can "))
                m_peer->write("will window\n");
            m_peer->write(protocol::kConfigAccepted);
        }
        // The first fetch: an honest small tail and a change notice; the second: the misbehaviour.
        const int fetches = int(m_in.count(m_case.negotiated ? "\\get" : "\\slg"));
        if (fetches >= 1 && !m_firstServed) {
            m_firstServed = true;
            // The negotiated tail is sent at once, with the change notice that makes the client
            // fetch again. The other dialogue sends its chunk here and waits for the
            // acknowledgement before it ends the log and gives the notice.
            if (m_case.negotiated) {
                m_peer->write(protocol::transferMessage({false, 0, 0, kSmallLog.size(), "1.2.3"})
                              + protocol::dataMessage(0, kSmallLog) + protocol::doneMessage(kSmallLog.size())
                              + protocol::kLogUpdated);
            } else {
                m_peer->write("logd " + QByteArray(kSmallLog).replace("\n", protocol::kLineBreakMarker));
            }
        } else if (!m_case.negotiated && m_firstServed && !m_firstEnded && m_in.contains("\\sl!")) {
            m_firstEnded = true;
            // Forgets the first fetch. That is why the next request is number 1 in this dialogue,
            // but number 2 in the negotiated one, where the input is kept.
            m_in.clear();
            m_peer->write(QByteArray(protocol::kLogEnd) + protocol::kLogUpdated);
            return;
        }
        if (fetches >= (m_case.negotiated ? 2 : 1) && m_firstServed && (m_case.negotiated || m_firstEnded) && !m_started)
            misbehave();
        // Counts acknowledgements in the newly read data only; counting in m_in would answer old
        // ones again and send chunks too early.
        if (m_case.behaviour == Behaviour::Honest && m_started && !m_case.negotiated) {
            const int acks = int(data.count("\\sl!"));
            for (int i = 0; i < acks; ++i)
                honestChunk();
        }
    }

    void misbehave()
    {
        // Measured after the client has handled an honest tail, so the growth printed later leaves
        // out what it needs to start up and connect.
        m_baselineKb = statusKb(m_pid, "VmRSS:");
        switch (m_case.behaviour) {
        case Behaviour::Honest:
            start(QByteArray());
            honestChunk();
            return;
        // These need no opening bytes: start() calls pump(), which sends the flood.
        case Behaviour::EndlessChunks:
        case Behaviour::DenseChunks:
        case Behaviour::Garbage:
            start(QByteArray());
            return;
        case Behaviour::HugeChunk:
            start("logd ");
            return;
        case Behaviour::DataPastEnd:
            // The transfer announces one byte more than the asked tail, while pump() sends blocks
            // of 64 KB without stopping there. With a tail of 1,000,000 bytes the sixteenth block
            // crosses the end.
            start(protocol::transferMessage({false, 0, 0, m_tail + 1, "1.2.3"}));
            return;
        case Behaviour::HugeHeader:
            // Only the header goes out; pump() adds nothing to it. The cast comes before the shift
            // because 1 << 40 does not fit in an int.
            start(protocol::transferMessage({false, 0, 0, qint64(1) << 40, "1.2.3"}));
            return;
        case Behaviour::Stall:
            start(protocol::logDataMessage(QByteArray(protocol::kChunkSize, 'a')));
            return;
        case Behaviour::EndlessGreeting:
            return;
        }
    }

    // m_started has to be set before pump() is called, which otherwise returns at once. The clock
    // starts before the first byte, so seconds includes sending it.
    void start(const QByteArray& first)
    {
        m_started = true;
        m_clock.start();
        write(first);
        pump();
    }

    // The honest comparison: the tail of TAIL bytes of access-log lines, one chunk per acknowledgement.
    void honestChunk()
    {
        // Once the tail is used up, the end of the log goes out instead of a chunk, and
        // m_honestFinished lets pump() finish the run.
        if (m_honestLeft <= 0) {
            write(protocol::kLogEnd);
            m_honestFinished = true;
            return;
        }
        static const QByteArray line = QByteArray(kSmallLog).replace("\n", protocol::kLineBreakMarker);
        QByteArray chunk;
        while (chunk.size() < protocol::kChunkSize)
            chunk += line;
        chunk.truncate(protocol::kChunkSize);
        // Converts wire bytes back to log bytes, because each line feed travels as a longer
        // marker. If a chunk held 100 lines, 100 times the size of the original line would be
        // taken off.
        m_honestLeft -= protocol::kChunkSize * qint64(kSmallLog.size()) / line.size();
        write("logd " + chunk);
    }

    // Keeps about a megabyte on its way while the client is there.
    void pump()
    {
        // Called by start() and again whenever the socket has passed bytes on, so the flood keeps
        // itself going without a timer.
        if (!m_started || !m_peer || m_peer->state() != QAbstractSocket::ConnectedState)
            return;
        if (m_case.behaviour == Behaviour::Honest) {
            // The whole tail is out: a second for the client to take it in.
            if (m_honestFinished && m_peer->bytesToWrite() == 0 && !done && !m_settling) {
                // Keeps later calls from starting a second timer. The run then ends as served, not
                // as closed by the client.
                m_settling = true;
                QTimer::singleShot(1000, [this] { finish(false); });
            }
            return;
        }
        // Nothing follows the opening message, so the run ends when the client closes or when the
        // limit in runOne is reached.
        if (m_case.behaviour == Behaviour::HugeHeader || m_case.behaviour == Behaviour::Stall)
            return;
        // Checked only when bytes have moved. A client that stops reading triggers no further
        // call, and the limit of 120 s in runOne ends that run.
        if (m_clock.elapsed() > 60000 || sent > (qint64(4) << 30)) {
            finish(false);
            return;
        }
        static const QByteArray whole = protocol::logDataMessage(QByteArray(protocol::kChunkSize, 'a'));
        // Built once: as many markers as fit, then filled up with "a" to exactly kChunkSize. With
        // a chunk of 100 bytes and a marker of 8, that would be 12 markers and 4 letters.
        static const QByteArray dense = [] {
            QByteArray text;
            while (text.size() + protocol::kLineBreakMarkerLength <= protocol::kChunkSize)
                text += protocol::kLineBreakMarker;
            return protocol::logDataMessage(text + QByteArray(protocol::kChunkSize - text.size(), 'a'));
        }();
        // The socket buffers whatever it is given, so without this bound the loop would pile up
        // the whole flood in this process's memory.
        while (m_peer->bytesToWrite() < 1024 * 1024) {
            switch (m_case.behaviour) {
            case Behaviour::EndlessChunks:
                write(whole);
                break;
            case Behaviour::DenseChunks:
                write(dense);
                break;
            case Behaviour::HugeChunk:
                // No marker or new message follows the opening "logd ". Blocks of 64 KB pass the
                // limit with the 3052nd, at about 200.02 MB, and the connection then stays open.
                if (sent >= 200 * 1000 * 1000)
                    return;
                write(QByteArray(64 * 1024, 'a'));
                break;
            case Behaviour::EndlessGreeting:
                write(QByteArray(64 * 1024, 'x'));
                break;
            case Behaviour::Garbage: {
                QByteArray noise(64 * 1024, '\0');
                // 131 is odd, so any 256 neighbouring bytes contain every value once, zero and
                // line feed included.
                for (qsizetype i = 0; i < noise.size(); ++i)
                    noise[i] = char((i * 131 + sent) & 0xff);
                write(noise);
                break;
            }
            case Behaviour::DataPastEnd:
                // The offsets follow each other without gaps, so running past the announced end is
                // the only thing wrong with the data.
                write(protocol::dataMessage(m_offset, QByteArray(64 * 1024, 'a')));
                m_offset += 64 * 1024;
                break;
            // Has to leave the function: a break would go round the loop again without having
            // written anything.
            default:
                return;
            }
        }
    }

    void write(const QByteArray& bytes)
    {
        // The greeting and the first tail are written directly to the socket, so sent covers the
        // misbehaviour alone.
        sent += bytes.size();
        m_peer->write(bytes);
    }

    void closed()
    {
        // abort() in finish() also emits disconnected and ends up here; the test keeps a run that
        // was ended on this side from being recorded as closed by the client.
        if (!done)
            finish(true);
    }

    void finish(bool byClient)
    {
        // Set before abort(), because closed() looks at it while abort() is still running.
        done = true;
        closedByClient = byClient;
        seconds = m_started ? double(m_clock.nsecsElapsed()) / 1e9 : 0;
        if (m_peer)
            m_peer->abort();
    }

    // Only a reference, so the case has to outlive the run; the array in main does.
    const Case& m_case;
    qint64 m_tail;
    qint64 m_pid = 0;
    QTcpServer m_server;
    // The socket is also a child of m_server. Declared after it, it is destroyed first and leaves
    // the server's children, so it is not deleted twice.
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_in;
    QElapsedTimer m_clock;
    long m_baselineKb = -1;
    bool m_greeted = false, m_configured = false, m_firstServed = false, m_firstEnded = false, m_started = false;
    bool m_honestFinished = false;
    bool m_settling = false;
    qint64 m_honestLeft = 0;
    qint64 m_offset = 0;

public:
    void setHonestBytes(qint64 n) { m_honestLeft = n; }
    long baseline() const { return m_baselineKb; }
};

// The client's peak resident memory comes from wait4 (exact, however soon it exits after the close).
void runOne(const Case& c, const char* clientName, const QStringList& command, const QStringList& extraEnv, qint64 tail)
{
    Run run(c, tail);
    run.setHonestBytes(tail);
    QStringList args = command;
    for (QString& a : args) {
        a.replace(QStringLiteral("PORT"), QString::number(run.port()));
        if (a.endsWith(QStringLiteral(".hvp"))) {
            // The window's profile names this run's port.
            QFile in(a);
            QByteArray text = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
            text.replace("PORT", QByteArray::number(run.port()));
            // The filled-in copy gets a name of its own, so the template keeps its PORT for the
            // next run, which listens on another port.
            a += QStringLiteral(".run.hvp");
            QFile out(a);
            if (out.open(QIODevice::WriteOnly))
                out.write(text);
        }
    }
    // These arrays own the bytes that argv and envp point to, so they have to live until
    // posix_spawn has returned. Both pointer lists must end with a null pointer.
    std::vector<QByteArray> argBytes, envBytes;
    for (const QString& a : args)
        argBytes.push_back(a.toLocal8Bit());
    for (char** e = environ; *e; ++e)
        envBytes.push_back(*e);
    for (const QString& e : extraEnv)
        envBytes.push_back(e.toLocal8Bit());
    std::vector<char*> argv, envp;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray& e : envBytes)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray errFile = QDir::tempPath().toLocal8Bit() + "/hvbench_hostile.err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Truncated at each start, so the file holds the messages of the current client only.
    posix_spawn_file_actions_addopen(&actions, 2, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Does not search PATH, so the program has to be given as a path. Failure comes back as an
    // error number, not as -1.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::printf("  %-8s %-34s cannot start %s\n", clientName, c.name, argv[0]);
        return;
    }
    run.setPid(pid);
    QElapsedTimer limit;
    limit.start();
    // The 120 s lie above the 60 s of a flood and the 30 s of the silent case, so they end only
    // runs in which neither side finishes.
    while (!run.done && limit.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // hvtail ends by itself after a protocol error; the window stays open and is ended here.
    int status = 0;
    rusage usage{};
    QElapsedTimer grace;
    grace.start();
    pid_t ended = 0;
    // wait4 gives 0 while the client is still running. Events are handled in between, and a client
    // that ends within 3 s keeps its own exit status.
    while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0 && grace.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        // Waits for the killed client, which also fills usage. ended stays 0, so no exit code is
        // printed for it.
        wait4(pid, &status, 0, &usage);
    }
    const bool exited = ended == pid && WIFEXITED(status);
    // Linux reports this in kilobytes, the same unit as VmRSS, so the two can be subtracted.
    const long peakKb = usage.ru_maxrss;
    QFile errors(QString::fromLocal8Bit(errFile));
    QByteArray err = errors.open(QIODevice::ReadOnly) ? errors.readAll().trimmed() : QByteArray();
    // A peak of 30,000 kB after a baseline of 20,000 kB with a tail of 10,240,000 bytes gives
    // 1.00, growth by one whole tail.
    const double growth = double(peakKb - run.baseline()) * 1024.0 / double(tail);
    std::printf("  %-8s %-34s %s after %6.2f s, %7.1f MB sent; peak %6.1f MB (%5.1f MB before): +%.2f x the tail%s\n",
                clientName, c.name, run.closedByClient ? "closed" : "served", run.seconds, run.sent / 1e6,
                peakKb / 1024.0, run.baseline() / 1024.0, growth,
                exited ? qPrintable(QStringLiteral(", exit %1").arg(WEXITSTATUS(status))) : "");
    // Only the last line of the messages is shown, and only for a client that ended by itself.
    if (exited && !err.isEmpty())
        std::printf("           %s\n", err.split('\n').last().constData());
    // Makes each result appear at once even when the output goes to a pipe or a file.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: hvbench_hostile HVTAIL HVCLIENT WORK TAIL [STALL]\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString hvtail = QString::fromLocal8Bit(argv[1]);
    const QString hvclient = QString::fromLocal8Bit(argv[2]);
    const QString work = QString::fromLocal8Bit(argv[3]);
    const qint64 tail = std::atoll(argv[4]);
    const bool stall = argc > 5 && std::atoi(argv[5]) == 1;

    // The window: its own settings folder, a profile that connects with the asked tail.
    QDir().mkpath(work + "/home/.config");
    const QStringList windowEnv{"HOME=" + work + "/home", "XDG_CONFIG_HOME=" + work + "/home/.config",
                                "QT_QPA_PLATFORM=offscreen"};
    // The .hvp ending matters: runOne recognises the profile by it and replaces the word PORT
    // inside the file.
    const QString profile = work + "/hostile.hvp";
    QFile p(profile);
    if (!p.open(QIODevice::WriteOnly))
        return 1;
    p.write(QStringLiteral("[main]\nip=127.0.0.1:PORT\nnumbytes=%1\nlogpath=/logs/access.log\n").arg(tail).toUtf8());
    p.close();

    const Case cases[] = {
        {"honest tail (comparison)", Behaviour::Honest, false},
        {"endless whole chunks", Behaviour::EndlessChunks, false},
        {"endless chunks of markers", Behaviour::DenseChunks, false},
        {"a 200 MB chunk without a marker", Behaviour::HugeChunk, false},
        {"an endless greeting", Behaviour::EndlessGreeting, false},
        {"a garbage flood", Behaviour::Garbage, false},
        {"negotiated: data past the end", Behaviour::DataPastEnd, true},
        {"negotiated: a transfer of 1 TB", Behaviour::HugeHeader, true},
        {"one chunk, then silence (30 s)", Behaviour::Stall, false},
    };
    std::printf("asked tail %lld bytes; each client's peak resident memory, and its growth from the moment\n"
                "the misbehaviour began against the tail\n",
                static_cast<long long>(tail));
    for (const Case& c : cases) {
        // Left out unless asked for, because it waits for the client's real time limit, once for
        // each of the two clients.
        if (c.behaviour == Behaviour::Stall && !stall)
            continue;
        // The log path is just a name sent to the service; Run answers with generated data and
        // opens no such file.
        runOne(c, "hvtail", {hvtail, "-f", "-c", QString::number(tail), "127.0.0.1:PORT", "/logs/access.log"}, {},
               tail);
        runOne(c, "window", {hvclient, "-i", profile, "-c"}, windowEnv, tail);
    }
    return 0;
}
