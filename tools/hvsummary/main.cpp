// hvsummary: the summary of an access log (a file, or a Halvoran service's log fetched once as hvtail
// fetches it), as text or JSON. The file is read in blocks and never held whole.
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"
#include "client/log/DetectLogFormat.h"
#include "client/summary/LogSummary.h"
#include "client/summary/SummaryReport.h"
#include "protocol/ProgramVersion.h"
#include "service/SignalBridge.h"
#include "tools/hvsummary/SummaryOptions.h"
#include "tools/hvsummary/SummaryOutput.h"
#include "tools/hvtail/HvTail.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace {

// Cuts bytes into lines (LF or CR LF ends) for the summary; a last line without its end counts too.
// Unless a format is told, the first lines (up to the number detection looks at) are held until the
// log's format is chosen from them.
class LineFeed {
public:
    explicit LineFeed(LogSummary& summary) : m_summary(summary) {}
    // A told format; one that takes its columns from the log (W3C) waits for the first lines too.
    void setFormat(LogFormatPtr format)
    {
        m_told = std::move(format);
        m_detecting = !m_told || m_told->needsColumns();
        if (!m_detecting)
            m_summary.setFormat(m_told);
    }
    // A service's tail of `asked` bytes began inside a line when it came whole (as the window judges a
    // tail): that first line is held back until the end tells, and then counted or dropped.
    void holdFirstLine(qint64 asked) { m_asked = asked; m_holding = true; }
    void add(QByteArrayView bytes)
    {
        m_received += bytes.size();
        if (m_detecting) {
            m_firstLines += bytes;
            if (m_firstLines.count('\n') < kDetectionLines)
                return;
            detect();
            return;
        }
        qsizetype start = 0;
        for (;;) {
            const qsizetype end = bytes.indexOf('\n', start);
            if (end < 0)
                break;
            if (m_partial.isEmpty()) {
                line(bytes.sliced(start, end - start));
            } else {
                m_partial += bytes.sliced(start, end - start);
                line(m_partial);
                m_partial.clear();
            }
            start = end + 1;
        }
        m_partial += bytes.sliced(start);
    }
    void finish()
    {
        if (m_detecting)
            detect();
        if (!m_partial.isEmpty())
            line(m_partial);
        m_partial.clear();
        if (m_holding && m_first && m_received < m_asked + 1)
            m_summary.addLine(*m_first);
        m_first.reset();
    }

private:
    void detect()
    {
        m_detecting = false;
        m_summary.setFormat(m_told ? m_told->withColumnsFrom(m_firstLines) : DetectLogFormat(m_firstLines).format);
        const QByteArray held = std::move(m_firstLines);
        m_received -= held.size();
        add(held);
    }
    void line(QByteArrayView text)
    {
        if (text.endsWith('\r'))
            text.chop(1);
        if (m_holding && !m_first)
            m_first = text.toByteArray();
        else
            m_summary.addLine(text);
    }
    LogSummary& m_summary;
    LogFormatPtr m_told;
    bool m_detecting = true;
    QByteArray m_firstLines;   // while detecting
    QByteArray m_partial;
    std::optional<QByteArray> m_first;
    bool m_holding = false;
    qint64 m_asked = 0;
    qint64 m_received = 0;
};

void writeErr(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

bool readFile(const QString& path, LineFeed& feed)
{
    QFile file;
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        writeErr(QStringLiteral("hvsummary: cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    QByteArray block(256 << 10, Qt::Uninitialized);   // small: the counts are what the run holds
    for (;;) {
        const qint64 n = file.read(block.data(), block.size());
        if (n < 0) {
            writeErr(QStringLiteral("hvsummary: cannot read %1: %2").arg(path, file.errorString()));
            return false;
        }
        if (n == 0)
            break;
        feed.add(QByteArrayView(block.constData(), n));
    }
    feed.finish();
    return true;
}

int fetch(TailOptions options, LineFeed& feed)
{
    // The feed judges the cut first line itself (holdFirstLine): every byte comes to it.
    options.cutLine = true;
    HvTail tail(
        options,
        [&feed](QByteArrayView bytes) {
            feed.add(bytes);
            return true;
        },
        [](const QString& line) {
            writeErr(line.startsWith(QLatin1String("hvtail: ")) ? QStringLiteral("hvsummary: ") + line.mid(8) : line);
        });
    SignalBridge stopSignals({SIGINT, SIGTERM});
    stopSignals.onSignal = [&tail](int) { tail.stop(); };
    tail.onFinished = [](int status) { QCoreApplication::exit(status); };
    tail.start();
    const int status = QCoreApplication::exec();
    feed.finish();
    return status;
}

bool writeOut(const QByteArray& bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const SummaryOptions options = SummaryOptions::parse(arguments);
    if (options.help)
        return writeOut(SummaryOptions::usage().toLocal8Bit()) ? 0 : 1;
    if (options.version) {
        protocol::printProgramVersion("hvsummary");
        return 0;
    }
    if (!options.error.isEmpty()) {
        writeErr(QStringLiteral("hvsummary: ") + options.error);
        writeErr(QStringLiteral("Try 'hvsummary --help' for more information."));
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    LogSummary summary;
    LineFeed feed(summary);
    if (!options.format.isEmpty()) {
        QString error;
        const LogFormatPtr format = LogFormat::fromText(options.format, &error);
        if (!format) {
            writeErr(QStringLiteral("hvsummary: unknown format \"%1\": %2").arg(options.format, error));
            return 2;
        }
        feed.setFormat(format);
    }
    if (options.fromService)
        feed.holdFirstLine(options.source.bytes);
    if (options.fromService ? fetch(options.source, feed) != 0 : !readFile(options.file, feed))
        return 1;

    clsHostIP geo;
    geo.setDataPath(options.geodata.isEmpty() ? geo::defaultDataFolder() : options.geodata);
    SummaryReport::CountryOf countryOf;
    SummaryReport::CountryName countryName;
    if (geo.Available()) {
        countryOf = [&geo](QByteArrayView host) {
            geo.setAddress(QString::fromLatin1(host.data(), host.size()));
            const int number = geo.CountryIndex();
            return number > 0 ? number : -1;
        };
        countryName = [&geo](int number) {
            return SummaryReport::Country{number, geo.CountryCode(qint16(number)), geo.CountryName(qint16(number))};
        };
    } else if (!options.geodata.isEmpty()) {
        writeErr(QStringLiteral("hvsummary: no geolocation data (hostdat.xdb and hostcities.xdb) in %1; no countries")
                     .arg(options.geodata));
    }
    const SummaryReport report = SummaryReport::build(summary, countryOf, countryName);
    return writeOut(options.json ? SummaryOutput::json(report) : SummaryOutput::text(report)) ? 0 : 1;
}
