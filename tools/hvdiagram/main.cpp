// hvdiagram: draws the visitor diagram of an access log into a PNG file, with the client's own
// drawing, without a display: for reports and scripts.
#include "client/log/LogSnapshot.h"
#include "client/diagram/DiagramArtwork.h"
#include "client/diagram/DiagramRenderer.h"
#include "client/diagram/DiagramStyle.h"
#include "client/diagram/FlagList.h"
#include "client/geo/GeoDataFolder.h"
#include "client/geo/clsHostIP.h"
#include "client/colors/modUserColor.h"
#include "protocol/ProgramVersion.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {

// The font limits are typed out here and in the error message below, while the check uses
// kMinFontSize and kMaxFontSize, so they have to change together.
void printUsage(FILE* to)
{
    std::fputs("usage: hvdiagram [--size WxH] [--extended] [--bandwidth] [--font-size PT] [--rotation RAD]\n"
               "                 [--max-visitors N] [--geodata DIR] LOGFILE OUT.png\n"
               "Draws the visitor diagram of an access log (LOGFILE, or - for standard input) as a PNG.\n"
               "Only visitors that fit around the ring without overlapping are drawn: all when they fit,\n"
               "else the most recently active, as many as fit, and a note says how many more there are.\n"
               "  --size WxH       picture size in pixels (default 1000x700)\n"
               "  --extended       country, city, region and flag of each visitor (needs the geodata)\n"
               "  --bandwidth      a size label beside every request\n"
               "  --font-size PT   drawing font size, 4 to 36 points (default 8.25)\n"
               "  --rotation RAD   turn of the visitor ring in radians (default 0)\n"
               "  --max-visitors N at most the N most recently active visitors (default 0: no limit)\n"
               "  --geodata DIR    folder with hostdat.xdb, hostcities.xdb and flags/ (default: the client's)\n"
               "  -h, --help       show this help\n"
               "  --version        show the version\n",
               to);
}

// Returns the exit code 2, so that main can pass it straight on; 1 is kept for files that cannot
// be read or written and for lack of memory.
int usageError(const QString& message)
{
    std::fprintf(stderr, "hvdiagram: %s\n", qPrintable(message));
    std::fputs("Try 'hvdiagram --help'.\n", stderr);
    return 2;
}

// Log files end their lines with LF (or CR LF); the diagram reads lines ended by CR LF, as the log
// service sends them.
QByteArray withCrLf(const QByteArray& text)
{
    // Also accepts lines already ended by CR LF, and drops the final line end: a LF b CR LF
    // becomes a CR LF b.
    QByteArray out;
    // Upper bound: each LF gains at most one CR.
    out.reserve(text.size() + text.count('\n'));
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = text.size();
        qsizetype lineEnd = end;
        // The first test keeps an empty line from looking at the character before its start. Only
        // one CR is removed.
        if (lineEnd > start && text.at(lineEnd - 1) == '\r')
            --lineEnd;
        out.append(text.constData() + start, lineEnd - start);
        // A line end is written only when more text follows, so a closing LF adds no empty last
        // line.
        if (!last && end + 1 < text.size())
            out.append("\r\n");
        start = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The same picture on every machine: no display and no desktop theme unless asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor picks the platform plugin, so the variable has to be set before it.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QSize size(1000, 700);
    diagram::Options options;
    options.fitVisitors = true;   // the window's choice: a busy log stays readable
    options.compact = true;
    QString geodata;
    QStringList files;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        // Takes the next argument and moves i past it, so the loop does not read it as an option
        // or file. A missing value becomes an empty string in the number options, which then fails
        // their check with the same message.
        auto value = [&](const char* name) -> std::optional<QString> {
            if (i + 1 >= args.size())
                return std::nullopt;
            Q_UNUSED(name);
            return args.at(++i);
        };
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        } else if (arg == QLatin1String("--version")) {
            protocol::printProgramVersion("hvdiagram");
            return 0;
        } else if (arg == QLatin1String("--extended")) {
            options.DiagramMode = 1;
        } else if (arg == QLatin1String("--bandwidth")) {
            options.showBandWidth = true;
        } else if (arg == QLatin1String("--size")) {
            const auto v = value("--size");
            // Five digits at most keep toInt() from overflowing; 0x700 and 99999x1 still match and
            // are refused by the range tests.
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$")).match(v.value_or(QString()));
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1 || m.captured(1).toInt() > 20000
                || m.captured(2).toInt() > 20000)
                return usageError(QStringLiteral("--size needs WIDTHxHEIGHT in pixels, 1 to 20000 each"));
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (arg == QLatin1String("--font-size")) {
            bool ok = false;
            const double points = value("--font-size").value_or(QString()).toDouble(&ok);
            if (!ok || points < diagram::kMinFontSize || points > diagram::kMaxFontSize)
                return usageError(QStringLiteral("--font-size needs a number of points from 4 to 36"));
            options.fontSize = points;
        } else if (arg == QLatin1String("--rotation")) {
            bool ok = false;
            const double radians = value("--rotation").value_or(QString()).toDouble(&ok);
            if (!ok || !std::isfinite(radians))
                return usageError(QStringLiteral("--rotation needs an angle in radians"));
            options.DiagramRotation = radians;
        } else if (arg == QLatin1String("--max-visitors")) {
            bool ok = false;
            const int most = value("--max-visitors").value_or(QString()).toInt(&ok);
            if (!ok || most < 0)
                return usageError(QStringLiteral("--max-visitors needs a number of visitors, 0 for no limit"));
            options.maxVisitors = most;
        } else if (arg == QLatin1String("--geodata")) {
            const auto v = value("--geodata");
            if (!v)
                return usageError(QStringLiteral("--geodata needs a folder"));
            // Has an effect only together with --extended.
            geodata = *v;
        } else if (arg.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else {
            // A lone - does not begin with --, so it arrives here and later stands for standard
            // input.
            files << arg;
        }
    }
    if (files.size() != 2)
        return usageError(QStringLiteral("give a log file (or -) and the PNG file to write"));
    const QString& logPath = files.at(0);
    const QString& outPath = files.at(1);

    QFile log;
    const bool fromStdin = logPath == QLatin1String("-");
    const bool opened = fromStdin ? log.open(stdin, QIODevice::ReadOnly) : (log.setFileName(logPath), log.open(QIODevice::ReadOnly));
    if (!opened) {
        std::fprintf(stderr, "hvdiagram: cannot read %s: %s\n", qPrintable(logPath), qPrintable(log.errorString()));
        return 1;
    }
    const QByteArray text = log.readAll();
    // readAll() returns what it got even after an error, so only the error state tells a broken
    // read from a short log.
    if (log.error() != QFileDevice::NoError) {
        std::fprintf(stderr, "hvdiagram: cannot read %s: %s\n", qPrintable(logPath), qPrintable(log.errorString()));
        return 1;
    }

    modUserColor::InitUserColors();
    diagram::Sources sources;
    sources.snapshot = LogSnapshot::fromText(withCrLf(text));
    sources.serverPicture = diagram::serverPicture();
    // Declared outside the if because sources keeps pointers to both until the drawing is done.
    clsHostIP geo;
    FlagList flags;
    if (options.DiagramMode == 1) {
        geo.setDataPath(geodata.isEmpty() ? geo::defaultDataFolder() : geodata);
        if (geo.Available()) {
            flags.load(geo, geo::flagsFolder(geo.DataPath()));
            sources.geo = &geo;
            sources.flags = &flags;
        } else {
            // Not an error: sources.geo and sources.flags stay unset, and the run can still end
            // with 0.
            std::fprintf(stderr, "hvdiagram: no geolocation data (hostdat.xdb and hostcities.xdb) in %s; drawing the simple diagram\n",
                         qPrintable(QDir::toNativeSeparators(geo.DataPath())));
        }
    }

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be had; 20000x20000 at 4 bytes a pixel needs 1.6 GB.
    if (image.isNull()) {
        std::fprintf(stderr, "hvdiagram: not enough memory for a %dx%d picture\n", size.width(), size.height());
        return 1;
    }
    DiagramRenderer renderer;
    renderer.draw(image, sources, options);
    // Hidden visitors count towards the total: 12 drawn and 3 hidden print as 12 of 15 visitors.
    // The plural follows the total.
    const int drawn = int(renderer.drawnVisitors().size());
    std::fprintf(stderr, "hvdiagram: drew %d of %d visitor%s\n", drawn, drawn + renderer.hiddenVisitors(),
                 drawn + renderer.hiddenVisitors() == 1 ? "" : "s");

    // Writes to a temporary file that replaces outPath only in commit(), so a failed run leaves an
    // existing picture as it was.
    QSaveFile out(outPath);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "hvdiagram: cannot write %s: %s\n", qPrintable(outPath), qPrintable(out.errorString()));
        return 1;
    }
    // The format is named, so the ending of outPath does not matter.
    QImageWriter writer(&out, "png");
    // RGB32 drops the alpha channel. commit() runs only after a complete write; without it the
    // temporary file is discarded.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)) || !out.commit()) {
        // When only commit() failed, the writer still has its initial UnknownError, so the reason
        // comes from the save file.
        std::fprintf(stderr, "hvdiagram: cannot write %s: %s\n", qPrintable(outPath),
                     qPrintable(writer.error() != QImageWriter::UnknownError ? writer.errorString() : out.errorString()));
        return 1;
    }
    return 0;
}
