#include "board/core/ExceptionNumbers.h"

namespace board {

std::string ExceptionNumbers::exceptionName(unsigned exception) {
    switch (exception) {
        case kNmi:
            return "NMI";
        case kHardFault:
            return "HardFault";
        case kMemManage:
            return "MemManage";
        case kBusFault:
            return "BusFault";
        case kUsageFault:
            return "UsageFault";
        case kSvCall:
            return "SVCall";
        case kPendSv:
            return "PendSV";
        case kSysTick:
            return "SysTick";
        default:
            if (exception >= kFirstIrqException) {
                return "IRQ " + std::to_string(exception - kFirstIrqException);
            }
            return "exception " + std::to_string(exception);
    }
}

}  // namespace board
