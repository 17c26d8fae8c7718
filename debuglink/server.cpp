#include "server.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace debuglink {

using loopback::acceptClient;
using loopback::boundPort;
using loopback::FileDescriptor;
using loopback::listenOnLoopback;
using loopback::makeWakePipe;
using loopback::pollAll;
using loopback::PollEntry;

namespace {
// One debugger at a time: a session refuses a second client itself.
constexpr int kBacklog = 1;
}  // namespace

Server::Server(std::uint16_t port)
    : listener_(listenOnLoopback(port, kBacklog)),
      wake_(makeWakePipe()),
      port_(boundPort(listener_.get())) {}

bool Server::waitForClient(std::chrono::milliseconds timeout) {
    std::array<PollEntry, 2> entries{
        {{listener_.get(), true, false}, {wake_.readEnd.get(), true, false}}};
    pollAll(entries, static_cast<int>(timeout.count()));
    return entries[0].ready && !entries[1].ready;
}

SessionEnd Server::serveOne(Target& target) {
    while (true) {
        std::array<PollEntry, 2> entries{
            {{listener_.get(), true, false}, {wake_.readEnd.get(), true, false}}};
        pollAll(entries, -1);
        if (entries[1].ready) return SessionEnd::Stopped;
        FileDescriptor client = acceptClient(listener_.get());
        if (!client.valid()) continue;  // it gave up before it was taken
        Session session(target, client.get(), wake_.readEnd.get(), listener_.get());
        return session.run();
    }
}

bool Server::stopped() {
    std::array<PollEntry, 1> entries{{{wake_.readEnd.get(), true, false}}};
    pollAll(entries, 0);
    return entries[0].ready;
}

void Server::stop() {
    // The byte stays in the pipe, so every later wait sees it too. A full pipe already holds one.
    const char byte = 1;
    while (::write(wake_.writeEnd.get(), &byte, 1) < 0) {
        if (errno == EAGAIN) return;
        if (errno != EINTR) std::abort();  // a closed pipe here is a bug; abort is signal-safe
    }
}

}  // namespace debuglink
