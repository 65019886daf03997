#include "service/host/TrayEntry.h"

#include "service/host/CommandLine.h"
#include "service/host/DialogMessageSink.h"
#include "service/host/Display.h"
#include "service/host/HostTexts.h"
#include "service/host/MainHandler.h"
#include "service/host/RunModes.h"
#include "service/host/StandAlone.h"
#include "service/host/fDummy.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

namespace hv::host {

namespace {

// A display that is named but cannot be reached (a stale DISPLAY, sudo without the X authority) must not
// abort the program: Qt falls back to drawing off-screen, and the run continues in the terminal.
void allowOffscreenFallback()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    const QByteArray platforms = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb;offscreen"
                                                                               : "wayland;xcb;offscreen";
    qputenv("QT_QPA_PLATFORM", platforms);
}

} // namespace

int runHalvoranTray(int argc, char** argv)
{
    // Read before Qt sees argv: QApplication would take words such as -platform out of it.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    switch (parseCommandLine(args)) {
    case RunMode::StandAlone:
        break;
    case RunMode::Help:
        std::fputs(trayUsageText().toUtf8().constData(), stdout);
        return 0;
    case RunMode::Version:
        std::puts(versionText().toUtf8().constData());
        return 0;
    default:
        // The service modes are halvoran's; this program only runs stand-alone.
        return kExitInvalidCommandLine;
    }

    if (displayAvailable()) {
        allowOffscreenFallback();
        QApplication app(argc, argv);
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            QApplication::setWindowIcon(fDummy::programIcon());
            DialogMessageSink messages;
            return runStandAlone(messages, mainHandlerFactory());
        }
        ConsoleMessageSink messages;
        return runForeground(messages, mainHandlerFactory());
    }
    QCoreApplication app(argc, argv);
    ConsoleMessageSink messages;
    return runForeground(messages, mainHandlerFactory());
}

} // namespace hv::host
