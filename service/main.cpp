// The halvoran program. Its command line picks the run mode: -install / -uninstall the systemd unit,
// -service under systemd, or nothing for the stand-alone run (on a display it becomes halvoran-tray, the
// tray icon; else the foreground). The modes live in service/host/.
#include "service/host/HostEntry.h"

int main(int argc, char** argv)
{
    return hv::host::runHalvoran(argc, argv);
}
