// How the parts of a socket object report a failed call to its caller: a SocketError with the
// component's number, the source "CSocketMaster.<procedure>" and the English text. Any thread.
#pragma once

#include <QString>
#include <QVariant>

namespace socketraise {

QString sourceOf(const char* procedure);

// One of the component's own numbers (40006, 40014, ...).
[[noreturn]] void component(int number, const char* procedure);
// A failed system call, by its errno.
[[noreturn]] void fromErrno(int err, const char* procedure);

// A port argument: 40018 when it is not a number, 40014 outside [minimum, 65535].
int checkedPort(const QVariant& value, int minimum, const char* procedure);

} // namespace socketraise
