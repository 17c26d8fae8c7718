#include "session.hpp"

#include <array>

#include "hex.hpp"
#include "loopback/Socket.h"

namespace debuglink {

using loopback::acceptClient;
using loopback::FileDescriptor;
using loopback::IoResult;
using loopback::pollAll;
using loopback::PollEntry;
using loopback::receiveSome;
using loopback::sendSome;
namespace {

constexpr std::size_t kReceiveChunk = 4096;
constexpr std::string_view kAck = "+";
constexpr std::string_view kNak = "-";
constexpr std::string_view kErrOversized = "E02";
constexpr std::string_view kErrBusy = "E05";
// The limit holds across slices because the held packets go back to the front of the queue and are
// counted first on the next pass: with 64 waiting and 3 new ones read, the 64 are set aside again
// and the 3 are refused.
constexpr std::size_t kMaxDeferredEvents = 64;

}  // namespace

Session::Session(Target& target, int clientFd, int wakeFd, int listenFd)
    : target_(target),
      commands_(target),
      clientFd_(clientFd),
      wakeFd_(wakeFd),
      listenFd_(listenFd) {}

SessionEnd Session::run() {
    while (!end_) {
        if (running_) {
            const std::optional<StopEvent> stop = target_.resume();
            tellConsole();
            if (stop) {
                reportStop(*stop);
                continue;
            }
            receive(Wait::Poll);
            // Events may also be left from the read that brought the resume command.
            if (!end_) handleWhileRunning();
        } else if (!events_.empty()) {
            const InboundEvent event = std::move(events_.front());
            events_.pop_front();
            handleWhileHalted(event);
        } else {
            receive(Wait::Block);
        }
    }
    // Points left in would stop a target that runs on without anyone to tell.
    commands_.removeAllPoints();
    return *end_;
}

// Makes one poll and at most one read of 4096 bytes; longer input is left for later calls. run()
// ignores the result and goes by events_ and end_.
bool Session::receive(Wait wait) {
    std::array<PollEntry, 3> entries{
        {{clientFd_, true, false}, {wakeFd_, true, false}, {listenFd_, true, false}}};
    pollAll(entries, wait == Wait::Block ? -1 : 0);
    // Tested first, so a stop request wins over client data that is ready at the same moment. The
    // byte is not read, which leaves it visible to the server's own waits.
    if (entries[1].ready) {
        end_ = SessionEnd::Stopped;
        return false;
    }
    if (entries[2].ready) refuseSecondClient();
    if (!entries[0].ready) return false;
    std::array<char, kReceiveChunk> buffer{};
    std::size_t received = 0;
    switch (receiveSome(clientFd_, buffer, received)) {
        case IoResult::Closed:
            end_ = SessionEnd::Disconnected;
            return false;
        case IoResult::WouldBlock:
            return false;
        case IoResult::Done:
            break;
    }
    std::vector<InboundEvent> fresh;
    decoder_.feed(std::span(buffer).first(received), fresh);
    for (auto& event : fresh) events_.push_back(std::move(event));
    return true;
}

// Returns true only when all bytes were handed over and the session goes on. A partial send drops
// the sent prefix and tries again: if 4 of 10 bytes go out, the next round offers the remaining 6.
// Once end_ is set, nothing more is sent.
bool Session::sendRaw(std::string_view bytes) {
    while (!bytes.empty() && !end_) {
        std::size_t sent = 0;
        switch (sendSome(clientFd_, bytes, sent)) {
            case IoResult::Closed:
                end_ = SessionEnd::Disconnected;
                return false;
            case IoResult::Done:
                bytes.remove_prefix(sent);
                break;
            case IoResult::WouldBlock: {
                // A client that stops reading must not keep a stop request from getting through.
                std::array<PollEntry, 2> entries{
                    {{clientFd_, false, true}, {wakeFd_, true, false}}};
                pollAll(entries, -1);
                if (entries[1].ready) end_ = SessionEnd::Stopped;
                break;
            }
        }
    }
    return !end_;
}

void Session::sendPacket(const std::string& payload) {
    // Stored in encoded form before sending, so a '-' from the client can be answered with the
    // identical bytes.
    lastPacket_ = encodePacket(payload);
    sendRaw(lastPacket_);
}

void Session::handleWhileHalted(const InboundEvent& event) {
    switch (event.kind) {
        case InboundEvent::Kind::Packet:
            // The acknowledgement goes out before the command runs, since a command may start the
            // target and have no reply until it stops. If it cannot be sent, the command is not
            // run.
            if (sendRaw(kAck)) runCommand(event.payload);
            break;
        case InboundEvent::Kind::BadChecksum:
            sendRaw(kNak);
            break;
        case InboundEvent::Kind::Oversized:
            // Acknowledged although it is rejected: a '-' would ask the client to send the same
            // oversized packet again.
            if (sendRaw(kAck)) sendPacket(std::string(kErrOversized));
            break;
        case InboundEvent::Kind::Nak:
            if (!lastPacket_.empty()) sendRaw(lastPacket_);
            break;
        case InboundEvent::Kind::Ack:
        case InboundEvent::Kind::Interrupt:  // already halted: nothing to interrupt
            break;
    }
}

void Session::handleWhileRunning() {
    // Only the interrupt and acknowledgements mean something now; a packet waits until the
    // target has stopped (a client in all-stop mode sends none while it runs), up to a limit.
    std::deque<InboundEvent> later;
    // Ends as soon as an interrupt clears running_; events behind it stay queued for the halted
    // state.
    while (!events_.empty() && running_ && !end_) {
        InboundEvent event = std::move(events_.front());
        events_.pop_front();
        switch (event.kind) {
            case InboundEvent::Kind::Interrupt:
                // The target is not called to halt it: with running_ cleared, resume() is simply
                // not called again.
                reportStop(StopEvent::because(StopReason::Interrupted));
                break;
            case InboundEvent::Kind::Nak:
                if (!lastPacket_.empty()) sendRaw(lastPacket_);
                break;
            case InboundEvent::Kind::Ack:
                break;
            default:
                // A client that floods packets while the target runs must not grow the queue
                // without bound; past the limit each is refused at once.
                if (later.size() < kMaxDeferredEvents) {
                    later.push_back(std::move(event));
                } else {
                    refuseWhileRunning(event);
                }
                break;
        }
    }
    // Going from back to front keeps the arrival order: with A and B held and C still queued, B is
    // pushed first and then A, giving A, B, C.
    while (!later.empty()) {
        events_.push_front(std::move(later.back()));
        later.pop_back();
    }
}

void Session::refuseWhileRunning(const InboundEvent& event) {
    switch (event.kind) {
        case InboundEvent::Kind::Packet:
            if (sendRaw(kAck)) {
                sendPacket(commands_.errorReply(
                    kErrBusy, "the target is running and " + std::to_string(kMaxDeferredEvents) +
                                  " packets already wait for it to stop"));
            }
            break;
        case InboundEvent::Kind::BadChecksum:
            sendRaw(kNak);
            break;
        case InboundEvent::Kind::Oversized:
            if (sendRaw(kAck)) sendPacket(std::string(kErrOversized));
            break;
        default:  // acknowledgements and interrupts are never deferred
            break;
    }
}

void Session::runCommand(const std::string& packet) {
    const Outcome outcome = commands_.handle(packet);
    switch (outcome.kind) {
        case Outcome::Kind::Reply:
            sendPacket(outcome.reply);
            break;
        case Outcome::Kind::Continue:
            running_ = true;
            break;
        case Outcome::Kind::Step: {
            const StopEvent stop = target_.step();
            tellConsole();
            reportStop(stop);
            break;
        }
        case Outcome::Kind::Detach:
            sendPacket(outcome.reply);
            if (!end_) end_ = SessionEnd::Detached;
            break;
        case Outcome::Kind::Kill:
            if (!outcome.reply.empty()) sendPacket(outcome.reply);
            if (!end_) end_ = SessionEnd::Killed;
            break;
    }
}

void Session::reportStop(const StopEvent& event) {
    running_ = false;
    for (const std::string& packet : commands_.stopPackets(event)) sendPacket(packet);
}

void Session::tellConsole() {
    const std::string text = target_.consoleOutput();
    if (text.empty() || end_) return;
    std::string packet = "O";
    appendHex(packet, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    sendPacket(packet);
}

// The connection has to be accepted to be refused: left pending, it would keep the listening
// socket ready and make every blocking poll return at once.
void Session::refuseSecondClient() {
    // Closing at once tells a second client plainly that the board is taken.
    FileDescriptor second = acceptClient(listenFd_);
    second.close();
}

}  // namespace debuglink
