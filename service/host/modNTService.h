// The glue between systemd and halvoran's service mode: whether systemd started the program, status
// reports through sd_notify, entries in the system journal. Main thread only.
#pragma once

#include "service/host/ServiceSystem.h"

#include <QString>

#include <functional>

namespace modNTService {

enum ServiceState {
    SERVICE_STOPPED = 1,
    SERVICE_START_PENDING = 2,
    SERVICE_STOP_PENDING = 3,
    SERVICE_RUNNING = 4
};

enum EventType { EVENTLOG_ERROR_TYPE = 1, EVENTLOG_WARNING_TYPE = 2, EVENTLOG_INFORMATION_TYPE = 4 };

// 0 when systemd started the program as a service (INVOCATION_ID or NOTIFY_SOCKET set), 1 when the
// program was started some other way, 2 when systemd is not the running service manager. On 0 the
// start-pending status has been reported.
int StartAsService(const QString& serviceName, const hv::host::ServiceSystem& system = {});

// Stores the state (0 keeps the current one) and reports it to systemd: running is READY=1, stop
// pending is STOPPING=1. Without NOTIFY_SOCKET nothing is sent.
void SetStatus(int state);
int CurrentStatus();

// Writes text to the system journal with the priority of the event type.
void LogEvent(const QString& text, int type);

// Where LogEvent writes; tests record instead of writing to the real journal. An empty function
// restores the journal.
using JournalWriter = std::function<void(const QString& text, int type)>;
void SetJournalWriter(JournalWriter writer);

} // namespace modNTService
