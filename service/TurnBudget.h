// What one session may do in one turn of the event loop before the other sessions get theirs: bytes of
// requests taken, of answers sent and of log read for them (compressed or not). A session that has
// spent it goes on in a later turn, through a queued continuation, so no client, however much it
// asks at once, holds the loop. Plain value type; loop thread.
#pragma once

#include <QtGlobal>

class TurnBudget {
public:
    // About a millisecond of reading and compressing: small against a greeting's wait, large enough
    // that the turns themselves cost nothing to a transfer.
    static constexpr qint64 kBytes = 256 * 1024;
    // What a request costs at least, whatever its size: its answer's system call, not its bytes, is the
    // work when requests are small (a flood of four-byte "\slg" would otherwise take tens of
    // thousands of turns' worth of calls in one).
    static constexpr qint64 kRequestBytes = 1024;

    // A new turn.
    void renew() { m_left = kBytes; }
    void spend(qint64 bytes) { m_left -= bytes; }
    bool spent() const { return m_left <= 0; }

private:
    qint64 m_left = kBytes;
};
