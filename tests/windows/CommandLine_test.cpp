/*
 * Pins how CommandLine turns a list of arguments into one Windows command line. quoteArgument is
 * checked alone against a table, then join, which puts one blank before each argument and quotes
 * only as many entries at the end of the list as its last parameter says. The executable is passed
 * in as it should appear and is never quoted by join.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include "CaseName.h"

namespace {

struct QuoteCase : qbtest::NamedCase {
    std::string argument;
    std::string quoted;
};

class QuoteArgument : public testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteArgument, FollowsTheCRuntimeSplittingRules) {
    EXPECT_EQ(CommandLine::quoteArgument(GetParam().argument), GetParam().quoted);
}

// Backslashes are literal except before a double quote, so they double only there and at the end.
INSTANTIATE_TEST_SUITE_P(
    Table, QuoteArgument,
    testing::Values(QuoteCase{"Plain", "-Dtrace=1", "-Dtrace=1"}, QuoteCase{"Empty", "", "\"\""},
                    QuoteCase{"Blank", "a b", "\"a b\""}, QuoteCase{"Tab", "a\tb", "\"a\tb\""},
                    QuoteCase{"OnlyBlank", " ", "\" \""},
                    QuoteCase{"Quote", "say \"hi\"", R"("say \"hi\"")"},
                    QuoteCase{"LoneQuote", "\"", R"("\"")"},
                    QuoteCase{"BackslashesBeforeQuote", R"(a\\"b)", R"("a\\\\\"b")"},
                    QuoteCase{"TrailingBackslashesWithBlank", R"(C:\my dir\\)",
                              R"("C:\my dir\\\\")"},
                    QuoteCase{"PlainBackslashesStay", R"(C:\dir\)", R"(C:\dir\)"},
                    QuoteCase{"InnerBackslashesStay", R"(C:\my dir\a)", R"("C:\my dir\a")"},
                    QuoteCase{"WildcardStays", "*.txt", "*.txt"}),
    qbtest::CaseName());

TEST(CommandLineJoin, EmptyListGivesTheExecutableAlone) {
    EXPECT_EQ(CommandLine::join("\"D:\\Q\\Quillboard.exe\"", {}, 0), "\"D:\\Q\\Quillboard.exe\"");
}

TEST(CommandLineJoin, FixedArgumentsFollowAfterOneBlankEach) {
    EXPECT_EQ(CommandLine::join("\"D:\\Q\\eclipse\\Quillboard.exe\"",
                                {"--launcher.appendVmargs", "-vmargs"}, 0),
              "\"D:\\Q\\eclipse\\Quillboard.exe\" --launcher.appendVmargs -vmargs");
}

TEST(CommandLineJoin, QuotesOnlyTheTail) {
    const std::vector<std::string> arguments{
        "--launcher.appendVmargs", "-vmargs", "-Dname=a b", "", "x y", ""};
    // With a count of 2 only "x y" and the last empty entry are quoted. The fourth entry, also
    // empty, is written as nothing, which leaves two blanks in a row.
    EXPECT_EQ(CommandLine::join("\"Q.exe\"", arguments, 2),
              "\"Q.exe\" --launcher.appendVmargs -vmargs -Dname=a b  \"x y\" \"\"");
}

TEST(CommandLineJoin, TailLongerThanTheListQuotesEverything) {
    // A count of 5 for one entry must not reach before the start of the list.
    EXPECT_EQ(CommandLine::join("Q", {"a b"}, 5), "Q \"a b\"");
}

}  // namespace
