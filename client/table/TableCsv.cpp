/*
 * Turns the table's shown rows into CSV text and writes it through a QSaveFile. The export first
 * takes hold of the snapshot, the servers and the line numbers, then locates the fields of each
 * line again and collects records in a buffer that is written out in large pieces. Field texts
 * pass through one quoting routine, after conversion to UTF-8 where needed. Nothing appears under
 * the final name until the commit after the last flush; a failure or a cancel before that drops
 * the temporary file.
 */
#include "client/table/TableCsv.h"

#include "client/log/DecodeLogLine.h"
#include "client/log/LogTime.h"
#include "client/table/TableRows.h"

#include <QSaveFile>

namespace {

constexpr qsizetype kFlushBytes = 1 << 20;
constexpr qsizetype kProgressRows = 4096;

bool needsQuotes(QByteArrayView field)
{
    for (char c : field) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n')
            return true;
    }
    return false;
}

// Log bytes as UTF-8: as they are when valid, else read as Latin-1 (as the table shows them).
void appendShown(QByteArray& out, QByteArrayView bytes)
{
    // A lone byte E9, for example, is not valid UTF-8, so it is read as é and written as C3 A9.
    if (bytes.isValidUtf8())
        AppendCsvField(out, bytes);
    else
        AppendCsvField(out, QString::fromLatin1(bytes).toUtf8());
}

} // namespace

void AppendCsvField(QByteArray& out, QByteArrayView field)
{
    // A field such as say "hi" is written as "say ""hi""", while a plain one is copied unchanged.
    if (!needsQuotes(field)) {
        out.append(field);
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

CsvExportResult ExportTableCsv(const TableRows& rows, const QString& path, const CsvProgress& progress,
                               std::vector<int> columns)
{
    // The server column is left out only from this default list. A caller who names it gets it
    // even without servers, with empty cells.
    if (columns.empty()) {
        for (int column : kTableColumnOrder) {
            if (column != ColumnServer || rows.servers())
                columns.push_back(column);
        }
    }
    CsvExportResult result;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = file.errorString();
        return result;
    }
    // The progress callback may run the event loop, and a new log may refill the table meanwhile:
    // export what was shown when asked.
    const LogSnapshotPtr kept = rows.snapshot();
    const LineServersPtr servers = rows.servers();
    const LogSnapshot& snapshot = *kept;
    // A copy, so the row numbers and the total stay valid if the table is refilled during the
    // progress callback.
    const std::vector<std::uint32_t> lines = rows.shownLines();
    const qsizetype total = qsizetype(lines.size());
    const QLocale locale;
    const LogFormat& format = rows.index() ? *rows.index()->format() : *LogFormat::combined();

    QByteArray buffer;
    // The size is checked only after a whole record, so the buffer can pass the limit; the extra
    // 64 KiB usually spares it from growing.
    buffer.reserve(kFlushBytes + 64 * 1024);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0)
            buffer += ',';
        AppendCsvField(buffer, QByteArrayView(kTableColumnTitles[std::size_t(columns[i])]));
    }
    buffer += "\r\n";

    // A short write counts as a failure. The byte count grows only after a full write.
    auto flush = [&]() {
        if (file.write(buffer) != buffer.size())
            return false;
        result.bytes += buffer.size();
        buffer.clear();
        return true;
    };
    auto fail = [&](const QString& error) {
        file.cancelWriting();
        result.error = error;
        return result;
    };

    for (qsizetype row = 0; row < total; ++row) {
        const LogLineFields fields = format.locate(snapshot.line(lines[std::size_t(row)]));
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0)
                buffer += ',';
            switch (columns[i]) {
            case ColumnPath: appendShown(buffer, ShownPath(fields.path)); break;
            // The locale may use a decimal comma, in which case the size is quoted like any other
            // field with a comma.
            case ColumnSize: appendShown(buffer, SizeText(fields.sizeField, locale)); break;
            case ColumnHost: appendShown(buffer, fields.host); break;
            case ColumnAgent: appendShown(buffer, fields.agent); break;
            case ColumnMethod: appendShown(buffer, fields.method); break;
            case ColumnStatus: appendShown(buffer, fields.status); break;
            case ColumnServer:
                appendShown(buffer, servers ? servers->nameOf(lines[std::size_t(row)]) : QByteArrayView());
                break;
            case ColumnTime:
                if (const std::optional<LogTime> time = ParseLogTime(fields.time)) {
                    // Exactly 19 characters with no room for a terminator, so the append has to
                    // give the length.
                    char text[19];
                    LogTimeChars(*time, text);
                    buffer.append(text, 19);
                } else {
                    appendShown(buffer, fields.time);
                }
                break;
            }
        }
        buffer += "\r\n";
        if (buffer.size() >= kFlushBytes && !flush())
            return fail(file.errorString());
        // With 10000 rows this reports at 4096 and 8192, and the end of the function reports
        // 10000. A cancel leaves the error text empty, so callers tell it from a failure by the
        // flag.
        if (progress && (row + 1) % kProgressRows == 0 && !progress(row + 1, total)) {
            result.cancelled = true;
            return fail(QString());
        }
    }
    // Writes what is left, which is just the header when no rows are shown.
    if (!flush())
        return fail(file.errorString());
    if (!file.commit()) {
        result.error = file.errorString();
        return result;
    }
    // The file is already in place, so the answer to this last call is ignored.
    if (progress)
        progress(total, total);
    result.ok = true;
    result.rows = total;
    return result;
}
