/*
 * Works out where a view should stand once its log snapshot is replaced. topLineAfter first tests
 * whether the old view showed the end, then has movedLine look for the top line's text, and holds
 * the result within the new log.
 */
#include "client/rawview/RawViewPlace.h"

#include <algorithm>

namespace RawViewPlace {
namespace {

bool sameLines(const LogSnapshot& before, qsizetype from, const LogSnapshot& after, qsizetype at)
{
    const qsizetype count = std::min({kMatchLines, before.lineCount() - from, after.lineCount() - at});
    for (qsizetype i = 0; i < count; ++i) {
        if (before.line(from + i) != after.line(at + i))
            return false;
    }
    // Nothing left to compare counts as no match. Near the end of either text fewer than
    // kMatchLines lines are compared.
    return count > 0;
}

} // namespace

qsizetype movedLine(const LogSnapshot& before, qsizetype line, const LogSnapshot& after)
{
    if (line < 0 || line >= before.lineCount())
        return -1;
    const qsizetype stop = std::max<qsizetype>(0, line - kSearchLines);
    // Goes upwards from the same index, so the nearest match wins over repeats further up.
    for (qsizetype at = std::min(line, after.lineCount() - 1); at >= stop; --at) {
        if (sameLines(before, line, after, at))
            return at;
    }
    return -1;
}

qsizetype lastTopLine(qsizetype lineCount, qsizetype visibleLines)
{
    return std::max<qsizetype>(0, lineCount - std::max<qsizetype>(visibleLines, 1));
}

qsizetype topLineAfter(const LogSnapshot& before, qsizetype topLine, qsizetype visibleLines, const LogSnapshot& after)
{
    const qsizetype newLast = lastTopLine(after.lineCount(), visibleLines);
    if (topLine >= lastTopLine(before.lineCount(), visibleLines))
        return newLast;
    const qsizetype moved = movedLine(before, topLine, after);
    return std::min(moved >= 0 ? moved : topLine, newLast);
}

} // namespace RawViewPlace
