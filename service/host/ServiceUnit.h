// Builds the text of halvoran's systemd unit: the program's own path with -service, started at boot, run
// as an unprivileged dynamic user in group adm inside systemd's sandbox. Pure functions; any thread.
#pragma once

#include <QString>

#include <optional>

namespace hv::host {

// True for a name that is safe as a unit file name: letters, digits, '-', '_', '.', not starting with '.'.
bool validServiceName(const QString& name);

// The ExecStart= word for a program path: double-quoted, with the characters systemd would otherwise
// interpret escaped. Empty when the path cannot be written safely (relative, control characters).
std::optional<QString> quotedExecPath(const QString& programPath);

// The whole unit text; empty when the program path cannot be written safely.
std::optional<QString> serviceUnitText(const QString& programPath, const QString& displayName);

} // namespace hv::host
