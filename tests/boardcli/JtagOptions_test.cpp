// `pulseboard --jtag`'s command line: bad input is refused with exit status 2 and a message
// before anything runs or listens; --help lists its own options and the run options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pulseboard.h"

namespace boardcli {
namespace {

TEST(JtagOptions, HelpListsThePortPacingAndRunOptions) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--jtag", "--help"}, {"--jtag", "0", "--help"}}) {
        const qbtest::ProcessResult result = runPulseboard(args);
        EXPECT_EQ(result.status, 0);
        for (const char* text :
             {"pulseboard --jtag PORT", "--unpaced", "--pulse-profile", "--seconds", "--csv"}) {
            EXPECT_NE(result.out.find(text), std::string::npos) << text;
        }
        // What --jtag refuses is not offered.
        for (const char* text : {"--stop-at-fault", "--vcd", "--json", "--plot-signals"}) {
            EXPECT_EQ(result.out.find(text), std::string::npos) << text;
        }
    }
}

struct BadCase {
    std::vector<std::string> args;
    const char* message;
};

TEST(JtagOptions, BadInputIsRefusedWithWhatWasWrong) {
    const BadCase cases[] = {
        {{"--jtag"}, "--jtag needs a port number and an ELF image"},
        {{"--jtag", "65536", PULSETACH_ELF}, "port number from 0 to 65535, not '65536'"},
        {{"--jtag", "-1", PULSETACH_ELF}, "not '-1'"},
        {{"--jtag", "http", PULSETACH_ELF}, "not 'http'"},
        {{"--jtag", "0"}, "no ELF image given"},
        {{"--jtag", "0", "--unpaced=yes", PULSETACH_ELF}, "'--unpaced=yes'"},
        {{"--jtag", "0", "--pulse-hz", "-5", PULSETACH_ELF}, "--pulse-hz"},
        {{"--jtag", "0", "--vcd", "run.vcd", PULSETACH_ELF},
         "--vcd is an option of run and --gdb, not of --jtag"},
        {{"--jtag", "0", "--json", "run.json", PULSETACH_ELF},
         "--json is an option of run only, not of --jtag"},
        {{"--jtag", "0", "--stop-at-fault", PULSETACH_ELF},
         "--stop-at-fault is an option of run and --gdb, not of --jtag"},
        {{"--jtag", "0", "/nonexistent/pulsetach.elf"}, "/nonexistent/pulsetach.elf"},
    };
    for (const BadCase& c : cases) {
        const qbtest::ProcessResult result = runPulseboard(c.args);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("remote_bitbang on"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace boardcli
