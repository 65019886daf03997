/*
 * Turns a program path and a display name into the text of a systemd unit. serviceUnitText has
 * quotedExecPath make the path one quoted word and gives up when that fails; the display name it
 * adapts itself and does not refuse. The name check stands apart, for callers that build the
 * unit's file name. No function here touches the disk or keeps state.
 */
#include "service/host/ServiceUnit.h"

namespace hv::host {

namespace {

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

bool validServiceName(const QString& name)
{
    // 200 characters plus ".service" make 208, under Linux's limit of 255 bytes for a file name;
    // the ASCII-only loop below makes characters and bytes the same.
    if (name.isEmpty() || name.size() > 200 || name.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : name) {
        // A slash is refused, so the name cannot lead into another folder, and so is '@', which
        // marks templates in systemd.
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        if (!ok)
            return false;
    }
    return true;
}

std::optional<QString> quotedExecPath(const QString& programPath)
{
    // A line break would end ExecStart= and let the rest of the path add directives of its own.
    if (!programPath.startsWith(QLatin1Char('/')) || hasControlCharacters(programPath))
        return std::nullopt;
    // The path /opt/a"b/50% becomes "/opt/a\"b/50%%": the outer quotes keep a path with spaces one
    // word, and the loop puts the extra character before the append that all characters share.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : programPath) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += c; // "%%" is a literal percent sign
        // '$' stays as it is: systemd expands variables in the arguments, never in the command itself.
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

std::optional<QString> serviceUnitText(const QString& programPath, const QString& displayName)
{
    const std::optional<QString> exec = quotedExecPath(programPath);
    if (!exec)
        return std::nullopt;
    QString description = displayName;
    description.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // A line break would end Description= early. The name is only shown to people, so a control
    // character becomes a space here, while in the path it is refused.
    for (QChar& c : description)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');

    // Both values go in through one arg call, which does not search inserted text again: a name
    // holding "%2" stays "%%2", while chained calls would put the path there. Type=notify makes
    // systemd wait for READY=1, which travels over a Unix socket, so AF_UNIX must stay among the
    // allowed families.
    return QStringLiteral(
               "[Unit]\n"
               "Description=%1\n"
               "After=network.target\n"
               "\n"
               "[Service]\n"
               "Type=notify\n"
               "ExecStart=%2 -service\n"
               "TimeoutStopSec=10\n"
               "\n"
               "# An unprivileged user made for each run; group adm may read the web server's logs.\n"
               "DynamicUser=yes\n"
               "SupplementaryGroups=adm\n"
               "UMask=0077\n"
               "NoNewPrivileges=yes\n"
               "CapabilityBoundingSet=\n"
               "AmbientCapabilities=\n"
               "\n"
               "# The service only reads logs and its settings and talks TCP.\n"
               "ProtectSystem=strict\n"
               "ProtectHome=yes\n"
               "PrivateTmp=yes\n"
               "PrivateDevices=yes\n"
               "DevicePolicy=closed\n"
               "ProtectKernelTunables=yes\n"
               "ProtectKernelModules=yes\n"
               "ProtectKernelLogs=yes\n"
               "ProtectControlGroups=yes\n"
               "ProtectClock=yes\n"
               "ProtectHostname=yes\n"
               "ProtectProc=invisible\n"
               "ProcSubset=pid\n"
               "KeyringMode=private\n"
               "RemoveIPC=yes\n"
               "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX\n"
               "RestrictNamespaces=yes\n"
               "RestrictRealtime=yes\n"
               "RestrictSUIDSGID=yes\n"
               "LockPersonality=yes\n"
               "MemoryDenyWriteExecute=yes\n"
               "SystemCallArchitectures=native\n"
               "SystemCallFilter=@system-service\n"
               "SystemCallFilter=~@privileged @resources\n"
               "SystemCallErrorNumber=EPERM\n"
               "\n"
               "[Install]\n"
               "WantedBy=multi-user.target\n")
        .arg(description, *exec);
}

} // namespace hv::host
