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

    wlisten.onConnectionRequest = [this](int requestID) { wlisten_ConnectionRequest(requestID); };
    wlisten.onCloseSck = [this] { wlisten_CloseSck(); };
    wlisten.onError = [this](int16_t Number, const QString& Description, int, const QString&,
                             const QString&, int, bool&) { wlisten_Error(Number, Description); };
    wcon.onDataArrival = [this](int bytesTotal) { wcon_DataArrival(bytesTotal); };
    wcon.onCloseSck = [this] { wcon_CloseSck(); };
    wcon.onError = [this](int16_t Number, const QString& Description, int, const QString&, const QString&,
                          int, bool&) { wcon_Error(Number, Description); };
    wcon.onSendComplete = [this] { wcon_SendComplete(); };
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
    wlisten.onConnectionRequest = nullptr;
    wlisten.onCloseSck = nullptr;
    wlisten.onError = nullptr;
    fw.onChangeDetected = nullptr;
}

int clsMain::ListeningPort() const
{
    return wlisten.LocalPort();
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
    // A client that has just left may be reported in the same turn of the loop as the next one's
    // request: take in its close first, or the newcomer is refused for a connection already gone.
    if (wcon.State() == sckConnected)
        wcon.handleReadable();
    // A socket left in an error or closing state would otherwise hold the single slot for ever.
    if (wcon.State() != sckClosed && wcon.State() != sckConnected)
        endConnection();
    if (wcon.State() == sckClosed) {
        m_framer.clear();
        endTransfer();
        m_closing = false;
        notified = false;  // a new client has not been told about anything yet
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
    while (wcon.State() == sckConnected && !m_closing) {
        const std::optional<QByteArray> message = m_framer.next();
        if (!message)
            break;
        dispatch(*message);
    }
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

void clsMain::dispatch(const QByteArray& message)
{
    const QByteArray text = message.toLower().trimmed();
    m_greetingTimer.stop();
    if (text == protocol::kHello) {
        send(protocol::greeting());
    } else if (text.contains(protocol::kConfigure)) {
        configure(text);
    } else if (text.contains(protocol::kSendLog)) {
        startTransfer();
    } else if (text.contains(protocol::kNextChunk)) {
        if (m_transferring)
            sendNextChunk();
    } else if (text == protocol::kExit) {
        m_closing = true;
        m_closeTimer.start(kCloseGraceMs);
        send(protocol::kDisconnect);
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

    const std::optional<QByteArray> file = m_numbValid ? m_policy.resolveReadable(logp) : std::nullopt;
    if (!file) {
        send(protocol::kConfigRefused);  // the running watch stays as it was
        return;
    }
    send(protocol::kConfigAccepted);
    lastLen = PathPolicy::fileLength(*file);
    fw.StartWatch(QFile::decodeName(PathPolicy::directoryPart(*file)), kWatchIntervalMs, false, false);
}

std::optional<QByteArray> clsMain::currentLogFile() const
{
    if (!m_numbValid || logp.isEmpty())
        return std::nullopt;
    // Checked again at each use: a refused path is never read, whatever happened since.
    return m_policy.resolve(logp);
}

bool clsMain::GetLogData()
{
    const std::optional<QByteArray> file = currentLogFile();
    return file && m_tail.open(*file, numb);
}

void clsMain::startTransfer()
{
    notified = false;  // the client is about to have everything up to now
    endTransfer();
    m_noticeDue = false;
    if (!GetLogData()) {
        send(protocol::kConfigRefused);
        return;
    }
    lastLen = m_tail.snapshotLength();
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
    if (m_noticeDue)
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
    m_noticeDue = false;
    m_closing = false;
    endTransfer();
    m_framer.clear();
    try {
        wcon.CloseSck();
    } catch (const SocketError& e) {
        qWarning("halvoran: closing the connection: %s", e.what());
    }
}

void clsMain::fw_ChangeDetected(int)
{
    const std::optional<QByteArray> file = currentLogFile();
    const qint64 length = file ? PathPolicy::fileLength(*file) : -1;
    // A log that is momentarily missing (rotation) is compared again once it is back.
    if (length < 0 || length == lastLen)
        return;
    lastLen = length;
    if (wcon.State() != sckConnected || notified || m_closing)
        return;
    if (m_transferring) {
        m_noticeDue = true;  // never interrupt a transfer; announced right after it
        return;
    }
    notified = true;
    send(protocol::kLogUpdated);
}

void clsMain::sendNoticeIfDue()
{
    if (!m_noticeDue || m_transferring)
        return;
    m_noticeDue = false;
    if (wcon.State() != sckConnected || notified || m_closing)
        return;
    notified = true;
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
