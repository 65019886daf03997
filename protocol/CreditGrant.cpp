/*
 * Saves up consumed bytes until a quarter window (1048576 by default) is due.
 */
#include "protocol/CreditGrant.h"

qint64 CreditGrant::consumed(qint64 bytes)
{
    m_unreported += bytes;
    if (m_unreported < qMax<qint64>(1, m_window / 4))
        return 0;
    const qint64 grant = m_unreported;
    m_unreported = 0;
    return grant;
}
