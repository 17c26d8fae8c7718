// What kind of file the configuration file is. Only a regular file (or a link to one) is read;
// a folder, a FIFO, a device or a socket counts as a file that could not be opened, so the
// runtime starts with the defaults, and opening a FIFO does not wait for a writer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Files.h"
#include "Installation.h"

namespace {

namespace fs = std::filesystem;

const std::string kConfig = "-vmargs\n-Dfrom=ini\n";

void makeSocket(const fs::path& file) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(file.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, file.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // The socket's file stays after the descriptor is closed.
    EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(close(fd), 0);
}

struct KindCase : qbtest::NamedCase {
    std::function<void(const fs::path& iniFile)> make;
    bool read;  // whether its lines reach the runtime
};

class ConfigFileKind : public testing::TestWithParam<KindCase> {
  protected:
    Installation installation;
    std::string exe = (installation.runtimeDir() / "Quillboard").string();
};

TEST_P(ConfigFileKind, OnlyARegularFileIsRead) {
    GetParam().make(installation.workDir() / "launcher.ini");
    Installation::Launch launch;
    launch.debug = "";
    const qbtest::ProcessResult result = installation.run(launch);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "");
    const std::string trace =
        GetParam().read
            ? startTrace(exe, {"--launcher.appendVmargs", "-vmargs", "-Dfrom=ini", "-Dqb.webApp=b"})
            : "Unable to properly open and parse file ./launcher.ini\n" +
                  startTrace(exe, {"--launcher.appendVmargs", "-vmargs", "-Dqb.webApp=b"});
    EXPECT_EQ(result.out, trace);
    const auto record = installation.record();
    ASSERT_TRUE(record) << "the runtime was not started";
    EXPECT_EQ(record->argv.size(), GetParam().read ? 5u : 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConfigFileKind,
    testing::Values(KindCase{{"RegularFile"},
                             [](const fs::path& ini) { qbtest::writeFile(ini, kConfig); },
                             true},
                    KindCase{{"LinkToARegularFile"},
                             [](const fs::path& ini) {
                                 qbtest::writeFile(ini.parent_path() / "real.ini", kConfig);
                                 fs::create_symlink("real.ini", ini);
                             },
                             true},
                    KindCase{{"Folder"},
                             [](const fs::path& ini) {
                                 fs::create_directory(ini);
                                 qbtest::writeFile(ini / "launcher.ini", kConfig);
                             },
                             false},
                    KindCase{{"Fifo"},
                             [](const fs::path& ini) { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); },
                             false},
                    KindCase{{"LinkToADevice"},
                             [](const fs::path& ini) { fs::create_symlink("/dev/zero", ini); },
                             false},
                    KindCase{{"Socket"}, makeSocket, false}),
    qbtest::CaseName());

}  // namespace
