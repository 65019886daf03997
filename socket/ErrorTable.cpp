/*
 * Turns error numbers into English text and Linux errno values into socket codes by scanning two
 * constant tables. An errno goes through SocketCodeFromErrno first, and its result can then be
 * given to ErrorDescription: ECONNREFUSED becomes 10061, which reads "Connection refused.".
 * ComponentErrorText answers the component's own numbers itself and passes the rest to
 * ErrorDescription, so both share one fallback text.
 */
#include "socket/ErrorTable.h"

#include <cerrno>

namespace {

// The text is read as Latin-1, so a new entry must stay within that character set.
struct CodeText {
    int code;
    const char* text;
};

// Each code appears once, so the order of the rows does not affect the result. Some codes produced
// by kErrnoCodes have no row here: ELOOP gives 10062, which reads "Unknown error.".
constexpr CodeText kSocketCodes[] = {
    {10004, "Interrupted function call."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10065, "No route to host."},
    {10067, "Too many processes."},
    {10091, "Network subsystem is unavailable."},
    {10092, "Winsock.dll version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "This is a nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
};

// Several errno values may share one code, as EACCES and EPERM both give 10013, so the mapping
// cannot be reversed.
struct ErrnoCode {
    int err;
    int code;
};

// The socket codes are the BSD errno numbers plus 10000; Linux numbers its errno values differently,
// so each one is mapped by name.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},         {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},        {EINVAL, 10022},          {EMFILE, 10024},
    {ENFILE, 10024},        {EAGAIN, 10035},          {EINPROGRESS, 10036},
    {EALREADY, 10037},      {ENOTSOCK, 10038},        {EBADF, 10038},
    {EDESTADDRREQ, 10039},  {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},   {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},    {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},   {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},    {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},        {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},     {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},  {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},     {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
    {EUSERS, 10068},        {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},
};

} // namespace

// Gives a non-empty text for any int, including zero and negative numbers, because a scan without
// a match ends in the fallback.
QString ErrorDescription(int code)
{
    for (const CodeText& entry : kSocketCodes) {
        if (entry.code == code)
            return QString::fromLatin1(entry.text);
    }
    return QStringLiteral("Unknown error.");
}

QString ComponentErrorText(int number)
{
    // The component's own numbers have to be caught here, since the socket table has no rows for
    // them: 40006 would otherwise read "Unknown error.". A number such as 10054 takes the default
    // branch.
    switch (number) {
    case kErrOutOfMemory:
        return QStringLiteral("Out of memory");
    case kErrWrongState:
        return QStringLiteral(
            "Wrong protocol or connection state for the requested transaction or request");
    case kErrInvalidArgument:
        return QStringLiteral(
            "The argument passed to a function was not in the correct format or in the specified range.");
    case kErrUnsupportedType:
        return QStringLiteral("Unsupported variant type.");
    case kErrInvalidOperation:
        return QStringLiteral("Invalid operation at current state");
    default:
        return ErrorDescription(number);
    }
}

// Separate from ComponentErrorText because that switch can give only one text for 40014;
// SocketCore::bind uses this one when throwing.
QString InvalidArgumentText()
{
    return QStringLiteral("Invalid argument");
}

// Call it only with the errno of a failure: 0 is not in the table and would come out as 10000, not
// as "no error".
int SocketCodeFromErrno(int err)
{
    // On Linux this equals EAGAIN, the only one of the two in the table; the test covers a system
    // where they differ.
    if (err == EWOULDBLOCK)
        return 10035;
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.err == err)
            return entry.code;
    }
    // Not a socket failure we know: keep it recognisable; it reads "Unknown error.".
    return 10000 + err;
}
