#include "service/LogService.h"

#include "service/PeerGroup.h"
#include "socket/SocketError.h"

#include <QHash>
#include <QStringList>

#include <malloc.h>

namespace {

SessionTimings timingsFrom(const ServiceSettings& settings, int greetingTimeoutMs)
{
    SessionTimings timings;
    timings.greetingMs = greetingTimeoutMs;
    timings.idleMs = settings.idleTimeoutSeconds * 1000;
    timings.configurationMs = settings.startupTimeoutSeconds * 1000;
    timings.giveWayMs = settings.giveWaySeconds * 1000;
    return timings;
}

}  // namespace

LogService::LogService(const ServiceSettings& settings, int greetingTimeoutMs)
    : LogService(settings, timingsFrom(settings, greetingTimeoutMs))
{
}

LogService::LogService(const ServiceSettings& settings, const SessionTimings& timings)
    : m_settings(settings), m_timings(timings), m_policy(settings.allow)
{
    m_sweepTimer.setSingleShot(true);
    QObject::connect(&m_sweepTimer, &QTimer::timeout, [this] { removeEndedSessions(); });
    m_clientsLineTimer.setSingleShot(true);
    QObject::connect(&m_clientsLineTimer, &QTimer::timeout, [this] {
        const QString line = ClientsText();
        if (line != m_lastClientsLine) {
            m_lastClientsLine = line;
            qInfo("halvoran: clients: %s", qPrintable(line));
            m_clientsLineTimer.start(kClientsLineMs);
        }
    });
    m_watches.onChange = [this](const QString& directory) { watches_Change(directory); };
    m_pollTimer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&m_pollTimer, &QTimer::timeout, [this] { checkLogs(nullptr); });
    m_pollTimer.start(kWatchIntervalMs);

    m_listener.onConnectionRequest = [this](int requestID) { connectionRequested(requestID); };
    m_listener.onCloseSck = [this] { listenerClosed(); };
    m_listener.onError = [this](int16_t Number, const QString& Description, int, const QString&,
                             const QString&, int, bool&) { listenerFailed(Number, Description); };
    startListening();
}

LogService::~LogService()
{
    // No event may reach a half-destroyed object.
    m_listener.onConnectionRequest = nullptr;
    m_listener.onCloseSck = nullptr;
    m_listener.onError = nullptr;
    m_watches.onChange = nullptr;
    for (const auto& session : m_sessions) {
        session->onEnded = nullptr;
        session->onConfigurationAccepted = nullptr;
        session->onStartsWorking = nullptr;
    }
}

int LogService::ListeningPort() const
{
    return m_listener.LocalPort();
}

qint64 LogService::UnsentBytes() const
{
    qint64 total = 0;
    for (const auto& session : m_sessions)
        total += session->unsentBytes();
    return total;
}

int LogService::ClientCount() const
{
    int count = 0;
    for (const auto& session : m_sessions)
        count += session->isOpen() ? 1 : 0;
    return count;
}

QString LogService::ClientsText() const
{
    QStringList order;
    QHash<QString, int> perAddress;
    for (const auto& session : m_sessions) {
        if (!session->isOpen())
            continue;
        if (perAddress[session->peerAddress()]++ == 0)
            order.append(session->peerAddress());
    }
    if (order.isEmpty())
        return QStringLiteral("none");
    QStringList parts;
    for (const QString& address : order) {
        const int n = perAddress.value(address);
        parts.append(n > 1 ? QStringLiteral("%1 x%2").arg(address).arg(n) : address);
    }
    return QStringLiteral("%1 (%2)").arg(ClientCount()).arg(parts.join(QStringLiteral(", ")));
}

void LogService::startListening()
{
    m_listener.setLocalPort(m_settings.port);
    const QVariant address = m_settings.listen.isEmpty() ? QVariant() : QVariant(m_settings.listen);
    m_listener.Bind(m_settings.port, address);
    m_listener.Listen();
}

bool LogService::withinLimits(const QString& peer)
{
    const QString group = peerGroup(peer);
    struct Counts {
        int fromPeer = 0;
        int working = 0;
    };
    const auto count = [&] {
        Counts counts;
        for (const auto& session : m_sessions) {
            if (!session->isOpen())
                continue;
            counts.fromPeer += peerGroup(session->peerAddress()) == group ? 1 : 0;
            counts.working += session->working() ? 1 : 0;
        }
        return counts;
    };
    // Refused at once only when no slot could be had: a session idle long enough gives way once the
    // newcomer has configured (not for a connection that may never do so).
    const auto fits = [&](const Counts& counts) {
        return counts.fromPeer < m_settings.maxClientsPerAddress &&
               (counts.working < m_settings.maxClients || idlestGivingWayTo(group));
    };
    Counts counts = count();
    if (!fits(counts)) {
        // A client that has just left may be reported in the same turn of the loop as the next one's
        // request: take in the closes first, or the newcomer is refused for connections already gone.
        for (std::size_t i = 0; i < m_sessions.size(); ++i)
            m_sessions[i]->takeInPending();
        counts = count();
    }
    if (!fits(counts)) {
        if (m_overLimit.shouldLog(peer)) {
            if (counts.fromPeer >= m_settings.maxClientsPerAddress)
                qWarning("halvoran: connection from %s refused: %d connections from %s (max_clients_per_address)",
                         qPrintable(peer), counts.fromPeer,
                         qPrintable(group == peer ? QStringLiteral("that address") : group));
            else
                qWarning("halvoran: connection from %s refused: %d clients served (max_clients)", qPrintable(peer),
                         counts.working);
        }
        return false;
    }
    makeRoomForAStart(peer);
    return true;
}

void LogService::makeRoomForAStart(const QString& peer)
{
    // Connections still starting have a pool of their own, so they never crowd out working clients;
    // when it is full the oldest gives way (it had the longest to configure).
    int starting = 0;
    ClientSession* oldest = nullptr;
    for (const auto& session : m_sessions) {
        if (!session->isOpen() || session->working())
            continue;
        ++starting;
        if (!oldest)
            oldest = session.get();
    }
    if (!oldest || starting < m_settings.maxStartups)
        return;
    if (m_overLimit.shouldLog(oldest->peerAddress()))
        qWarning("halvoran: closing the connection from %s: not configured, replaced by one from %s (max_startups)",
                 qPrintable(oldest->peerAddress()), qPrintable(peer));
    oldest->end();
}

ClientSession* LogService::idlestGivingWayTo(const QString& group) const
{
    if (m_timings.giveWayMs <= 0)
        return nullptr;
    ClientSession* idlest = nullptr;
    for (const auto& session : m_sessions) {
        if (!session->isOpen() || !session->working())
            continue;
        if (peerGroup(session->peerAddress()) == group)
            return nullptr;  // that address is served already: it takes nobody's slot
        if (!idlest || session->idleMs() > idlest->idleMs())
            idlest = session.get();
    }
    return idlest && idlest->idleMs() >= m_timings.giveWayMs ? idlest : nullptr;
}

bool LogService::session_StartsWorking(ClientSession& session)
{
    int working = 0;
    for (const auto& other : m_sessions)
        working += other->isOpen() && other->working() ? 1 : 0;
    if (working < m_settings.maxClients)
        return true;
    if (ClientSession* idlest = idlestGivingWayTo(peerGroup(session.peerAddress()))) {
        qWarning("halvoran: closing the connection from %s: nothing done for %.3g s, and every slot is taken; "
                 "%s has it (max_clients)",
                 qPrintable(idlest->peerAddress()), idlest->idleMs() / 1000.0, qPrintable(session.peerAddress()));
        idlest->end();
        return true;
    }
    if (m_overLimit.shouldLog(session.peerAddress()))
        qWarning("halvoran: closing the connection from %s: %d clients served, none idle for long (max_clients)",
                 qPrintable(session.peerAddress()), working);
    return false;
}

void LogService::connectionRequested(int requestID)
{
    // Judged before anything else, so a refused address never takes a slot or hears a word: the
    // listener closes a request that is not accepted. While the request is raised, the listener's
    // remote address is the requester's.
    const QString peer = m_listener.RemoteHostIP();
    if (!m_settings.clients.isEmpty() && !m_settings.clients.allows(peer)) {
        if (m_refused.shouldLog(peer))
            qWarning("halvoran: connection from %s refused: not in the clients setting", qPrintable(peer));
        return;
    }
    if (!withinLimits(peer))
        return;

    // The last accepted configuration, as its log is now: a client that sends none is served with it.
    std::optional<LogFileState> state;
    if (m_lastAccepted.numbValid && m_lastAccepted.location)
        state = m_policy.stateOf(*m_lastAccepted.location);
    auto session = std::make_unique<ClientSession>(m_policy, m_timings, m_lastAccepted, state);
    ClientSession* raw = session.get();
    raw->onEnded = [this](ClientSession& ended) { session_Ended(ended); };
    raw->onConfigurationAccepted = [this](ClientSession& s, const QString& previous) {
        session_ConfigurationAccepted(s, previous);
    };
    raw->onStartsWorking = [this](ClientSession& s) { return session_StartsWorking(s); };
    m_watches.subscribe(m_lastAccepted.watchDirectory);
    m_sessions.push_back(std::move(session));
    // Ends the session itself when the connection cannot be taken; the listener then closes it.
    raw->accept(requestID);
    clientsChanged();
}

void LogService::listenerClosed()
{
    m_listener.CloseSck();
}

void LogService::listenerFailed(int16_t Number, const QString& Description)
{
    qWarning("halvoran: listener error %d: %s; listening again", int(Number), qPrintable(Description));
    try {
        m_listener.CloseSck();
        startListening();
    } catch (const SocketError& e) {
        qCritical("halvoran: cannot listen again, no further clients: %s", e.what());
    }
}

void LogService::session_ConfigurationAccepted(ClientSession& session, const QString& previousDirectory)
{
    m_lastAccepted = session.configuration();
    // Subscribe first: a session staying in its folder keeps the watch it has.
    m_watches.subscribe(m_lastAccepted.watchDirectory);
    m_watches.unsubscribe(previousDirectory);
}

void LogService::session_Ended(ClientSession&)
{
    // Never removed inside its own handler: the loop does it.
    if (!m_sweepTimer.isActive())
        m_sweepTimer.start(0);
    clientsChanged();
}

void LogService::removeEndedSessions()
{
    std::vector<std::unique_ptr<ClientSession>> ended;
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if ((*it)->hasEnded()) {
            ended.push_back(std::move(*it));
            it = m_sessions.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& session : ended)
        m_watches.unsubscribe(session->configuration().watchDirectory);
    ended.clear();
    // Clients that never read leave their answers' memory behind in the allocator; give it back
    // once nobody is connected, so an idle service is as small as before.
    if (m_sessions.empty())
        ::malloc_trim(0);
}

void LogService::watches_Change(const QString& directory)
{
    checkLogs(&directory);
}

// The logs followed in `directory` (all of them when none is given).
void LogService::checkLogs(const QString* directory)
{
    // Each log is looked at once per change, however many clients follow it.
    QHash<QByteArray, std::optional<LogFileState>> states;
    for (std::size_t i = 0; i < m_sessions.size(); ++i) {
        ClientSession& session = *m_sessions[i];
        const ClientSession::Configuration& config = session.configuration();
        if (session.hasEnded() || config.watchDirectory.isEmpty() || (directory && config.watchDirectory != *directory))
            continue;
        std::optional<LogFileState> state;
        if (config.numbValid && config.location) {
            const auto known = states.constFind(config.logp);
            state = known != states.cend() ? *known
                                           : states.insert(config.logp, m_policy.stateOf(*config.location)).value();
        }
        session.logChanged(state);
    }
}

void LogService::clientsChanged()
{
    if (!m_clientsLineTimer.isActive())
        m_clientsLineTimer.start(0);
}
