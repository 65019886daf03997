/*
 * Decides from environment variables alone, without contacting a display server; an off-screen
 * platform setting outranks any display that is named.
 */
#include "service/host/Display.h"

#include <QByteArray>
#include <QtGlobal>

namespace hv::host {

bool displayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal") || platform.startsWith("vnc"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace hv::host
