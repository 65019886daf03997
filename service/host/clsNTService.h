// Installs and removes halvoran's systemd unit, and tells whether systemd is the running service
// manager. Everything goes through a ServiceSystem, so tests never touch the real system. Main thread only.
#pragma once

#include "service/host/ServiceSystem.h"

#include <QString>

#include <optional>

class clsNTService {
public:
    explicit clsNTService(hv::host::ServiceSystem system = {});

    // Writes <unit folder>/<sServiceName>.service running sAppPath with -service, reloads systemd and
    // enables the unit for boot. Empty on success, otherwise an error code (an errno value, or the exit
    // status of the systemctl call that failed); LastError() then says why. The unit always starts at
    // boot, and systemd has no interactive services, so bAutoStart and bInteractive change nothing.
    std::optional<int> AddService(const QString& sServiceName, const QString& sAppPath,
                                  const QString& sDisplayName, bool bAutoStart, bool bInteractive);
    // Stops the service (its answer is ignored), disables it, removes its unit and reloads systemd.
    // 0 on success, otherwise an error code as for AddService.
    int RemoveService(const QString& sServiceName);
    // True when systemd is the running service manager.
    bool IsNT() const;

    // The reason of the last failure, in Spanish, for the user.
    QString LastError() const { return m_lastError; }

private:
    int fail(int code, const QString& reason);
    // Runs systemctl with args; 0 when it ran and succeeded, else the error code (m_lastError set).
    int systemctl(const QString& program, const QStringList& args);
    // Checks rights and finds systemctl; 0 and the path in program, or the error code.
    int prepare(QString& program);

    hv::host::ServiceSystem m_system;
    QString m_lastError;
};
