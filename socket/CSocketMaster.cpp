#include "socket/CSocketMaster.h"
