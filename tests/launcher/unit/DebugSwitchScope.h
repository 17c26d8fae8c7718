#pragma once

#include "DebugSwitch.h"

// Sets the launcher's debug switch for one test and restores it afterwards.
class DebugSwitchScope {
  public:
    explicit DebugSwitchScope(bool on) : saved(QBL_DBG_ENABLE) { QBL_DBG_ENABLE = on; }
    ~DebugSwitchScope() { QBL_DBG_ENABLE = saved; }
    DebugSwitchScope(const DebugSwitchScope&) = delete;
    DebugSwitchScope& operator=(const DebugSwitchScope&) = delete;

  private:
    bool saved;
};
