// Error numbers and English texts of the socket component, and the mapping of Linux errno values
// to them. Pure functions; any thread.
#pragma once

#include <QString>

// The component's own numbers.
constexpr int kErrOutOfMemory = 7;
constexpr int kErrWrongState = 40006;        // wrong protocol or connection state
constexpr int kErrInvalidArgument = 40014;   // argument out of range or in the wrong format
constexpr int kErrUnsupportedType = 40018;   // unsupported variant type
constexpr int kErrInvalidOperation = 40020;  // invalid operation at current state

// Socket codes the component itself produces.
constexpr int kErrWouldBlock = 10035;
constexpr int kErrProtocolNotSupported = 10043;
constexpr int kErrAddressNotAvailable = 10049;
constexpr int kErrHostNotFound = 11001;
constexpr int kErrTryAgain = 11002;
constexpr int kErrNoRecovery = 11003;
constexpr int kErrNoData = 11004;

// Text of a socket error code; "Unknown error." for codes not in the table.
QString ErrorDescription(int code);

// Texts of the component's own numbers. 40014 has two texts: the range text, and "Invalid argument"
// (a local address for binding that cannot be resolved).
QString ComponentErrorText(int number);
QString InvalidArgumentText();

// The socket code for a Linux errno value (ECONNREFUSED -> 10061, EAGAIN -> 10035, ...).
int SocketCodeFromErrno(int err);
