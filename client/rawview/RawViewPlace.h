// Where the raw view stands after a new snapshot replaces the old one: at the end when it showed the
// end, otherwise on the same text, which has usually moved up as older lines left the tail. Pure;
// any thread.
#pragma once

#include "client/log/LogSnapshot.h"

namespace RawViewPlace {

// Lines compared to recognise a place, and how far up it is looked for.
inline constexpr qsizetype kMatchLines = 3;
inline constexpr qsizetype kSearchLines = 200000;

// The line of `after` that holds the text of line `line` of `before` (checked on up to kMatchLines
// lines from there on), searching from the same index upwards; -1 when not found.
qsizetype movedLine(const LogSnapshot& before, qsizetype line, const LogSnapshot& after);

// The first line to show in `after`, for a view that showed `visibleLines` lines from `topLine` of
// `before`. A view that showed the last line shows the last lines of `after`.
qsizetype topLineAfter(const LogSnapshot& before, qsizetype topLine, qsizetype visibleLines, const LogSnapshot& after);

// The largest first line that still fills the view (0 when everything fits).
qsizetype lastTopLine(qsizetype lineCount, qsizetype visibleLines);

} // namespace RawViewPlace
