// The timing soak: the real service and real client connections through a relay that delays each
// direction at random and cuts what it carries into random pieces, while a writer appends numbered
// lines at 50 to 500 a second and now and then rotates or truncates the log, and clients reconfigure,
// ask again and leave at random moments. Every connection must end without a protocol error or a hang,
// and every text a client holds or prints must be the file's own lines, in order, none twice, none
// missing. In the suite it runs about 20 s; HV_SOAK_SECONDS, HV_SOAK_CONNECTIONS and HV_SOAK_CONCURRENT
// make it longer (bench/protocol/run-bench --only soak), HV_SOAK_SEED repeats a run and HV_SOAK_TRACE=1
// adds each faulty client's last events to its fault.
#include "client/connection/ClientConnection.h"

#include "ConnectionTestSupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <deque>
#include <list>

#include <gtest/gtest.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

int setting(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// The line `seq` of generation `gen`: its bytes follow from the two numbers alone, so any line a
// client shows can be checked against what the file held.
QByteArray soakLine(int gen, int seq)
{
    return "g" + QByteArray::number(gen) + " n" + QByteArray::number(seq) + " " +
           QByteArray((seq * 7 + gen * 13) % 90 + 10, char('a' + seq % 26)) + "\n";
}

// Where in a generation a line stands, or nothing when the text is not one of the writer's lines.
std::optional<std::pair<int, int>> parseLine(QByteArrayView line)
{
    const QList<QByteArray> words = line.toByteArray().split(' ');
    if (words.size() != 3 || !words[0].startsWith('g') || !words[1].startsWith('n'))
        return std::nullopt;
    bool okGen = false;
    bool okSeq = false;
    const int gen = words[0].mid(1).toInt(&okGen);
    const int seq = words[1].mid(1).toInt(&okSeq);
    if (!okGen || !okSeq || soakLine(gen, seq) != line.toByteArray() + "\n")
        return std::nullopt;
    return std::make_pair(gen, seq);
}

// Checks a run of text the file held from some point on (a kept copy or what was printed since a whole
// tail): its first line may be cut, its last unfinished; every line between is the next of the same
// generation. Empty when it is right, else why not.
QString checkRun(const QByteArray& text, const QByteArray& lineEnd)
{
    QList<QByteArray> lines = text.split('\n');
    if (lineEnd == "\r\n")
        for (QByteArray& l : lines)
            if (l.endsWith('\r'))
                l.chop(1);
    const bool endsInLine = !text.endsWith('\n');
    if (!endsInLine)
        lines.removeLast();  // after the last line end: nothing
    if (lines.size() < 3)
        return {};
    std::optional<std::pair<int, int>> previous;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        const std::optional<std::pair<int, int>> at = parseLine(lines[i]);
        if (!at) {
            // Only the last line may be unfinished: then it begins the next line.
            if (last && previous && soakLine(previous->first, previous->second + 1).startsWith(lines[i]))
                return {};
            if (last && endsInLine && !previous)
                return {};
            return QStringLiteral("line %1 is no line of the log: %2").arg(i).arg(QString::fromLatin1(lines[i].left(80)));
        }
        if (previous && (at->first != previous->first || at->second != previous->second + 1))
            return QStringLiteral("line %1 (g%2 n%3) does not follow g%4 n%5")
                .arg(i)
                .arg(at->first)
                .arg(at->second)
                .arg(previous->first)
                .arg(previous->second);
        previous = at;
    }
    return {};
}

// Carries one connection both ways, each piece after a delay of its own (never overtaking the one
// before) and cut where chance says.
class DelayRelay {
public:
    DelayRelay(int servicePort, int maxDelayMs, quint32 seed)
        : m_servicePort(servicePort), m_maxDelayMs(maxDelayMs), m_rng(seed)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                accept(s);
        });
        m_sweep.setInterval(200);
        QObject::connect(&m_sweep, &QTimer::timeout, [this] {
            m_pairs.remove_if([](const std::unique_ptr<Pair>& p) { return p->finished(); });
        });
        m_sweep.start();
    }
    ~DelayRelay()
    {
        for (auto& p : m_pairs)
            p->detach();
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    struct Direction {
        QTcpSocket* from = nullptr;
        QTcpSocket* to = nullptr;
        std::deque<std::pair<qint64, QByteArray>> queue;  // due time, bytes
        QTimer timer;
        qint64 lastDue = 0;
        bool fromClosed = false;
        bool done = false;
    };
    struct Pair {
        std::unique_ptr<QTcpSocket> down;
        std::unique_ptr<QTcpSocket> up;
        Direction toService;
        Direction toClient;
        int baseDelayMs = 0;
        bool finished() const { return toService.done && toClient.done; }
        void detach()
        {
            for (QTcpSocket* s : {down.get(), up.get()})
                if (s)
                    QObject::disconnect(s, nullptr, nullptr, nullptr);
            toService.timer.stop();
            toClient.timer.stop();
        }
    };

    void accept(QTcpSocket* socket)
    {
        auto pair = std::make_unique<Pair>();
        Pair* p = pair.get();
        p->down.reset(socket);
        p->up = std::make_unique<QTcpSocket>();
        p->baseDelayMs = int(m_rng.bounded(m_maxDelayMs + 1));
        p->toService.from = p->down.get();
        p->toService.to = p->up.get();
        p->toClient.from = p->up.get();
        p->toClient.to = p->down.get();
        for (Direction* d : {&p->toService, &p->toClient}) {
            d->timer.setSingleShot(true);
            d->timer.setTimerType(Qt::PreciseTimer);
            QObject::connect(&d->timer, &QTimer::timeout, [this, d] { deliver(*d); });
            QObject::connect(d->from, &QTcpSocket::readyRead, [this, p, d] { take(*p, *d); });
            QObject::connect(d->from, &QTcpSocket::disconnected, [this, d] {
                d->fromClosed = true;
                deliver(*d);
            });
        }
        p->up->connectToHost(QHostAddress::LocalHost, quint16(m_servicePort));
        m_pairs.push_back(std::move(pair));
    }

    void take(Pair& p, Direction& d)
    {
        QByteArray bytes = d.from->readAll();
        const qint64 now = m_clock.elapsed();
        while (!bytes.isEmpty()) {
            const qsizetype n = qMin<qsizetype>(bytes.size(), 1 + qsizetype(m_rng.bounded(quint32(qMin<qsizetype>(bytes.size(), 3000)))));
            // Jitter: a fifth of the delay either way, but never before the piece ahead.
            const int jitter = p.baseDelayMs / 5 + 1;
            const qint64 due = qMax(d.lastDue, now + p.baseDelayMs + int(m_rng.bounded(2 * jitter)) - jitter);
            d.lastDue = due;
            d.queue.emplace_back(due, bytes.left(n));
            bytes.remove(0, n);
        }
        schedule(d);
    }

    void schedule(Direction& d)
    {
        if (d.queue.empty() || d.timer.isActive())
            return;
        d.timer.start(int(qMax<qint64>(0, d.queue.front().first - m_clock.elapsed())));
    }

    void deliver(Direction& d)
    {
        const qint64 now = m_clock.elapsed();
        while (!d.queue.empty() && d.queue.front().first <= now) {
            if (d.to->state() == QAbstractSocket::ConnectedState)
                d.to->write(d.queue.front().second);
            else if (d.to->state() != QAbstractSocket::ConnectingState && d.to->state() != QAbstractSocket::HostLookupState)
                d.queue.clear();
            else
                break;  // written once the far side is there
            if (!d.queue.empty())
                d.queue.pop_front();
        }
        if (d.queue.empty() && d.fromClosed && !d.done) {
            d.done = true;
            d.to->disconnectFromHost();
        }
        if (!d.queue.empty()) {
            if (d.to->state() == QAbstractSocket::ConnectingState) {
                QObject::connect(d.to, &QTcpSocket::connected, d.to, [this, &d] { deliver(d); },
                                 Qt::SingleShotConnection);
                return;
            }
            schedule(d);
        }
    }

    int m_servicePort;
    int m_maxDelayMs;
    QRandomGenerator m_rng;
    QElapsedTimer m_clock = [] { QElapsedTimer t; t.start(); return t; }();
    QTcpServer m_server;
    QTimer m_sweep;
    std::list<std::unique_ptr<Pair>> m_pairs;
};

// Appends numbered lines at a changing rate; rotates (rename and a new file) or truncates now and then.
class SoakWriter {
public:
    SoakWriter(RealService& service, quint32 seed) : m_service(service), m_rng(seed)
    {
        m_service.write(lines(40));
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
        m_timer.start(20);
        m_clock.start();
    }
    int generations() const { return m_gen + 1; }
    qint64 linesWritten() const { return m_written; }

private:
    QByteArray lines(int n)
    {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += soakLine(m_gen, m_seq++);
        m_written += n;
        return out;
    }
    void step()
    {
        if (m_clock.elapsed() >= m_nextRate) {
            m_rate = 50 + int(m_rng.bounded(451));  // lines a second
            m_nextRate = m_clock.elapsed() + 500 + m_rng.bounded(2000);
        }
        if (m_clock.elapsed() >= m_nextTurn) {
            m_nextTurn = m_clock.elapsed() + 1500 + m_rng.bounded(4000);
            ++m_gen;
            m_seq = 0;
            if (m_rng.bounded(2) == 0) {
                QFile::remove(m_service.logPath() + ".1");
                QFile::rename(m_service.logPath(), m_service.logPath() + ".1");
            }
            m_service.write(lines(1 + int(m_rng.bounded(5))));  // a new file, or the old one cut
            return;
        }
        m_carry += m_rate * 20;
        const int n = m_carry / 1000;
        m_carry %= 1000;
        if (n > 0)
            m_service.append(lines(n));
    }

    RealService& m_service;
    QRandomGenerator m_rng;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_gen = 0;
    int m_seq = 0;
    int m_rate = 100;
    int m_carry = 0;
    qint64 m_nextRate = 0;
    qint64 m_nextTurn = 3000;
    qint64 m_written = 0;
};

// One client of the soak: a window's connection (kept copy) or hvtail's (printed text), with its
// checks as the messages come.
class SoakClient {
public:
    SoakClient(const QString& address, const QString& log, QRandomGenerator& rng)
    {
        m_keep = rng.bounded(3) != 0;
        m_plain = m_keep && rng.bounded(6) == 0;
        static const char* const tails[] = {"100", "2000", "50000"};
        m_numb = tails[rng.bounded(3)];
        m_tails = m_numb;
        m_log = log;
        m_connection.setNegotiation(!m_plain);
        m_connection.setKeepLog(m_keep);
        // The product's own limit: a client that hears nothing for that long is a hang, not slow.
        m_connection.setStallTimeout(ClientConnection::kStallMs);
        m_connection.currentFields = [this] { return ClientConnection::Fields{m_numb, m_log}; };
        m_connection.onStateChange = [this](bool connected) {
            // Nothing in the soak closes a connection but the client itself.
            if (connected)
                m_wasConnected = true;
            else if (m_wasConnected && !m_closing)
                fail(QStringLiteral("the connection ended (%1)").arg(m_lastLine));
        };
        m_connection.onSocketError = [this](int, const QString& text) { m_lastLine = text; };
        m_connection.onAddLog = [this](const QString& line) {
            m_lastLine = line;
            if (qEnvironmentVariableIsSet("HV_SOAK_TRACE"))
                m_trace << QStringLiteral("%1 %2").arg(m_clock.elapsed()).arg(line);
            if (line.startsWith(QStringLiteral("Error de protocolo")))
                fail(line);
        };
        m_connection.onLogComplete = [this](const LogSnapshotPtr& snapshot) {
            ++m_logs;
            if (m_keep)
                check(snapshot->text(), "\r\n");
        };
        m_connection.onTransferBegin = [this](bool added) {
            if (!added) {
                check(m_printed, "\n");
                m_printed.clear();
            }
        };
        m_connection.onTransferEnd = [this] {
            if (!m_keep)
                ++m_logs;
        };
        m_connection.onTransferText = [this](QByteArrayView text) {
            if (!m_keep)
                m_printed += text;
        };
        m_lifeMs = 200 + int(rng.bounded(1500));
        m_reconfigureAtMs = rng.bounded(3) == 0 ? int(rng.bounded(quint32(m_lifeMs))) : -1;
        m_askAtMs = rng.bounded(3) == 0 ? int(rng.bounded(quint32(m_lifeMs))) : -1;
        m_clock.start();
        m_connection.connect(address);
    }

    // Moves the client on; false once it has ended (after at least one log, or a fault).
    bool step(QRandomGenerator& rng)
    {
        if (m_ended)
            return false;
        const qint64 t = m_clock.elapsed();
        if (m_reconfigureAtMs >= 0 && t >= m_reconfigureAtMs && m_connection.isConnected()) {
            m_reconfigureAtMs = -1;
            static const char* const tails[] = {"150", "3000", "40000"};
            m_numb = tails[rng.bounded(3)];
            m_tails += QStringLiteral(" then %1 at %2 ms").arg(m_numb).arg(t);
            m_connection.sendConfiguration(m_numb, m_log);  // "Actualizar" with a changed field
        }
        if (m_askAtMs >= 0 && t >= m_askAtMs && m_connection.isConnected()) {
            m_askAtMs = -1;
            m_connection.requestLog();  // "Pedir log ahora"
        }
        if (!m_fault.isEmpty() || (t >= m_lifeMs && m_logs > 0) || t >= kHangMs) {
            if (m_fault.isEmpty() && m_logs == 0)
                fail(QStringLiteral("no log after %1 s (%2)").arg(kHangMs / 1000).arg(m_lastLine));
            check(m_printed, "\n");
            m_closing = true;
            m_connection.closeNow();
            m_ended = true;
        }
        return !m_ended;
    }
    const QString& fault() const { return m_fault; }

private:
    static constexpr int kHangMs = 60000;

    void check(const QByteArray& text, const QByteArray& lineEnd)
    {
        const QString why = checkRun(text, lineEnd);
        if (!why.isEmpty())
            fail(QStringLiteral("%1 (%2, tail %3): %4")
                     .arg(m_keep ? "kept copy" : "printed text", m_plain ? "plain" : "negotiated", m_numb, why));
    }
    void fail(const QString& why)
    {
        if (m_fault.isEmpty())
            m_fault = QStringLiteral("%1 [%2, %3, tails %4, at %5 ms]")
                          .arg(why, m_plain ? "plain" : "negotiated", m_keep ? "kept" : "printed", m_tails)
                          .arg(m_clock.elapsed());
        if (!m_trace.isEmpty())
            m_fault += "\n    " + m_trace.mid(qMax<qsizetype>(0, m_trace.size() - 25)).join("\n    ");
    }

    ClientConnection m_connection;
    QElapsedTimer m_clock;
    QString m_numb;
    QString m_tails;
    QString m_log;
    bool m_keep = true;
    bool m_plain = false;
    int m_lifeMs = 0;
    int m_reconfigureAtMs = -1;
    int m_askAtMs = -1;
    int m_logs = 0;
    bool m_ended = false;
    bool m_wasConnected = false;
    bool m_closing = false;
    QString m_lastLine;
    QStringList m_trace;
    QByteArray m_printed;
    QString m_fault;
};

}  // namespace

TEST(FollowSoak, NoErrorAndEveryTextIsTheFilesUnderAnyTiming)
{
    const int seconds = setting("HV_SOAK_SECONDS", kSanitized ? 10 : 20);
    const int wanted = setting("HV_SOAK_CONNECTIONS", kSanitized ? 150 : 600);
    const int concurrent = setting("HV_SOAK_CONCURRENT", kSanitized ? 12 : 32);
    const quint32 seed = quint32(setting("HV_SOAK_SEED", int(QRandomGenerator::global()->bounded(1u << 30))));
    RealService service([&](ServiceSettings& s) {
        s.maxClients = 4 * concurrent;
        s.maxClientsPerAddress = 4 * concurrent;
        s.maxStartups = 4 * concurrent;  // every client may be connecting at once (some through 700 ms)
    });
    QRandomGenerator rng(seed);
    SoakWriter writer(service, seed + 1);
    // Most connections see a short delay, some one of up to 700 ms each way.
    DelayRelay nearRelay(service.port(), 40, seed + 2);
    DelayRelay farRelay(service.port(), 700, seed + 3);

    std::list<std::unique_ptr<SoakClient>> clients;
    int started = 0;
    int finished = 0;
    QStringList faults;
    QElapsedTimer clock;
    clock.start();
    // The time bounds the run, but never below a least number of connections, however slow the machine.
    const int least = qMin(wanted, 100);
    const auto timeUp = [&] { return clock.elapsed() >= seconds * 1000; };
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (auto it = clients.begin(); it != clients.end();) {
            if ((*it)->step(rng)) {
                ++it;
                continue;
            }
            if (!(*it)->fault().isEmpty())
                faults << (*it)->fault();
            ++finished;
            it = clients.erase(it);
        }
        // A few new connections a tick: the service listens with a backlog of 5 and shares this thread,
        // so a burst of dozens overflows the system's queue and the overflow is reset.
        int startedNow = 0;
        while (int(clients.size()) < concurrent && started < wanted && (started < least || !timeUp()) &&
               startedNow++ < 2) {
            DelayRelay& relay = rng.bounded(4) == 0 ? farRelay : nearRelay;
            clients.push_back(std::make_unique<SoakClient>(relay.address(), service.logPath(), rng));
            ++started;
        }
    });
    driver.start(10);
    waitUntil([&] { return clients.empty() && (started >= wanted || (started >= least && timeUp())); },
              (seconds + 300) * 1000);
    driver.stop();
    std::printf("soak: seed %u, %d connections in %.1f s, %lld lines in %d generations, %lld faults\n", seed,
                finished, clock.elapsed() / 1000.0, qint64(writer.linesWritten()), writer.generations(),
                qint64(faults.size()));
    EXPECT_TRUE(clients.empty()) << clients.size() << " clients still running";
    EXPECT_GE(finished, least);
    EXPECT_TRUE(faults.isEmpty()) << "seed " << seed << ": " << faults.size() << " faults, first ones:\n"
                                  << faults.mid(0, 12).join("\n").toStdString();
}
