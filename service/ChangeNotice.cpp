/*
 * Compares each log state with the last one seen and lets out one notice until a fetch or a new
 * client rearms it; a change during a transfer waits in m_deferred for takeDeferred.
 */
#include "service/ChangeNotice.h"

bool ChangeNotice::mayNotify(const Connection& connection) const
{
    return connection.connected && !m_notified && !connection.closing;
}

bool ChangeNotice::check(const std::optional<LogFileState>& now, const Connection& connection)
{
    if (now == m_last)
        return false;
    // Stored even when no notice goes out, so the same state does not count as a change twice.
    m_last = now;
    if (!mayNotify(connection))
        return false;
    if (connection.transferring) {
        m_deferred = true;  // never interrupt a transfer
        return false;
    }
    m_notified = true;
    return true;
}

bool ChangeNotice::takeDeferred(const Connection& connection)
{
    if (!m_deferred || connection.transferring)
        return false;
    m_deferred = false;
    if (!mayNotify(connection))
        return false;
    m_notified = true;
    return true;
}

void ChangeNotice::fetched()
{
    m_notified = false;
    m_deferred = false;
}
