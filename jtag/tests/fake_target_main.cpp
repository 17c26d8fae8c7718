// A JTAG port over a FakeMemory, served with remote_bitbang for the tests that attach the real
// OpenOCD: `jtag_fake_target [PORT]` (0 or nothing: any free port). It prints the port it got,
// then one line per client that ends, and stops on SIGTERM or SIGINT.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>

#include "FakeMemory.h"
#include "jtag/AhbAp.h"
#include "jtag/BitbangServer.h"
#include "jtag/DebugPort.h"
#include "jtag/JtagDp.h"

namespace {

jtag::BitbangServer* activeServer = nullptr;

extern "C" void stopServer(int) {
    if (activeServer != nullptr) activeServer->stop();
}

const char* endName(jtag::ClientEnd end) {
    switch (end) {
        case jtag::ClientEnd::Quit:
            return "quit";
        case jtag::ClientEnd::Disconnected:
            return "disconnected";
        case jtag::ClientEnd::Stopped:
            return "stopped";
    }
    return "?";
}

std::uint16_t parsePort(int argc, char** argv) {
    if (argc < 2) return 0;
    const unsigned long port = std::stoul(argv[1]);
    if (port > 65535) throw std::out_of_range("port " + std::string(argv[1]));
    return static_cast<std::uint16_t>(port);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        jtag::testing::FakeMemory memory;
        jtag::AhbAp accessPort(memory, jtag::testing::FakeMemory::kRomTable);
        jtag::DebugPort debugPort(accessPort);
        jtag::JtagDp tap(debugPort);
        jtag::BitbangServer server(parsePort(argc, argv));
        activeServer = &server;
        std::signal(SIGTERM, stopServer);
        std::signal(SIGINT, stopServer);
        std::cout << "remote_bitbang on 127.0.0.1:" << server.port() << std::endl;
        while (true) {
            const jtag::ClientReport report = server.serveOne(tap);
            if (report.end == jtag::ClientEnd::Stopped) break;
            std::cout << "client " << endName(report.end) << ", " << report.skippedBytes
                      << " bytes skipped, " << report.refusedClients << " clients refused"
                      << std::endl;
        }
        activeServer = nullptr;
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::cerr << "jtag_fake_target: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}
