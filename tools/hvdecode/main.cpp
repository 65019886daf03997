// hvdecode: decodes every line of the given access-log files as the client does and prints the path,
// size text, host and user agent of each line, joined by TABs (a TAB inside a field is written \t).
// The format is detected per file from its first lines, or told with --format NAME|STRING.
#include "client/log/DecodeLogLine.h"
#include "client/log/DetectLogFormat.h"
#include "client/log/LogFormat.h"
#include "protocol/ProgramVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

void writeField(QByteArray& out, QByteArrayView field)
{
    for (char ch : field) {
        if (ch == '\t')
            out += "\\t";
        else
            out += ch;
    }
}

struct FileCount {
    qint64 lines = 0;
    qint64 unfit = 0;
    LogFormatPtr format;   // the one the lines were read with
};

// Lines split at LF, one CR before the LF removed; a last line without LF counts too. Without a told
// format, the file's first lines choose one.
FileCount decodeFile(QFile& file, LogFormatPtr format, const QLocale& locale, FILE* to)
{
    QByteArray out;
    QByteArray pending;
    FileCount count;
    auto emitLine = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        const LogLineFields fields = format->locate(line);
        ++count.lines;
        if (!fields.fits && !line.trimmed().isEmpty())
            ++count.unfit;
        const QByteArray size = SizeText(fields.sizeField, locale);
        const QByteArrayView decoded[] = {fields.path, size, fields.host, fields.agent};
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                out += '\t';
            writeField(out, decoded[i]);
        }
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, std::size_t(out.size()), to);
            out.clear();
        }
    };
    while (true) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty() && (format || pending.isEmpty()))
            break;
        pending += chunk;
        if (!format) {
            // Enough lines to choose from (or the whole file).
            if (!chunk.isEmpty() && pending.count('\n') < kDetectionLines)
                continue;
            format = DetectLogFormat(pending).format;
        }
        qsizetype start = 0;
        for (qsizetype lf = pending.indexOf('\n'); lf >= 0; lf = pending.indexOf('\n', start)) {
            emitLine(QByteArrayView(pending).sliced(start, lf - start));
            start = lf + 1;
        }
        pending.remove(0, start);
    }
    if (!pending.isEmpty())
        emitLine(pending);
    std::fwrite(out.constData(), 1, std::size_t(out.size()), to);
    count.format = format ? format : LogFormat::combined();
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    if (files.isEmpty() || files.first() == QLatin1String("--help") || files.first() == QLatin1String("-h")) {
        std::fputs("usage: hvdecode [--format NAME|STRING] FILE...\n"
                   "Prints path, size, host and user agent of every access-log line, separated by TABs.\n"
                   "The format is detected from each file's first lines unless told:\n"
                   "  --format NAME|STRING  combined, common, vhost_combined, nginx_main, traefik, lighttpd,\n"
                   "                        caddy, nginx_json, w3c, or an Apache LogFormat string,\n"
                   "                        an nginx log_format string or a W3C \"#Fields:\" line\n"
                   "  -h, --help            show this help\n"
                   "  --version             show the version\n",
                   files.isEmpty() ? stderr : stdout);
        return files.isEmpty() ? 2 : 0;
    }
    LogFormatPtr told;
    if (files.first() == QLatin1String("--format") || files.first().startsWith(QLatin1String("--format="))) {
        QString text;
        if (files.first() == QLatin1String("--format")) {
            if (files.size() < 2) {
                std::fputs("hvdecode: --format needs a name or a format string\n", stderr);
                return 2;
            }
            text = files.at(1);
            files = files.mid(2);
        } else {
            text = files.first().mid(9);
            files = files.mid(1);
        }
        QString error;
        told = LogFormat::fromText(text, &error);
        if (!told) {
            std::fprintf(stderr, "hvdecode: unknown format \"%s\": %s\n", qPrintable(text), qPrintable(error));
            return 2;
        }
        if (files.isEmpty()) {
            std::fputs("usage: hvdecode [--format NAME|STRING] FILE...\n", stderr);
            return 2;
        }
    }
    if (files.first() == QLatin1String("--version")) {
        protocol::printProgramVersion("hvdecode");
        return 0;
    }
    const QLocale locale;
    int status = 0;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "hvdecode: cannot read %s: %s\n", qPrintable(name), qPrintable(file.errorString()));
            status = 1;
            continue;
        }
        LogFormatPtr format = told;
        if (format && format->needsColumns()) {
            // W3C without columns: the file's own "#Fields:" line names them.
            format = format->withColumnsFrom(file.peek(1 << 22));
        }
        const FileCount count = decodeFile(file, format, locale, stdout);
        // Combined lines decode as they always did, so only the other formats report what did not fit.
        if (count.unfit > 0 && count.format->kind() != LogFormat::Kind::Combined)
            std::fprintf(stderr, "hvdecode: %s: %lld of %lld lines do not fit the format %s (printed whole as the path)\n",
                         qPrintable(name), count.unfit, count.lines, qPrintable(count.format->key()));
    }
    std::fflush(stdout);
    return status;
}
