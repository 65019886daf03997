// The seam between the service commands and the machine: where units live, how systemctl is run, how
// systemd and root rights are detected. Tests point it at a temporary folder and a recording program.
// Main thread only (systemctl runs synchronously).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace hv::host {

struct ServiceSystem {
    QString unitDirectory = QStringLiteral("/etc/systemd/system");
    // Exists only while systemd is the running service manager.
    QString systemdRuntimeDirectory = QStringLiteral("/run/systemd/system");
    // A program name looked up in PATH, or a full path.
    QString systemctl = QStringLiteral("systemctl");
    std::function<bool()> isPrivileged; // empty: the effective user is root
    int commandTimeoutMs = 120000;      // a stop may take systemd's whole stop timeout
};

struct CommandResult {
    bool ran = false;  // started and ended on its own within the time-out
    int exitCode = -1; // valid when ran
    QString output;    // standard error and output, trimmed
};

bool systemdRunning(const ServiceSystem& system);
bool privileged(const ServiceSystem& system);
// The full path of systemctl, or empty when it cannot be found.
QString findSystemctl(const ServiceSystem& system);
CommandResult runSystemctl(const ServiceSystem& system, const QString& program, const QStringList& args);

} // namespace hv::host
