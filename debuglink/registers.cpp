/*
 * Holds the fixed table of registers shown to the client and renders it as the target description
 * XML. A register's number is its index in the table, and both the lookup by number and the
 * `regnum` attributes in the XML come from that index, so the two agree as long as the table is
 * the only source. The document is built on first request and reused after that.
 */
#include "registers.hpp"

#include <array>

namespace debuglink {
namespace {

// Feature names the client knows: with m-profile it treats the core as an M-profile one (xPSR,
// exception-frame unwinding); vfp with d0-d15 gives the single-precision FPU; m-system names the
// two banked stack pointers. The last feature carries the mask and control registers.
constexpr std::string_view kCore = "org.gnu.gdb.arm.m-profile";
constexpr std::string_view kVfp = "org.gnu.gdb.arm.vfp";
constexpr std::string_view kSystem = "org.gnu.gdb.arm.m-system";
constexpr std::string_view kSpecial = "org.pulsetach.board.m-special";

// `name` and `type` are kept as views, so they must refer to storage that outlives the table, as
// string literals do.
constexpr RegisterInfo core(std::string_view name, std::string_view type = {}) {
    return {name, 32, type, {}, kCore};
}
constexpr RegisterInfo vfpDouble(std::string_view name) {
    return {name, 64, "ieee_double", "float", kVfp};
}

// The order must match the constants in `reg`: 17 core entries fill 0 to 16, d0 lands on 17 and
// control on 39. An entry too many fails to compile, but a missing one leaves an empty register at
// the end and shifts those after the gap.
constexpr std::array<RegisterInfo, reg::kCount> kRegisters = {{
    core("r0"),
    core("r1"),
    core("r2"),
    core("r3"),
    core("r4"),
    core("r5"),
    core("r6"),
    core("r7"),
    core("r8"),
    core("r9"),
    core("r10"),
    core("r11"),
    core("r12"),
    core("sp", "data_ptr"),
    core("lr"),
    core("pc", "code_ptr"),
    core("xpsr"),
    vfpDouble("d0"),
    vfpDouble("d1"),
    vfpDouble("d2"),
    vfpDouble("d3"),
    vfpDouble("d4"),
    vfpDouble("d5"),
    vfpDouble("d6"),
    vfpDouble("d7"),
    vfpDouble("d8"),
    vfpDouble("d9"),
    vfpDouble("d10"),
    vfpDouble("d11"),
    vfpDouble("d12"),
    vfpDouble("d13"),
    vfpDouble("d14"),
    vfpDouble("d15"),
    {"fpscr", 32, "int", "float", kVfp},
    {"msp", 32, "data_ptr", "system", kSystem},
    {"psp", 32, "data_ptr", "system", kSystem},
    {"primask", 32, "int", "system", kSpecial},
    {"basepri", 32, "int", "system", kSpecial},
    {"faultmask", 32, "int", "system", kSpecial},
    {"control", 32, "int", "system", kSpecial},
}};

std::string buildXml() {
    std::string xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
        "<target version=\"1.0\">\n"
        "  <architecture>arm</architecture>\n";
    std::string_view openFeature;
    for (unsigned number = 0; number < kRegisters.size(); ++number) {
        const RegisterInfo& r = kRegisters[number];
        // A feature element opens whenever the name changes from the previous row, so the rows of
        // one feature must stay together or it would be opened twice. The empty starting value
        // keeps the first row from closing an element that was never opened.
        if (r.feature != openFeature) {
            if (!openFeature.empty()) xml += "  </feature>\n";
            xml += "  <feature name=\"" + std::string(r.feature) + "\">\n";
            openFeature = r.feature;
        }
        // Explicit numbers keep the client's numbering equal to ours whatever it assumes.
        xml += "    <reg name=\"" + std::string(r.name) + "\" bitsize=\"" + std::to_string(r.bits) +
               "\" regnum=\"" + std::to_string(number) + "\"";
        // For d0 the finished line carries bitsize 64, regnum 17, type ieee_double and group
        // float. Texts are inserted without XML escaping, so table entries must not contain
        // characters such as '&' or '<'.
        if (!r.type.empty()) xml += " type=\"" + std::string(r.type) + "\"";
        if (!r.group.empty()) xml += " group=\"" + std::string(r.group) + "\"";
        xml += "/>\n";
    }
    // Closes the last feature, which no later change of name would close.
    xml += "  </feature>\n</target>\n";
    return xml;
}

}  // namespace

std::span<const RegisterInfo> registerTable() {
    return kRegisters;
}

const std::string& targetDescriptionXml() {
    // A function-local static is initialised once, even with concurrent first calls, and the
    // returned reference stays valid until static objects are destroyed at exit.
    static const std::string xml = buildXml();
    return xml;
}

}  // namespace debuglink
