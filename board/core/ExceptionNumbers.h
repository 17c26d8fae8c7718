// Exceptions by number: 2 NMI, 3 HardFault, 4 MemManage, 5 BusFault, 6 UsageFault, 11 SVCall,
// 12 DebugMonitor, 14 PendSV, 15 SysTick, 16 + n IRQ n. The NVIC keeps the IRQs' pending and active
// bits; the exception unit keeps those of the system exceptions and the stack of active exceptions.
#pragma once

#include <string>

#include "board/models/Nvic.h"

namespace board {

struct ExceptionNumbers {
    static constexpr unsigned kNmi = 2, kHardFault = 3, kMemManage = 4, kBusFault = 5;
    static constexpr unsigned kUsageFault = 6, kSvCall = 11, kDebugMonitor = 12;
    static constexpr unsigned kPendSv = 14, kSysTick = 15;
    static constexpr unsigned kFirstIrqException = 16;
    static constexpr unsigned kExceptionCount = kFirstIrqException + Nvic::kIrqCount;

    // "HardFault", "SVCall", "IRQ 38", for messages and summaries.
    static std::string exceptionName(unsigned exception);
};

}  // namespace board
