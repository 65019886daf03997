// Helpers for the socket tests: an event recorder, waiting on the event loop, a connected pair of
// objects on 127.0.0.1, and a count of open descriptors. Test thread (the loop thread) only.
#pragma once

#include "socket/CSocketMaster.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Generous: the machine is slow and shared.
constexpr int kWaitMs = 60000;

// Runs the event loop until `done` holds or the time is up; returns whether it holds.
bool waitFor(const std::function<bool()>& done, int timeoutMs = kWaitMs);

// Records every event of one object as text: "Connect", "DataArrival 5", "Error 10061", ...
struct EventRecorder {
    QStringList events;
    int errorNumber = 0;
    QString errorDescription;
    QString errorSource;
    bool cancelDisplay = true;  // what the Error handler leaves in CancelDisplay

    void attach(CSocketMaster& socket);
    bool has(const QString& event) const { return events.contains(event); }
};

// A listener on an ephemeral port, a client connected to it, and the server side accepted.
struct ConnectedPair {
    std::unique_ptr<CSocketMaster> listener = std::make_unique<CSocketMaster>();
    std::unique_ptr<CSocketMaster> server = std::make_unique<CSocketMaster>();
    std::unique_ptr<CSocketMaster> client = std::make_unique<CSocketMaster>();

    // Returns false when the connection did not come up in time.
    bool open();
};

// Starts listening on 127.0.0.1-reachable ephemeral port; returns the port.
int listenOnAnyPort(CSocketMaster& listener);

// A port on which nothing listens (bound once, then released).
int unusedPort();

// Whether a connection to the port on 127.0.0.1 is refused (waits for the outcome).
bool refusesConnections(int port);

// Runs the event loop until every notification already due has been delivered: a zero timer, twice.
void deliverDueEvents();

int openDescriptorCount();

// Whether this machine can listen on the IPv6 loopback address ::1.
bool ipv6LoopbackAvailable();

// Host lookups answered by the test instead of a name server, while this object lives: each lookup
// started is recorded; finish() answers the oldest one not yet answered.
class ScriptedResolver {
public:
    ScriptedResolver();
    ~ScriptedResolver();
    ScriptedResolver(const ScriptedResolver&) = delete;
    ScriptedResolver& operator=(const ScriptedResolver&) = delete;

    QStringList names;   // every name asked for, in order
    // Answers the next lookup: error code 0 with an address, or a code such as 11001.
    void finish(int errorCode, const QString& address = {});
    void finish(int errorCode, const QStringList& addresses);

private:
    QList<int> m_pending;
};
