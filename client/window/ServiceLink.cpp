/*
 * Ties one connection to its reconnection timer through callbacks set in the constructor. Events
 * of the connection update the reason and flags, then go through ended() when the link is down,
 * and finish in changed(), which tells the owner to read state() again. The state is not stored
 * but derived from the connection, the refusal flag and the pause, so the owner needs no copy of
 * it.
 */
#include "client/window/ServiceLink.h"

#include "client/log/LogTail.h"

namespace {

// Compared with the whole line the connection reports, so the two texts must stay identical.
const QString kChunkLine = QStringLiteral("Recibiendo paquetes...");

} // namespace

ServiceLink::ServiceLink()
{
    m_connection.onAddLog = [this](const QString& line) {
        // One line per chunk would flood the pane; the state and the status line tell the progress.
        if (line != kChunkLine && onEvent)
            onEvent(line);
    };
    m_connection.onStateChange = [this](bool connected) {
        if (connected) {
            m_reconnect.connectionUp();
            m_lostReason.clear();
            m_refused = false;
        } else {
            // An error reported before the close has already left a more precise reason, which is
            // kept.
            if (m_lostReason.isEmpty())
                m_lostReason = m_connection.wasTurnedAway() ? ClientConnection::kTurnedAwayText
                                                            : QStringLiteral("la conexión se cerró");
            ended();
        }
        changed();
    };
    // A failed attempt (refused, no route, ssh) ends without a state change: it was never connected.
    m_connection.onSocketError = [this](int, const QString& description) {
        m_lostReason = description;
        // While the connection still counts as up, ended() is left to the state change that
        // reports the close.
        if (!m_connection.isConnected())
            ended();
        changed();
    };
    m_connection.onSshFailed = [this](const QString& message) {
        m_lostReason = message;
        if (!m_connection.isConnected())
            ended();
        changed();
    };
    m_connection.onConfigurationRefused = [this] {
        m_refused = true;
        changed();
    };
    m_connection.onConfigurationAccepted = [this] {
        m_refused = false;
        changed();
    };
    m_connection.onLogComplete = [this](const LogSnapshotPtr& log) {
        m_reconnect.logArrived();
        if (!onLog || !log)
            return;
        // Without a tail summary from the connection, the cut is worked out from the log and the
        // tail size last asked for.
        const bool cut = m_connection.lastTail() ? m_connection.lastTail()->firstLineCut
                                                 : SummarizeTail(*log, m_sentTail).firstLineCut;
        onLog(log, m_connection.lastChange(), cut);
    };
    m_connection.currentFields = [this] {
        // Remembered as the fields are handed over, because the user may edit them before the log
        // arrives. Text that is no number gives 0.
        m_sentTail = fields.tail.toLongLong();
        return ClientConnection::Fields{fields.tail, fields.logPath};
    };
    m_reconnect.onAttempt = [this] {
        // Goes to the connection directly: connect() would call userConnected(), which resets the
        // attempt count and the growing pause.
        m_connection.connect(fields.address);
        changed();
    };
    m_reconnect.onWaiting = [this](int, int) { changed(); };
}

ServiceLink::~ServiceLink()
{
    // Detached before closeNow(), so that closing cannot call ended() or reach the owner from a
    // link being destroyed.
    m_connection.onAddLog = nullptr;
    m_connection.onStateChange = nullptr;
    m_connection.onSocketError = nullptr;
    m_connection.onSshFailed = nullptr;
    m_connection.onLogComplete = nullptr;
    m_reconnect.userDisconnected();
    m_connection.closeNow();
}

void ServiceLink::connect()
{
    if (m_connection.isConnected() || m_connection.isConnecting())
        return;
    m_wanted = true;
    m_lostReason.clear();
    // Must come before the connection starts, as it clears what the last session left. A first
    // attempt that fails is not repeated, since Reconnection asks for connectionUp() first.
    m_reconnect.userConnected();
    m_connection.connect(fields.address);
    changed();
}

void ServiceLink::disconnect()
{
    m_wanted = false;
    // Stopped before the connection closes, so the ending that follows finds no connection wanted
    // and starts no pause.
    m_reconnect.userDisconnected();
    if (m_connection.isConnected() || m_connection.isConnecting())
        m_connection.disconnect();
    changed();
}

void ServiceLink::sendFields()
{
    if (!m_connection.isConnected())
        return;
    m_sentTail = fields.tail.toLongLong();
    m_connection.sendConfiguration(fields.tail, fields.logPath);
}

void ServiceLink::ended()
{
    const std::optional<ServiceFault>& fault = m_connection.lastFault();
    // A stalled service is a lost link; any other fault would come again from the same service.
    const bool broken = fault && fault->kind != ServiceFault::Kind::Stalled;
    // A fault replaces any reason already noted, such as the plain close.
    if (fault)
        m_lostReason = QStringLiteral("error de protocolo: %1").arg(fault->text());
    // Reconnection answers true only when a pause begins, so an ending reported twice writes one
    // line. A pause of 4000 ms reads "4 s".
    if (m_reconnect.ended(m_connection.wasTurnedAway(), broken) && onEvent)
        onEvent(QStringLiteral("Nuevo intento de conexión en %1 s").arg(m_reconnect.pauseMs() / 1000));
}

void ServiceLink::changed()
{
    if (onStateChange)
        onStateChange();
}

ServiceLink::State ServiceLink::state() const
{
    // The order decides: a refusal shows only while connected, and a pause only when no attempt is
    // under way.
    if (m_connection.isConnected())
        return m_refused ? State::Refused : State::Connected;
    if (m_connection.isConnecting())
        return State::Connecting;
    if (m_reconnect.isWaiting())
        return State::Waiting;
    return State::Disconnected;
}

QString ServiceLink::stateText() const
{
    switch (state()) {
    case State::Connected: return QStringLiteral("Conectado");
    case State::Refused: return QStringLiteral("Error de configuración");
    case State::Connecting:
        return m_reconnect.attempt() > 0 ? QStringLiteral("Reconectando…") : QStringLiteral("Conectando…");
    case State::Waiting: return QStringLiteral("Reconexión en %1 s").arg(m_reconnect.secondsLeft());
    case State::Disconnected: break;
    }
    // After disconnect() the reason is hidden, since the user asked for that ending.
    return m_lostReason.isEmpty() || !m_wanted ? QStringLiteral("Desconectado")
                                               : QStringLiteral("Desconectado (%1)").arg(m_lostReason);
}
