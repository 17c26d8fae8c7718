#include "board/engine/EngineException.h"

namespace board {

const char* engineExceptionName(std::uint32_t number) {
    switch (static_cast<EngineException>(number)) {
        case EngineException::UndefinedInstruction:
            return "undefined instruction";
        case EngineException::SupervisorCall:
            return "supervisor call (SVC)";
        case EngineException::PrefetchAbort:
            return "prefetch abort";
        case EngineException::DataAbort:
            return "data abort";
        case EngineException::BreakpointInstruction:
            return "breakpoint instruction (BKPT)";
        case EngineException::NoCoprocessor:
            return "coprocessor access to a coprocessor that is not present";
        case EngineException::InvalidState:
            return "invalid state (an interworking branch without the Thumb bit?)";
        case EngineException::Unaligned:
            return "unaligned access";
        case EngineException::ExceptionExit:
            break;
    }
    return "processor exception";
}

}  // namespace board
