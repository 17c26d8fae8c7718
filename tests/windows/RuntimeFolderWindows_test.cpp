// Where the runtime folder is, from the current directory alone (Windows paths).
#include <gtest/gtest.h>

#include <string>

#include "CaseName.h"
#include "RuntimeFolder.h"

namespace {

// Both paths are kept as plain strings and compared as text, so a result that names the same
// folder with another separator or a trailing backslash fails.
struct FolderCase : qbtest::NamedCase {
    std::string currentDir;
    std::string runtimeFolder;
};

class WindowsRuntimeFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(WindowsRuntimeFolder, IsEclipseTwoLevelsUpStoppingAtTheDriveRoot) {
    EXPECT_EQ(runtimeFolderFor(GetParam().currentDir).string(), GetParam().runtimeFolder);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowsRuntimeFolder,
                         testing::Values(FolderCase{"ThreeLevels", R"(D:\tools\apps\demo)",
                                                    R"(D:\tools\eclipse)"},
                                         FolderCase{"TwoLevels", R"(C:\a\b)", R"(C:\eclipse)"},
                                         FolderCase{"TopLevelFolder", R"(C:\a)", R"(C:\eclipse)"},
                                         FolderCase{"DriveRoot", R"(C:\)", R"(C:\eclipse)"},
                                         FolderCase{"ShareFolders", R"(\\server\share\a\b)",
                                                    R"(\\server\share\eclipse)"}),
                         qbtest::CaseName());

}  // namespace
