// The processes of a test that reads the running firmware over JTAG: the real board behind its
// JTAG port, the real OpenOCD attached to it with the monitor configuration, and a Tcl client
// of OpenOCD's. Every port is a free one; every process is killed, by its own id, when its
// object goes; every wait has a safety limit far above a normal run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace monitortest {

using test_support::ChildProcess;

// A port on 127.0.0.1 that was free a moment ago (the kernel's pick for port 0).
std::uint16_t freePort();

// `pulseboard --jtag 0 ARGS... ELF`, with the port it printed.
class BoardOnJtag {
  public:
    explicit BoardOnJtag(const std::vector<std::string>& args);
    std::uint16_t port() const { return port_; }
    ChildProcess& process() { return process_; }
    // SIGTERM, then everything it printed until it ended, and its exit status.
    std::string stop(int* status = nullptr);

  private:
    ChildProcess process_;
    std::uint16_t port_ = 0;
};

// Which of the board's OpenOCD configurations: the memory access port target alone, or the
// generic Cortex-M4 target (pulseboard.cpu) that can halt the core.
enum class Config { Monitor, Core };

// The argument list of OpenOCD on the board's port with a configuration, its telnet server off,
// its gdb server on `gdbPort` (0: off), its Tcl server on `tclPort` (0: off), its log in `log`
// (empty: on its standard error), then `commands`.
std::vector<std::string> openocdArguments(std::uint16_t boardPort, std::uint16_t tclPort,
                                          const std::filesystem::path& log,
                                          const std::vector<std::string>& commands = {},
                                          Config config = Config::Monitor,
                                          std::uint16_t gdbPort = 0);

// OpenOCD serving its Tcl port (and with the core configuration its gdb port) for a test, until
// the object goes. The constructor returns once the Tcl port takes connections.
class OpenOcd {
  public:
    OpenOcd(std::uint16_t boardPort, const std::filesystem::path& log,
            Config config = Config::Monitor);
    ~OpenOcd();
    std::uint16_t tclPort() const { return tclPort_; }
    std::uint16_t gdbPort() const { return gdbPort_; }
    // Kills it at once, as a crash would, and waits for it to end.
    void kill();

  private:
    std::uint16_t tclPort_;
    std::uint16_t gdbPort_;
    ChildProcess process_;
};

// One connection to OpenOCD's Tcl port. Connecting retries until OpenOCD listens.
class TclClient {
  public:
    explicit TclClient(std::uint16_t port);
    ~TclClient();
    TclClient(const TclClient&) = delete;
    TclClient& operator=(const TclClient&) = delete;

    // The reply to `command`.
    std::string evaluate(const std::string& command);
    // One value of `bits` bits at `address`, read with read_memory.
    std::uint32_t read(std::uint32_t address, unsigned bits);

  private:
    int socket_ = -1;
};

// The address of a data symbol of the image, from the board's own ELF reader.
std::uint32_t symbolAddress(const std::string& name);

// Where a function of the image lies, from its first instruction to its end.
struct CodeRange {
    std::uint32_t begin, end;
};
CodeRange function(const std::string& name);

bool contains(const std::string& text, const std::string& part);

float asFloat(std::uint32_t bits);

// The rate the firmware gives for a window with `edges` rising edges: (edges >> 1) * 1875 / 128.
float rateOf(unsigned edges);

}  // namespace monitortest
