#include "board/models/Watchdog.h"

namespace board {

std::string Watchdog::registerName(std::uint32_t offset) const {
    return offset == kControl ? "control" : "";
}

std::uint32_t Watchdog::read(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kControl:
            if (!hasWidth(access, 16, offset)) return 0;
            return kReadBack | control_;
        default:
            return noRegister(access);
    }
}

void Watchdog::write(std::uint32_t offset, const Access& access) {
    switch (offset) {
        case kControl: {
            if (!hasWidth(access, 16, offset)) return;
            if ((access.value & 0xFF00u) != kPassword) {
                faults().guestError(access,
                                    "watchdog write without the password 0x5a in the upper byte "
                                    "(the device would reset)");
                return;
            }
            const auto value = static_cast<std::uint8_t>(access.value & 0xFFu);
            if ((value & kHold) == 0) {
                notModelled(access, "a running watchdog");
                return;
            }
            control_ = value;
            return;
        }
        default:
            noRegister(access);
    }
}

}  // namespace board
