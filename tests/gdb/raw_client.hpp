// A protocol client for tests that need to misbehave: it sends exactly the bytes it is given and
// reads the server's acknowledgements and packets one by one. Every wait has a generous safety
// limit in wall-clock time, so a server that hangs fails the test instead of stalling it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace debuglink::testing {

class RawClient {
  public:
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void sendRaw(std::string_view bytes);
    void sendPacket(std::string_view payload);  // framed with its checksum

    // The next byte outside a packet ('+' or '-'), or nothing if the connection closed first.
    std::optional<char> readAck();
    // The next packet's body, checking its checksum; nothing if the connection closed first.
    std::optional<std::string> readPacket();
    // Sends a packet, expects '+', and returns the reply's body.
    std::optional<std::string> exchange(std::string_view payload);

    // Reads until the server closes the connection and returns what came before the close;
    // throws when the safety limit passes first.
    std::string readUntilClosed();

    void close();

  private:
    std::optional<char> readByte();

    int fd_ = -1;
};

}  // namespace debuglink::testing
