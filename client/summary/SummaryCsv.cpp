/*
 * Turns a SummaryReport into CSV text and saves it. Writer starts the text with the header and
 * appends one six-field record per row(), so SummaryCsvText() mainly sets the order of the
 * sections and which of them are left out when there is nothing to tell. WriteSummaryCsv() builds
 * the whole text first and then hands it to a QSaveFile.
 */
#include "client/summary/SummaryCsv.h"

#include "client/table/TableCsv.h"

#include <QDateTime>
#include <QSaveFile>

namespace {

QByteArray number(double value)
{
    // Whole values get no decimals and others two: 1536 gives "1536", 12.5 gives "12.50". The cast
    // needs a value within the range of qint64.
    return QByteArray::number(value, 'f', value == double(qint64(value)) ? 0 : 2);
}

class Writer {
public:
    explicit Writer(const SummaryReport& report) : m_report(report)
    {
        m_out = "seccion,entrada,peticiones,porcentaje,bytes,pais\r\n";
    }

    // Negative `bytes` means the section has no such figure, and the field stays empty instead of
    // saying 0. The percentage is of all requests in every section, also where `count` is visitors
    // or lines.
    void row(QByteArrayView section, QByteArrayView entry, qint64 count, double bytes = -1,
             QByteArrayView country = {})
    {
        AppendCsvField(m_out, section);
        m_out += ',';
        AppendCsvField(m_out, entry);
        m_out += ',' + QByteArray::number(count) + ',' + number(m_report.share(count)) + ',';
        if (bytes >= 0)
            m_out += number(bytes);
        m_out += ',';
        AppendCsvField(m_out, country);
        m_out += "\r\n";
    }

    void rows(QByteArrayView section, const std::vector<CountTable::Row>& list, bool withBytes = false)
    {
        for (const CountTable::Row& r : list)
            row(section, r.key, r.count, withBytes ? r.bytes : -1);
    }

    QByteArray m_out;

private:
    // Held by reference: the report must outlive the writer.
    const SummaryReport& m_report;
};

QByteArray utcText(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate).toUtf8();
}

} // namespace

QByteArray SummaryCsvText(const SummaryReport& r)
{
    Writer w(r);
    w.row("total", "peticiones", r.requests, r.bytes);
    w.row("total", "visitantes", r.visitors);
    if (r.unreadableLines > 0)
        w.row("total", "lineas sin leer", r.unreadableLines);
    // The index is the class number; 0, for lines without a status, is written last and only when
    // there are some.
    static const char* const classes[] = {"sin estado", "1xx", "2xx", "3xx", "4xx", "5xx"};
    for (int c = 1; c <= 5; ++c)
        w.row("clases", classes[c], r.classes[std::size_t(c)]);
    if (r.classes[0] > 0)
        w.row("clases", classes[0], r.classes[0]);
    for (const auto& [code, count] : r.status)
        w.row("estados", QByteArray::number(code), count);
    if (r.newestTime != SummaryLine::kNoTime) {
        // Rounds down to the minute, also before 1970: 125 gives 120, and -1 gives -60. The plain
        // remainder would be negative there and round up.
        const qint64 lastMinute = r.newestTime - ((r.newestTime % 60) + 60) % 60;
        for (int i = 0; i < SummaryReport::kMinutes; ++i)
            w.row("por minuto (UTC)", utcText(lastMinute - 60 * (SummaryReport::kMinutes - 1 - i)),
                  r.perMinute[std::size_t(i)]);
    }
    w.rows("rutas", r.topPaths);
    for (const CountTable::Row& v : r.topVisitors) {
        const SummaryReport::Country* c = r.countryOf(v);
        const QByteArray country = c ? c->code.toUtf8() : QByteArray();
        w.row("visitantes", v.key, v.count, v.bytes, country);
    }
    for (const SummaryReport::CountryRow& c : r.topCountries)
        w.row("paises", c.country.number >= 0 ? c.country.name.toUtf8() : QByteArray("desconocido"), c.requests, -1,
              c.country.code.toUtf8());
    w.rows("navegadores", r.topBrowsers);
    w.rows("robots", r.topRobots);
    w.rows("rutas con 4xx", r.topClientErrorPaths);
    w.rows("rutas con 5xx", r.topServerErrorPaths);
    w.rows("referentes", r.topReferrers);
    return w.m_out;
}

bool WriteSummaryCsv(const SummaryReport& report, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray text = SummaryCsvText(report);
    // A short write skips commit(), and without a successful commit() QSaveFile leaves a file
    // already at `path` as it was.
    if (file.write(text) != text.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
