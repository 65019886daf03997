#include "service/ClientSession.h"

#include "protocol/Protocol.h"
#include "protocol/ConfigMessage.h"
#include "socket/SocketError.h"

#include <QFile>

ClientSession::ClientSession(const PathPolicy& policy, const SessionTimings& timings, Configuration start,
                             std::optional<LogFileState> startState)
    : m_policy(policy), m_timings(timings), m_config(std::move(start))
{
    // Changes before the connection are not news to it: the first fetch brings them.
    m_notice.setBaseline(startState);

    const auto singleShot = [](QTimer& timer, auto action) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, action);
    };
    singleShot(m_greetingTimer, [this] { limitReached("no message", m_timings.greetingMs); });
    singleShot(m_configurationTimer, [this] { limitReached("no configuration", m_timings.configurationMs); });
    // Every message and every byte the client takes restart it, so a running transfer never ends here.
    singleShot(m_idleTimer, [this] {
        if (!readSinceActive())
            limitReached("nothing sent or read", m_timings.idleMs);
    });
    singleShot(m_stallTimer, [this] {
        if (readSinceActive())
            m_stallTimer.start(m_timings.stallMs);  // still held back, but reading
        else
            limitReached("held back and not reading", m_timings.stallMs);
    });
    singleShot(m_noticeTimer, [this] { sendNoticeIfDue(); });
    singleShot(m_closeTimer, [this] {
        if (m_closing)
            end();
    });
    singleShot(m_resumeTimer, [this] {
        m_budget.renew();
        takeRequests();
    });
    singleShot(m_pumpTimer, [this] {
        m_budget.renew();
        if (isOpen() && !m_closing)
            m_negotiated.pump();
    });
    m_negotiated.budget = &m_budget;
    // A transfer that spent the turn goes on in the next one, after what the other clients asked.
    m_negotiated.onBudgetSpent = [this] {
        if (!m_pumpTimer.isActive())
            m_pumpTimer.start(0);
    };
    m_negotiated.send = [this](const QByteArray& message) { send(message); };
    m_negotiated.unsentBytes = [this] { return m_socket.BytesNotSent(); };
    // A change seen during a negotiated transfer is announced right after it: the next fetch
    // brings only what was appended, so there is no reason to wait.
    m_negotiated.onTransferEnd = [this] {
        if (m_negotiated.following() && m_followDue)
            m_followTimer.start(0);
        else if (m_notice.deferred())
            m_noticeTimer.start(0);
    };
    singleShot(m_followTimer, [this] { followOn(); });

    m_socket.onDataArrival = [this](int bytesTotal) { socketDataArrived(bytesTotal); };
    m_socket.onCloseSck = [this] { socketClosed(); };
    m_socket.onError = [this](int16_t Number, const QString& Description, int, const QString&, const QString&,
                          int, bool&) { socketFailed(Number, Description); };
    m_socket.onSendComplete = [this] { socketSendComplete(); };
    m_socket.onSendProgress = [this](int bytesSent, int bytesRemaining) { socketSendProgress(bytesSent, bytesRemaining); };
}

ClientSession::~ClientSession()
{
    // No event may reach a half-destroyed object; the socket closes itself.
    m_socket.onDataArrival = nullptr;
    m_socket.onCloseSck = nullptr;
    m_socket.onError = nullptr;
    m_socket.onSendComplete = nullptr;
    m_socket.onSendProgress = nullptr;
}

bool ClientSession::accept(int requestID)
{
    // The limits run from the accept: a connection that only connects is closed like a silent one.
    m_lastActive.start();
    m_greetingTimer.start(m_timings.greetingMs);
    m_configurationTimer.start(m_timings.configurationMs);
    if (m_timings.idleMs > 0)
        m_idleTimer.start(m_timings.idleMs);
    try {
        // Bytes that came with the request are handed on at once (DataArrival inside Accept).
        m_socket.Accept(requestID);
    } catch (const SocketError&) {
        end();
        return false;
    }
    m_peerAddress = m_socket.RemoteHostIP();
    m_peerPort = m_socket.RemotePort();
    if (!isOpen())
        return !m_ended;
    try {
        m_socket.SetKeepAlive(kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes, kUserTimeoutMs);
    } catch (const SocketError& e) {
        qWarning("halvoran: keepalive not set: %s", e.what());
    }
    return true;
}

bool ClientSession::isOpen() const
{
    return !m_ended && m_socket.State() == sckConnected;
}

qint64 ClientSession::unsentBytes() const
{
    return m_ended ? 0 : m_socket.BytesNotSent();
}

void ClientSession::takeInPending()
{
    if (isOpen())
        m_socket.TakeInPending();
    // A socket left in an error or closing state would otherwise hold its slot for ever.
    if (!m_ended && m_socket.State() != sckConnected)
        end();
}

void ClientSession::socketDataArrived(int)
{
    if (m_socket.State() != sckConnected)
        return;
    m_budget.renew();
    // The bytes go from the socket's buffer straight into the framer's (dropped while closing). Bytes
    // alone are no sign of life: only a whole request is (a client sending blanks keeps no slot).
    const QByteArrayView data = m_socket.ReceivedBytes();
    if (!m_closing)
        m_framer.append(data);
    m_socket.DiscardReceived(data.size());
    m_budget.spend(data.size());
    if (m_closing)
        return;
    takeRequests();
}

void ClientSession::takeRequests()
{
    // Answers wait for a client that does not read: above the high mark no further request is
    // taken, and the connection is not read either, so the requests wait in the system and the
    // client is slowed down instead of the service growing.
    // Requests are taken while this turn's budget lasts; the rest wait (in the framer, then in the
    // system) for a later turn, so the other clients are served in between.
    while (isOpen() && !m_closing && m_socket.BytesNotSent() < kHighWaterBytes && !m_budget.spent()) {
        const std::optional<protocol::ClientRequest> request = m_framer.next();
        if (!request)
            break;
        m_budget.spend(TurnBudget::kRequestBytes);
        clientActive();
        dispatch(*request);
    }
    if (!isOpen())
        return;
    const bool held = m_socket.BytesNotSent() >= kHighWaterBytes;
    const bool yielding = !held && !m_closing && m_budget.spent() && m_framer.pending() > 0;
    m_socket.PauseReading(held || yielding);
    if (yielding && !m_resumeTimer.isActive())
        m_resumeTimer.start(0);
    if (!held)
        m_stallTimer.stop();
    else if (!m_stallTimer.isActive()) {
        m_queuedWhenActive = m_socket.BytesUnacknowledged();
        m_stallTimer.start(m_timings.stallMs);
    }
}

void ClientSession::socketClosed()
{
    end();
}

void ClientSession::socketFailed(int16_t, const QString&)
{
    end();
}

void ClientSession::socketSendComplete()
{
    clientActive();
    if (m_closing) {
        end();
        return;
    }
    if (m_negotiated.transferring() && !m_pumpTimer.isActive())
        m_pumpTimer.start(0);
}

void ClientSession::socketSendProgress(int bytesSent, int bytesRemaining)
{
    if (bytesSent > 0)
        clientActive();
    // Taken up from the loop, not inside the socket's send pass.
    if (m_socket.ReadingPaused() && bytesRemaining < kLowWaterBytes && !m_resumeTimer.isActive())
        m_resumeTimer.start(0);
    if (m_negotiated.transferring() && bytesRemaining < NegotiatedTransfers::kPumpMark && !m_pumpTimer.isActive())
        m_pumpTimer.start(0);
}

bool ClientSession::readSinceActive()
{
    // The system sends what it holds as the client reads, and wakes the service only once much of it
    // has gone: a client reading slowly shows only in the system's queue shrinking.
    const qint64 queued = m_socket.BytesUnacknowledged();
    if (queued < 0 || m_queuedWhenActive < 0 || queued >= m_queuedWhenActive)
        return false;
    clientActive();
    return true;
}

void ClientSession::clientActive()
{
    if (m_ended)
        return;
    m_queuedWhenActive = m_socket.BytesUnacknowledged();
    m_lastActive.start();
    if (m_timings.idleMs > 0)
        m_idleTimer.start(m_timings.idleMs);
    // A client that reads while held back is slow, not stalled.
    if (m_stallTimer.isActive())
        m_stallTimer.start(m_timings.stallMs);
}

session::State ClientSession::state() const
{
    if (m_closing)
        return session::State::Closing;
    if (m_negotiated.transferring())
        return session::State::NegotiatedTransfer;
    if (m_transfer.active())
        return session::State::PlainTransfer;
    return m_answered ? session::State::Ready : session::State::Fresh;
}

session::Input ClientSession::inputOf(const protocol::ClientRequest& request) const
{
    using protocol::RequestKind;
    using session::Input;
    switch (request.kind) {
    case RequestKind::Hello:
        return Input::Hello;
    case RequestKind::Exit:
        return Input::Exit;
    case RequestKind::Configure:
        return Input::Configure;
    case RequestKind::SendLog:
        return Input::SendLog;
    case RequestKind::NextChunk:
        return Input::NextChunk;
    case RequestKind::Announce:
        return Input::Announce;
    case RequestKind::Fetch:
        if (!m_negotiated.granted())
            return Input::NotGranted;
        return request.fetch ? Input::Fetch : Input::Unreadable;
    case RequestKind::Credit:
        if (!m_negotiated.granted())
            return Input::NotGranted;
        return request.credit ? Input::Credit : Input::Unreadable;
    }
    return Input::NotGranted;
}

void ClientSession::dispatch(const protocol::ClientRequest& request)
{
    using session::Action;
    m_greetingTimer.stop();
    switch (session::actionFor(state(), inputOf(request))) {
    case Action::Greet:
        send(protocol::greeting());
        break;
    case Action::StopThenConfigure:
        // The client waits for the end of the transfer it no longer wants, then for the answer.
        m_negotiated.interruptTransfer();
        configure(request);
        break;
    case Action::Configure:
        configure(request);
        break;
    case Action::StartPlain:
        startTransfer();
        break;
    case Action::NextChunk:
        sendNextChunk();
        break;
    case Action::Answer:
        m_negotiated.announce(request.announced);
        break;
    case Action::StopThenFetch:
        m_negotiated.interruptTransfer();
        startNegotiatedFetch(request.fetch);
        break;
    case Action::StartFetch:
        startNegotiatedFetch(request.fetch);
        break;
    case Action::AddCredit:
        m_negotiated.credit(request.credit);
        break;
    case Action::Close:
        end("a request that cannot be read");
        break;
    case Action::SayGoodbye:
        m_closing = true;
        m_closeTimer.start(kCloseGraceMs);
        send(protocol::kDisconnect);
        break;
    case Action::Ignore:
    case Action::Notify:
    case Action::NotifyAfter:
    case Action::KeepQuiet:
        // Outside a transfer "\sl!" is ignored (clients also send it to show they are there).
        break;
    }
}

void ClientSession::configure(const protocol::ClientRequest& request)
{
    // Both values are stored before anything is checked; the follow stream ends with the old ones.
    m_negotiated.stopFollowing();
    m_followDue = false;
    m_config.numb = request.tailLength.value_or(0);
    m_config.numbValid = request.tailLength.has_value();
    // Judged by its names first: a path outside the allowed folders is dropped here, and neither this
    // answer nor any later request or change check touches the file system for it.
    m_config.location = m_policy.locate(request.logPath);
    m_config.logp = m_config.location ? request.logPath : QByteArray();

    // Accepted only when the file can be opened for reading, as a fetch will open it.
    const PathPolicy::Opened opened =
        m_config.numbValid && m_config.location ? m_policy.open(*m_config.location, true) : PathPolicy::Opened{};
    const std::optional<LogFileState> state = LogFileState::of(opened.fd.get());
    m_notice.setBaseline(state);
    m_answered = true;
    if (!state) {
        send(protocol::kConfigRefused);  // the running watch stays as it was
        return;
    }
    if (!startWorking())
        return;
    send(protocol::kConfigAccepted);
    const QString previous = m_config.watchDirectory;
    m_config.watchDirectory = QFile::decodeName(PathPolicy::directoryPart(opened.path));
    if (onConfigurationAccepted)
        onConfigurationAccepted(*this, previous);
}

UniqueFd ClientSession::openConfiguredLog() const
{
    return m_config.numbValid && m_config.location ? m_policy.openLog(*m_config.location) : UniqueFd();
}

void ClientSession::startTransfer()
{
    m_answered = true;
    m_notice.fetched();  // the client is about to have everything up to now
    m_transfer.stop();
    m_negotiated.stopTransfer();
    const std::optional<LogFileState> state = m_transfer.start(openConfiguredLog(), m_config.numb);
    if (!state) {
        send(protocol::kConfigRefused);
        return;
    }
    if (!startWorking())  // served from the configuration it started with
        return;
    m_notice.setBaseline(state);  // the client is about to have this very file
    send(m_transfer.nextMessage());
}

void ClientSession::startNegotiatedFetch(const std::optional<protocol::FetchRequest>& fetch)
{
    const std::optional<protocol::FetchRequest> request = m_negotiated.admitFetch(fetch);
    if (!request)
        return;  // not granted
    m_answered = true;
    m_notice.fetched();
    m_transfer.stop();
    m_negotiated.stopTransfer();
    UniqueFd file = openConfiguredLog();
    const std::optional<LogFileState> state = LogFileState::of(file.get());
    if (!state) {
        send(protocol::kConfigRefused);
        return;
    }
    if (!startWorking())
        return;
    m_notice.setBaseline(state);  // the client is about to have this very file
    if (!m_negotiated.startFetch(*request, std::move(file), m_config.numb))
        send(protocol::kConfigRefused);
}

bool ClientSession::startWorking()
{
    if (m_working)
        return true;
    if (onStartsWorking && !onStartsWorking(*this)) {
        end();  // the owner said why
        return false;
    }
    m_working = true;
    m_configurationTimer.stop();
    return true;
}

void ClientSession::sendNextChunk()
{
    send(m_transfer.nextMessage());
    if (!m_transfer.active() && m_notice.deferred())
        m_noticeTimer.start(kNoticeDelayMs);
}

ChangeNotice::Connection ClientSession::connectionState() const
{
    return {isOpen(), m_transfer.active() || m_negotiated.transferring(), m_closing};
}

void ClientSession::logChanged(const std::optional<LogFileState>& now)
{
    if (m_negotiated.following() && isOpen() && !m_closing) {
        // The follow stream sends the change itself, right after a transfer in progress.
        m_notice.check(now, ChangeNotice::Connection{});  // keeps the state, says nothing
        m_notice.fetched();
        m_followDue = true;
        if (!m_negotiated.transferring())
            followOn();
        return;
    }
    ChangeNotice::Connection connection = connectionState();
    // A client that has not configured yet hears of no change: its configuration's answer and the
    // fetch after it come first, and they bring the change anyway.
    if (session::actionFor(state(), session::Input::LogChanged) == session::Action::KeepQuiet)
        connection.connected = false;
    if (m_notice.check(now, connection))
        send(protocol::kLogUpdated);
}

void ClientSession::followOn()
{
    if (!m_negotiated.following() || m_negotiated.transferring() || !isOpen() || m_closing)
        return;
    m_budget.renew();
    m_followDue = false;
    UniqueFd log = openConfiguredLog();
    if (!log || !m_negotiated.followOn(std::move(log), m_config.numb)) {
        // The log cannot be read now: the client hears of it as on the plain level, and its fetch
        // (answered "cfg!" until the log is back) starts the stream again.
        m_negotiated.stopFollowing();
        m_notice.setBaseline(std::nullopt);
        send(protocol::kLogUpdated);
    }
}

void ClientSession::sendNoticeIfDue()
{
    if (m_notice.takeDeferred(connectionState()))
        send(protocol::kLogUpdated);
}

void ClientSession::limitReached(const char* why, int ms)
{
    if (m_ended)
        return;
    qWarning("halvoran: closing the connection from %s: %s for %.3g s", qPrintable(m_peerAddress), why,
             ms / 1000.0);
    end();
}

void ClientSession::end(const char* why)
{
    if (m_ended)
        return;
    if (why)
        qWarning("halvoran: closing the connection from %s: %s", qPrintable(m_peerAddress), why);
    m_ended = true;
    for (QTimer* timer : {&m_greetingTimer, &m_configurationTimer, &m_idleTimer, &m_stallTimer, &m_noticeTimer,
                          &m_closeTimer, &m_resumeTimer, &m_pumpTimer, &m_followTimer})
        timer->stop();
    m_notice.connectionEnded();
    m_closing = false;
    m_transfer.stop();
    m_negotiated.reset();
    m_framer.clear();
    try {
        m_socket.CloseSck();
    } catch (const SocketError& e) {
        qWarning("halvoran: closing the connection: %s", e.what());
    }
    if (onEnded)
        onEnded(*this);
}

void ClientSession::send(const QByteArray& message)
{
    m_budget.spend(message.size());
    try {
        m_socket.SendData(message);
    } catch (const SocketError&) {
        // The connection is going away; its close event cleans up.
    }
}
