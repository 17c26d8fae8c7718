#include "jtag/BitbangServer.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "jtag/RemoteBitbang.h"

namespace jtag {

using loopback::acceptClient;
using loopback::boundPort;
using loopback::FileDescriptor;
using loopback::IoResult;
using loopback::listenOnLoopback;
using loopback::makeWakePipe;
using loopback::pollAll;
using loopback::PollEntry;
using loopback::receiveSome;
using loopback::sendSome;
namespace {

// A client that sends reads and never takes the answers stops being read once this much waits,
// so the server's memory stays bounded.
constexpr std::size_t kMaxUnsentReplies = 64 * 1024;
constexpr std::size_t kReceiveChunk = 4096;
// One probe at a time; a few more may wait to be told so.
constexpr int kBacklog = 4;

}  // namespace

BitbangServer::BitbangServer(std::uint16_t port)
    : listener_(listenOnLoopback(port, kBacklog)),
      wake_(makeWakePipe()),
      port_(boundPort(listener_.get())) {}

ClientReport BitbangServer::serveOne(JtagPins& pins) {
    while (true) {
        std::array<PollEntry, 2> entries{
            {{listener_.get(), true, false}, {wake_.readEnd.get(), true, false}}};
        pollAll(entries, -1);
        if (entries[1].ready) return {ClientEnd::Stopped, 0, 0};
        FileDescriptor client = acceptClient(listener_.get());
        if (client.valid()) return serve(std::move(client), pins);
        // It gave up before it was taken; wait for the next one.
    }
}

ClientReport BitbangServer::serve(FileDescriptor client, JtagPins& pins) {
    RemoteBitbang decoder(pins);
    std::string replies;
    std::size_t sent = 0;
    std::size_t refused = 0;
    const auto report = [&](ClientEnd end) {
        return ClientReport{end, decoder.skippedBytes(), refused};
    };
    std::array<char, kReceiveChunk> buffer{};
    while (true) {
        const bool wantWrite = sent < replies.size();
        const bool wantRead = !decoder.quit() && replies.size() - sent < kMaxUnsentReplies;
        if (decoder.quit() && !wantWrite) return report(ClientEnd::Quit);
        std::array<PollEntry, 3> entries{{{client.get(), wantRead, wantWrite},
                                          {listener_.get(), true, false},
                                          {wake_.readEnd.get(), true, false}}};
        pollAll(entries, -1);
        if (entries[2].ready) return report(ClientEnd::Stopped);
        if (entries[1].ready) refused += refuseWaitingClient();
        if (!entries[0].ready) continue;
        if (wantWrite) {
            std::size_t count = 0;
            const std::string_view unsent = std::string_view(replies).substr(sent);
            const IoResult result = sendSome(client.get(), unsent, count);
            if (result == IoResult::Closed) return report(ClientEnd::Disconnected);
            if (result == IoResult::Done) sent += count;
            if (sent == replies.size()) {
                replies.clear();
                sent = 0;
            }
        }
        if (wantRead) {
            std::size_t count = 0;
            const IoResult result = receiveSome(client.get(), buffer, count);
            if (result == IoResult::Closed) return report(ClientEnd::Disconnected);
            if (result == IoResult::Done) decoder.decode({buffer.data(), count}, replies);
        }
    }
}

std::size_t BitbangServer::refuseWaitingClient() {
    // Closing the accepted descriptor at once is the refusal.
    return acceptClient(listener_.get()).valid() ? 1 : 0;
}

void BitbangServer::stop() {
    // The byte stays in the pipe, so every later wait sees it too. A full pipe already holds one.
    const char byte = 1;
    while (::write(wake_.writeEnd.get(), &byte, 1) < 0) {
        if (errno == EAGAIN) return;
        if (errno != EINTR) std::abort();  // a closed pipe here is a bug; abort is signal-safe
    }
}

}  // namespace jtag
