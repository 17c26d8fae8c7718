// Where the runtime folder is, from the current directory alone (Linux paths).
#include "RuntimeFolder.h"

#include <gtest/gtest.h>

#include <string>

#include "CaseName.h"

namespace {

// Runs a table of current directories through runtimeFolderFor and compares the results as text,
// so separators and dot components must match exactly.
struct FolderCase : qbtest::NamedCase {
    std::string currentDir;
    std::string runtimeFolder;
};

class RuntimeFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(RuntimeFolder, IsEclipseTwoLevelsUpStoppingAtTheRoot) {
    EXPECT_EQ(runtimeFolderFor(GetParam().currentDir).string(), GetParam().runtimeFolder);
}

// From /opt/x/y/z, two steps up give /opt/x, then eclipse is appended. The root is its own parent,
// so /a and / both give /eclipse. Dots are not resolved: /a/../b/c loses c and b, leaving /a/.. in
// the result.
INSTANTIATE_TEST_SUITE_P(
    Table, RuntimeFolder,
    testing::Values(FolderCase{"FourLevels", "/opt/x/y/z", "/opt/x/eclipse"},
                    FolderCase{"ThreeLevels", "/opt/tools/apps", "/opt/eclipse"},
                    FolderCase{"TwoLevels", "/opt/x", "/eclipse"},
                    FolderCase{"TopLevelFolder", "/a", "/eclipse"},
                    FolderCase{"Root", "/", "/eclipse"},
                    FolderCase{"NotNormalised", "/a/../b/c", "/a/../eclipse"},
                    FolderCase{"BlanksInNames", "/my tools/apps/demo", "/my tools/eclipse"}),
    qbtest::CaseName());

}  // namespace
