#include "client/window/Reconnection.h"

#include <algorithm>

Reconnection::Reconnection()
{
    m_pause.setSingleShot(true);
    QObject::connect(&m_pause, &QTimer::timeout, [this] { attemptNow(); });
    m_ticker.setInterval(1000);
    QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
}

void Reconnection::userConnected()
{
    m_wanted = true;
    m_everUp = false;
    m_logSeen = false;
    m_nextPauseMs = kFirstPauseMs;
    m_attempt = 0;
    m_pause.stop();
    m_ticker.stop();
}

void Reconnection::userDisconnected()
{
    m_wanted = false;
    m_attempt = 0;
    m_pause.stop();
    m_ticker.stop();
}

void Reconnection::connectionUp()
{
    m_everUp = true;
}

void Reconnection::logArrived()
{
    m_logSeen = true;
    m_nextPauseMs = kFirstPauseMs;
    m_attempt = 0;
}

bool Reconnection::ended(bool turnedAway, bool brokenService)
{
    if (m_pause.isActive())
        return false;
    // A service that turned the first connection away is said at once rather than tried for ever; one
    // that did so after a log had come is busy for now.
    if (!m_wanted || !m_everUp || brokenService || (turnedAway && !m_logSeen))
        return false;
    ++m_attempt;
    m_pauseMs = m_nextPauseMs;
    m_pause.start(m_pauseMs);
    m_due.setRemainingTime(m_nextPauseMs);
    m_nextPauseMs = std::min(m_nextPauseMs * 2, kLongestPauseMs);
    m_ticker.start();
    tick();
    return true;
}

void Reconnection::attemptNow()
{
    if (!m_pause.isActive() && m_attempt == 0)
        return;
    m_pause.stop();
    m_ticker.stop();
    if (onAttempt)
        onAttempt();
}

int Reconnection::secondsLeft() const
{
    if (!m_pause.isActive())
        return 0;
    // "1 s" until the attempt starts.
    return std::max(1, int((std::max<qint64>(0, m_due.remainingTime()) + 999) / 1000));
}

void Reconnection::tick()
{
    if (onWaiting)
        onWaiting(secondsLeft(), m_attempt);
}
