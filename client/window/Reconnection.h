// When the window connects again by itself: after a connection that worked is lost (the service
// restarted, the network dropped, a transfer stalled), a new attempt after 1 s, then 2, 4, ... up to
// 30 s between attempts, as hvtail -f does; the pause starts again at 1 s once a log arrives. Only
// "Desconectar" stops it. The attempts themselves and what the window shows are the owner's, through
// the two events. Loop thread only.
#pragma once

#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

class Reconnection {
public:
    static constexpr int kFirstPauseMs = 1000;
    static constexpr int kLongestPauseMs = 30000;

    Reconnection();

    // The pause before an attempt is over: connect now.
    std::function<void()> onAttempt;
    // Once when a pause starts and then every second of it: seconds left and the attempt's number.
    std::function<void(int secondsLeft, int attempt)> onWaiting;

    // "Conectar": from now on a lost connection is followed by attempts.
    void userConnected();
    // "Desconectar": no more attempts; a pause under way ends.
    void userDisconnected();
    // The socket connected; `turnedAway` later tells whether the service spoke.
    void connectionUp();
    // A log arrived: the connection works, the next pause is the first one again.
    void logArrived();
    // The connection ended, or an attempt failed before it connected. `turnedAway`: the service closed
    // before a word (busy, or not accepting this address); `brokenService`: the client gave up on what
    // the service sent (another attempt would meet the same service). Returns whether a pause began
    // now: an ending reported twice (an error, then the state) starts one.
    bool ended(bool turnedAway, bool brokenService);

    // Ends the pause under way and attempts at once.
    void attemptNow();

    bool isWaiting() const { return m_pause.isActive(); }
    // Whole seconds left of the pause, rounded up (at least 1 while waiting).
    int secondsLeft() const;
    // Attempts since the connection was lost (the one waited for included); 0 when none is due.
    int attempt() const { return m_attempt; }
    // The pause under way (or the last one), and the one after it.
    int pauseMs() const { return m_pauseMs; }
    int nextPauseMs() const { return m_nextPauseMs; }

private:
    void tick();

    bool m_wanted = false;     // the user asked for a connection and has not ended it
    bool m_everUp = false;     // a connection since "Conectar" reached the service
    bool m_logSeen = false;    // a log arrived since "Conectar"
    int m_nextPauseMs = kFirstPauseMs;
    int m_attempt = 0;
    int m_pauseMs = 0;
    QTimer m_pause;
    QTimer m_ticker;
    QDeadlineTimer m_due;
};
