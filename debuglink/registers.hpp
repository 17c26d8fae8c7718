// The registers the debug link exposes, numbered as the client sees them: the M-profile core,
// the single-precision FPU as 16 double registers (the client derives s0-s31 from them), and the
// system registers. The order here is the layout of the 'g' packet.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace debuglink {

namespace reg {
constexpr unsigned kR0 = 0;
constexpr unsigned kSp = 13;
constexpr unsigned kLr = 14;
constexpr unsigned kPc = 15;
constexpr unsigned kXpsr = 16;
constexpr unsigned kD0 = 17;  // d0..d15 follow in order; dN holds s(2N) in its low word
constexpr unsigned kD15 = 32;
constexpr unsigned kFpscr = 33;
constexpr unsigned kMsp = 34;
constexpr unsigned kPsp = 35;
constexpr unsigned kPrimask = 36;
constexpr unsigned kBasepri = 37;
constexpr unsigned kFaultmask = 38;
constexpr unsigned kControl = 39;
constexpr unsigned kCount = 40;
}  // namespace reg

struct RegisterInfo {
    std::string_view name;
    unsigned bits;           // 32 or 64
    std::string_view type;   // target-description type, empty for a plain integer
    std::string_view group;  // target-description group, empty for the client's default
    std::string_view feature;
};

// All registers, indexed by their number.
std::span<const RegisterInfo> registerTable();

inline unsigned registerBytes(unsigned number) {
    return registerTable()[number].bits / 8;
}

// The target description document ("target.xml") built from the table.
const std::string& targetDescriptionXml();

}  // namespace debuglink
