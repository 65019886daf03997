// The window's memory against the tail it asked for, whatever the service sends: the real window
// (offscreen, in this process) connects to a service of this program on 127.0.0.1 that speaks the
// wire as docs/PROTOCOL.md says but sends what suits the case.
//
//   ends      After an honest one-line log (the idle window), a tail of TAIL bytes that are all line
//             ends, as a whole negotiated transfer and as plain chunks of markers. Prints the window's
//             peak resident memory above idle against the tail (goal: at most 3 times).
//   visitors  A tail of 1 MB of access-log lines, then the follow stream appends LINES more lines,
//             each from a new address and for a new path, while the tail keeps its size; the diagram
//             tab is shown. Prints the window's resident memory after the first tail and as the lines
//             go by (goal: at most 1.2 times the first).
//
// Usage: bench_window_memory [ends|visitors|all] [--tail BYTES] [--lines N] [--tab 1-4]
//        (defaults: all, 10000000 bytes for ends, 10000000 lines, the diagram's tab 3)
#include "client/diagram/widgets/DiagramView.h"
#include "client/controls/ctlTabs.h"
#include "client/settings/ClientSettings.h"
#include "client/window/fMain.h"
#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key(field);
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// The peak (VmHWM) starts again from the present resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double mb(long kb)
{
    return double(kb) / 1024.0;
}

// Bytes the program holds from the allocator (not what it keeps free inside its heap).
double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

QByteArray accessLine(qint64 n)
{
    // A new address and a new path on every line; the time moves on a second every 100 lines.
    const qint64 second = n / 100;
    return "10." + QByteArray::number((n >> 16) & 255) + '.' + QByteArray::number((n >> 8) & 255) + '.'
        + QByteArray::number(n & 255) + " - - [18/Dec/2026:" + QByteArray::number(10 + (second / 3600) % 14) + ':'
        + QByteArray::number(10 + (second / 60) % 50) + ':' + QByteArray::number(10 + second % 50)
        + " +0000] \"GET /item?id=" + QByteArray::number(n) + " HTTP/1.1\" 200 " + QByteArray::number(100 + n % 9000)
        + " \"-\" \"Mozilla/5.0 (X11; Linux x86_64) bench\"\n";
}

// One connection at a time, read as the service reads it; what it sends is the case's.
class FakeService {
public:
    enum class Mode { EndsNegotiated, EndsPlain, Visitors };

    FakeService(Mode mode, qint64 tail, qint64 lines) : m_mode(mode), m_tail(tail), m_lines(lines)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer.reset(m_server.nextPendingConnection());
            QObject::connect(m_peer.get(), &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(m_peer.get(), &QTcpSocket::bytesWritten, [this] { pump(); });
        });
    }
    int port() const { return m_server.serverPort(); }

    // Ends: the hostile tail is asked for (a change notice).
    void notify() { write(protocol::kLogUpdated); m_hostile = true; }
    // Visitors: the follow stream starts.
    void startStream() { m_streaming = true; pump(); }
    bool fetched() const { return m_served > 0; }
    bool hostileSent() const { return m_hostileDone; }
    qint64 linesSent() const { return m_nextLine - m_firstTailLines; }
    bool streamDone() const { return m_nextLine - m_firstTailLines >= m_lines && !m_inTransfer; }

private:
    void read()
    {
        m_in += m_peer->readAll();
        if (qEnvironmentVariableIsSet("HV_BENCH_TRACE"))
            std::fprintf(stderr, "service got: %s\n", m_in.left(200).toPercentEncoding(" ;=/\\").constData());
        for (;;) {
            qsizetype used = 0;
            if (m_in.startsWith("hello")) {
                write(protocol::greeting());
                used = 5;
            } else if (m_in.startsWith("\\can ")) {
                const qsizetype lf = m_in.indexOf('\n');
                if (lf < 0)
                    return;
                const QByteArray line = m_in.left(lf);
                const qsizetype w = line.indexOf("window=");
                if (w >= 0)
                    m_credit = line.mid(w + 7).split(' ').value(0).toLongLong();
                m_negotiating = m_mode != Mode::EndsPlain;
                used = lf + 1;
            } else if (m_in.startsWith("\\cfg")) {
                const qsizetype logp = m_in.indexOf(";logp=");
                const qsizetype end = logp < 0 ? -1 : m_in.indexOf(';', logp + 1);
                if (end < 0)
                    return;
                if (m_negotiating)
                    write(m_mode == Mode::Visitors ? "will window since follow\n" : "will window\n");
                write(protocol::kConfigAccepted);
                used = end + 1;
            } else if (m_in.startsWith("\\get")) {
                const qsizetype lf = m_in.indexOf('\n');
                if (lf < 0)
                    return;
                used = lf + 1;
                fetch();
            } else if (m_in.startsWith("\\crd")) {
                const qsizetype lf = m_in.indexOf('\n');
                if (lf < 0)
                    return;
                m_credit += m_in.mid(5, lf - 5).toLongLong();
                used = lf + 1;
                pump();
            } else if (m_in.startsWith("\\slg")) {
                used = 4;
                fetch();
            } else if (m_in.startsWith("\\sl!")) {
                used = 4;
                plainAck();
            } else if (m_in.startsWith("exit")) {
                used = 4;
            } else if (!m_in.isEmpty()) {
                used = 1;
            } else {
                return;
            }
            m_in.remove(0, used);
        }
    }

    void fetch()
    {
        ++m_served;
        if (m_mode == Mode::Visitors) {
            if (m_served > 1)
                return;  // the follow stream brings the rest
            // A file no longer than the tail: it comes whole.
            QByteArray first;
            while (first.size() + accessLine(m_nextLine).size() <= m_tail)
                first += accessLine(m_nextLine++);
            m_firstTailLines = m_nextLine;
            beginTransfer(false, 0, first);
            return;
        }
        const QByteArray honest = accessLine(0);
        if (m_mode == Mode::EndsNegotiated) {
            if (!m_hostile) {
                write(protocol::transferMessage({false, 0, 0, honest.size(), "1.2.3"}) + protocol::dataMessage(0, honest)
                      + protocol::doneMessage(honest.size()));
                return;
            }
            // Made as it goes, so this process holds none of it.
            m_endsLeft = m_tail;
            m_offset = 0;
            m_end = m_tail;
            m_inTransfer = true;
            write(protocol::transferMessage({false, 0, 0, m_tail, "1.2.4"}));
            pump();
            return;
        }
        // Plain: every line end is a marker; chunks of 5000 bytes, one per acknowledgement.
        m_plain = m_hostile ? QByteArray() : QByteArray(honest).replace("\n", protocol::kLineBreakMarker);
        m_plainSize = m_hostile ? m_tail * 6 : m_plain.size();
        m_plainAt = 0;
        plainAck();
    }

    // Encoded bytes [at, at + count) of the current plain transfer.
    QByteArray plainBytes(qint64 at, qint64 count) const
    {
        if (!m_hostile)
            return m_plain.mid(at, count);
        static const QByteArray markers = [] {
            QByteArray m;
            while (m.size() < protocol::kChunkSize + 12)
                m += protocol::kLineBreakMarker;
            return m;
        }();
        return markers.mid(at % 6, count);
    }

    void plainAck()
    {
        if (m_plainAt < 0)
            return;
        if (m_plainAt > m_plainSize) {
            write(protocol::kLogEnd);
            m_plainAt = -1;
            m_plain.clear();
            if (m_hostile)
                m_hostileDone = true;
            return;
        }
        const QByteArray chunk = plainBytes(m_plainAt, std::min<qint64>(protocol::kChunkSize, m_plainSize - m_plainAt));
        write(protocol::logDataMessage(chunk));
        m_plainAt += protocol::kChunkSize;
        if (chunk.size() < protocol::kChunkSize)
            m_plainAt = m_plainSize + 1;
    }

    void beginTransfer(bool added, qint64 first, const QByteArray& bytes)
    {
        m_inTransfer = true;
        m_pending = bytes;
        m_offset = m_end;
        m_end += bytes.size();
        write(protocol::transferMessage({added, first, m_offset, m_end, "1.2.5"}));
        pump();
    }

    // Data messages while credit lasts; the transfer's end; on the follow stream the next transfer.
    void pump()
    {
        if (!m_peer)
            return;
        while (m_inTransfer && m_credit > 0 && m_peer->bytesToWrite() < 1024 * 1024) {
            if (m_endsLeft > 0) {
                static const QByteArray ends(protocol::kDataBlock, '\n');
                const QByteArray body = ends.left(qsizetype(std::min<qint64>(m_endsLeft, ends.size())));
                m_endsLeft -= body.size();
                write(protocol::dataMessage(m_offset, body));
                m_offset += body.size();
                m_credit -= body.size();
                continue;
            }
            if (m_pending.isEmpty()) {
                write(protocol::doneMessage(m_end));
                m_inTransfer = false;
                if (m_mode == Mode::EndsNegotiated && m_hostile)
                    m_hostileDone = true;
                break;
            }
            const QByteArray body = m_pending.left(protocol::kDataBlock);
            m_pending.remove(0, body.size());
            write(protocol::dataMessage(m_offset, body));
            m_offset += body.size();
            m_credit -= body.size();
        }
        if (m_mode == Mode::Visitors && m_streaming && !m_inTransfer && m_nextLine - m_firstTailLines < m_lines) {
            // A quarter of the tail at a time; the copy keeps the last TAIL + 1 bytes.
            QByteArray more;
            while (more.size() < m_tail / 4 && m_nextLine - m_firstTailLines < m_lines)
                more += accessLine(m_nextLine++);
            const qint64 end = m_end + more.size();
            beginTransfer(true, std::max<qint64>(0, end - m_tail - 1), more);
        }
    }

    void write(const QByteArray& bytes)
    {
        if (m_peer)
            m_peer->write(bytes);
    }

    Mode m_mode;
    qint64 m_tail;
    qint64 m_lines;
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    QByteArray m_in;
    bool m_negotiating = false;
    bool m_hostile = false;
    bool m_hostileDone = false;
    bool m_streaming = false;
    int m_served = 0;
    qint64 m_credit = 0;
    bool m_inTransfer = false;
    QByteArray m_pending;
    qint64 m_offset = 0;
    qint64 m_end = 0;
    qint64 m_endsLeft = 0;
    QByteArray m_plain;
    qint64 m_plainSize = 0;
    qint64 m_plainAt = -1;
    qint64 m_nextLine = 0;
    qint64 m_firstTailLines = 0;
};

struct Window {
    QTemporaryDir dir;
    std::unique_ptr<fMain> main;

    Window(int port, qint64 tail)
    {
        ClientSettings::setFilePath(dir.filePath(QStringLiteral("hvclient.ini")));
        QFile settings(dir.filePath(QStringLiteral("hvclient.ini")));
        settings.open(QIODevice::WriteOnly);
        settings.write("[settings]\n");
        settings.close();
        QFile profile(dir.filePath(QStringLiteral("run.hvp")));
        profile.open(QIODevice::WriteOnly);
        profile.write(QStringLiteral("[main]\nip=127.0.0.1:%1\nnumbytes=%2\nlogpath=/logs/access.log\nview=1\n")
                          .arg(port)
                          .arg(tail)
                          .toUtf8());
        profile.close();
        WindowSeams seams;
        seams.showCritical = [](QWidget*, const QString& title, const QString& text) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        };
        seams.chooseProfileToOpen = [](QWidget*) { return QString(); };
        seams.chooseProfileToSave = [](QWidget*) { return QString(); };
        seams.execModal = [](QDialog&) {};
        seams.openUrl = [](const QUrl&) { return false; };
        main = std::make_unique<fMain>(
            CommandLine({QStringLiteral("-i"), dir.filePath(QStringLiteral("run.hvp")), QStringLiteral("-c")}), seams);
        main->resize(1280, 800);
        main->show();
        main->Form_Load();
    }
};

// Runs the loop until `done` (false after `limitMs`), then `settleMs` more.
bool runUntil(const std::function<bool()>& done, int limitMs, int settleMs = 0)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < settleMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return true;
}

void lineEnds(FakeService::Mode mode, qint64 tail)
{
    const char* level = mode == FakeService::Mode::EndsPlain ? "plain" : "negotiated";
    FakeService service(mode, tail, 0);
    Window window(service.port(), tail);
    fMain& w = *window.main;
    if (!runUntil([&] { return w.logIndex().lineCount() > 1; }, 60000, 1500)) {
        std::printf("  %-10s the honest first log did not arrive\n", level);
        return;
    }
    const long idle = statusKb("VmRSS:");
    resetPeak();
    service.notify();
    QElapsedTimer clock;
    clock.start();
    const bool arrived = runUntil([&] { return service.hostileSent() && !w.transferText().startsWith(QStringLiteral("Recibiendo")) && w.logIndex().lineCount() > 2; }, 600000, 2000);
    const long peak = statusKb("VmHWM:");
    const long now = statusKb("VmRSS:");
    std::printf("  %-10s %s after %.1f s: %lld lines held; idle %.1f MB, peak %.1f MB (+%.1f MB = %.2f x the tail), "
                "after %.1f MB\n",
                level, arrived ? "taken" : "NOT taken", double(clock.elapsed()) / 1000.0,
                qlonglong(w.logIndex().lineCount()), mb(idle), mb(peak), mb(peak - idle),
                double(peak - idle) * 1024.0 / double(tail), mb(now));
    std::fflush(stdout);
}

int g_tab = 3;   // the tab shown while the visitors come (--tab)

void visitors(qint64 tail, qint64 lines)
{
    FakeService service(FakeService::Mode::Visitors, tail, lines);
    Window window(service.port(), tail);
    fMain& w = *window.main;
    w.tabs->setSelectedTab(g_tab);  // by default the diagram, whose boxes are kept per visitor
    if (!runUntil([&] { return service.fetched() && w.logIndex().lineCount() > 100; }, 60000, 2000)) {
        std::printf("  the first tail did not arrive\n");
        return;
    }
    const long first = statusKb("VmRSS:");
    std::printf("  after the first tail (%lld lines, %d visitors shown): %.1f MB (allocated %.1f MB)\n",
                qlonglong(w.logIndex().lineCount()), int(w.logIndex().shownVisitors().size()), mb(first), heapMb());
    std::fflush(stdout);
    resetPeak();
    service.startStream();
    QElapsedTimer clock;
    clock.start();
    long most = first;
    qint64 report = lines / 10;
    const bool finished = runUntil(
        [&] {
            if (service.linesSent() >= report) {
                const long now = statusKb("VmRSS:");
                most = std::max(most, now);
                std::printf("  %10lld lines at %6.1f s: %.1f MB (%.2f x; allocated %.1f MB), index %d visitor slots\n",
                            qlonglong(service.linesSent()), double(clock.elapsed()) / 1000.0, mb(now),
                            double(now) / double(first), heapMb(), int(w.logIndex().visitorCount()));
                std::fflush(stdout);
                report += lines / 10;
            }
            return service.streamDone();
        },
        3600000, 3000);
    const long last = statusKb("VmRSS:");
    const long peak = statusKb("VmHWM:");
    std::printf("  %s after %.1f s: %lld lines; now %.1f MB (%.2f x the first tail's), peak %.1f MB (%.2f x)\n",
                finished ? "all sent" : "NOT all sent", double(clock.elapsed()) / 1000.0,
                qlonglong(service.linesSent()), mb(last), double(last) / double(first), mb(peak),
                double(peak) / double(first));
}

double loadAverage()
{
    std::ifstream load("/proc/loadavg");
    double one = -1;
    load >> one;
    return one;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString only = QStringLiteral("all");
    qint64 tail = 10000000;
    qint64 lines = 10000000;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--tail" && i + 1 < argc)
            tail = QByteArray(argv[++i]).toLongLong();
        else if (a == "--tab" && i + 1 < argc)
            g_tab = QByteArray(argv[++i]).toInt();
        else if (a == "--lines" && i + 1 < argc)
            lines = QByteArray(argv[++i]).toLongLong();
        else if (a == "ends" || a == "visitors" || a == "all")
            only = QString::fromLatin1(a);
        else {
            std::fprintf(stderr, "usage: bench_window_memory [ends|visitors|all] [--tail BYTES] [--lines N] [--tab 1-4]\n");
            return 2;
        }
    }
    std::printf("load average %.2f at the start\n", loadAverage());
    if (only != QLatin1String("visitors")) {
        std::printf("a tail of %lld bytes, every one a line end (goal: peak at most 3 x the tail above idle)\n",
                    qlonglong(tail));
        lineEnds(FakeService::Mode::EndsNegotiated, tail);
        lineEnds(FakeService::Mode::EndsPlain, tail);
    }
    if (only != QLatin1String("ends")) {
        std::printf("%lld lines, each from a new address, through a 1 MB tail, diagram shown (goal: at most 1.2 x)\n",
                    qlonglong(lines));
        visitors(1000000, lines);
    }
    std::printf("load average %.2f at the end\n", loadAverage());
    return 0;
}
