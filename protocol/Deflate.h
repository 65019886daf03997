// Compression of data message bodies with zlib: each body is deflated on its own, so a message is
// read without any before it and neither side keeps a stream between messages. Inflating never makes
// more than the length the message announces. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace protocol {

// Level 1 to 9; the service uses kDeflateLevel.
inline constexpr int kDeflateLevel = 1;

// The zlib data of `raw`, or nothing when it would not be smaller (the body is then sent plain).
std::optional<QByteArray> deflateBody(QByteArrayView raw, int level = kDeflateLevel);

// The `length` bytes that `packed` inflates to; nothing when the data is damaged, inflates to more or
// fewer bytes than that, or has bytes after its end.
std::optional<QByteArray> inflateBody(QByteArrayView packed, qsizetype length);

}  // namespace protocol
