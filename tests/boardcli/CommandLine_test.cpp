// The pulseboard program's wrong uses, through the real binary: each gets the status the usage
// texts give (2 for bad arguments or an unusable image, 1 for an output that cannot be made, 0
// for help) and a message that names what was wrong, and nothing runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pulseboard.h"

namespace boardcli {
namespace {

struct WrongUse {
    std::vector<std::string> args;
    int status;
    std::string said;          // in the standard output (status 0) or error (otherwise)
    std::string notSaid = {};  // in neither
};

TEST(CommandLine, EachWrongUseGetsItsStatusAndSaysWhatWasWrong) {
    const std::string elf = PULSETACH_ELF;
    const std::vector<WrongUse> cases = {
        // Help where a person looks for it.
        {{"help"}, 0, "usage: pulseboard ELF"},
        {{"--gdb", "--help"}, 0, "usage: pulseboard --gdb PORT", "takes a port number"},
        {{"--jtag", "--help"}, 0, "--unpaced", "--stop-at-fault"},
        {{"--gdb", "0", "--help"}, 0, "--stop-at-fault", "--csv"},
        // The bad argument named.
        {{"--bogus", elf}, 2, "unknown option '--bogus'"},
        {{elf, elf}, 2, "give one ELF image"},
        {{"--gdb", "0", "--csv", "r.csv", elf}, 2, "--csv is an option of run and --jtag"},
        {{"run", "--unpaced", elf}, 2, "--unpaced is an option of --gdb and --jtag, not of run"},
        // Decimal numbers only, and no empty file names.
        {{"run", "--seconds", "0x10", elf}, 2, "--seconds '0x10': expected a number"},
        {{"run", "--seconds", " 1", elf}, 2, "--seconds ' 1': expected a number"},
        {{"run", "--seconds", "inf", elf}, 2, "--seconds 'inf': expected a number"},
        {{"run", "--pulse-hz", "1e3 ", elf}, 2, "--pulse-hz '1e3 ': expected a number"},
        {{"run", "--csv", "", elf}, 2, "--csv needs a file name"},
        {{"run", "--vcd", "", elf}, 2, "--vcd needs a file name"},
        {{"run", "--json", "", elf}, 2, "--json needs a file name"},
        {{"--gdb", "0", "--vcd", "", elf}, 2, "--vcd needs a file name"},
        // A plot in a format the name does not give is refused, not drawn as PNG.
        {{"run", "--plot", "out.gif", elf}, 2, "--plot 'out.gif': the name must end in .png"},
        {{"run", "--plot", "out", elf}, 2, "the name must end in .png, .svg or .pdf"},
        {{"run", "--plot-window", "0:1", elf}, 2, "give that too"},
        {{"run", "--seconds", "1", "--plot-signals", "s.png", "--plot-window", "0.5:1.5", elf},
         2,
         "--plot-window must end by the run's end"},
        // Outputs that cannot be made stop the command before it runs.
        {{"run", "--csv", "/nonexistent/x.csv", elf},
         1,
         "--csv: cannot write /nonexistent/x.csv",
         "simulated"},
        {{"run", "--plot", "/nonexistent/x.svg", elf}, 1, "--plot: cannot write", "simulated"},
        {{"run", "--json", "/", elf}, 1, "--json: cannot write /", "simulated"},
        {{"--jtag", "0", "--csv", "/nonexistent/x.csv", elf},
         1,
         "--csv: cannot write",
         "remote_bitbang"},
        // An image that cannot be used, in every mode.
        {{"/nonexistent/pulsetach.elf"}, 2, "/nonexistent/pulsetach.elf"},
        {{"run", "/nonexistent/pulsetach.elf"}, 2, "/nonexistent/pulsetach.elf"},
        {{"--gdb", "0", "/nonexistent/pulsetach.elf"},
         2,
         "/nonexistent/pulsetach.elf",
         "listening"},
        {{"--jtag", "0", "/nonexistent/pulsetach.elf"}, 2, "/nonexistent/pulsetach.elf"},
    };
    for (const WrongUse& use : cases) {
        SCOPED_TRACE(testing::PrintToString(use.args));
        const qbtest::ProcessResult result = runPulseboard(use.args);
        EXPECT_EQ(result.status, use.status) << result.out << result.err;
        const std::string& told = use.status == 0 ? result.out : result.err;
        EXPECT_NE(told.find(use.said), std::string::npos) << result.out << result.err;
        if (!use.notSaid.empty()) {
            EXPECT_EQ((result.out + result.err).find(use.notSaid), std::string::npos)
                << result.out << result.err;
        }
    }
}

}  // namespace
}  // namespace boardcli
