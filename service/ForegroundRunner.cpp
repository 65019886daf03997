/*
 * Constructs the service, prints its port on standard output and hands control to the event loop;
 * a listen failure becomes one line on standard error and exit status 1.
 */
#include "service/ForegroundRunner.h"

#include "protocol/Protocol.h"
#include "service/SignalBridge.h"
#include "service/clsMain.h"
#include "socket/SocketError.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <memory>

int ForegroundRunner::run(const ServiceSettings& settings)
{
    std::unique_ptr<clsMain> service;
    try {
        service = std::make_unique<clsMain>(settings);
    } catch (const SocketError& e) {
        std::fprintf(stderr, "halvoran: %s\n", qPrintable(listenFailureText(settings, e.description())));
        return 1;
    }
    // Declared after the service, so it is destroyed before it.
    SignalBridge stopSignals({SIGINT, SIGTERM});
    stopSignals.onSignal = [](int) { QCoreApplication::quit(); };

    std::printf("%s\nListening: %d\n", protocol::statusText().constData(), service->ListeningPort());
    // Output to a pipe or file is fully buffered, so without the flush a reader could wait until
    // exit for the port.
    std::fflush(stdout);
    QCoreApplication::exec();
    return 0;
}

QString ForegroundRunner::listenFailureText(const ServiceSettings& settings, const QString& description)
{
    // An empty listen setting leaves only "port 5998" to report.
    const QString where = settings.listen.isEmpty()
                              ? QStringLiteral("port %1").arg(settings.port)
                              : QStringLiteral("address %1, port %2").arg(settings.listen).arg(settings.port);
    return QStringLiteral("cannot listen: %1 (%2)").arg(description, where);
}
