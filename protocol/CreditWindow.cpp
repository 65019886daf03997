/*
 * Tests a grant's own size first, so a huge value never enters the sum.
 */
#include "protocol/CreditWindow.h"

#include "protocol/Capabilities.h"

bool CreditWindow::grant(qint64 bytes)
{
    if (bytes <= 0 || bytes > protocol::kMaxCredit || m_available + bytes > protocol::kMaxCredit)
        return false;
    m_available += bytes;
    return true;
}
