// hvbench_receive PORT FILE N: the client's connection logic (ClientConnection: framing, progress,
// the received text and its snapshot) receives the tail of N bytes of FILE from a running service over
// loopback; prints MB/s and the process's peak memory against the tail's size.
#include "client/connection/ClientConnection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Finds the VmHWM line, the peak resident set in kB. The value starts after the six characters of
// the label, and std::stol skips the blanks before it and stops at the unit. Without the file or
// the line the result is -1.
long peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: hvbench_receive PORT FILE N\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString n = QString::fromLatin1(argv[3]);
    // Read before the connection exists, so the final peak can be set against what the program and
    // Qt had already used.
    const long baselineKb = peakResidentKb();

    ClientConnection connection;
    connection.currentFields = [&] { return ClientConnection::Fields{n, path}; };
    QElapsedTimer clock;
    qint64 received = 0;
    qint64 progressEvents = 0;
    // Only a completed log turns this into 0. A socket error or a refused configuration leaves 1,
    // and wrong usage has already returned 2.
    int status = 1;
    connection.onTransferProgress = [&](qint64 bytes) {
        if (bytes == 0)
            clock.start();  // "\slg" has just gone out
        // Each call replaces the figure, so the callback's argument counts as a running total. The
        // call with 0 bytes is also an event, which is why the printout subtracts one.
        received = bytes;
        ++progressEvents;
    };
    connection.onLogComplete = [&](const LogSnapshotPtr& log) {
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        std::printf("client logic over loopback: %lld encoded bytes, %lld chunk events, %.2f s, %.1f MB/s\n",
                    static_cast<long long>(received), static_cast<long long>(progressEvents - 1), seconds,
                    double(received) / 1e6 / seconds);
        // Read while the snapshot is still alive. The ratio divides the whole process's peak,
        // baseline included, by the bytes received: 300,000 kB for 100,000,000 bytes prints 3.07
        // x.
        const long peakKb = peakResidentKb();
        std::printf("  snapshot: %lld bytes in %lld lines; peak resident memory %.1f MB (%.1f MB at start), "
                    "%.2f x the tail\n",
                    static_cast<long long>(log->text().size()), static_cast<long long>(log->lineCount()),
                    peakKb / 1024.0, baselineKb / 1024.0, peakKb * 1024.0 / double(received));
        status = 0;
        connection.closeNow();
        QCoreApplication::quit();
    };
    connection.onSocketError = [&](int number, const QString& description) {
        std::fprintf(stderr, "hvbench_receive: error %d: %s\n", number, qPrintable(description));
        QCoreApplication::quit();
    };
    connection.onConfigurationRefused = [] {
        std::fprintf(stderr, "hvbench_receive: configuration refused\n");
        QCoreApplication::quit();
    };
    // All handlers are in place before connecting, and exec() returns when one of the three ending
    // handlers calls quit().
    connection.connect(address);
    app.exec();
    return status;
}
