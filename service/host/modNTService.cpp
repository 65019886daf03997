/*
 * Keeps one process-wide service state and translates it into sd_notify messages; StartAsService
 * makes the first report. Logging is separate from that state and goes to a replaceable writer or,
 * without one, to the journal.
 */
#include "service/host/modNTService.h"

#include <systemd/sd-daemon.h>
#include <systemd/sd-journal.h>

#include <syslog.h>

namespace modNTService {

namespace {
int g_state = 0;
JournalWriter g_journal;

void notify(const char* text)
{
    // Returns 0 without NOTIFY_SOCKET; a failure to reach systemd cannot be reported anywhere useful.
    sd_notify(0, text);
}
} // namespace

int StartAsService(const QString& /*serviceName*/, const hv::host::ServiceSystem& system)
{
    // Tested first, so 2 wins over 1 when both would apply.
    if (!hv::host::systemdRunning(system))
        return 2;
    if (qEnvironmentVariableIsEmpty("INVOCATION_ID") && qEnvironmentVariableIsEmpty("NOTIFY_SOCKET"))
        return 1;
    SetStatus(SERVICE_START_PENDING);
    return 0;
}

void SetStatus(int state)
{
    // SetStatus(0) repeats the last report; before any state was set, g_state is 0 and the switch
    // sends nothing.
    if (state != 0)
        g_state = state;
    switch (g_state) {
    case SERVICE_START_PENDING:
        notify("STATUS=Starting");
        break;
    case SERVICE_RUNNING:
        notify("READY=1\nSTATUS=Running");
        break;
    case SERVICE_STOP_PENDING:
        notify("STOPPING=1\nSTATUS=Stopping");
        break;
    case SERVICE_STOPPED:
        notify("STATUS=Stopped");
        break;
    default:
        break;
    }
}

int CurrentStatus()
{
    return g_state;
}

void LogEvent(const QString& text, int type)
{
    if (g_journal) {
        g_journal(text, type);
        return;
    }
    const int priority = type == EVENTLOG_ERROR_TYPE ? LOG_ERR
        : type == EVENTLOG_WARNING_TYPE              ? LOG_WARNING
                                                     : LOG_INFO;
    // The fixed "%s" keeps percent signs in text from being read as format directives.
    sd_journal_print(priority, "%s", text.toUtf8().constData());
}

void SetJournalWriter(JournalWriter writer)
{
    g_journal = std::move(writer);
}

} // namespace modNTService
