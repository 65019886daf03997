#include "socket/modSocketMaster.h"
