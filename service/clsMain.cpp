#include "service/clsMain.h"

#include "protocol/Protocol.h"
#include "service/ConfigMessage.h"

#include <QDebug>
#include <QFile>

clsMain::clsMain(const ServiceSettings& settings, int greetingTimeoutMs)
    : m_settings(settings), m_policy(settings.allow), m_greetingTimeoutMs(greetingTimeoutMs)
{
    m_greetingTimer.setSingleShot(true);
    // Runs from a connection's accept until its first message.
    QObject::connect(&m_greetingTimer, &QTimer::timeout, [this] {
        if (wcon.State() != sckClosed)
            endConnection();
    });
    m_noticeTimer.setSingleShot(true);
    QObject::connect(&m_noticeTimer, &QTimer::timeout, [this] { sendNoticeIfDue(); });
    m_closeTimer.setSingleShot(true);
    QObject::connect(&m_closeTimer, &QTimer::timeout, [this] {
        if (m_closing)
            endConnection();
    });
    m_resumeTimer.setSingleShot(true);
    QObject::connect(&m_resumeTimer, &QTimer::timeout, [this] { takeRequests(); });

    wlisten.onConnectionRequest = [this](int requestID) { wlisten_ConnectionRequest(requestID); };
    wlisten.onCloseSck = [this] { wlisten_CloseSck(); };
    wlisten.onError = [this](int16_t Number, const QString& Description, int, const QString&,
                             const QString&, int, bool&) { wlisten_Error(Number, Description); };
    wcon.onDataArrival = [this](int bytesTotal) { wcon_DataArrival(bytesTotal); };
    wcon.onCloseSck = [this] { wcon_CloseSck(); };
    wcon.onError = [this](int16_t Number, const QString& Description, int, const QString&, const QString&,
                          int, bool&) { wcon_Error(Number, Description); };
    wcon.onSendComplete = [this] { wcon_SendComplete(); };
    wcon.onSendProgress = [this](int bytesSent, int bytesRemaining) { wcon_SendProgress(bytesSent, bytesRemaining); };
    fw.onChangeDetected = [this](int changeType) { fw_ChangeDetected(changeType); };

    startListening();
}

clsMain::~clsMain()
{
    // No event may reach a half-destroyed object.
    wcon.onDataArrival = nullptr;
    wcon.onCloseSck = nullptr;
    wcon.onError = nullptr;
    wcon.onSendComplete = nullptr;
    wcon.onSendProgress = nullptr;
    wlisten.onConnectionRequest = nullptr;
    wlisten.onCloseSck = nullptr;
    wlisten.onError = nullptr;
    fw.onChangeDetected = nullptr;
}

int clsMain::ListeningPort() const
{
    return wlisten.LocalPort();
}

qint64 clsMain::UnsentBytes() const
{
    return wcon.BytesNotSent();
}

void clsMain::startListening()
{
    wlisten.setLocalPort(m_settings.port);
    const QVariant address = m_settings.listen.isEmpty() ? QVariant() : QVariant(m_settings.listen);
    wlisten.Bind(m_settings.port, address);
    wlisten.Listen();
}

void clsMain::wlisten_ConnectionRequest(int requestID)
{
    // Judged before anything else, so a refused address never takes the slot or hears a word: the
    // listener closes a request that is not accepted. While the request is raised, the listener's
    // remote address is the requester's.
    if (!m_settings.clients.isEmpty()) {
        const QString peer = wlisten.RemoteHostIP();
        if (!m_settings.clients.allows(peer)) {
            if (m_refused.shouldLog(peer))
                qWarning("halvoran: connection from %s refused: not in the clients setting", qPrintable(peer));
            return;
        }
    }
    // A client that has just left may be reported in the same turn of the loop as the next one's
    // request: take in its close first, or the newcomer is refused for a connection already gone.
    if (wcon.State() == sckConnected)
        wcon.TakeInPending();
    // A socket left in an error or closing state would otherwise hold the single slot for ever.
    if (wcon.State() != sckClosed && wcon.State() != sckConnected)
        endConnection();
    if (wcon.State() == sckClosed) {
        m_framer.clear();
        endTransfer();
        m_closing = false;
        m_notice.clientArrived();
        m_greetingTimer.start(m_greetingTimeoutMs);
    }
    try {
        // Fails while a client is connected; the listener then closes the new connection at once.
        wcon.Accept(requestID);
    } catch (const SocketError&) {
        return;
    }
    if (wcon.State() != sckConnected)
        return;
    try {
        wcon.SetKeepAlive(kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes, kUserTimeoutMs);
    } catch (const SocketError& e) {
        qWarning("halvoran: keepalive not set: %s", e.what());
    }
}

void clsMain::wlisten_CloseSck()
{
    wlisten.CloseSck();
}

void clsMain::wlisten_Error(int16_t Number, const QString& Description)
{
    qWarning("halvoran: listener error %d: %s; listening again", int(Number), qPrintable(Description));
    try {
        wlisten.CloseSck();
        startListening();
    } catch (const SocketError& e) {
        qCritical("halvoran: cannot listen again, no further clients: %s", e.what());
    }
}

void clsMain::wcon_DataArrival(int)
{
    if (wcon.State() != sckConnected)
        return;
    QByteArray data;
    try {
        data = wcon.GetData();
    } catch (const SocketError&) {
        return;
    }
    if (m_closing)
        return;
    m_framer.append(data);
    takeRequests();
}

void clsMain::takeRequests()
{
    // Answers wait for a client that does not read: above the high mark no further request is
    // taken, and the connection is not read either, so the requests wait in the system and the
    // client is slowed down instead of the service growing.
    while (wcon.State() == sckConnected && !m_closing && wcon.BytesNotSent() < kHighWaterBytes) {
        const std::optional<Request> request = m_framer.next();
        if (!request)
            break;
        dispatch(*request);
    }
    if (wcon.State() == sckConnected)
        wcon.PauseReading(wcon.BytesNotSent() >= kHighWaterBytes);
}

void clsMain::wcon_CloseSck()
{
    endConnection();
}

void clsMain::wcon_Error(int16_t, const QString&)
{
    endConnection();
}

void clsMain::wcon_SendComplete()
{
    if (m_closing)
        endConnection();
}

void clsMain::wcon_SendProgress(int, int bytesRemaining)
{
    // Taken up from the loop, not inside the socket's send pass.
    if (wcon.ReadingPaused() && bytesRemaining < kLowWaterBytes && !m_resumeTimer.isActive())
        m_resumeTimer.start(0);
}

void clsMain::dispatch(const Request& request)
{
    m_greetingTimer.stop();
    switch (request.kind) {
    case RequestKind::Hello:
        send(protocol::greeting());
        break;
    case RequestKind::Configure:
        configure(request.bytes.toLower().trimmed());
        break;
    case RequestKind::SendLog:
        startTransfer();
        break;
    case RequestKind::NextChunk:
        if (m_transferring)
            sendNextChunk();
        break;
    case RequestKind::Exit:
        m_closing = true;
        m_closeTimer.start(kCloseGraceMs);
        send(protocol::kDisconnect);
        break;
    }
}

void clsMain::configure(const QByteArray& text)
{
    const QByteArray params = GetParam(text);
    const std::optional<QByteArray> tailText = keyValue(params, protocol::kKeyTailLength);
    const std::optional<QByteArray> pathText = keyValue(params, protocol::kKeyLogPath);
    // Both values are stored before anything is checked.
    const std::optional<qint32> tail = tailText ? parseTailLength(*tailText) : std::nullopt;
    numb = tail.value_or(0);
    m_numbValid = tail.has_value();
    logp = pathText.value_or(QByteArray());

    // Accepted only when the file can be opened for reading, as a fetch will open it.
    const UniqueFd opened = m_numbValid ? m_policy.openLog(logp) : UniqueFd();
    const std::optional<LogFileState> state = LogFileState::of(opened.get());
    const std::optional<QByteArray> file = state ? m_policy.resolve(logp) : std::nullopt;
    m_notice.setBaseline(state);
    if (!file) {
        send(protocol::kConfigRefused);  // the running watch stays as it was
        return;
    }
    send(protocol::kConfigAccepted);
    fw.StartWatch(QFile::decodeName(PathPolicy::directoryPart(*file)), kWatchIntervalMs, false, false);
}

std::optional<LogFileState> clsMain::currentLogState() const
{
    if (!m_numbValid || logp.isEmpty())
        return std::nullopt;
    // Checked again at each use: a refused path is never read, whatever happened since.
    return m_policy.stateOf(logp);
}

bool clsMain::GetLogData()
{
    if (!m_numbValid || logp.isEmpty())
        return false;
    UniqueFd file = m_policy.openLog(logp);
    const std::optional<LogFileState> state = LogFileState::of(file.get());
    if (!state || !m_tail.open(std::move(file), numb))
        return false;
    m_notice.setBaseline(state);  // the client is about to have this very file
    return true;
}

void clsMain::startTransfer()
{
    m_notice.fetched();  // the client is about to have everything up to now
    endTransfer();
    if (!GetLogData()) {
        send(protocol::kConfigRefused);
        return;
    }
    m_transferring = true;
    send(protocol::logDataMessage(m_tail.nextChunk()));
}

void clsMain::sendNextChunk()
{
    if (!m_tail.atEnd()) {
        send(protocol::logDataMessage(m_tail.nextChunk()));
        return;
    }
    send(protocol::kLogEnd);
    endTransfer();
    if (m_notice.deferred())
        m_noticeTimer.start(kWatchIntervalMs);
}

void clsMain::endTransfer()
{
    m_tail.close();
    m_transferring = false;
}

void clsMain::endConnection()
{
    m_greetingTimer.stop();
    m_closeTimer.stop();
    m_noticeTimer.stop();
    m_resumeTimer.stop();
    m_notice.connectionEnded();
    m_closing = false;
    endTransfer();
    m_framer.clear();
    try {
        wcon.CloseSck();
    } catch (const SocketError& e) {
        qWarning("halvoran: closing the connection: %s", e.what());
    }
}

ChangeNotice::Connection clsMain::connectionState() const
{
    return {wcon.State() == sckConnected, m_transferring, m_closing};
}

void clsMain::fw_ChangeDetected(int)
{
    if (m_notice.check(currentLogState(), connectionState()))
        send(protocol::kLogUpdated);
}

void clsMain::sendNoticeIfDue()
{
    if (m_notice.takeDeferred(connectionState()))
        send(protocol::kLogUpdated);
}

void clsMain::send(const QByteArray& message)
{
    try {
        wcon.SendData(message);
    } catch (const SocketError&) {
        // The connection is going away; its close event cleans up.
    }
}
