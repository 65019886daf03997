// Finding a text in the received log for the raw view's find bar: forwards or backwards from a
// position, ignoring the case of ASCII letters, over the snapshot's bytes without decoding them.
// Pure; any thread.
#pragma once

#include "client/log/LogSnapshot.h"
#include "client/rawview/RawSelection.h"

#include <QString>

#include <optional>

namespace RawTextSearch {

enum class Direction { Forward, Backward };

struct Match {
    TextPosition start;
    TextPosition end;   // one past the last character, on the same line
};

// Byte offset in the snapshot's text where a match starts, searching forwards from `from`
// (inclusive) or backwards from before `from`. -1 when there is none.
qsizetype findBytes(QByteArrayView haystack, QByteArrayView needle, qsizetype from, Direction direction);

// A text position as a byte offset in the snapshot's text, and back.
qsizetype offsetOf(const LogSnapshot& snapshot, TextPosition position);
TextPosition positionOf(const LogSnapshot& snapshot, qsizetype offset);

// The next match after `from` (a match starting exactly at `from` counts going forwards; going
// backwards only matches that start before `from` count). The needle is the user's text in UTF-8.
// nullopt for an empty needle or no match.
std::optional<Match> find(const LogSnapshot& snapshot, const QString& needle, TextPosition from, Direction direction);

} // namespace RawTextSearch
