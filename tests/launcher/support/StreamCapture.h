#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace qbtest {

// Collects what is written to a standard stream (std::cout, std::cerr) while the object lives,
// and puts the stream's own buffer back afterwards.
class StreamCapture {
  public:
    explicit StreamCapture(std::ostream& stream);
    ~StreamCapture();
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    std::string text() const { return buffer.str(); }

  private:
    std::ostream& captured;
    std::ostringstream buffer;
    std::streambuf* saved;
};

}  // namespace qbtest
