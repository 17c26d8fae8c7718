// `pulseboard run`'s command line: bad input is refused with exit status 2 and a message that
// says what was wrong, before anything runs; --help lists the options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files.h"
#include "Pulseboard.h"
#include "TempDir.h"

namespace boardcli {
namespace {

TEST(RunOptions, HelpListsTheOptionsAndSucceeds) {
    const qbtest::ProcessResult result = runPulseboard({"run", "--help"});
    EXPECT_EQ(result.status, 0);
    // Each name need only occur somewhere in the standard output, so the help's wording and order
    // may change freely.
    for (const char* option :
         {"--seconds", "--pulse-hz", "--pulse-profile", "--pulse-duty", "--jitter", "--seed",
          "--record-start-low", "--write", "--csv", "--plot", "--json", "--stop-at-fault"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
}

// Help that was asked for is a result, on standard output with status 0. A call without arguments
// is an error: status 2, the usage on standard error and nothing on standard output.
TEST(RunOptions, TopLevelHelpSucceedsAndWrongUseFails) {
    const qbtest::ProcessResult help = runPulseboard({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("pulseboard --gdb PORT ELF"), std::string::npos);
    const qbtest::ProcessResult wrong = runPulseboard({});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.out.empty());
    EXPECT_NE(wrong.err.find("usage: pulseboard ELF"), std::string::npos);
}

// The whole output is compared, so an extra line would fail. QB_PROJECT_VERSION must be a string
// literal, since it is joined to its neighbours at compile time.
TEST(RunOptions, VersionIsTheProjectVersion) {
    const qbtest::ProcessResult result = runPulseboard({"--version"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "pulseboard " QB_PROJECT_VERSION "\n");
    EXPECT_TRUE(result.err.empty());
}

// One refused command line. `message` is a part of the expected error text, not all of it.
// `noImage` is for cases about the image itself, and for an option lacking its value, where an
// appended image path would stand in the value's place.
struct BadInput {
    std::vector<std::string> args;  // after "run"; the image is added unless `noImage`
    std::string message;
    bool noImage = false;
};

TEST(RunOptions, BadInputIsRefusedWithStatus2AndSaysWhy) {
    // Several rows sit just past a limit or break one rule between otherwise valid values: 256 is
    // one above the largest t, 2e7 Hz exceeds 12000000 Hz, the profile times 0, 3, 2 go backwards,
    // and the low spans 1:2 and 1.5:3 share 1.5 to 2. A new row needs an input with a single
    // mistake, or the message may be about another one.
    const std::vector<BadInput> cases = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--seconds"}, "'--seconds' needs a value", true},
        {{"--seconds", "0"}, "--seconds must be above 0"},
        {{"--seconds", "12s"}, "--seconds '12s': expected a number"},
        {{"--seconds", "1e300"}, "times must lie from 0 to 86400 s"},
        {{"--pulse-hz", "-5"}, "frequencies must lie from 0 to 12000000 Hz"},
        {{"--pulse-profile", "0:0,1:2e7"}, "frequencies must lie from 0 to 12000000 Hz"},
        {{"--pulse-hz", "5000", "--pulse-profile", "0:0,1:10"}, "give one pulse source"},
        {{"--pulse-profile", "0:0,3:20000,2:0"}, "the times must increase"},
        {{"--pulse-profile", "0:0,"}, "expected SECONDS:HZ,SECONDS:HZ"},
        {{"--pulse-hz", "5000", "--pulse-duty", "1"}, "--pulse-duty must lie between 0 and 1"},
        {{"--jitter", "1e-6"}, "give --pulse-hz or --pulse-profile too"},
        {{"--record-start-low", "2:1"}, "expected FROM < TO"},
        {{"--record-start-low", "1:2", "--record-start-low", "1.5:3"}, "must not overlap"},
        {{"--write", "y=1@0"}, "with NAME z, t or o"},
        {{"--write", "t=256@0"}, "t takes a whole number from 0 to 255"},
        {{"--write", "z=-1@0"}, "z takes a whole number from 0 to 4294967295"},
        {{"--write", "z=1@"}, "expected a time in seconds after the @"},
        {{"--write", "z=1@-1"}, "times must lie from 0 to 86400 s"},
        {{"--stop-at-fault=yes"}, "'--stop-at-fault=yes'"},
        {{}, "no ELF image given", true},
        {{PULSETACH_ELF, PULSETACH_ELF}, "give exactly one ELF image", true},
        {{"/nonexistent/pulsetach.elf"}, "No such file or directory", true},
    };
    for (const BadInput& bad : cases) {
        std::vector<std::string> args{"run"};
        args.insert(args.end(), bad.args.begin(), bad.args.end());
        // The image goes last, after the options, so that the bad argument is the only thing wrong
        // with the command line.
        if (!bad.noImage) args.push_back(PULSETACH_ELF);
        const qbtest::ProcessResult result = runPulseboard(args);
        // Names the failing command line in the output of the checks below. They are EXPECTs, so
        // one bad case does not hide the ones after it.
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
        // Whatever the mistake, the error text must also point to the help.
        EXPECT_NE(result.err.find("pulseboard run --help"), std::string::npos);
        EXPECT_EQ(result.out, "");  // refused before anything ran
    }
}

}  // namespace
}  // namespace boardcli
