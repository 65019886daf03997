/*
 * Finds the running program's file, looks for the tray program in the same folder and replaces the
 * process with it.
 */
#include "service/host/TrayLauncher.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>

#include <unistd.h>

namespace hv::host {

QString ownProgramPath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink cuts a long path silently and adds no end mark, so a completely filled buffer
    // counts as failure.
    if (length <= 0 || size_t(length) >= sizeof path)
        return {};
    return QString::fromLocal8Bit(path, qsizetype(length));
}

QString trayProgramBeside(const QString& programPath)
{
    if (programPath.isEmpty())
        return {};
    const QFileInfo tray(QFileInfo(programPath).absoluteDir(), QString::fromLatin1(kTrayProgramName));
    return tray.isFile() && tray.isExecutable() ? tray.absoluteFilePath() : QString();
}

QString execTrayProgram(const QString& trayPath)
{
    const QByteArray path = trayPath.toLocal8Bit();
    char name[] = "halvoran-tray";
    char* const argv[] = {name, nullptr};
    ::execv(path.constData(), argv);
    // Reached only if execv failed, since on success it does not return.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace hv::host
