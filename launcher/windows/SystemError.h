#pragma once

#include <string>

namespace SystemError {

// The system's text for an error code from GetLastError, without its closing line end; empty
// when the system has none.
std::string text(unsigned long code);

}  // namespace SystemError
