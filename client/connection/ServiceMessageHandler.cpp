#include "client/connection/ServiceMessageHandler.h"

#include "protocol/Protocol.h"
#include "protocol/TransferMessages.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// Bytes from the service shown to a person: UTF-8, or Latin-1 where they are not valid UTF-8.
QString displayText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

// The frame's views live in the framer until it is fed or cleared; a handler may close the
// connection (which clears it), so each case is done with them before it raises an event.
void ServiceMessageHandler::handleFrame(const ServiceMessageFramer::Frame& frame)
{
    using Kind = ServiceMessageFramer::Kind;
    switch (frame.kind) {
    case Kind::Greeting: {
        if (!m_greeted) {
            greetingArrived();
            ++m_answers;
        }
        m_greeted = true;
        AddLog(displayText(frame.param));
        const Fields fields = currentFields ? currentFields() : m_lastFields;
        sendConfiguration(fields.numbText, fields.logPath);
        break;
    }
    case Kind::ConfigAccepted:
        discardAnswered();
        if (m_bounds.answersDue() > 0)
            ++m_answers;
        m_bounds.configurationAnswered(true);
        AddLog(QStringLiteral("Configuración correcta"));
        if (onConfigurationAccepted)
            onConfigurationAccepted();
        requestLog();
        break;
    case Kind::ConfigRefused:
        discardAnswered();
        AddLog(QStringLiteral("Error en la configuración"));
        if (m_bounds.answersDue() > 0)
            ++m_answers;
        m_bounds.configurationAnswered(false);
        if (m_transferring && !m_chunkSeen) {
            // The answer to "\slg": the log is gone, no transfer follows.
            m_transferring = false;
            m_requestPending = false;
        }
        if (onConfigurationRefused)
            onConfigurationRefused();
        break;
    case Kind::LogData:
        if (!m_transferring)
            beginTransferBounds();  // the service started it unasked
        m_transferring = true;
        if (!m_chunkSeen)
            ++m_answers;
        m_chunkSeen = true;
        if (const std::optional<ServiceFault> fault = m_bounds.chunkBegins(frame.param.size())) {
            protocolFault(*fault);
            break;
        }
        m_plainText.append(frame.param);
        if (const std::optional<ServiceFault> fault = m_bounds.plainText(m_plainText.size())) {
            protocolFault(*fault);
            break;
        }
        AddLog(QStringLiteral("Recibiendo paquetes..."));
        if (onTransferProgress)
            onTransferProgress(m_plainText.encodedSize());
        send(protocol::kNextChunk);
        break;
    case Kind::ChunkMore:
        appendChunk(frame.param);
        break;
    case Kind::LogEnd:
        if (m_transferring)
            ++m_answers;
        completeLog();
        break;
    case Kind::Unframable:
        protocolFault(ServiceFault{ServiceFault::Kind::Unframable});
        break;
    case Kind::ChunkTooLong:
        protocolFault(ServiceFault{ServiceFault::Kind::ChunkTooLong});
        break;
    case Kind::EndlessGreeting:
        protocolFault(ServiceFault{ServiceFault::Kind::EndlessGreeting});
        break;
    case Kind::Disconnect:
        goodbyeArrived();
        break;
    case Kind::LogUpdated:
        AddLog(QStringLiteral("Cambio del log..."));
        // While a configuration is unanswered the notice waits for it: its "cfgk" fetches anyway, and
        // a fetch sent now could be at the wrong level.
        m_streaming = false;  // the service's follow stream ended (the log cannot be read now)
        if (m_level == Level::Asked || m_bounds.answersDue() > 0)
            break;
        AddLog(QStringLiteral("Pidiendo actualización..."));
        requestLog();
        break;
    }
}

void ServiceMessageHandler::appendChunk(QByteArrayView data)
{
    if (const std::optional<ServiceFault> fault = m_bounds.chunkGrows(data.size())) {
        protocolFault(*fault);
        return;
    }
    m_plainText.append(data);
    if (const std::optional<ServiceFault> fault = m_bounds.plainText(m_plainText.size())) {
        protocolFault(*fault);
        return;
    }
    if (onTransferProgress)
        onTransferProgress(m_plainText.encodedSize());
}

void ServiceMessageHandler::completeLog()
{
    AddLog(QStringLiteral("Recepción terminada"));
    noteDroppedLines(m_plainText.droppedLines());
    // Decoded as it arrived: the receive text becomes the snapshot and is empty afterwards.
    const LogSnapshotPtr log = LogSnapshot::fromText(m_plainText.finish());
    m_lastChange = LogChange{};
    m_lastTail.reset();
    m_transferring = false;
    m_chunkSeen = false;
    if (onLogComplete)
        onLogComplete(log);
    if (m_requestPending && m_connected) {
        m_requestPending = false;
        requestLog();
    }
}

void ServiceMessageHandler::noteDroppedLines(qint64 dropped)
{
    if (dropped > 0)
        AddLog(QStringLiteral("La cola tiene más líneas de las que caben en su tamaño: se guardan las últimas "
                              "(%1 líneas más antiguas fuera)").arg(dropped));
}

void ServiceMessageHandler::discardAnswered()
{
    if (!m_discarding)
        return;
    m_discardAnswered = true;
    if (!m_discardHeaderSeen)
        endDiscard();
}

void ServiceMessageHandler::endDiscard()
{
    m_discarding = false;
    m_discardHeaderSeen = false;
    m_discardAnswered = false;
    m_transferring = false;
    m_chunkSeen = false;
    // What the dropped transfer left is no copy of anything: the next fetch is whole.
    m_copy.reset();
    if (m_requestPending && m_connected) {
        m_requestPending = false;
        requestLog();
    }
}

void ServiceMessageHandler::handlePlain()
{
    // Ending the connection clears the framer, so nothing after a "disc" or a close by a handler is
    // handled.
    while (const std::optional<ServiceMessageFramer::Frame> frame = m_framer.next())
        handleFrame(*frame);
}

// Until the level is known (the greeting, the answer to the announcement) and once it is granted,
// every message is self-delimiting, so the stream is read exactly. A plain service answers the
// configuration with "cfgk" or "cfg!" and no "will": from there on its bytes go to the plain framer.
void ServiceMessageHandler::handleNegotiatedStream()
{
    while (socketOpen() && m_level != Level::Plain) {
        // A data message may announce no more than is left of its transfer (any size while a
        // transfer no longer wanted is dropped).
        m_stream.setBodyLimit(m_discarding ? protocol::kMaxDataBody
                                           : qsizetype(std::min<qint64>(m_copy.remaining(), protocol::kMaxDataBody)));
        const std::optional<NegotiatedStream::Message> message = m_stream.next();
        if (!message)
            return;
        if (message->kind == NegotiatedStream::Message::Broken) {
            if (m_level != Level::Negotiated) {
                becomePlain();  // not a service that reads announcements; let the plain framer judge
                return;
            }
            using K = ServiceFault::Kind;
            if (!m_stream.overLimit())
                protocolFault(ServiceFault{K::Unreadable});
            else if (m_copy.inTransfer())
                protocolFault(ServiceFault{K::DataTooLong, m_copy.remaining()});
            else
                protocolFault(ServiceFault{K::DataOutOfPlace});
            return;
        }
        handleNegotiated(*message);
    }
}

void ServiceMessageHandler::becomePlain()
{
    m_level = Level::Plain;
    QByteArray rest = m_stream.pendingBytes();
    m_stream.clear();
    m_framer.append(std::move(rest));
    handlePlain();
}

void ServiceMessageHandler::handleNegotiated(const NegotiatedStream::Message& message)
{
    using Kind = NegotiatedStream::Message::Kind;
    switch (message.kind) {
    case Kind::Answer:
        m_granted = message.capabilities;
        if (m_level == Level::Asked) {
            if (m_granted.window) {
                m_level = Level::Negotiated;
            } else {
                becomePlain();
            }
        }
        return;
    case Kind::Word:
    case Kind::Greeting: {
        const std::optional<ServiceMessageFramer::Frame> frame = ServiceMessageFramer::wholeMessage(message.text);
        if (!frame)
            return;
        using Plain = ServiceMessageFramer::Kind;
        if (m_level == Level::Asked && (frame->kind == Plain::ConfigAccepted || frame->kind == Plain::ConfigRefused)) {
            // The configuration's answer without a "will" before it: a plain service.
            m_level = Level::Plain;
            QByteArray rest = m_stream.pendingBytes();
            m_stream.clear();
            handleFrame(*frame);
            m_framer.append(std::move(rest));
            handlePlain();
            return;
        }
        if (frame->kind == Plain::LogEnd || frame->kind == Plain::LogData)
            return;  // plain transfer words have no place here
        handleFrame(*frame);
        return;
    }
    case Kind::Transfer:
        if (m_discarding) {
            m_discardHeaderSeen = true;
            return;
        }
        if (!m_transferring) {
            // The follow stream: the service sends what was appended on its own.
            if (!m_granted.follow) {
                protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
                return;
            }
            beginTransferBounds();
            m_transferring = true;
        }
        if (const std::optional<ServiceFault> fault = m_bounds.transferHeader(message.transfer)) {
            protocolFault(*fault);
            return;
        }
        if (!m_copy.begin(message.transfer)) {
            protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
            return;
        }
        ++m_answers;
        m_chunkSeen = true;
        m_received = 0;
        AddLog(message.transfer.added ? QStringLiteral("Recibiendo lo añadido al log...")
                                      : QStringLiteral("Recibiendo paquetes..."));
        if (onTransferBegin)
            onTransferBegin(message.transfer.added);
        if (onTransferProgress)
            onTransferProgress(0);
        return;
    case Kind::Data: {
        if (m_discarding) {
            if (!m_discardHeaderSeen) {
                protocolFault(ServiceFault{ServiceFault::Kind::DataOutOfPlace});
                return;
            }
            if (const qint64 more = m_credit.consumed(message.wireBody))
                send(protocol::creditMessage(more));
            return;
        }
        // The body is read where it arrived, straight into the copy's text or the piece handed out.
        QByteArray piece;
        const bool wantPiece = bool(onTransferText);
        const QByteArrayView body = message.bytes();
        if (!m_copy.inTransfer() || !m_copy.add(message.offset, body, wantPiece ? &piece : nullptr)) {
            protocolFault(ServiceFault{ServiceFault::Kind::DataOutOfPlace});
            return;
        }
        m_received += body.size();
        if (wantPiece && !piece.isEmpty())
            onTransferText(piece);
        // The bytes are stored (or printed): their credit goes back.
        if (const qint64 more = m_credit.consumed(message.wireBody))
            send(protocol::creditMessage(more));
        if (onTransferProgress)
            onTransferProgress(m_received);
        return;
    }
    case Kind::Done: {
        if (m_discarding) {
            if (!m_discardHeaderSeen) {
                protocolFault(ServiceFault{ServiceFault::Kind::EndOutOfPlace});
                return;
            }
            m_discardHeaderSeen = false;
            if (m_discardAnswered)
                endDiscard();
            return;
        }
        if (!m_copy.inTransfer() || !m_copy.finish(message.offset)) {
            protocolFault(ServiceFault{ServiceFault::Kind::EndOutOfPlace});
            return;
        }
        ++m_answers;
        AddLog(QStringLiteral("Recepción terminada"));
        noteDroppedLines(m_copy.droppedLines());
        m_transferring = false;
        m_chunkSeen = false;
        m_streaming = m_granted.follow;
        m_lastChange = m_copy.change();
        if (m_keepLog)
            m_lastTail = m_copy.summary();
        else
            m_lastTail.reset();
        if (onTransferEnd)
            onTransferEnd();
        if (m_keepLog && onLogComplete)
            onLogComplete(m_copy.snapshot());
        if (m_requestPending && m_connected) {
            m_requestPending = false;
            requestLog();
        }
        return;
    }
    case Kind::Broken:
        return;
    }
}
