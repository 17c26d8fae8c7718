#include "DebugSwitch.h"

bool QBL_DBG_ENABLE = false;
