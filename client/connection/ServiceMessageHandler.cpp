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

connection::Input inputOf(ServiceMessageFramer::Kind kind)
{
    using Kind = ServiceMessageFramer::Kind;
    using connection::Input;
    switch (kind) {
    case Kind::Greeting:
        return Input::Greeting;
    case Kind::ConfigAccepted:
        return Input::ConfigAccepted;
    case Kind::ConfigRefused:
        return Input::ConfigRefused;
    case Kind::LogData:
        return Input::FirstChunk;
    case Kind::ChunkMore:
        return Input::MoreChunk;
    case Kind::LogEnd:
        return Input::LogEnd;
    case Kind::Disconnect:
        return Input::Goodbye;
    case Kind::LogUpdated:
        return Input::LogChanged;
    case Kind::Unframable:
    case Kind::ChunkTooLong:
    case Kind::EndlessGreeting:
        break;
    }
    return Input::Unreadable;
}

}  // namespace

connection::State ConnectionState::tableState() const
{
    using connection::State;
    // (Nothing of the service handled yet, or only part of a message: its greeting is still coming.)
    if (!greeted && bounds.answersDue() == 0 && (!heard || framer.pending() > 0 || stream.pending() > 0))
        return State::Greeting;
    if (discarding)
        return State::Dropping;
    if (transferring)
        return level == Level::Negotiated ? State::NegotiatedTransfer : State::PlainTransfer;
    if (level == Level::Asked || level == Level::Unknown)
        return State::Configuring;
    return streaming ? State::Streaming : State::Ready;
}

// The frame's views live in the framer until it is fed or cleared; a handler may close the
// connection (which clears it), so each case is done with them before it raises an event.
void ServiceMessageHandler::handleFrame(const ServiceMessageFramer::Frame& frame)
{
    using connection::Action;
    ConnectionState& s = m_state;
    const Action action = connection::actionFor(s.tableState(), inputOf(frame.kind));
    switch (action) {
    case Action::Greet: {
        if (!s.greeted) {
            m_link.greetingArrived();
            ++s.answers;
        }
        s.greeted = true;
        m_link.AddLog(displayText(frame.param));
        const ServiceEvents::Fields fields = m_events.currentFields ? m_events.currentFields() : s.lastFields;
        m_link.sendConfiguration(fields.numbText, fields.logPath);
        break;
    }
    case Action::AcceptedWhileDropping:
        discardAnswered();
        [[fallthrough]];
    case Action::Accepted:
        configurationAnswered(true);
        m_link.AddLog(QStringLiteral("Configuración correcta"));
        if (m_events.onConfigurationAccepted)
            m_events.onConfigurationAccepted();
        m_link.requestLog();
        break;
    case Action::RefusedWhileDropping:
        discardAnswered();
        [[fallthrough]];
    case Action::Refused:
    case Action::RefusedFetch:
        m_link.AddLog(QStringLiteral("Error en la configuración"));
        configurationAnswered(false);
        if (s.transferring && !s.chunkSeen) {
            // The answer to a fetch: the log is gone, no transfer follows.
            s.transferring = false;
            s.requestPending = false;
        }
        if (m_events.onConfigurationRefused)
            m_events.onConfigurationRefused();
        break;
    case Action::StartUnasked:
        m_link.beginTransferBounds();  // the service started it unasked
        [[fallthrough]];
    case Action::Chunk: {
        s.transferring = true;
        if (!s.chunkSeen)
            ++s.answers;
        s.chunkSeen = true;
        if (const std::optional<ServiceFault> fault = s.bounds.chunkBegins(frame.param.size())) {
            m_link.protocolFault(*fault);
            break;
        }
        s.plainText.append(frame.param);
        if (const std::optional<ServiceFault> fault = s.bounds.plainText(s.plainText.size())) {
            m_link.protocolFault(*fault);
            break;
        }
        m_link.AddLog(QStringLiteral("Recibiendo paquetes..."));
        if (m_events.onTransferProgress)
            m_events.onTransferProgress(s.plainText.encodedSize());
        m_link.send(protocol::kNextChunk);
        break;
    }
    case Action::AppendChunk:
        appendChunk(frame.param);
        break;
    case Action::CompleteLog:
        if (s.transferring)
            ++s.answers;
        completeLog();
        break;
    case Action::Fault: {
        using Kind = ServiceMessageFramer::Kind;
        using F = ServiceFault::Kind;
        m_link.protocolFault(ServiceFault{frame.kind == Kind::ChunkTooLong      ? F::ChunkTooLong
                                          : frame.kind == Kind::EndlessGreeting ? F::EndlessGreeting
                                                                                : F::Unframable});
        break;
    }
    case Action::Leave:
        m_link.goodbyeArrived();
        break;
    case Action::HoldNotice:
    case Action::NoticeFetch:
        m_link.AddLog(QStringLiteral("Cambio del log..."));
        s.streaming = false;  // the service's follow stream ended (the log cannot be read now)
        // While a configuration is unanswered the notice waits for it: its "cfgk" fetches anyway, and
        // a fetch sent now could be for the configuration before.
        if (action == Action::HoldNotice || s.bounds.answersDue() > 0)
            break;
        m_link.AddLog(QStringLiteral("Pidiendo actualización..."));
        m_link.requestLog();
        break;
    default:
        break;  // no plain message leads to the others
    }
}

void ServiceMessageHandler::configurationAnswered(bool accepted)
{
    if (m_state.bounds.answersDue() > 0)
        ++m_state.answers;
    m_state.bounds.configurationAnswered(accepted);
    // The configuration ended the service's follow stream; the fetch after "cfgk" starts it again.
    m_state.streaming = false;
}

void ServiceMessageHandler::appendChunk(QByteArrayView data)
{
    if (const std::optional<ServiceFault> fault = m_state.bounds.chunkGrows(data.size())) {
        m_link.protocolFault(*fault);
        return;
    }
    m_state.plainText.append(data);
    if (const std::optional<ServiceFault> fault = m_state.bounds.plainText(m_state.plainText.size())) {
        m_link.protocolFault(*fault);
        return;
    }
    if (m_events.onTransferProgress)
        m_events.onTransferProgress(m_state.plainText.encodedSize());
}

void ServiceMessageHandler::completeLog()
{
    ConnectionState& s = m_state;
    m_link.AddLog(QStringLiteral("Recepción terminada"));
    noteDroppedLines(s.plainText.droppedLines());
    // Decoded as it arrived: the receive text becomes the snapshot and is empty afterwards.
    const LogSnapshotPtr log = LogSnapshot::fromText(s.plainText.finish());
    s.lastChange = LogChange{};
    s.lastTail.reset();
    s.transferring = false;
    s.chunkSeen = false;
    if (m_events.onLogComplete)
        m_events.onLogComplete(log);
    if (s.requestPending && s.connected) {
        s.requestPending = false;
        m_link.requestLog();
    }
}

void ServiceMessageHandler::noteDroppedLines(qint64 dropped)
{
    if (dropped > 0)
        m_link.AddLog(QStringLiteral("La cola tiene más líneas de las que caben en su tamaño: se guardan las "
                                     "últimas (%1 líneas más antiguas fuera)").arg(dropped));
}

void ServiceMessageHandler::discardAnswered()
{
    if (!m_state.discarding)
        return;
    m_state.discardAnswered = true;
    if (!m_state.discardHeaderSeen)
        endDiscard();
}

void ServiceMessageHandler::endDiscard()
{
    ConnectionState& s = m_state;
    s.discarding = false;
    s.discardHeaderSeen = false;
    s.discardAnswered = false;
    s.transferring = false;
    s.chunkSeen = false;
    // What the dropped transfer left is no copy of anything: the next fetch is whole.
    s.copy.reset();
    if (s.requestPending && s.connected) {
        s.requestPending = false;
        m_link.requestLog();
    }
}

void ServiceMessageHandler::handlePlain()
{
    // Ending the connection clears the framer, so nothing after a "disc" or a close by a handler is
    // handled.
    while (const std::optional<ServiceMessageFramer::Frame> frame = m_state.framer.next())
        handleFrame(*frame);
}

// Until the level is known (the greeting, the answer to the announcement) and once it is granted,
// every message is self-delimiting, so the stream is read exactly. A plain service answers the
// configuration with "cfgk" or "cfg!" and no "will": from there on its bytes go to the plain framer.
void ServiceMessageHandler::handleNegotiatedStream()
{
    ConnectionState& s = m_state;
    while (m_link.socketOpen() && s.level != ConnectionState::Level::Plain) {
        // A data message may announce no more than is left of its transfer (any size while a
        // transfer no longer wanted is dropped).
        s.stream.setBodyLimit(s.discarding ? protocol::kMaxDataBody
                                           : qsizetype(std::min<qint64>(s.copy.remaining(), protocol::kMaxDataBody)));
        const std::optional<NegotiatedStream::Message> message = s.stream.next();
        if (!message)
            return;
        if (message->kind == NegotiatedStream::Message::Broken) {
            if (s.level != ConnectionState::Level::Negotiated) {
                becomePlain();  // not a service that reads announcements; let the plain framer judge
                return;
            }
            using K = ServiceFault::Kind;
            if (!s.stream.overLimit())
                m_link.protocolFault(ServiceFault{K::Unreadable});
            else if (s.copy.inTransfer())
                m_link.protocolFault(ServiceFault{K::DataTooLong, s.copy.remaining()});
            else
                m_link.protocolFault(ServiceFault{K::DataOutOfPlace});
            return;
        }
        handleNegotiated(*message);
    }
}

void ServiceMessageHandler::becomePlain()
{
    m_state.level = ConnectionState::Level::Plain;
    QByteArray rest = m_state.stream.pendingBytes();
    m_state.stream.clear();
    m_state.framer.append(std::move(rest));
    handlePlain();
}

void ServiceMessageHandler::handleNegotiated(const NegotiatedStream::Message& message)
{
    using Kind = NegotiatedStream::Message::Kind;
    using connection::Action;
    using connection::Input;
    ConnectionState& s = m_state;
    if (message.kind == Kind::Word || message.kind == Kind::Greeting) {
        const std::optional<ServiceMessageFramer::Frame> frame = ServiceMessageFramer::wholeMessage(message.text);
        if (!frame)
            return;
        using Plain = ServiceMessageFramer::Kind;
        if (s.level == ConnectionState::Level::Asked &&
            (frame->kind == Plain::ConfigAccepted || frame->kind == Plain::ConfigRefused)) {
            // The configuration's answer without a "will" before it: a plain service.
            s.level = ConnectionState::Level::Plain;
            QByteArray rest = s.stream.pendingBytes();
            s.stream.clear();
            handleFrame(*frame);
            s.framer.append(std::move(rest));
            handlePlain();
            return;
        }
        if (frame->kind == Plain::LogEnd || frame->kind == Plain::LogData)
            return;  // plain transfer words have no place here
        handleFrame(*frame);
        return;
    }
    Input input = Input::Answer;
    switch (message.kind) {
    case Kind::Answer:
        input = Input::Answer;
        break;
    case Kind::Transfer:
        input = Input::Transfer;
        break;
    case Kind::Data:
        input = Input::Data;
        break;
    case Kind::Done:
        input = Input::Done;
        break;
    case Kind::Word:
    case Kind::Greeting:
    case Kind::Broken:
        return;
    }
    switch (connection::actionFor(s.tableState(), input)) {
    case Action::TakeAnswer:
        s.granted = message.capabilities;
        if (s.level == ConnectionState::Level::Asked) {
            if (s.granted.window)
                s.level = ConnectionState::Level::Negotiated;
            else
                becomePlain();
        }
        return;
    case Action::DropHeader:
        s.discardHeaderSeen = true;
        return;
    case Action::BeginPushed:
        // The follow stream: the service sends what was appended on its own.
        if (!s.granted.follow) {
            m_link.protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
            return;
        }
        m_link.beginTransferBounds();
        s.transferring = true;
        beginTransfer(message.transfer);
        return;
    case Action::BeginTransfer:
        beginTransfer(message.transfer);
        return;
    case Action::UnexpectedTransfer:
        m_link.protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
        return;
    case Action::DropData:
        if (!s.discardHeaderSeen) {
            m_link.protocolFault(ServiceFault{ServiceFault::Kind::DataOutOfPlace});
            return;
        }
        if (const qint64 more = s.credit.consumed(message.wireBody))
            m_link.send(protocol::creditMessage(more));
        return;
    case Action::AddData:
        addData(message);
        return;
    case Action::DataOutOfPlace:
        m_link.protocolFault(ServiceFault{ServiceFault::Kind::DataOutOfPlace});
        return;
    case Action::DropDone:
        if (!s.discardHeaderSeen) {
            m_link.protocolFault(ServiceFault{ServiceFault::Kind::EndOutOfPlace});
            return;
        }
        s.discardHeaderSeen = false;
        if (s.discardAnswered)
            endDiscard();
        return;
    case Action::FinishTransfer:
        finishTransfer(message.offset);
        return;
    case Action::EndOutOfPlace:
        m_link.protocolFault(ServiceFault{ServiceFault::Kind::EndOutOfPlace});
        return;
    default:
        return;  // no negotiated message leads to the others
    }
}

void ServiceMessageHandler::beginTransfer(const protocol::TransferHeader& header)
{
    ConnectionState& s = m_state;
    if (const std::optional<ServiceFault> fault = s.bounds.transferHeader(header)) {
        m_link.protocolFault(*fault);
        return;
    }
    if (!s.copy.begin(header)) {
        m_link.protocolFault(ServiceFault{ServiceFault::Kind::UnexpectedTransfer});
        return;
    }
    ++s.answers;
    s.chunkSeen = true;
    s.received = 0;
    m_link.AddLog(header.added ? QStringLiteral("Recibiendo lo añadido al log...")
                               : QStringLiteral("Recibiendo paquetes..."));
    if (m_events.onTransferBegin)
        m_events.onTransferBegin(header.added);
    if (m_events.onTransferProgress)
        m_events.onTransferProgress(0);
}

void ServiceMessageHandler::addData(const NegotiatedStream::Message& message)
{
    ConnectionState& s = m_state;
    // The body is read where it arrived, straight into the copy's text or the piece handed out.
    QByteArray piece;
    const bool wantPiece = bool(m_events.onTransferText);
    const QByteArrayView body = message.bytes();
    if (!s.copy.inTransfer() || !s.copy.add(message.offset, body, wantPiece ? &piece : nullptr)) {
        m_link.protocolFault(ServiceFault{ServiceFault::Kind::DataOutOfPlace});
        return;
    }
    s.received += body.size();
    if (const QString fault = s.copy.takeStorageFault(); !fault.isEmpty())
        m_link.AddLog(QStringLiteral("No se puede guardar el log en el disco (%1): se guarda en memoria").arg(fault));
    if (wantPiece && !piece.isEmpty())
        m_events.onTransferText(piece);
    // The bytes are stored (or printed): their credit goes back.
    if (const qint64 more = s.credit.consumed(message.wireBody))
        m_link.send(protocol::creditMessage(more));
    if (m_events.onTransferProgress)
        m_events.onTransferProgress(s.received);
}

void ServiceMessageHandler::finishTransfer(qint64 end)
{
    ConnectionState& s = m_state;
    if (!s.copy.inTransfer() || !s.copy.finish(end)) {
        m_link.protocolFault(ServiceFault{ServiceFault::Kind::EndOutOfPlace});
        return;
    }
    ++s.answers;
    m_link.AddLog(QStringLiteral("Recepción terminada"));
    noteDroppedLines(s.copy.droppedLines());
    s.transferring = false;
    s.chunkSeen = false;
    // Until a configuration's answer says otherwise (a configuration ends the service's stream).
    s.streaming = s.granted.follow;
    s.lastChange = s.copy.change();
    if (s.keepLog)
        s.lastTail = s.copy.summary();
    else
        s.lastTail.reset();
    if (m_events.onTransferEnd)
        m_events.onTransferEnd();
    if (s.keepLog && m_events.onLogComplete)
        m_events.onLogComplete(s.copy.snapshot());
    if (s.requestPending && s.connected) {
        s.requestPending = false;
        m_link.requestLog();
    }
}
