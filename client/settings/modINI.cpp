/*
 * Reads or writes one INI key per call and keeps nothing between calls: each goes through the file
 * again. readLines() splits the file, and sectionName(), isComment() and sameName() sort its lines
 * by the same rules for IniRead() and IniWrite(), so both find the same key. IniWrite() changes or
 * adds lines in memory and then replaces the whole file. The only shared state is the notice
 * function, which IniRead() calls for a missing file and IniWrite() does not use.
 */
#include "client/settings/modINI.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace modINI {
namespace {

// Returned by reference, so setFileNotFoundNotice() can replace the one function that showNotice()
// calls.
NoticeFunction& notice()
{
    static NoticeFunction current;
    return current;
}

void showNotice(const QString& title, const QString& text)
{
    if (notice())
        notice()(title, text);
    else
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
}

QByteArray trimBlanks(QByteArrayView v)
{
    qsizetype begin = 0;
    qsizetype end = v.size();
    while (begin < end && (v[begin] == ' ' || v[begin] == '\t'))
        ++begin;
    while (end > begin && (v[end - 1] == ' ' || v[end - 1] == '\t' || v[end - 1] == '\r'))
        --end;
    return v.sliced(begin, end - begin).toByteArray();
}

// Compared as decoded text rather than bytes, so that letters beyond ASCII also match without
// regard to case.
bool sameName(QByteArrayView a, const QByteArray& b)
{
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The name of a "[name]" line; nothing for other lines.
std::optional<QByteArray> sectionName(const QByteArray& trimmedLine)
{
    if (trimmedLine.startsWith('[')) {
        const qsizetype close = trimmedLine.indexOf(']');
        // The "[" is at 0, so any "]" found is above 0. "[]" gives an empty name, and text after
        // the "]" is ignored.
        if (close > 0)
            return trimBlanks(QByteArrayView(trimmedLine).sliced(1, close - 1));
    }
    return std::nullopt;
}

bool isComment(const QByteArray& trimmedLine)
{
    return trimmedLine.startsWith(';') || trimmedLine.startsWith('#');
}

// Cuts at `max` bytes without splitting a UTF-8 sequence.
QByteArray cutValue(const QByteArray& value, qsizetype max)
{
    if (value.size() <= max)
        return value;
    // value[end] is the first byte dropped. When it continues a character, the cut moves back to
    // that character's first byte: with 253 letters and then a two-byte "é", 254 is inside it and
    // the cut falls at 253.
    qsizetype end = max;
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80)
        --end;
    return value.left(end);
}

QList<QByteArray> readLines(const QString& file, bool* crlf)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    if (crlf)
        *crlf = all.contains("\r\n");
    QList<QByteArray> lines = all.split('\n');
    // A final line break leaves an empty last entry after the split. Kept, it would add a blank
    // line to the file with every write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        // The line break is put back by IniWrite(), so a "\r" left here would be doubled in a CRLF
        // file.
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

} // namespace

NoticeFunction setFileNotFoundNotice(NoticeFunction replacement)
{
    NoticeFunction previous = std::move(notice());
    notice() = std::move(replacement);
    return previous;
}

QString IniRead(const QString& file, const QString& section, const QString& key)
{
    if (!QFileInfo(file).isFile()) {
        showNotice(QStringLiteral("File Not Found"), file + QStringLiteral(" not found."));
        return QString();
    }
    const QByteArray wantedSection = section.trimmed().toUtf8();
    const QByteArray wantedKey = key.trimmed().toUtf8();
    bool inSection = false;
    for (const QByteArray& line : readLines(file, nullptr)) {
        const QByteArray trimmed = trimBlanks(line);
        if (const auto name = sectionName(trimmed)) {
            // A repeated section switches this on again, so sections of the same name read as one
            // and the first matching key wins.
            inSection = sameName(*name, wantedSection);
            continue;
        }
        if (!inSection || isComment(trimmed))
            continue;
        const qsizetype eq = trimmed.indexOf('=');
        // Skips lines without "=" or with nothing before it. Only the first "=" divides, so
        // "equals=x=y" has the value "x=y".
        if (eq <= 0 || !sameName(trimBlanks(QByteArrayView(trimmed).first(eq)), wantedKey))
            continue;
        const QByteArray value = cutValue(trimBlanks(QByteArrayView(trimmed).sliced(eq + 1)), kMaxValueLength);
        // The first match ends the search even when its value is empty, so callers cannot tell an
        // empty value from a missing key.
        return QString::fromUtf8(value);
    }
    return QString();
}

bool IniWrite(const QString& file, const QString& section, const QString& key, const QString& value)
{
    QString flat = value;
    // Pairs go first, so that a "\r\n" becomes one blank and not two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray wantedSection = section.trimmed().toUtf8();
    const QByteArray wantedKey = key.trimmed().toUtf8();
    const QByteArray newLine = wantedKey + '=' + flat.toUtf8();

    bool crlf = false;
    // A missing file gives no lines and leaves crlf false, so a new file gets "\n" endings.
    QList<QByteArray> lines = readLines(file, &crlf);
    qsizetype sectionStart = -1;   // line of the first matching [section]
    qsizetype insertAt = -1;       // after the section's last non-blank line
    qsizetype keyLine = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size() && keyLine < 0; ++i) {
        const QByteArray trimmed = trimBlanks(lines[i]);
        if (const auto name = sectionName(trimmed)) {
            inSection = sameName(*name, wantedSection);
            if (inSection && sectionStart < 0)
                sectionStart = i;
            // Counting the heading itself lets a section without keys take the new one right below
            // it.
            if (inSection)
                insertAt = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move the place, so a new key lands above the blank line that
        // separates the next section.
        if (!trimmed.isEmpty())
            insertAt = i + 1;
        if (isComment(trimmed))
            continue;
        const qsizetype eq = trimmed.indexOf('=');
        if (eq > 0 && sameName(trimBlanks(QByteArrayView(trimmed).first(eq)), wantedKey))
            keyLine = i;
    }
    if (keyLine >= 0) {
        lines[keyLine] = newLine;
    } else if (sectionStart >= 0) {
        lines.insert(insertAt, newLine);
    } else {
        lines.append('[' + wantedSection + ']');
        lines.append(newLine);
    }

    // Written to a temporary file and renamed, so a failed write never leaves half a file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // One "\r\n" anywhere makes every line end that way, so mixed endings come out alike.
    const QByteArray eol = crlf ? QByteArray("\r\n") : QByteArray("\n");
    for (const QByteArray& line : lines) {
        out.write(line);
        out.write(eol);
    }
    // commit() also returns false when an earlier write() failed, which is why their results are
    // not checked one by one.
    return out.commit();
}

} // namespace modINI
