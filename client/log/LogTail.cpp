#include "client/log/LogTail.h"

LogTailSummary SummarizeTail(const LogSnapshot& snapshot, qint64 requested)
{
    LogTailSummary summary;
    const QByteArray& text = snapshot.text();
    if (text.isEmpty())
        return summary;
    const bool endsWithBreak = text.endsWith("\r\n");
    const qsizetype breaks = snapshot.lineCount() - 1;
    // Each received CR LF back to one byte: right for LF and lone-CR ends, one short for a CR LF end,
    // which the plain text cannot tell apart.
    const qint64 fileBytes = qint64(text.size()) - breaks;
    summary.lines = snapshot.lineCount() - (endsWithBreak ? 1 : 0);
    summary.bytes = fileBytes;
    summary.firstLineCut = requested >= 0 && fileBytes >= requested + 1 && summary.lines > 0;
    if (summary.firstLineCut) {
        summary.lines -= 1;
        summary.bytes -= qint64(snapshot.line(0).size()) + (breaks > 0 ? 1 : 0);
    }
    return summary;
}
