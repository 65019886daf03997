// When the service tells its client that the log changed ("lupd"): once per change after a fetch,
// never during a transfer (a change seen then is announced after it), never to a client that is
// leaving. A change is a log that appeared or disappeared, was replaced (another device or inode),
// or has another length or modification time. Owned by LogService; loop thread.
#pragma once

#include "service/LogFileState.h"

#include <optional>

class ChangeNotice {
public:
    // What the connection is doing when a notice could go out.
    struct Connection {
        bool connected = false;
        bool transferring = false;
        bool closing = false;
    };

    // The state the client's copy (or the accepted configuration) corresponds to; nothing when the
    // configured log is missing or refused.
    void setBaseline(const std::optional<LogFileState>& state) { m_last = state; }

    // A change check found the log in `now`: true when "lupd" is to be sent at once. A change during
    // a transfer is kept and announced by takeDeferred after it.
    bool check(const std::optional<LogFileState>& now, const Connection& connection);

    // A change seen during the transfer that has just ended is waiting.
    bool deferred() const { return m_deferred; }
    // True when the waiting notice is to be sent now.
    bool takeDeferred(const Connection& connection);

    // The client fetched the log ("\slg"): it has everything up to now.
    void fetched();
    // A new client has not been told about anything yet.
    void clientArrived() { m_notified = false; }
    void connectionEnded() { m_deferred = false; }

    bool notified() const { return m_notified; }

private:
    bool mayNotify(const Connection& connection) const;

    std::optional<LogFileState> m_last;
    bool m_notified = false;  // "lupd" sent and not yet answered by a fetch
    bool m_deferred = false;  // a change seen during a transfer
};
