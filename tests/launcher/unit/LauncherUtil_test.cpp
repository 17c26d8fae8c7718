#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "ArgvPointers.h"
#include "CaseName.h"
#include "DebugSwitchScope.h"
#include "Platform.h"
#include "StreamCapture.h"

namespace {

struct CollectCase : qbtest::NamedCase {
    std::vector<std::string> argv;
    // May lie at or past the end: 2 with two arguments and 1 with an empty vector both expect an
    // empty list.
    int firstIndex;
    std::vector<std::string> expected;
    // A header line, then each argument followed by one blank, with no line feed at the end. An
    // empty argument thus shows only as its blank: after "q" come four blanks, one for "q" itself,
    // one for the empty argument and two for the argument that is a blank.
    std::string traceWhenOn;
};

class GetAdditionalArgs : public testing::TestWithParam<CollectCase> {};

TEST_P(GetAdditionalArgs, CollectsFromFirstIndexAndTracesWhenOn) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        // GetParam() is const but the call takes char*, so each round works on its own modifiable
        // copy.
        std::vector<std::string> argv = GetParam().argv;
        std::vector<char*> pointers = qbtest::argvPointers(argv);
        const DebugSwitchScope debug(on);
        const qbtest::StreamCapture out(std::cout);
        const std::vector<std::string> args = LauncherUtil::getAdditionalArgs(
            static_cast<int>(argv.size()), pointers.data(), GetParam().firstIndex);
        EXPECT_EQ(args, GetParam().expected);
        EXPECT_EQ(out.text(), on ? GetParam().traceWhenOn : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetAdditionalArgs,
    testing::Values(CollectCase{"NoArgumentsPrintsNotEvenTheHeader", {"launcher"}, 1, {}, ""},
                    CollectCase{"EmptyVectorGivesEmptyList", {}, 1, {}, ""},
                    CollectCase{"TwoArgumentsLeaveTheLineOpen",
                                {"launcher", "x", "y"},
                                1,
                                {"x", "y"},
                                "Found command line args: \nx y "},
                    CollectCase{"BlanksQuotesAndEmptyStaySeparateAndUnchanged",
                                {"launcher", "a b", "\"q\"", "", " "},
                                1,
                                {"a b", "\"q\"", "", " "},
                                "Found command line args: \na b \"q\"    "},
                    CollectCase{"IndexZeroIncludesTheProgramName",
                                {"launcher", "x"},
                                0,
                                {"launcher", "x"},
                                "Found command line args: \nlauncher x "},
                    CollectCase{"IndexAtCountGivesEmptyList", {"launcher", "x"}, 2, {}, ""}),
    qbtest::CaseName());

}  // namespace
