#include "service/host/StandAlone.h"

#include "service/host/HostTexts.h"
#include "service/host/StopSignal.h"
#include "service/host/fDummy.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace hv::host {

int runStandAlone(MessageSink& messages, const HandlerFactory& createHandler)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return runForeground(messages, createHandler);

    StopSignal stop;
    StartedHandler handler = createHandler();
    if (!handler.object) {
        messages.error(kStartFailed + QLatin1Char('\n') + handler.error);
        return 1;
    }
    // The form stays hidden; closing a message box must not end the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    fDummy form(messages, handler.port);
    form.Form_Load();

    QEventLoop loop;
    QObject::connect(&form, &fDummy::exitRequested, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // A stop from the terminal or the session ends the program like "Salir": no icon is left behind.
    QObject::connect(&stop, &StopSignal::stopRequested, &form, &fDummy::mExit_Click);
    loop.exec();

    form.TrayIcon1.Remove();
    handler.object.reset();
    return 0;
}

} // namespace hv::host
