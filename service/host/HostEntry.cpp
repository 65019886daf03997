/*
 * Turns the arguments into a run mode, answers help, version and invalid command lines without a
 * Qt application, and runs the other modes inside one. A stand-alone run on a display first tries
 * to replace this process with the tray program; if that fails, it reports why and goes on in the
 * foreground. One console message sink serves both the hand-over and the mode that follows.
 */
#include "service/host/HostEntry.h"

#include "service/host/CommandLine.h"
#include "service/host/Display.h"
#include "service/host/HostTexts.h"
#include "service/host/MainHandler.h"
#include "service/host/RunModes.h"
#include "service/host/TrayLauncher.h"
#include "service/host/clsNTService.h"

#include <QCoreApplication>

#include <cstdio>

namespace hv::host {

namespace {

int runMode(RunMode mode, MessageSink& messages)
{
    switch (mode) {
    case RunMode::Install: {
        clsNTService service;
        return runInstall(messages, service, QCoreApplication::applicationFilePath());
    }
    case RunMode::Uninstall: {
        clsNTService service;
        return runUninstall(messages, service);
    }
    case RunMode::Service:
        return runService(messages, ServiceSystem{}, mainHandlerFactory());
    case RunMode::StandAlone:
        return runForeground(messages, mainHandlerFactory());
    // Help, Version and Invalid are answered in runHalvoran before this is called.
    default:
        return kExitInvalidCommandLine;
    }
}

// With a display the stand-alone run belongs to halvoran-tray; this returns only when it cannot be
// started, after saying why and how to get it.
void handOverToTray(MessageSink& messages)
{
    const QString tray = trayProgramBeside(ownProgramPath());
    if (tray.isEmpty()) {
        messages.error(kTrayNotInstalled);
        return;
    }
    const QString reason = execTrayProgram(tray);
    messages.error(kTrayNotStarted + QLatin1Char('\n') + tray + QStringLiteral(": ") + reason);
}

} // namespace

int runHalvoran(int argc, char** argv)
{
    QStringList args;
    // Index 0 is the program's name. An empty argument stays in the list, so a single "" ends as
    // Invalid, not as stand-alone.
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const RunMode mode = parseCommandLine(args);
    switch (mode) {
    case RunMode::Invalid:
        return kExitInvalidCommandLine;
    case RunMode::Help:
        std::fputs(usageText().toUtf8().constData(), stdout);
        return 0;
    case RunMode::Version:
        std::puts(versionText().toUtf8().constData());
        return 0;
    default:
        break;
    }

    ConsoleMessageSink messages;
    // Comes back only on failure; mode is still StandAlone, so runMode then starts the foreground
    // run.
    if (mode == RunMode::StandAlone && displayAvailable())
        handOverToTray(messages);
    QCoreApplication app(argc, argv);
    return runMode(mode, messages);
}

} // namespace hv::host
