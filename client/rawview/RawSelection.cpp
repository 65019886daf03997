/*
 * Turns an anchor and a cursor, in either order, into selected columns and copied text. Both work
 * from start() and end(), which sort the two positions; text() turns columns into bytes through
 * RawLineText.
 */
#include "client/rawview/RawSelection.h"

#include "client/rawview/RawLineText.h"

RawSelection RawSelection::all(const LogSnapshot& snapshot)
{
    const qsizetype last = snapshot.lineCount() - 1;
    return RawSelection({0, 0}, {last, RawLineText::columnCount(snapshot.line(last))});
}

std::pair<qsizetype, qsizetype> RawSelection::columnsOnLine(qsizetype line) const
{
    const TextPosition from = start();
    const TextPosition to = end();
    if (isEmpty() || line < from.line || line > to.line)
        return {0, 0};
    const qsizetype first = line == from.line ? from.column : 0;
    // kLineEnd is -1, so a caller must test for it before comparing columns.
    const qsizetype last = line == to.line ? to.column : kLineEnd;
    return {first, last};
}

QString RawSelection::text(const LogSnapshot& snapshot) const
{
    if (isEmpty())
        return QString();
    const TextPosition from = start();
    const TextPosition to = end();
    const qsizetype lastLine = std::min(to.line, snapshot.lineCount() - 1);
    // Reserve once: select-all of a large tail would otherwise regrow the string many times.
    const qsizetype fromByte = snapshot.lineStart(from.line);
    // Bytes are enough: neither encoding yields more UTF-16 units than it has bytes.
    const qsizetype toByte = lastLine + 1 < snapshot.lineCount() ? snapshot.lineStart(lastLine + 1) : snapshot.text().size();
    QString out;
    out.reserve(toByte - fromByte);
    for (qsizetype i = from.line; i <= lastLine; ++i) {
        const QByteArrayView line = snapshot.line(i);
        const qsizetype first = i == from.line ? RawLineText::byteOfColumn(line, from.column) : 0;
        const qsizetype last = i == to.line ? RawLineText::byteOfColumn(line, to.column) : line.size();
        if (last > first)
            out += RawLineText::decodeRange(line, first, last);
        // An end at column 0 of the next line thus copies the line break and nothing after it.
        if (i != to.line)
            out += QLatin1Char('\n');
    }
    return out;
}

RawSelection RawSelection::shifted(qsizetype lineShift, qsizetype lineCount) const
{
    TextPosition a = m_anchor;
    TextPosition c = m_cursor;
    a.line += lineShift;
    c.line += lineShift;
    if (isEmpty() || std::min(a.line, c.line) < 0 || std::max(a.line, c.line) >= lineCount)
        return RawSelection();
    return RawSelection(a, c);
}
