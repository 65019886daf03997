// hvtail: the tail of a remote log on the command line, through a Halvoran log service.
// hvtail [OPTION]... HOST[:PORT] PATH, or hvtail [OPTION]... SOURCE... (see --help).
#include "protocol/ProgramVersion.h"
#include "service/SignalBridge.h"
#include "tools/hvtail/HvTail.h"
#include "tools/hvtail/MultiTail.h"
#include "tools/hvtail/TailOptions.h"

#include <QCoreApplication>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Standard output without buffering of our own; false once it is closed (a reader that left).
bool writeOut(QByteArrayView bytes)
{
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, data, std::size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

void writeErr(const QString& line)
{
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    TailOptions options = TailOptions::parse(arguments);
    if (options.help) {
        const QByteArray text = TailOptions::usage().toLocal8Bit();
        writeOut(text);
        return 0;
    }
    if (options.version) {
        protocol::printProgramVersion("hvtail");
        return 0;
    }
    if (!options.error.isEmpty()) {
        writeErr("hvtail: " + options.error);
        writeErr("Try 'hvtail --help' for more information.");
        return 2;
    }

    // A terminal interprets control bytes; a pipe or a file gets the log as it is.
    options.escapeControls = !options.raw && ::isatty(STDOUT_FILENO) == 1;
    // A closed output shows as a failed write, not as a signal that ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    SignalBridge stopSignals({SIGINT, SIGTERM});
    if (options.sources.size() > 1) {
        MultiTail tail(options, writeOut, writeErr);
        stopSignals.onSignal = [&tail](int) { tail.stop(); };
        tail.onFinished = [](int status) { QCoreApplication::exit(status); };
        tail.start();
        return app.exec();
    }
    HvTail tail(options, writeOut, writeErr);
    stopSignals.onSignal = [&tail](int) { tail.stop(); };
    tail.onFinished = [](int status) { QCoreApplication::exit(status); };
    tail.start();
    return app.exec();
}
