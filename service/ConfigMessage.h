// Reading the configuration message "\cfg numb=N;logp=path;": the parameter text, the key lookup and
// the tail-length check. Pure functions; any thread.
#pragma once

#include <QByteArray>

#include <optional>

// The parameter text of a message: everything from its sixth byte on, empty for shorter messages.
QByteArray GetParam(const QByteArray& Data);

// The value of `key` in a parameter text: from the byte after the key and its "=" up to the first ";"
// that follows the key, untrimmed. The first occurrence of the key counts, wherever it is. Empty when
// the text is blank; nothing when the key or its ";" is missing.
std::optional<QByteArray> keyValue(const QByteArray& text, const QByteArray& key);

// A tail length: decimal digits only, from 0 to 2147483647.
std::optional<qint32> parseTailLength(const QByteArray& value);
