/*
 * Checks how a module's path, its reported length and the buffer's capacity become the path of its
 * .ini file. A length of zero or one equal to the capacity gives an empty path.
 */
#include "ModuleIniFile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr std::size_t kCapacity = 1024;

std::string iniFor(const char* moduleFileName) {
    return ModuleIniFile::fromModuleFileName(moduleFileName, std::strlen(moduleFileName), kCapacity)
        .string();
}

TEST(ModuleIniFile, ReplacesOnlyTheLastExtension) {
    EXPECT_EQ(iniFor(R"(D:\Tools\launcher.exe)"), R"(D:\Tools\launcher.ini)");
    EXPECT_EQ(iniFor(R"(D:\Tools\launcher.beta.exe)"), R"(D:\Tools\launcher.beta.ini)");
}

TEST(ModuleIniFile, DotsInFoldersPlayNoPart) {
    // The last dot of the whole string is in v1.2, yet .ini is appended to the file name.
    EXPECT_EQ(iniFor(R"(D:\v1.2\launcher)"), R"(D:\v1.2\launcher.ini)");
}

TEST(ModuleIniFile, FailedCallGivesNoFile) {
    // The buffer holds a plausible name, so only the zero length can reject it.
    const char unknown[kCapacity] = "leftover.exe";
    EXPECT_TRUE(ModuleIniFile::fromModuleFileName(unknown, 0, kCapacity).empty());
}

// A full buffer means the path was cut to fit and may name another file.
TEST(ModuleIniFile, CutPathGivesNoFile) {
    std::string name(kCapacity - 1, 'a');
    EXPECT_TRUE(ModuleIniFile::fromModuleFileName(name.c_str(), kCapacity, kCapacity).empty());
}

TEST(ModuleIniFile, LongestWholePathIsUsed) {
    // 3 + 1016 + 4 characters make 1023, one below the capacity.
    std::string name = "C:\\" + std::string(kCapacity - 8, 'a') + ".exe";
    ASSERT_EQ(name.size(), kCapacity - 1);
    const std::string ini =
        ModuleIniFile::fromModuleFileName(name.c_str(), name.size(), kCapacity).string();
    EXPECT_EQ(ini, name.substr(0, name.size() - 4) + ".ini");
}

}  // namespace
