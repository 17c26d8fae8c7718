// A remote_bitbang client for tests that need to misbehave: it sends exactly the bytes it is
// given and reads answers with a wall-clock safety limit, so a hung server fails the test
// instead of stalling it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jtag::testing {

class TestClient {
  public:
    explicit TestClient(std::uint16_t port);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    void send(std::string_view bytes);
    // Exactly `count` bytes, or what came before the connection closed or the limit passed.
    std::string receive(std::size_t count);
    // Whether the server closes the connection (within the limit) without sending anything.
    bool closedByServer();
    // Closes with a reset instead of an orderly close, as when the client's process is killed.
    void abort();

  private:
    int fd_ = -1;
};

// The requests that clock one bit per TMS/TDI pair through TCK low, a read, TCK high; the
// answers then are TDO before each rising edge, as testing::clockBits returns them.
std::string bitbangRequests(std::string_view tms, std::string_view tdi);

}  // namespace jtag::testing
