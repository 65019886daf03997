// The working object of the log service: owns the listener, the change watches it shares among its
// clients and one ClientSession per connected client: up to max_clients working (configured or
// served), up to max_startups still starting apart from them (the oldest replaced when more come),
// and max_clients_per_address of all from one address. When every working slot is taken, the one
// idle longest (give_way_after) makes room for a client from an address that has none. A new
// connection starts with the last configuration any client had accepted.
// Created once by the host; every handler runs on the loop thread.
#pragma once

#include "service/ClientSession.h"
#include "service/LogWatches.h"
#include "service/PathPolicy.h"
#include "service/RefusedClientLog.h"
#include "service/ServiceSettings.h"
#include "service/SessionTimings.h"
#include "socket/CSocketMaster.h"

#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class LogService {
public:
    static constexpr int kGreetingTimeoutMs = SessionTimings().greetingMs;
    static constexpr int kWatchIntervalMs = LogWatches::kIntervalMs;
    static constexpr qint64 kHighWaterBytes = ClientSession::kHighWaterBytes;
    static constexpr qint64 kLowWaterBytes = ClientSession::kLowWaterBytes;
    // The journal's line about who is connected comes at most this often.
    static constexpr int kClientsLineMs = 1000;

    // Starts listening on the settings' port and address. Throws SocketError when that fails (the
    // port is taken, the address is not local): the service must not run deaf. The idle limit comes
    // from the settings.
    explicit LogService(const ServiceSettings& settings, int greetingTimeoutMs = kGreetingTimeoutMs);
    // Every time limit given (tests use short ones).
    LogService(const ServiceSettings& settings, const SessionTimings& timings);
    ~LogService();
    LogService(const LogService&) = delete;
    LogService& operator=(const LogService&) = delete;

    // The port actually listened on (the system's choice when the settings asked for 0).
    int ListeningPort() const;

    // Answers the system has not taken yet, all clients together (what clients that do not read
    // cost the service).
    qint64 UnsentBytes() const;

    // Clients connected now, and who: "none", or "3 (127.0.0.1 x2, 10.0.0.5)".
    int ClientCount() const;
    QString ClientsText() const;
    // Folders watched now.
    int WatchCount() const { return m_watches.count(); }

private:
    void connectionRequested(int requestID);
    void listenerClosed();
    void listenerFailed(int16_t Number, const QString& Description);

    void startListening();
    bool withinLimits(const QString& peer);
    void makeRoomForAStart(const QString& peer);
    ClientSession* idlestGivingWayTo(const QString& group) const;
    bool session_StartsWorking(ClientSession& session);
    void session_ConfigurationAccepted(ClientSession& session, const QString& previousDirectory);
    void session_Ended(ClientSession& session);
    void removeEndedSessions();
    void watches_Change(const QString& directory);
    void checkLogs(const QString* directory);
    void clientsChanged();

    ServiceSettings m_settings;
    SessionTimings m_timings;
    PathPolicy m_policy;
    RefusedClientLog m_refused;     // addresses outside `clients`
    RefusedClientLog m_overLimit;   // addresses turned away by a limit
    ClientSession::Configuration m_lastAccepted;  // what the next connection starts with

    LogWatches m_watches;
    std::vector<std::unique_ptr<ClientSession>> m_sessions;
    QTimer m_sweepTimer;        // removes ended sessions from the loop
    QTimer m_pollTimer;         // looks at every followed log where the system reports no change (network filesystems)
    QTimer m_clientsLineTimer;  // the journal's line about who is connected
    QString m_lastClientsLine;
    CSocketMaster m_listener;
};
