#include "CoreCases.h"

namespace core_test {

const std::vector<CoreCase>& coreCases() {
    static const std::vector<CoreCase> cases = {
        // Exception entry and return from thread mode on the main stack.
        {"IrqEntryFrame", "irq_entry_frame", nullptr, {}},
    };
    return cases;
}

}  // namespace core_test
