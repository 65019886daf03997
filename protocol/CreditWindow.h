// The sender's side of the credit: how many bytes of data message bodies the client still allows. A
// message goes out while some credit is left, so what is in flight stays under the credit plus one
// message. Owned by the service's session; loop thread.
#pragma once

#include <QtGlobal>

class CreditWindow {
public:
    void reset(qint64 initial = 0) { m_available = initial; }
    // The client granted `bytes` more; false (and nothing changes) when the total would pass the most
    // a client may grant, which only a broken client asks for.
    bool grant(qint64 bytes);
    bool canSend() const { return m_available > 0; }
    void spend(qint64 bytes) { m_available -= bytes; }
    qint64 available() const { return m_available; }

private:
    qint64 m_available = 0;
};
