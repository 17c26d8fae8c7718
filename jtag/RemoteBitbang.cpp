#include "jtag/RemoteBitbang.h"

namespace jtag {
namespace {

constexpr unsigned kWriteTck = 4;
constexpr unsigned kWriteTms = 2;
constexpr unsigned kWriteTdi = 1;
constexpr unsigned kResetTrst = 2;
constexpr unsigned kResetSrst = 1;

}  // namespace

bool RemoteBitbang::decode(std::string_view requests, std::string& replies) {
    for (const char request : requests) {
        if (quit_) return false;
        if (request >= '0' && request <= '7') {
            const auto bits = static_cast<unsigned>(request - '0');
            pins_.drive((bits & kWriteTck) != 0, (bits & kWriteTms) != 0, (bits & kWriteTdi) != 0);
        } else if (request >= 'r' && request <= 'u') {
            const auto bits = static_cast<unsigned>(request - 'r');
            pins_.reset((bits & kResetTrst) != 0, (bits & kResetSrst) != 0);
        } else {
            switch (request) {
                case 'R':
                    replies.push_back(pins_.tdo() ? '1' : '0');
                    break;
                case 'B':
                    blink_ = true;
                    break;
                case 'b':
                    blink_ = false;
                    break;
                case 'Q':
                    quit_ = true;
                    break;
                default:
                    ++skipped_;
                    break;
            }
        }
    }
    return !quit_;
}

}  // namespace jtag
