// The receiver's side of the credit: the window it granted at the start, and when to renew it. Bytes
// count as consumed once the receiver has used them (stored, shown or written out); credit for them
// goes back in pieces of a quarter window, so a transfer costs a few small messages per window.
// Owned by the client connection; loop thread.
#pragma once

#include <QtGlobal>

class CreditGrant {
public:
    explicit CreditGrant(qint64 window = kDefaultWindow) : m_window(window) {}

    // Enough for 80 MB/s at 50 ms round trip; the service queues at most this much for a client.
    static constexpr qint64 kDefaultWindow = 4 * 1024 * 1024;

    qint64 window() const { return m_window; }
    // `bytes` of message bodies were consumed; the credit to grant now, or 0 to wait for more.
    qint64 consumed(qint64 bytes);
    // A new connection: the window is granted afresh by the announcement.
    void reset() { m_unreported = 0; }

private:
    qint64 m_window;
    qint64 m_unreported = 0;
};
