// Runs the real pulseboard binary, with the launcher tests' process helpers.
#pragma once

#include <string>
#include <vector>

#include "Process.h"

namespace boardcli {

// `pulseboard ARGS...` with this process's environment, or with exactly `environment`.
inline qbtest::ProcessResult runPulseboard(const std::vector<std::string>& args,
                                           std::vector<std::string> environment = {}) {
    qbtest::ProcessRequest request;
    request.executable = PULSEBOARD;
    request.argv = {PULSEBOARD};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.environment =
        environment.empty() ? qbtest::environmentWithout({}) : std::move(environment);
    return qbtest::runProcess(request);
}

}  // namespace boardcli
