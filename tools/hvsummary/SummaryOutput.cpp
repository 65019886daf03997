/*
 * Renders a finished SummaryReport in two forms, a plain text page with aligned columns and an
 * indented JSON object. Both read the same report and leave it unchanged, and rows appear in the
 * order in which the report holds them. The helpers at the top fix the shared formats for times,
 * counts and percentages. Figures that depend on the log's times are left out of both forms when
 * the report has no time.
 */
#include "tools/hvsummary/SummaryOutput.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// JSON strings hold Unicode, while the keys are raw bytes from a log; bytes that are not valid
// UTF-8 become replacement characters. The text form writes the keys' bytes unchanged.
QString utf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

// Given in UTC with a closing Z, so the result does not depend on the machine's time zone: 0 gives
// 1970-01-01T00:00:00Z.
QString isoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// Each row becomes a [key, count] array inside an outer array, which keeps the ranking. Counts
// pass through double, which is exact up to 2^53.
QJsonArray pairs(const std::vector<CountTable::Row>& rows)
{
    QJsonArray out;
    for (const CountTable::Row& row : rows)
        out.append(QJsonArray{utf8(row.key), double(row.count)});
    return out;
}

QByteArray number(double value)
{
    // Format 'f' with no decimals keeps large totals as plain digits; the default format would
    // turn 10000000000 into 1e+10.
    return QByteArray::number(value, 'f', 0);
}

QByteArray share(const SummaryReport& r, qint64 count)
{
    // Five characters are just enough for "100.0", so smaller shares such as "  4.2" line up
    // beneath it.
    return QByteArray::number(r.share(count), 'f', 1).rightJustified(5) + " %";
}

void list(QByteArray& out, const SummaryReport& r, const char* title, const std::vector<CountTable::Row>& rows)
{
    // An empty list prints nothing at all, not even its title.
    if (rows.empty())
        return;
    out += QByteArray("\n") + title + "\n";
    for (const CountTable::Row& row : rows)
        out += "  " + QByteArray::number(row.count).rightJustified(10) + "  " + share(r, row.count) + "  " + row.key + "\n";
}

} // namespace

namespace SummaryOutput {

QByteArray text(const SummaryReport& r)
{
    QByteArray out;
    out += "Requests      " + QByteArray::number(r.requests) + "\n";
    out += "Visitors      " + QByteArray::number(r.visitors) + "\n";
    out += "Bytes sent    " + number(r.bytes) + "\n";
    // newestTime stands for both ends of the period: if it is unset, the period and the rates,
    // which mean nothing without times, are skipped together.
    if (r.newestTime != SummaryLine::kNoTime) {
        out += "Period        " + isoTime(r.oldestTime).toUtf8() + " to " + isoTime(r.newestTime).toUtf8() + "\n";
        out += "Per second    " + QByteArray::number(r.perSecond10, 'f', 1) + " (last 10 s), "
            + QByteArray::number(r.perSecond60, 'f', 1) + " (last minute)\n";
    }
    if (r.unreadableLines > 0)
        out += "Not requests  " + QByteArray::number(r.unreadableLines) + " lines\n";
    out += "\nStatus classes\n";
    // The class number is used directly as the index, so classes needs at least six entries and
    // entry 0 is not printed. All five lines appear, even with a count of 0, unlike the codes
    // below, which are only those in the report.
    for (int c = 1; c <= 5; ++c)
        out += "  " + QByteArray::number(c) + "xx " + QByteArray::number(r.classes[std::size_t(c)]).rightJustified(10) + "  "
            + share(r, r.classes[std::size_t(c)]) + "\n";
    out += "\nStatus codes\n";
    for (const auto& [code, count] : r.status)
        out += "  " + QByteArray::number(code) + "  " + QByteArray::number(count).rightJustified(10) + "  " + share(r, count) + "\n";
    list(out, r, "Top paths", r.topPaths);
    // Written out here and not through list(), because these rows also carry bytes and a country.
    // The country pointer may be null, and the row then ends after the visitor's key.
    if (!r.topVisitors.empty()) {
        out += "\nTop visitors\n";
        for (const CountTable::Row& row : r.topVisitors) {
            const SummaryReport::Country* country = r.countryOf(row);
            out += "  " + QByteArray::number(row.count).rightJustified(10) + "  " + share(r, row.count) + "  "
                + number(row.bytes).rightJustified(14) + " bytes  " + row.key
                + (country ? "  " + country->code.toUtf8() + " " + country->name.toUtf8() : QByteArray()) + "\n";
        }
    }
    if (!r.topCountries.empty()) {
        out += "\nTop countries\n";
        // A negative country number marks requests that could not be placed. They are shown as
        // "unknown" here and as an empty code in the JSON.
        for (const SummaryReport::CountryRow& row : r.topCountries)
            out += "  " + QByteArray::number(row.requests).rightJustified(10) + "  " + share(r, row.requests) + "  "
                + (row.country.number >= 0 ? row.country.code.toUtf8() + " " + row.country.name.toUtf8() : QByteArray("unknown"))
                + "\n";
    }
    list(out, r, "Top browsers", r.topBrowsers);
    list(out, r, "Top robots", r.topRobots);
    list(out, r, "Top referrers", r.topReferrers);
    list(out, r, "Paths behind 4xx", r.topClientErrorPaths);
    list(out, r, "Paths behind 5xx", r.topServerErrorPaths);
    return out;
}

QByteArray json(const SummaryReport& r)
{
    // QJsonObject keeps its keys sorted, so the order of the assignments below does not set the
    // order of the output.
    QJsonObject o;
    o[QStringLiteral("requests")] = double(r.requests);
    o[QStringLiteral("visitors")] = double(r.visitors);
    o[QStringLiteral("bytes")] = r.bytes;
    QJsonObject status;
    // JSON object keys must be strings, so status 404 is stored under "404".
    for (const auto& [code, count] : r.status)
        status[QString::number(code)] = double(count);
    o[QStringLiteral("status")] = status;
    QJsonObject classes;
    for (int c = 1; c <= 5; ++c)
        classes[QStringLiteral("%1xx").arg(c)] = double(r.classes[std::size_t(c)]);
    o[QStringLiteral("status_classes")] = classes;
    o[QStringLiteral("top_paths")] = pairs(r.topPaths);
    o[QStringLiteral("top_visitors")] = pairs(r.topVisitors);
    QJsonArray visitorBytes;
    // Walks the same rows as top_visitors, so entry i of both arrays is the same visitor. A
    // visitor without a known country gets an empty code, which keeps every entry at three
    // elements.
    for (const CountTable::Row& row : r.topVisitors) {
        const SummaryReport::Country* country = r.countryOf(row);
        visitorBytes.append(QJsonArray{utf8(row.key), double(row.bytes), country ? country->code : QString()});
    }
    o[QStringLiteral("top_visitors_bytes_country")] = visitorBytes;
    // Without country rows the key itself is absent, while the other top lists are written as
    // empty arrays. A reader of the JSON has to allow for both.
    if (!r.topCountries.empty()) {
        QJsonArray countries;
        for (const SummaryReport::CountryRow& row : r.topCountries)
            countries.append(QJsonArray{row.country.number >= 0 ? row.country.code : QString(), double(row.requests)});
        o[QStringLiteral("top_countries")] = countries;
    }
    o[QStringLiteral("top_browsers")] = pairs(r.topBrowsers);
    o[QStringLiteral("top_robots")] = pairs(r.topRobots);
    o[QStringLiteral("top_referrers")] = pairs(r.topReferrers);
    o[QStringLiteral("top_4xx_paths")] = pairs(r.topClientErrorPaths);
    o[QStringLiteral("top_5xx_paths")] = pairs(r.topServerErrorPaths);
    o[QStringLiteral("unreadable_lines")] = double(r.unreadableLines);
    // As in the text form, these keys exist only when the log gave times, so an absent key means
    // "no times" and is not to be read as zero.
    if (r.newestTime != SummaryLine::kNoTime) {
        o[QStringLiteral("first_time")] = isoTime(r.oldestTime);
        o[QStringLiteral("last_time")] = isoTime(r.newestTime);
        o[QStringLiteral("per_second_10s")] = r.perSecond10;
        o[QStringLiteral("per_second_60s")] = r.perSecond60;
        QJsonArray minutes;
        for (const qint64 count : r.perMinute)
            minutes.append(double(count));
        o[QStringLiteral("requests_per_minute")] = minutes;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

} // namespace SummaryOutput
