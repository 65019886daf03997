/*
 * Builds and throws the SocketError for a refused argument, a component number or an errno, each
 * with the calling procedure's name in the source.
 */
#include "socket/SocketRaise.h"

#include "socket/ErrorTable.h"
#include "socket/SocketError.h"
#include "socket/VariantBytes.h"

namespace socketraise {

QString sourceOf(const char* procedure)
{
    return QStringLiteral("CSocketMaster.") + QLatin1String(procedure);
}

void component(int number, const char* procedure)
{
    throw SocketError(number, sourceOf(procedure), ComponentErrorText(number));
}

void fromErrno(int err, const char* procedure)
{
    const int code = SocketCodeFromErrno(err);
    throw SocketError(code, sourceOf(procedure), ErrorDescription(code));
}

int checkedPort(const QVariant& value, int minimum, const char* procedure)
{
    qint64 port = 0;
    bool fractional = false;
    if (!variantbytes::toWholeNumber(value, port, fractional))
        component(kErrUnsupportedType, procedure);
    // A fraction such as 80.5 is a number, so it gets the range error, not the type error. The
    // upper bound also makes the cast to int lossless.
    if (fractional || port < minimum || port > 65535)
        component(kErrInvalidArgument, procedure);
    return static_cast<int>(port);
}

} // namespace socketraise
