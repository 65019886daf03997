/*
 * Installs and removes a systemd unit by writing or deleting its file and running systemctl.
 * AddService and RemoveService both check the name, then let prepare confirm root rights and find
 * systemctl before they change anything. The first step that counts as failed ends the call: fail
 * stores its reason in m_lastError and passes its code back. Both finish their file work before
 * the reload, so that systemd sees the new state.
 */
#include "service/host/clsNTService.h"

#include "service/host/ServiceUnit.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>

using namespace hv::host;

clsNTService::clsNTService(ServiceSystem system) : m_system(std::move(system)) {}

bool clsNTService::IsNT() const
{
    return systemdRunning(m_system);
}

// Returns the code it is given, so a caller can store the reason and leave in one statement.
int clsNTService::fail(int code, const QString& reason)
{
    m_lastError = reason;
    return code;
}

// Returns 0 when the command may go on, with program then holding the full path of systemctl.
// Rights are checked first, so a user without them is told to use sudo before anything else.
int clsNTService::prepare(QString& program)
{
    if (!privileged(m_system))
        return fail(EPERM, QStringLiteral("Se necesitan permisos de administrador (root); ejecute el programa "
                                          "con sudo."));
    program = findSystemctl(m_system);
    if (program.isEmpty())
        return fail(ENOENT, QStringLiteral("No se encontró el programa systemctl (%1).").arg(m_system.systemctl));
    return 0;
}

int clsNTService::systemctl(const QString& program, const QStringList& args)
{
    const CommandResult result = runSystemctl(m_system, program, args);
    const QString command = QStringLiteral("systemctl ") + args.join(QLatin1Char(' '));
    // A run that did not start, timed out or crashed has no exit code of its own, so EIO stands
    // in.
    if (!result.ran)
        return fail(EIO, QStringLiteral("%1 falló: %2").arg(command, result.output));
    if (result.exitCode != 0) {
        QString reason = QStringLiteral("%1 terminó con el código %2").arg(command).arg(result.exitCode);
        if (!result.output.isEmpty())
            reason += QStringLiteral(": ") + result.output;
        // systemctl's own exit code goes back unchanged, in the same range as the errno values: a
        // 5 can be its code or EIO, and only the stored text tells them apart.
        return fail(result.exitCode, reason);
    }
    return 0;
}

std::optional<int> clsNTService::AddService(const QString& sServiceName, const QString& sAppPath,
                                            const QString& sDisplayName, bool /*bAutoStart*/,
                                            bool /*bInteractive*/)
{
    // Cleared first, so a reason from an earlier call does not outlast a success.
    m_lastError.clear();
    if (!validServiceName(sServiceName))
        return fail(EINVAL, QStringLiteral("Nombre de servicio no válido: %1").arg(sServiceName));
    const std::optional<QString> text = serviceUnitText(sAppPath, sDisplayName);
    if (!text)
        return fail(EINVAL, QStringLiteral("La ruta del programa no se puede usar en una unidad de systemd: %1")
                                .arg(sAppPath));
    // The sandbox hides these folders from the service, which then could never start.
    for (const char* hidden : {"/home/", "/root/", "/run/user/"})
        if (sAppPath.startsWith(QLatin1String(hidden)))
            return fail(EINVAL, QStringLiteral("El servicio no puede ejecutar %1: las carpetas %2 le están "
                                               "ocultas. Copie antes el programa a otra carpeta, por ejemplo "
                                               "/usr/local/bin.")
                                    .arg(sAppPath, QLatin1String(hidden)));
    QString program;
    if (const int code = prepare(program))
        return code;

    const QString unitName = sServiceName + QStringLiteral(".service");
    const QString unitPath = QDir(m_system.unitDirectory).filePath(unitName);
    // Written whole or not at all: a half-written unit would be loaded by the next reload.
    QSaveFile file(unitPath);
    // If no temporary file can be made beside the unit, open fails rather than writing over the
    // existing unit in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        const int code = file.error() == QFileDevice::PermissionsError ? EACCES : EIO;
        return fail(code, QStringLiteral("No se pudo escribir %1: %2").arg(unitPath, file.errorString()));
    }
    // The result needs no check here: QSaveFile remembers a failed write, and commit then returns
    // false and leaves an existing unit as it was.
    file.write(text->toUtf8());
    // Mode 0644, whatever the caller's umask or the mode of a unit being replaced.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    if (!file.commit())
        return fail(EIO, QStringLiteral("No se pudo escribir %1: %2").arg(unitPath, file.errorString()));

    if (const int code = systemctl(program, {QStringLiteral("daemon-reload")}))
        return code;
    // Enabling links the unit into multi-user.target for the next boot; it does not start the
    // service now.
    if (const int code = systemctl(program, {QStringLiteral("enable"), unitName}))
        return code;
    // Success has to be the empty optional: runInstall tests whether a value is present, so even a
    // 0 would count as a failure.
    return std::nullopt;
}

int clsNTService::RemoveService(const QString& sServiceName)
{
    m_lastError.clear();
    if (!validServiceName(sServiceName))
        return fail(EINVAL, QStringLiteral("Nombre de servicio no válido: %1").arg(sServiceName));
    QString program;
    if (const int code = prepare(program))
        return code;

    const QString unitName = sServiceName + QStringLiteral(".service");
    const QString unitPath = QDir(m_system.unitDirectory).filePath(unitName);
    if (!QFile::exists(unitPath))
        return fail(ENOENT, QStringLiteral("El servicio %1 no está instalado (no existe %2).").arg(sServiceName, unitPath));

    // A service that is not running refuses to stop; that does not prevent removing it.
    runSystemctl(m_system, program, {QStringLiteral("stop"), unitName});
    // Disabled before the file is deleted: if this fails, the unit is still there and a second
    // removal gets past the exists check.
    if (const int code = systemctl(program, {QStringLiteral("disable"), unitName}))
        return code;
    QFile unit(unitPath);
    if (!unit.remove()) {
        const int code = unit.error() == QFileDevice::PermissionsError ? EACCES : EIO;
        return fail(code, QStringLiteral("No se pudo borrar %1: %2").arg(unitPath, unit.errorString()));
    }
    // systemd keeps the deleted unit's definition in memory until it reloads.
    if (const int code = systemctl(program, {QStringLiteral("daemon-reload")}))
        return code;
    return 0;
}
