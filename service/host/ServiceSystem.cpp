/*
 * Answers what the service commands ask of the machine: whether systemd runs, whether the process
 * has root rights, where systemctl is and how one run of it ended. Paths, overrides and the
 * time-out come from the ServiceSystem passed in, and no state is kept between calls.
 */
#include "service/host/ServiceSystem.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace hv::host {

bool systemdRunning(const ServiceSystem& system)
{
    return QFileInfo(system.systemdRuntimeDirectory).isDir();
}

bool privileged(const ServiceSystem& system)
{
    return system.isPrivileged ? system.isPrivileged() : ::geteuid() == 0;
}

QString findSystemctl(const ServiceSystem& system)
{
    // With a slash the text is a path, checked in place and made absolute; plain "systemctl" is
    // searched for in PATH.
    if (system.systemctl.contains(QLatin1Char('/'))) {
        const QFileInfo info(system.systemctl);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(system.systemctl);
}

CommandResult runSystemctl(const ServiceSystem& system, const QString& program, const QStringList& args)
{
    CommandResult result;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForStarted(system.commandTimeoutMs)) {
        result.output = process.errorString();
        return result;
    }
    if (!process.waitForFinished(system.commandTimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        result.output = QStringLiteral("sin respuesta tras %1 s").arg(system.commandTimeoutMs / 1000);
        return result;
    }
    result.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // After a crash ran stays false and exitCode stays -1, so the caller cannot take partial
    // output for a result.
    if (process.exitStatus() != QProcess::NormalExit) {
        result.output = QStringLiteral("terminó de forma anormal");
        return result;
    }
    result.ran = true;
    result.exitCode = process.exitCode();
    return result;
}

} // namespace hv::host
