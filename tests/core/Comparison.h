// Compares what the board showed with what QEMU showed for one case.
#pragma once

#include <string>
#include <vector>

#include "CoreCases.h"
#include "Observation.h"

namespace core_test {

// One line per difference (empty when the board matches): a run that did not reach
// results_done, a different count or unexpected exception, and each recorded word whose
// compared bits differ. The case's uncompared bits are left out.
std::vector<std::string> differences(const CoreCase& c, const Observation& qemu,
                                     const Observation& board);

// One line per uncompared slot with both models' values, so a run shows what it left out.
std::vector<std::string> uncomparedValues(const CoreCase& c, const Observation& qemu,
                                          const Observation& board);

}  // namespace core_test
