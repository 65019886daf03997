// The halvoran-tray program: the stand-alone log service with its notification-area icon. halvoran
// starts it for a stand-alone run on a display; the modes live in service/host/.
#include "service/host/TrayEntry.h"

int main(int argc, char** argv)
{
    return hv::host::runHalvoranTray(argc, argv);
}
