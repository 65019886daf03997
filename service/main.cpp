// The halvoran program. Its command line picks the run mode: -install / -uninstall the systemd unit,
// -service under systemd, or nothing for the stand-alone run with a tray icon (in the foreground when
// there is no display or no tray). The modes live in service/host/.
#include "service/host/HostEntry.h"

int main(int argc, char** argv)
{
    return hv::host::runHalvoran(argc, argv);
}
