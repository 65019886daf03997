// Reading the configuration message "\cfg numb=N;logp=path;" (its parameter text is
// protocol::parameter): the key lookup and the tail-length check, the one reading of a tail length
// both programs use. Pure functions; any thread.
#pragma once

#include <QByteArray>

#include <optional>

namespace protocol {

// The value of `key` in a parameter text: from the byte after the key and its "=" up to the first ";"
// that follows the key, untrimmed. The first occurrence of the key counts, wherever it is. Empty when
// the text is blank; nothing when the key or its ";" is missing.
std::optional<QByteArray> keyValue(const QByteArray& text, const QByteArray& key);

// A tail length: decimal digits only, from 0 to 2147483647.
std::optional<qint32> parseTailLength(const QByteArray& value);

}  // namespace protocol
