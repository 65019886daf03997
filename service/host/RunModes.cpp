#include "service/host/RunModes.h"

#include "service/SignalBridge.h"
#include "service/host/HostTexts.h"
#include "service/host/clsNTService.h"
#include "service/host/modNTService.h"

#include <QEventLoop>

#include <csignal>

namespace hv::host {

namespace {

QString failureText(const QString& headline, int code, const QString& reason)
{
    return QStringLiteral("%1\n%2 (código %3)").arg(headline, reason).arg(code);
}

// Runs the event loop until a stop signal; onStop runs first, inside the loop.
void runUntilStopped(SignalBridge& stop, const std::function<void()>& onStop)
{
    QEventLoop loop;
    stop.onSignal = [&](int) {
        if (onStop)
            onStop();
        loop.quit();
    };
    loop.exec();
    stop.onSignal = nullptr;
}

} // namespace

int runInstall(MessageSink& messages, clsNTService& service, const QString& programPath)
{
    if (!service.IsNT()) {
        messages.error(kInstallNotSupported);
        return 1;
    }
    if (const std::optional<int> code = service.AddService(QString::fromLatin1(kServiceName), programPath,
                                                           QString::fromLatin1(kDisplayName), true, false)) {
        messages.error(failureText(kInstallFailed, *code, service.LastError()));
        return 1;
    }
    messages.information(kInstalled);
    return 0;
}

int runUninstall(MessageSink& messages, clsNTService& service)
{
    // Nothing to remove without systemd; this ends without a message, but not as a success.
    if (!service.IsNT())
        return 1;
    if (const int code = service.RemoveService(QString::fromLatin1(kServiceName))) {
        messages.error(failureText(kUninstallFailed, code, service.LastError()));
        return 1;
    }
    messages.information(kUninstalled);
    return 0;
}

int runService(MessageSink& messages, const ServiceSystem& system, const HandlerFactory& createHandler)
{
    switch (modNTService::StartAsService(QString::fromLatin1(kServiceName), system)) {
    case 1:
        messages.error(kExpectedService);
        return 1;
    case 2:
        messages.error(kServiceNotSupported);
        return 1;
    default:
        break;
    }

    // Handlers first, so a stop that arrives while the listener starts is not lost.
    SignalBridge stop({SIGINT, SIGTERM});
    if (!stop.isValid())
        modNTService::LogEvent(kStopSignalsNotCaught, modNTService::EVENTLOG_WARNING_TYPE);
    StartedHandler handler = createHandler();
    if (!handler.object) {
        modNTService::LogEvent(kStartFailed + QLatin1Char(' ') + handler.error,
                               modNTService::EVENTLOG_ERROR_TYPE);
        messages.error(kStartFailed + QLatin1Char('\n') + handler.error);
        modNTService::SetStatus(modNTService::SERVICE_STOPPED);
        return 1;
    }
    // Ready only now that the listener is up: systemd starts what depends on us after READY=1.
    modNTService::SetStatus(modNTService::SERVICE_RUNNING);
    modNTService::LogEvent(kJournalStarted, modNTService::EVENTLOG_INFORMATION_TYPE);

    runUntilStopped(stop, [] { modNTService::SetStatus(modNTService::SERVICE_STOP_PENDING); });

    handler.object.reset(); // closes the listener and the client's connection
    modNTService::SetStatus(modNTService::SERVICE_STOPPED);
    modNTService::LogEvent(kJournalStopped, modNTService::EVENTLOG_INFORMATION_TYPE);
    return 0;
}

int runForeground(MessageSink& messages, const HandlerFactory& createHandler)
{
    SignalBridge stop({SIGINT, SIGTERM});
    if (!stop.isValid())
        qWarning("%s", qPrintable(kStopSignalsNotCaught));
    StartedHandler handler = createHandler();
    if (!handler.object) {
        messages.error(kStartFailed + QLatin1Char('\n') + handler.error);
        return 1;
    }
    messages.information(statusText(handler.port));
    runUntilStopped(stop, {});
    handler.object.reset();
    return 0;
}

} // namespace hv::host
