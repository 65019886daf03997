/*
 * Groups a log's lines by host, then sums the bytes of one group. The first pass decodes each line
 * and files its number under its host; the total later returns to those numbers and scans the raw
 * text without decoding again. An entry's line numbers therefore mean something only with the
 * snapshot it was built from.
 */
#include "client/diagram/DiagramEntries.h"

#include "client/log/DecodeLogLine.h"
#include "client/diagram/DiagramStyle.h"

#include <QHash>
#include <QLocale>

#include <string_view>

std::vector<DiagramEntry> buildDiagramEntries(const LogSnapshot& snapshot)
{
    std::vector<DiagramEntry> entries;
    QHash<QByteArray, qsizetype> indexOf;
    const QLocale locale;
    const qsizetype count = snapshot.lineCount();
    for (qsizetype i = 0; i < count; ++i) {
        DecodedLine decoded = DecodeLogLine(snapshot.line(i), locale);
        if (decoded[FieldHost].isEmpty())
            continue;
        auto found = indexOf.constFind(decoded[FieldHost]);
        qsizetype index;
        if (found == indexOf.constEnd()) {
            index = qsizetype(entries.size());
            // Must precede the push_back, which moves the host text out of the decoded line.
            indexOf.insert(decoded[FieldHost], index);
            entries.push_back(DiagramEntry{std::move(decoded[FieldHost]), {}, 0, {}});
        } else {
            index = found.value();
        }
        // Looked up after the push_back, since growing the vector would invalidate an earlier
        // reference.
        DiagramEntry& entry = entries[std::size_t(index)];
        ++entry.requestCount;
        entry.lines.push_back(qint32(i));
        if (entry.requests.size() < std::size_t(diagram::kMaxRequestsShown))
            entry.requests.push_back(DiagramRequest{std::move(decoded[FieldPath]), std::move(decoded[FieldSize])});
    }
    return entries;
}

namespace {

// The byte-count field of a request line: the field before the blank that precedes the referrer's
// opening quote, found the way the decoder finds it.
bool byteCountOf(QByteArrayView line, const QLocale& locale, double* value)
{
    const std::string_view v(line.data(), std::size_t(line.size()));
    const auto g = v.find("GET /");
    if (g == std::string_view::npos)
        return false;
    const auto h = v.find(" HTTP/", 1);
    if (h == std::string_view::npos || h <= g)
        return false;
    // Starting 11 past the blank before HTTP/1.1 skips the request's closing quote. In GET /
    // HTTP/1.1" 200 512 " h is 5, q is 24 and s is 19, leaving the 3 characters of 512.
    const auto q = v.find('"', h + 11);
    if (q == std::string_view::npos || q < 2)
        return false;
    const auto s = v.rfind(' ', q - 2);
    if (s == std::string_view::npos || s <= h || q - 2 <= s)
        return false;
    return parseByteCount(line.sliced(qsizetype(s + 1), qsizetype(q - 2 - s)), locale, value);
}

} // namespace

double visitorTotalBytes(const LogSnapshot& snapshot, const DiagramEntry& entry)
{
    const QLocale locale;
    double total = 0;
    for (qint32 i : entry.lines) {
        double bytes = 0;
        // Line numbers beyond a shorter snapshot's end are skipped.
        if (i < snapshot.lineCount() && byteCountOf(snapshot.line(i), locale, &bytes) && bytes > 0)
            total += bytes;
    }
    return total;
}
