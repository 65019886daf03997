#include "service/RefusedClientLog.h"

#include <QDeadlineTimer>

RefusedClientLog::RefusedClientLog(std::function<qint64()> now) : m_now(std::move(now))
{
    if (!m_now)
        m_now = [] { return QDeadlineTimer::current().deadline(); };
}

bool RefusedClientLog::shouldLog(const QString& address)
{
    const qint64 now = m_now();
    const auto it = m_lastLine.constFind(address);
    if (it != m_lastLine.cend() && now - *it < kQuietMs)
        return false;
    if (it == m_lastLine.cend() && m_lastLine.size() >= kMaxAddresses) {
        forgetOld(now);
        // Still full: many addresses within one minute. Staying quiet keeps the promise of one line
        // per address per minute and the memory bounded.
        if (m_lastLine.size() >= kMaxAddresses)
            return false;
    }
    m_lastLine.insert(address, now);
    return true;
}

void RefusedClientLog::forgetOld(qint64 now)
{
    for (auto it = m_lastLine.begin(); it != m_lastLine.end();)
        it = now - *it >= kQuietMs ? m_lastLine.erase(it) : std::next(it);
}
