// The remote_bitbang protocol of OpenOCD 0.12, the probe end of a TCP stream: one ASCII byte
// per request, driving a JtagPins.
//
//   '0'..'7'  write: the digit's bits are TCK (4), TMS (2) and TDI (1)
//   'R'       read: TDO is answered with '0' or '1'
//   'r'..'u'  reset: 'r' plus TRST (2) and SRST (1), each true when asserted
//   'B', 'b'  blink on and off: the probe's light, which this port has not got
//   'Q'       quit: the client sends nothing more
//
// Any other byte is not a request of the protocol; it is skipped and counted, so one stray byte
// cannot shift the meaning of the bytes after it (every request is one byte).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "jtag/JtagPins.h"

namespace jtag {

class RemoteBitbang {
  public:
    explicit RemoteBitbang(JtagPins& pins) : pins_(pins) {}

    // Acts on `requests` in order and appends the answers to reads to `replies`. Stops at a
    // quit and returns false; the bytes after it are left alone.
    bool decode(std::string_view requests, std::string& replies);

    bool quit() const { return quit_; }
    bool blinking() const { return blink_; }
    std::size_t skippedBytes() const { return skipped_; }

  private:
    JtagPins& pins_;
    bool quit_ = false;
    bool blink_ = false;
    std::size_t skipped_ = 0;
};

}  // namespace jtag
