// A plain transfer carries each line break of the log as a six-byte marker. Finding it, telling a
// marker cut by a read or chunk border, and turning markers back into CR LF are done here only, for
// the client's framer, its transfer text and the log snapshot alike. The marker's first byte occurs
// nowhere else in it (it has no border), so at most one cut marker can end a piece of text.
// Pure.
#pragma once

#include <QByteArrayView>

namespace protocol {

QByteArrayView lineBreakMarker();

// Where the first whole marker at or after `from` starts, or -1.
qsizetype findLineBreakMarker(QByteArrayView text, qsizetype from = 0);

// How many of `text`'s last bytes are a marker's beginning (0 when they are none, never a whole one).
qsizetype lineBreakMarkerCutAtEnd(QByteArrayView text);

// Turns every whole marker of data[0, size) into CR LF in place and returns the new size; a marker's
// beginning at the end stays as it is.
qsizetype decodeLineBreakMarkers(char* data, qsizetype size);

}  // namespace protocol
