/*
 * Keeps the formatted message in a member, so the pointer from what() lasts as long as the
 * unmodified exception.
 */
#include "socket/SocketError.h"

#include <utility>

SocketError::SocketError(int number, QString source, QString description)
    : m_number(number), m_source(std::move(source)), m_description(std::move(description))
{
    // Uses the members because the parameters have already been moved from.
    m_what = QStringLiteral("%1 %2 (%3)").arg(m_number).arg(m_description, m_source).toStdString();
}

const char* SocketError::what() const noexcept
{
    return m_what.c_str();
}
