#include "tools/hvtail/TailAlignment.h"

#include <QByteArrayView>

#include <algorithm>

qsizetype printableLines(const LogSnapshot& log)
{
    if (log.text().isEmpty())
        return 0;
    return log.text().endsWith("\r\n") ? log.lineCount() - 1 : log.lineCount();
}

namespace {

// The bytes from the start of line `from` to the end of line `to - 1` (CR LF between them included).
QByteArrayView span(const LogSnapshot& log, qsizetype from, qsizetype to)
{
    if (from >= to)
        return {};
    const QByteArrayView last = log.line(to - 1);
    const qsizetype end = (last.data() - log.text().constData()) + last.size();
    return QByteArrayView(log.text().constData() + log.lineStart(from), end - log.lineStart(from));
}

// Whether the first `e` lines of `next` are the end of `previous` up to its line `pEnd - 1`: lines
// 1 .. e-1 equal, line 0 (where the new tail was cut) the end of the matching previous line.
bool overlaps(const LogSnapshot& previous, qsizetype pEnd, const LogSnapshot& next, qsizetype e)
{
    const qsizetype pFirst = pEnd - e;  // the previous line that next's line 0 ends
    if (pFirst < 0)
        return false;
    const QByteArrayView cut = next.line(0);
    // An empty first line ends any line: it proves nothing on its own.
    if (e == 1 && cut.isEmpty())
        return false;
    if (!previous.line(pFirst).endsWith(cut))
        return false;
    return span(previous, pFirst + 1, pEnd) == span(next, 1, e);
}

// The largest overlap of next's first lines with previous's lines up to `pEnd`; 0 when none.
qsizetype longestOverlap(const LogSnapshot& previous, qsizetype pEnd, const LogSnapshot& next, qsizetype nLines)
{
    if (pEnd <= 0)
        return 0;
    const QByteArrayView lastPrevious = previous.line(pEnd - 1);
    for (qsizetype e = std::min(nLines, pEnd); e >= 1; --e) {
        // Cheap test first: the overlap's last line must be the previous tail's last one.
        if (e >= 2 ? next.line(e - 1) != lastPrevious : !lastPrevious.endsWith(next.line(0)))
            continue;
        if (overlaps(previous, pEnd, next, e))
            return e;
    }
    return 0;
}

}  // namespace

TailAlignment TailAlignment::align(const LogSnapshot& previous, const LogSnapshot& next)
{
    const qsizetype pLines = printableLines(previous);
    const qsizetype nLines = printableLines(next);
    TailAlignment result;
    if (pLines == 0) {
        // Nothing was printed before: all of it is new (a log that was empty, or was just created).
        result.continues = true;
        return result;
    }
    if (const qsizetype e = longestOverlap(previous, pLines, next, nLines)) {
        result.continues = true;
        result.firstNewLine = e;
        return result;
    }
    // The previous fetch may have caught the writer in the middle of its last line: align without
    // that line, and take the line that starts with it as its completed form.
    const QByteArrayView partial = previous.line(pLines - 1);
    if (pLines >= 2 && !partial.isEmpty()) {
        const qsizetype e = longestOverlap(previous, pLines - 1, next, nLines);
        if (e > 0 && e < nLines && next.line(e).startsWith(partial) && next.line(e) != partial) {
            result.continues = true;
            result.firstNewLine = e;
            result.lastLineCompleted = true;
            return result;
        }
    }
    return result;
}
