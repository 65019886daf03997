#include "service/host/StandAlone.h"

#include "service/SignalBridge.h"
#include "service/host/HostTexts.h"
#include "service/host/fDummy.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include <csignal>

namespace hv::host {

int runStandAlone(MessageSink& messages, const HandlerFactory& createHandler)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray the run belongs to the terminal: the status text is printed, not a dialog.
        ConsoleMessageSink console;
        return runForeground(console, createHandler);
    }

    SignalBridge stop({SIGINT, SIGTERM});
    if (!stop.isValid())
        qWarning("%s", qPrintable(kStopSignalsNotCaught));
    StartedHandler handler = createHandler();
    if (!handler.object) {
        messages.error(kStartFailed + QLatin1Char('\n') + handler.error);
        return 1;
    }
    // The form stays hidden; closing a message box must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    fDummy form(messages, handler.port, nullptr, handler.clients);
    form.Form_Load();

    QEventLoop loop;
    QObject::connect(&form, &fDummy::exitRequested, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // A stop from the terminal or the session ends the program like "Salir": no icon is left behind.
    stop.onSignal = [&form](int) { form.mExit_Click(); };
    loop.exec();
    stop.onSignal = nullptr;

    form.TrayIcon1.Remove();
    handler.object.reset();
    return 0;
}

} // namespace hv::host
