// hvdecode: decodes every line of the given access-log files as the client does and prints the path,
// size text, host and user agent of each line, joined by TABs (a TAB inside a field is written \t).
#include "client/log/DecodeLogLine.h"
#include "protocol/ProgramVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

void writeField(QByteArray& out, const QByteArray& field)
{
    for (char ch : field) {
        if (ch == '\t')
            out += "\\t";
        else
            out += ch;
    }
}

// Lines split at LF, one CR before the LF removed; a last line without LF counts too.
void decodeFile(QFile& file, const QLocale& locale, FILE* to)
{
    QByteArray out;
    QByteArray pending;
    auto emitLine = [&](QByteArrayView line) {
        if (line.endsWith('\r'))
            line.chop(1);
        const DecodedLine decoded = DecodeLogLine(line, locale);
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                out += '\t';
            writeField(out, decoded[std::size_t(i)]);
        }
        out += '\n';
        if (out.size() > (1 << 16)) {
            std::fwrite(out.constData(), 1, std::size_t(out.size()), to);
            out.clear();
        }
    };
    while (true) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        pending += chunk;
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
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty() || files.first() == QLatin1String("--help") || files.first() == QLatin1String("-h")) {
        std::fputs("usage: hvdecode FILE...\n"
                   "Prints path, size, host and user agent of every access-log line, separated by TABs.\n"
                   "  -h, --help     show this help\n"
                   "  --version      show the version\n",
                   files.isEmpty() ? stderr : stdout);
        return files.isEmpty() ? 2 : 0;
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
        decodeFile(file, locale, stdout);
    }
    std::fflush(stdout);
    return status;
}
