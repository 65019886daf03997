// A scripted broken or hostile service on 127.0.0.1 for the clients' bounds: it greets, accepts any
// configuration, serves one honest tail of its log, announces a change at once, and misbehaves in
// the fetch that follows (or, for the greeting's cases, from the start). Plain or negotiated, as told.
#pragma once

#include "ConnectionTestSupport.h"
#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"
#include "protocol/ClientRequestReader.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

class HostileService {
public:
    enum class Behaviour {
        EndlessChunks,         // whole chunks (or data messages) for as long as the client asks
        ChunkTooLong,          // a chunk of 100,000 bytes without a marker
        Garbage,               // bytes that are no message
        ChunkAfterLast,        // a short (last) chunk, then another one
        StallMidTransfer,      // one whole chunk, then nothing
        WordsWithoutProgress,  // one whole chunk, then a change notice every 20 ms and no data
        EndlessGreeting,       // a greeting that never says "Ready"
        SilentGreeting,        // accepts the connection and says nothing
        OversizedHeader,       // (negotiated) a transfer of more bytes than the tail
        DataOverTransfer,      // (negotiated) a data message longer than its transfer
        LineEnds,              // a tail of the asked size made only of line ends (honest in size)
    };

    // `log`: the file's content, served whole (it must be shorter than the tail asked for).
    // `tail`: the tail the client asks for (LineEnds sends that many line ends and one more).
    HostileService(Behaviour behaviour, bool negotiated, QByteArray log, qint64 tail = 0)
        : m_behaviour(behaviour), m_negotiated(negotiated), m_log(std::move(log)), m_tail(tail)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer.reset(m_server.nextPendingConnection());
            QObject::connect(m_peer.get(), &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(m_peer.get(), &QTcpSocket::disconnected, [this] { m_closedByClient = true; });
        });
        QObject::connect(&m_words, &QTimer::timeout, [this] { send(protocol::kLogUpdated); });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }
    // The client closed the connection (the service never closes it).
    bool closedByClient() const { return m_closedByClient; }
    bool greetingMisbehaves() const
    {
        return m_behaviour == Behaviour::EndlessGreeting || m_behaviour == Behaviour::SilentGreeting;
    }

private:
    void read()
    {
        m_framer.append(m_peer->readAll());
        while (const std::optional<protocol::ClientRequest> r = m_framer.next()) {
            switch (r->kind) {
            case protocol::RequestKind::Hello:
                if (m_behaviour == Behaviour::EndlessGreeting)
                    send("helo " + QByteArray(2 * 1024, 'x'));
                else if (m_behaviour != Behaviour::SilentGreeting)
                    send(protocol::greeting());
                break;
            case protocol::RequestKind::Announce:
                m_announced = true;
                break;
            case protocol::RequestKind::Configure:
                if (m_announced && m_negotiated)
                    send("will window\n");
                m_announced = false;
                send(protocol::kConfigAccepted);
                break;
            case protocol::RequestKind::SendLog:
            case protocol::RequestKind::Fetch:
                ++m_fetches;
                if (m_fetches == 1)
                    honestTail();
                else
                    misbehave();
                break;
            case protocol::RequestKind::NextChunk:
                nextChunk();
                break;
            case protocol::RequestKind::Exit:
                send(protocol::kDisconnect);
                break;
            case protocol::RequestKind::Credit:
                break;
            }
        }
    }

    void honestTail()
    {
        if (m_negotiated) {
            const qsizetype n = m_log.size();
            send(protocol::transferMessage({false, 0, 0, n, "1.2.3"}) + protocol::dataMessage(0, m_log)
                 + protocol::doneMessage(n) + protocol::kLogUpdated);
            return;
        }
        QByteArray encoded = m_log;
        encoded.replace("\n", protocol::kLineBreakMarker);
        m_honestDone = false;
        send(protocol::logDataMessage(encoded));
    }

    void nextChunk()
    {
        if (m_fetches == 1 && !m_honestDone) {
            m_honestDone = true;
            send(QByteArray(protocol::kLogEnd) + protocol::kLogUpdated);
        } else if (m_fetches >= 2 && m_behaviour == Behaviour::EndlessChunks && !m_negotiated) {
            send(protocol::logDataMessage(QByteArray(protocol::kChunkSize, 'a')));
        } else if (m_fetches == 2 && m_behaviour == Behaviour::LineEnds && !m_negotiated) {
            if (m_encoded.isEmpty()) {
                send(protocol::kLogEnd);
                return;
            }
            const QByteArray chunk = m_encoded.left(protocol::kChunkSize);
            m_encoded.remove(0, chunk.size());
            // A shorter chunk is the last one; a whole last one is followed by an empty one.
            send(protocol::logDataMessage(chunk));
            if (chunk.size() < protocol::kChunkSize)
                m_encoded = QByteArray();
        }
    }

    void misbehave()
    {
        const QByteArray whole(protocol::kChunkSize, 'a');
        switch (m_behaviour) {
        case Behaviour::EndlessChunks:
            if (m_negotiated) {
                // A header that fits the tail, then data past its end.
                send(protocol::transferMessage({false, 0, 0, 1000, "1.2.3"}));
                for (qint64 at = 0; at < 100 * 1000; at += 1000)
                    send(protocol::dataMessage(at, QByteArray(1000, 'a')));
            } else {
                send(protocol::logDataMessage(whole));
            }
            break;
        case Behaviour::ChunkTooLong:
            send("logd " + QByteArray(100 * 1000, 'a'));
            break;
        case Behaviour::Garbage:
            send("\x16\x03\x01 GET / HTTP/1.1\r\n\r\n");
            break;
        case Behaviour::ChunkAfterLast:
            send(QByteArray("logd a") + protocol::kLineBreakMarker + "logd b" + protocol::kLineBreakMarker);
            break;
        case Behaviour::StallMidTransfer:
            send(m_negotiated ? protocol::transferMessage({false, 0, 0, 900, "1.2.3"}) + protocol::dataMessage(0, QByteArray(100, 'a'))
                              : protocol::logDataMessage(whole));
            break;
        case Behaviour::WordsWithoutProgress:
            send(m_negotiated ? protocol::transferMessage({false, 0, 0, 900, "1.2.3"}) + protocol::dataMessage(0, QByteArray(100, 'a'))
                              : protocol::logDataMessage(whole));
            m_words.start(20);
            break;
        case Behaviour::OversizedHeader:
            send(protocol::transferMessage({false, 0, 0, 100 * 1000 * 1000, "1.2.3"}));
            break;
        case Behaviour::LineEnds:
            if (m_negotiated) {
                send(protocol::transferMessage({false, 0, 0, m_tail + 1, "1.2.4"}));
                for (qint64 at = 0; at <= m_tail; at += 1000)
                    send(protocol::dataMessage(at, QByteArray(qsizetype(std::min<qint64>(1000, m_tail + 1 - at)), '\n')));
                send(protocol::doneMessage(m_tail + 1));
            } else {
                for (qint64 i = 0; i <= m_tail; ++i)
                    m_encoded += protocol::kLineBreakMarker;
                nextChunk();
            }
            break;
        case Behaviour::DataOverTransfer:
            send(protocol::transferMessage({false, 0, 0, 100, "1.2.3"}) + protocol::dataMessage(0, QByteArray(5000, 'a')));
            break;
        case Behaviour::EndlessGreeting:
        case Behaviour::SilentGreeting:
            break;
        }
    }

    void send(const QByteArray& bytes)
    {
        if (m_peer && m_peer->state() == QAbstractSocket::ConnectedState) {
            m_peer->write(bytes);
            m_peer->flush();
        }
    }

    Behaviour m_behaviour;
    bool m_negotiated;
    QByteArray m_log;
    qint64 m_tail;
    QByteArray m_encoded;   // LineEnds, plain: what is left to send
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_peer;
    protocol::ClientRequestReader m_framer;
    QTimer m_words;
    int m_fetches = 0;
    bool m_announced = false;
    bool m_honestDone = false;
    bool m_closedByClient = false;
};

// Each misbehaviour, at which level, and what the window (Spanish) and hvtail (English) say of it.
struct HostileCase {
    const char* name;
    HostileService::Behaviour behaviour;
    bool negotiated;
    const char* windowText;
    const char* hvtailText;
};

// The clients ask for a tail of this many bytes and run with this time limit.
inline constexpr int kHostileTail = 20000;
inline constexpr int kHostileStallMs = 300;

inline const HostileCase kHostileCases[] = {
    {"endless chunks", HostileService::Behaviour::EndlessChunks, false,
     "la transferencia supera lo que puede ocupar una cola de 20000 bytes",
     "the transfer is larger than a tail of 20000 bytes can be"},
    {"a chunk of 100,000 bytes", HostileService::Behaviour::ChunkTooLong, false, "un paquete de más de 5000 bytes",
     "a chunk of more than 5000 bytes"},
    {"garbage", HostileService::Behaviour::Garbage, false, "bytes que no forman ningún mensaje",
     "bytes that are no message"},
    {"a chunk after the last", HostileService::Behaviour::ChunkAfterLast, false,
     "un paquete después del último de la transferencia", "a chunk after the last one of its transfer"},
    {"stalled mid-transfer", HostileService::Behaviour::StallMidTransfer, false, "el servicio no avanza",
     "no progress from the service"},
    {"words and no data", HostileService::Behaviour::WordsWithoutProgress, false, "el servicio no avanza",
     "no progress from the service"},
    {"an endless greeting", HostileService::Behaviour::EndlessGreeting, false, "un saludo sin final",
     "a greeting without an end"},
    {"no greeting", HostileService::Behaviour::SilentGreeting, false, "el servicio no avanza",
     "no progress from the service"},
    {"negotiated: data past the transfer's end", HostileService::Behaviour::EndlessChunks, true,
     "un mensaje de datos más largo que lo que queda de su transferencia (0 bytes)",
     "a data message longer than what is left of its transfer (0 bytes)"},
    {"negotiated: garbage", HostileService::Behaviour::Garbage, true, "mensaje no válido del servicio",
     "a message that cannot be read"},
    {"negotiated: stalled mid-transfer", HostileService::Behaviour::StallMidTransfer, true, "el servicio no avanza",
     "no progress from the service"},
    {"negotiated: words and no data", HostileService::Behaviour::WordsWithoutProgress, true, "el servicio no avanza",
     "no progress from the service"},
    {"negotiated: a transfer larger than the tail", HostileService::Behaviour::OversizedHeader, true,
     "la transferencia supera lo que puede ocupar una cola de 20000 bytes",
     "the transfer is larger than a tail of 20000 bytes can be"},
    {"negotiated: a data message longer than its transfer", HostileService::Behaviour::DataOverTransfer, true,
     "un mensaje de datos más largo que lo que queda de su transferencia (100 bytes)",
     "a data message longer than what is left of its transfer (100 bytes)"},
};
