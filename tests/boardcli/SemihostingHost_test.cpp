// The host side of semihosting on its own, with the program's memory as a plain buffer: the
// console, the exit statuses, the clocks on the board's time, files inside the root and the
// refusals (no root, a path out of it, an unknown operation, a host command).
#include "pulseboard/SemihostingHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "Files.h"
#include "TempDir.h"

namespace {

using board::BoardError;
using pulseboard::SemihostingHost;

constexpr std::uint32_t kRam = 0x20000000, kRamSize = 0x10000;
constexpr std::uint32_t kBlock = kRam, kText = kRam + 0x100, kBuffer = kRam + 0x800;
constexpr std::uint32_t kApplicationExit = 0x20026, kRunTimeError = 0x20023;

class FakeTarget final : public board::SemihostingTarget {
  public:
    std::vector<std::uint8_t> read(std::uint32_t address, std::uint32_t length) override {
        check(address, length);
        return {memory.begin() + (address - kRam), memory.begin() + (address - kRam + length)};
    }
    void write(std::uint32_t address, std::span<const std::uint8_t> bytes) override {
        check(address, static_cast<std::uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), memory.begin() + (address - kRam));
    }
    board::Cycles cycles() const override { return 0x1'2345'6789; }
    double seconds() const override { return 1.25; }
    std::uint32_t cyclesPerSecond() const override { return 48'000'000; }

    void put(std::uint32_t address, const std::string& text) {
        write(address,
              std::span(reinterpret_cast<const std::uint8_t*>(text.c_str()), text.size() + 1));
    }
    void putWords(std::uint32_t address, std::initializer_list<std::uint32_t> words) {
        for (std::uint32_t value : words) {
            std::memcpy(&memory[address - kRam], &value, 4);
            address += 4;
        }
    }
    std::uint32_t wordAt(std::uint32_t address) const {
        std::uint32_t value = 0;
        std::memcpy(&value, &memory[address - kRam], 4);
        return value;
    }

    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kRamSize);

  private:
    static void check(std::uint32_t address, std::uint32_t length) {
        if (address < kRam || address - kRam + length > kRamSize) {
            throw BoardError("outside RAM: " + board::hex(address));
        }
    }
};

struct Host {
    explicit Host(std::optional<std::filesystem::path> root = std::nullopt, std::string input = "")
        : in(std::move(input)), host({out, err, in}, std::move(root), "selftest") {}
    board::SemihostingReply call(std::uint32_t operation, std::uint32_t argument) {
        return host.call(operation, argument, target);
    }
    // SYS_OPEN of `path` in `mode`: the handle, or -1.
    std::uint32_t open(const std::string& path, std::uint32_t mode) {
        target.put(kText, path);
        target.putWords(kBlock, {kText, mode, static_cast<std::uint32_t>(path.size())});
        return call(0x01, kBlock).r0;
    }
    std::uint32_t write(std::uint32_t handle, const std::string& data) {
        target.put(kBuffer, data);
        target.putWords(kBlock, {handle, kBuffer, static_cast<std::uint32_t>(data.size())});
        return call(0x05, kBlock).r0;
    }
    std::ostringstream out, err;
    std::istringstream in;
    FakeTarget target;
    SemihostingHost host;
};

TEST(SemihostingHost, ConsoleCallsReachTheHostsStreams) {
    Host h({}, "ab");
    h.target.put(kText, "x");
    h.call(0x03, kText);  // SYS_WRITEC
    h.target.put(kText, "hello\n");
    h.call(0x04, kText);  // SYS_WRITE0
    EXPECT_EQ(h.write(1, "to out;"), 0u);
    EXPECT_EQ(h.write(2, "to err"), 0u);
    EXPECT_EQ(h.out.str(), "xhello\nto out;");
    EXPECT_EQ(h.err.str(), "to err");
    EXPECT_EQ(h.call(0x07, 0).r0, std::uint32_t{'a'});  // SYS_READC
    EXPECT_EQ(h.call(0x07, 0).r0, std::uint32_t{'b'});
    EXPECT_EQ(h.call(0x07, 0).r0, 0xFFFFFFFFu);  // the end of the input
    // ":tt" in write mode is standard output, in append mode standard error.
    EXPECT_EQ(h.open(":tt", 4), 1u);
    EXPECT_EQ(h.open(":tt", 8), 2u);
    EXPECT_EQ(h.call(0x09, (h.target.putWords(kBlock, {1}), kBlock)).r0, 1u);  // SYS_ISTTY
}

struct ExitCase {
    const char* name;
    std::uint32_t operation;
    std::uint32_t reason;
    std::uint32_t status;  // SYS_EXIT_EXTENDED's
    int expected;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

class SemihostingExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(SemihostingExit, GivesTheProgramsStatus) {
    const ExitCase& c = GetParam();
    Host h;
    h.target.putWords(kBlock, {c.reason, c.status});
    const board::SemihostingReply reply =
        h.call(c.operation, c.operation == 0x18 ? c.reason : kBlock);
    ASSERT_TRUE(reply.exitStatus);
    EXPECT_EQ(*reply.exitStatus, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SemihostingExit,
    ::testing::Values(ExitCase{"ExitApplication", 0x18, kApplicationExit, 0, 0},
                      ExitCase{"ExitRunTimeError", 0x18, kRunTimeError, 0, 1},
                      ExitCase{"ExtendedZero", 0x20, kApplicationExit, 0, 0},
                      ExitCase{"ExtendedThree", 0x20, kApplicationExit, 3, 3},
                      ExitCase{"ExtendedRunTimeError", 0x20, kRunTimeError, 3, 1}),
    [](const ::testing::TestParamInfo<ExitCase>& param) { return std::string(param.param.name); });

TEST(SemihostingHost, ClocksRunOnTheBoardsTime) {
    Host h;
    EXPECT_EQ(h.call(0x10, 0).r0, 125u);  // SYS_CLOCK: centiseconds of simulated time
    EXPECT_EQ(h.call(0x31, 0).r0, 48'000'000u);
    h.call(0x30, kBuffer);  // SYS_ELAPSED: 64 bits of cycles
    EXPECT_EQ(h.target.wordAt(kBuffer), 0x23456789u);
    EXPECT_EQ(h.target.wordAt(kBuffer + 4), 0x1u);
    EXPECT_FALSE(h.call(0x10, 0).exitStatus);
}

TEST(SemihostingHost, FilesInsideTheRootWork) {
    const qbtest::TempDir root;
    std::filesystem::create_directory(root.path() / "sub");
    std::filesystem::create_symlink("sub", root.path() / "inner");
    Host h(root.path());
    const std::uint32_t handle = h.open("inner/log.txt", 4);  // w: through a link that stays in
    ASSERT_NE(handle, 0xFFFFFFFFu);
    EXPECT_EQ(h.write(handle, "written"), 0u);
    h.target.putWords(kBlock, {handle});
    EXPECT_EQ(h.call(0x0C, kBlock).r0, 7u);  // SYS_FLEN
    EXPECT_EQ(h.call(0x02, kBlock).r0, 0u);  // SYS_CLOSE
    EXPECT_EQ(qbtest::readFile(root.path() / "sub/log.txt"), "written");
    // A missing file is the program's failure, with the host's errno.
    EXPECT_EQ(h.open("missing.txt", 0), 0xFFFFFFFFu);
    EXPECT_EQ(h.call(0x13, 0).r0, std::uint32_t{ENOENT});
}

TEST(SemihostingHost, FileOperationsWithoutARootAreRefused) {
    Host h;
    try {
        h.open("log.txt", 4);
        ADD_FAILURE() << "opened";
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(),
                     "semihosting SYS_OPEN \"log.txt\": file operations are off "
                     "(--semihosting-root DIR allows them inside DIR)");
    }
}

struct EscapeCase {
    const char* name;
    const char* path;
    const char* reason;
    // SYS_REMOVE of a link inside the root removes the link, which is inside: allowed.
    bool removeRefused = true;
};

void PrintTo(const EscapeCase& c, std::ostream* out) {
    *out << c.name;
}

class SemihostingEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(SemihostingEscape, PathLeavingTheRootIsRefused) {
    const qbtest::TempDir dir;
    const std::filesystem::path root = dir.path() / "root", outside = dir.path() / "outside";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(outside);
    qbtest::writeFile(outside / "secret.txt", "kept");
    std::filesystem::create_symlink(outside, root / "out");
    std::filesystem::create_symlink(outside / "secret.txt", root / "secret");
    Host h(root);
    for (const std::uint32_t mode : {0u, 4u}) {
        try {
            h.open(GetParam().path, mode);
            ADD_FAILURE() << "opened in mode " << mode;
        } catch (const BoardError& error) {
            EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
                << error.what();
        }
    }
    h.target.put(kText, GetParam().path);
    h.target.putWords(kBlock, {kText, static_cast<std::uint32_t>(std::strlen(GetParam().path))});
    if (GetParam().removeRefused) {
        EXPECT_THROW(h.call(0x0E, kBlock), BoardError);  // SYS_REMOVE
    } else {
        EXPECT_EQ(h.call(0x0E, kBlock).r0, 0u);
    }
    EXPECT_EQ(qbtest::readFile(outside / "secret.txt"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SemihostingEscape,
    ::testing::Values(
        EscapeCase{"Parent", "../outside/secret.txt", "refused, a path with .."},
        EscapeCase{"ParentLater", "a/../../outside/secret.txt", "refused, a path with .."},
        EscapeCase{"Absolute", "/etc/hostname", "refused, an absolute path"},
        EscapeCase{"FolderLinkOut", "out/secret.txt",
                   "refused, a path that leads out of the folder"},
        EscapeCase{"FileLinkOut", "secret", "refused, a path that leads out of the folder", false}),
    [](const ::testing::TestParamInfo<EscapeCase>& param) {
        return std::string(param.param.name);
    });

struct RefusedCase {
    const char* name;
    std::uint32_t operation;
    const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class SemihostingRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SemihostingRefused, NamesTheOperation) {
    Host h;
    try {
        h.call(GetParam().operation, kBlock);
        ADD_FAILURE() << "served";
    } catch (const BoardError& error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, SemihostingRefused,
    ::testing::Values(RefusedCase{"Unknown", 0x99, "semihosting operation 0x99 is unknown"},
                      RefusedCase{"Unsupported", 0x0D,
                                  "semihosting operation SYS_TMPNAM (0x0d) is not supported"},
                      RefusedCase{"HostCommand", 0x12,
                                  "semihosting SYS_SYSTEM is refused: it would run a command on "
                                  "the host"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) {
        return std::string(param.param.name);
    });

}  // namespace
