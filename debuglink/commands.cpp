#include "commands.hpp"

#include <array>
#include <boost/crc.hpp>
#include <optional>
#include <utility>

#include "hex.hpp"
#include "packet_codec.hpp"
#include "registers.hpp"

namespace debuglink {
namespace {

// Error replies carry an errno-style number; the client shows it but gives it no meaning.
constexpr std::string_view kErrMalformed = "E01";
constexpr std::string_view kErrTooLong = "E02";
constexpr std::string_view kErrRegister = "E03";
constexpr std::string_view kErrThread = "E04";
constexpr std::string_view kErrNoResources = "E05";
// Sent for a refused memory access when the client did not ask for error text; see errorReply().
constexpr std::string_view kErrMemory = "E0e";
constexpr std::string_view kOk = "OK";

// Signal numbers of the protocol (not the host's).
constexpr unsigned kSigInt = 2;
// The signal for a stop that is neither an interrupt nor a fault, so breakpoints, watchpoints and
// steps all report it.
constexpr unsigned kSigTrap = 5;
constexpr unsigned kSigSegv = 11;

// The only thread: a bare-metal core has one.
constexpr std::string_view kThreadId = "1";

// Held in 64 bits so that kAddressMax + 1 is 0x100000000 instead of wrapping to 0.
constexpr std::uint64_t kAddressMax = 0xFFFFFFFFu;
constexpr std::size_t kMaxReadBytes = kMaxPayload / 2;  // two hex digits a byte
constexpr std::uint32_t kMaxWatchLength = 0x8000;       // the largest range a comparator masks

constexpr std::string_view kMonitorHelp =
    "Monitor commands of this server:\n"
    "  help    this text\n"
    "  reset   reset the core and peripherals, halted at the reset vector\n"
    "  why     why the last memory access was refused, and what the target says\n"
    "          of its own stops (a board: its resets and its last fault)\n";

// Both halves are views into `text`, so they are valid only as long as the packet is. The
// separator belongs to neither half, and later ones stay in the second.
std::optional<std::pair<std::string_view, std::string_view>> splitAt(std::string_view text,
                                                                     char separator) {
    const auto at = text.find(separator);
    if (at == std::string_view::npos) return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + 1)};
}

// What follows `prefix` in `packet`, when the packet starts with it.
std::optional<std::string_view> afterPrefix(std::string_view packet, std::string_view prefix) {
    if (!packet.starts_with(prefix)) return std::nullopt;
    return packet.substr(prefix.size());
}

struct AddressLength {
    std::uint32_t address;
    std::uint32_t length;
};

// "ADDR,LENGTH", both hex; the range must not run past the top of the address space.
std::optional<AddressLength> parseAddressLength(std::string_view text) {
    const auto parts = splitAt(text, ',');
    if (!parts) return std::nullopt;
    const auto address = parseHexNumber(parts->first, kAddressMax);
    const auto length = parseHexNumber(parts->second, kAddressMax);
    if (!address || !length) return std::nullopt;
    // Each number is bounded on its own here. Methods that reach target memory also test the sum
    // with fitsAddressSpace(), so that they can answer with a readable refusal instead of a format
    // error.
    return AddressLength{static_cast<std::uint32_t>(*address), static_cast<std::uint32_t>(*length)};
}

bool fitsAddressSpace(const AddressLength& range) {
    // The sum is formed in 64 bits, as 32 would wrap. 0xfffffffe with length 2 ends at 0x100000000
    // and fits; with length 4 it ends at 0x100000002 and does not.
    return std::uint64_t{range.address} + range.length <= kAddressMax + 1;
}

// A reply made of a short prefix and a body. Built by appending: GCC 12 at -O2 raises a false
// -Wrestrict on `"T" + std::string(...)`, the form this replaces.
std::string withPrefix(std::string_view prefix, std::string_view body) {
    std::string reply;
    reply.reserve(prefix.size() + body.size());
    reply.append(prefix);
    reply.append(body);
    return reply;
}

// 'C' and 'S' (alone and as vCont actions) name a signal to deliver first; a bare-metal core has
// none, so it is dropped, but it must still be a signal number.
bool isSignalNumber(std::string_view text) {
    return parseHexNumber(text, 0xFF).has_value();
}

std::string signalReply(unsigned signal) {
    // Two digits, so signal 5 becomes T05. stopReply() appends its fields directly behind them.
    return withPrefix("T", formatHexNumber(signal, 2));
}

std::optional<PointKind> pointKindFromDigit(char digit) {
    switch (digit) {
        case '0':
            return PointKind::SoftwareBreak;
        case '1':
            return PointKind::HardwareBreak;
        case '2':
            return PointKind::WriteWatch;
        case '3':
            return PointKind::ReadWatch;
        case '4':
            return PointKind::AccessWatch;
        default:
            // changePoint() turns this into an empty reply, which tells the client that the kind
            // is not supported.
            return std::nullopt;
    }
}

bool isWatch(PointKind kind) {
    return kind == PointKind::WriteWatch || kind == PointKind::ReadWatch ||
           kind == PointKind::AccessWatch;
}

std::string_view watchKeyword(PointKind kind) {
    switch (kind) {
        case PointKind::ReadWatch:
            return "rwatch";
        case PointKind::AccessWatch:
            return "awatch";
        // Write watchpoints land here. stopReply() asks for a keyword only when the stop reason is
        // Watch.
        default:
            return "watch";
    }
}

// "cannot read 4 bytes at 0xfffffffe: the range runs past the top of the address space".
std::string pastTheTop(std::string_view verb, const AddressLength& range) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about literal + string.
    std::string text = "cannot ";
    text += verb;
    text += ' ';
    text += std::to_string(range.length);
    text += range.length == 1 ? " byte at 0x" : " bytes at 0x";
    text += formatHexNumber(range.address, 8);
    text += ": the range runs past the top of the address space";
    return text;
}

// Error text travels unescaped in a packet: characters that frame packets become '?'.
std::string packetSafe(std::string_view text) {
    std::string safe(text);
    for (char& c : safe) {
        const bool printable = c >= ' ' && c <= '~';
        // '$' and '#' mark the start and end of a packet, '*' a run length and '}' an escape. Each
        // character is replaced by one other, so the length stays the same.
        if (!printable || c == '$' || c == '#' || c == '*' || c == '}') c = '?';
    }
    return safe;
}

// The client's own thread ids: 0 (any), -1 (all) and ours.
bool isOurThread(std::string_view id) {
    return id == "0" || id == "-1" || id == kThreadId;
}

}  // namespace

Outcome CommandHandler::handle(std::string_view packet) {
    if (packet.empty()) return {};
    const std::string_view args = packet.substr(1);
    switch (packet.front()) {
        case '?':
            return {Outcome::Kind::Reply, stopReply(lastStop_)};
        case 'g':
            return {Outcome::Kind::Reply, readAllRegisters()};
        case 'G':
            return {Outcome::Kind::Reply, writeAllRegisters(args)};
        case 'p':
            return {Outcome::Kind::Reply, readOneRegister(args)};
        case 'P':
            return {Outcome::Kind::Reply, writeOneRegister(args)};
        case 'm':
            return {Outcome::Kind::Reply, readMemory(args)};
        case 'M':
            return {Outcome::Kind::Reply, writeMemory(args, DataEncoding::Hex)};
        case 'X':
            return {Outcome::Kind::Reply, writeMemory(args, DataEncoding::Binary)};
        case 'Z':
        case 'z':
            return {Outcome::Kind::Reply, changePoint(packet)};
        case 'H':
            return {Outcome::Kind::Reply, selectThread(args)};
        case 'T':
            return {Outcome::Kind::Reply, std::string(args == kThreadId ? kOk : kErrThread)};
        case 'c':
        case 's':
        case 'C':
        case 'S':
            return resumeAction(packet);
        case 'D':
            return {Outcome::Kind::Detach, std::string(kOk)};
        case 'k':
            return {Outcome::Kind::Kill, {}};
        case 'q':
            return {Outcome::Kind::Reply, queryGeneral(packet)};
        case 'v':
            if (packet == "vCont?") return {Outcome::Kind::Reply, "vCont;c;C;s;S"};
            if (const auto actions = afterPrefix(packet, "vCont;"))
                return resumeFromVCont(*actions);
            if (packet.starts_with("vKill")) return {Outcome::Kind::Kill, std::string(kOk)};
            return {};
        default:
            return {};
    }
}

// The message, if there is one, goes first as console output in hex: "hi" becomes O68690a with its
// newline. The stop reply must come last, because it ends the client's wait for the running
// program.
std::vector<std::string> CommandHandler::stopPackets(const StopEvent& event) {
    // Kept so that a later '?' can report the same stop again.
    lastStop_ = event;
    std::vector<std::string> packets;
    if (!event.message.empty()) {
        const std::string line = event.message + "\n";
        std::string output = "O";
        appendHex(output, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
        packets.push_back(std::move(output));
    }
    packets.push_back(stopReply(event));
    return packets;
}

void CommandHandler::removeAllPoints() {
    // The set is walked in full before it is cleared, and it ends empty whatever removePoint()
    // returns.
    for (const auto& [kind, address, length] : points_) target_.removePoint(kind, address, length);
    points_.clear();
}

// Builds the reply from the event and from the registers as they are now, so a '?' after a
// register write shows the new value.
std::string CommandHandler::stopReply(const StopEvent& event) {
    unsigned signal = kSigTrap;
    if (event.reason == StopReason::Interrupted) signal = kSigInt;
    if (event.reason == StopReason::Fault) signal = kSigSegv;
    std::string reply = signalReply(signal);
    // The registers a client needs first come with the stop, which saves it a round trip.
    for (unsigned number : {reg::kSp, reg::kPc}) {
        // A register the target cannot read is left out, and the client can ask for it later.
        // Values go in target byte order: a four-byte 0x00008124 is sent as 24810000.
        if (const auto value = target_.readRegister(number)) {
            reply += formatHexNumber(number, 2) + ":";
            appendHexLittleEndian(reply, *value, registerBytes(number));
            reply += ";";
        }
    }
    reply += "thread:" + std::string(kThreadId) + ";";
    if (event.reason == StopReason::Watch) {
        // The data address is an ordinary hex number, most significant digit first, unlike the
        // register values above.
        reply += std::string(watchKeyword(event.watchKind)) + ":" +
                 formatHexNumber(event.dataAddress) + ";";
    } else if (event.reason == StopReason::SoftwareBreak && clientReportsSwbreak_) {
        // The field is sent only to a client that announced swbreak+ in qSupported; others just
        // see the trap signal.
        reply += "swbreak:;";
    } else if (event.reason == StopReason::HardwareBreak && clientReportsHwbreak_) {
        reply += "hwbreak:;";
    }
    return reply;
}

std::string CommandHandler::queryGeneral(std::string_view packet) {
    if (const auto supported = afterPrefix(packet, "qSupported")) {
        // The client's features, if any, follow a colon.
        return querySupported(afterPrefix(*supported, ":").value_or(std::string_view{}));
    }
    if (const auto annex = afterPrefix(packet, "qXfer:features:read:")) return readFeatures(*annex);
    if (const auto command = afterPrefix(packet, "qRcmd,")) return monitor(*command);
    if (const auto range = afterPrefix(packet, "qCRC:")) return checksumMemory(*range);
    if (packet == "qC") return withPrefix("QC", kThreadId);
    if (packet == "qfThreadInfo") return withPrefix("m", kThreadId);
    if (packet == "qsThreadInfo") return "l";
    // Attached to a board that was running: a client that quits detaches instead of killing.
    if (packet.starts_with("qAttached")) return "1";
    if (packet == "qOffsets") return "Text=0;Data=0;Bss=0";
    if (packet.starts_with("qSymbol")) return std::string(kOk);
    return {};
}

// Walks the list between semicolons and sets a flag for each known feature; unknown ones are
// passed over. "swbreak+;abc+" sets one flag. Flags are set here but not cleared, so a second
// qSupported can only add to them.
std::string CommandHandler::querySupported(std::string_view features) {
    while (!features.empty()) {
        const auto end = features.find(';');
        const std::string_view feature = features.substr(0, end);
        if (feature == "swbreak+") clientReportsSwbreak_ = true;
        if (feature == "hwbreak+") clientReportsHwbreak_ = true;
        if (feature == "error-message+") clientTakesErrorText_ = true;
        if (end == std::string_view::npos) break;
        features.remove_prefix(end + 1);
    }
    // vContSupported+ tells the client that the s action of vCont? is real, so it single-steps
    // through us instead of planting breakpoints on the instructions it guesses come next.
    return "PacketSize=" + formatHexNumber(kMaxPayload) +
           ";qXfer:features:read+;swbreak+;hwbreak+;vContSupported+";
}

std::string CommandHandler::readFeatures(std::string_view args) {
    const auto parts = splitAt(args, ':');
    // The description is a single document, so a request for any other name is an error.
    if (!parts || parts->first != "target.xml") return "E00";
    const auto range = parseAddressLength(parts->second);
    if (!range) return std::string(kErrMalformed);
    const std::string& xml = targetDescriptionXml();
    // An offset at or past the end gets an empty last chunk, which ends a client's loop when it
    // asks once more than needed.
    if (range->address >= xml.size()) return "l";
    // Escaping can double each byte, so a chunk stays within half the packet limit.
    const std::size_t length = std::min<std::size_t>(range->length, kMaxPayload / 2 - 1);
    const std::string_view chunk = std::string_view(xml).substr(range->address, length);
    // "m" tells the client to ask again from where the chunk ended, "l" that this was the last.
    // With 600 bytes of text and requests of 0x100 bytes, offset 0x200 leaves 88 bytes and is
    // answered with "l".
    const bool last = range->address + chunk.size() >= xml.size();
    return withPrefix(
        last ? "l" : "m",
        escapeBinary({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()}));
}

std::string CommandHandler::monitor(std::string_view hexCommand) {
    const auto bytes = decodeHex(hexCommand);
    if (!bytes) return std::string(kErrMalformed);
    const std::string command(bytes->begin(), bytes->end());
    std::string text;
    if (command == "help" || command.empty()) {
        text = std::string(kMonitorHelp) + target_.monitor("help").value_or("");
    } else if (command == "reset") {
        target_.reset();
        lastStop_ = {};
        text = "reset: halted at the reset vector\n";
    } else if (command == "why") {
        text =
            lastRefusal_.empty() ? std::string("no memory access has been refused") : lastRefusal_;
        text += '\n';
        text += target_.monitor("why").value_or("");
    } else if (const auto answer = target_.monitor(command)) {
        text = *answer;
    } else {
        text = "unknown monitor command \"" + command + "\" (try \"monitor help\")\n";
    }
    if (text.empty()) return std::string(kOk);
    std::string reply;
    appendHex(reply, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    return reply;
}

std::string CommandHandler::checksumMemory(std::string_view args) {
    const auto range = parseAddressLength(args);
    if (!range) return std::string(kErrMalformed);
    if (!fitsAddressSpace(*range)) return refuseMemory(pastTheTop("read", *range));
    // The client's checksum: CRC-32, polynomial 0x04C11DB7, most significant bit first,
    // start value all ones, no final inversion.
    boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, false, false> crc;
    std::array<std::uint8_t, 4096> chunk{};
    std::uint32_t done = 0;
    // Reads in pieces so that the range may be far larger than the buffer: 10000 bytes take 4096,
    // 4096 and 1808. A length of 0 skips the loop and gives the checksum's start value. One
    // refused piece fails the whole request.
    while (done < range->length) {
        const std::uint32_t size =
            std::min<std::uint32_t>(range->length - done, static_cast<std::uint32_t>(chunk.size()));
        const MemoryResult read =
            target_.readMemory(range->address + done, std::span(chunk).first(size));
        if (!read.done) return refuseMemory(read.refusal);
        crc.process_bytes(chunk.data(), size);
        done += size;
    }
    return withPrefix("C", formatHexNumber(crc.checksum(), 8));
}

// Values follow each other in number order without names or separators, so the client finds a
// register by its position alone. That is why an unreadable one must still fill its full width.
std::string CommandHandler::readAllRegisters() {
    std::string reply;
    for (unsigned number = 0; number < reg::kCount; ++number) {
        if (const auto value = target_.readRegister(number)) {
            appendHexLittleEndian(reply, *value, registerBytes(number));
        } else {
            reply.append(2 * registerBytes(number), 'x');  // the protocol's "unavailable"
        }
    }
    return reply;
}

std::string CommandHandler::writeAllRegisters(std::string_view hex) {
    std::size_t total = 0;
    for (unsigned number = 0; number < reg::kCount; ++number) total += 2 * registerBytes(number);
    // The exact size also guarantees that the substr and remove_prefix calls below stay inside the
    // text.
    if (hex.size() != total) return std::string(kErrMalformed);
    // All values are decoded before the first write, so a malformed packet changes no register.
    std::vector<std::uint64_t> values;
    for (unsigned number = 0; number < reg::kCount; ++number) {
        const unsigned bytes = registerBytes(number);
        const auto value = decodeHexLittleEndian(hex.substr(0, 2 * bytes), bytes);
        if (!value) return std::string(kErrMalformed);
        values.push_back(*value);
        hex.remove_prefix(2 * bytes);
    }
    for (unsigned number = 0; number < reg::kCount; ++number) {
        // A refusal ends the loop here, and the registers with lower numbers have already been
        // written by then.
        if (!target_.writeRegister(number, values[number])) return std::string(kErrRegister);
    }
    return std::string(kOk);
}

std::string CommandHandler::readOneRegister(std::string_view args) {
    // The number is hex, and the bound refuses those past the last register, so registerBytes()
    // gets a known one.
    const auto number = parseHexNumber(args, reg::kCount - 1);
    if (!number) return std::string(kErrRegister);
    const auto regNumber = static_cast<unsigned>(*number);
    std::string reply;
    if (const auto value = target_.readRegister(regNumber)) {
        appendHexLittleEndian(reply, *value, registerBytes(regNumber));
    } else {
        reply.append(2 * registerBytes(regNumber), 'x');
    }
    return reply;
}

std::string CommandHandler::writeOneRegister(std::string_view args) {
    const auto parts = splitAt(args, '=');
    if (!parts) return std::string(kErrMalformed);
    // The register number is written as plain hex, while the value after '=' is in target byte
    // order, lowest byte first.
    const auto number = parseHexNumber(parts->first, reg::kCount - 1);
    if (!number) return std::string(kErrRegister);
    const auto regNumber = static_cast<unsigned>(*number);
    const auto value = decodeHexLittleEndian(parts->second, registerBytes(regNumber));
    if (!value) return std::string(kErrMalformed);
    return std::string(target_.writeRegister(regNumber, *value) ? kOk : kErrRegister);
}

std::string CommandHandler::readMemory(std::string_view args) {
    const auto range = parseAddressLength(args);
    if (!range || range->length == 0) return std::string(kErrMalformed);
    // Tested before the buffer is made, so a huge length is not allocated, and the reply, at two
    // digits a byte, stays within the packet limit.
    if (range->length > kMaxReadBytes) return std::string(kErrTooLong);
    if (!fitsAddressSpace(*range)) return refuseMemory(pastTheTop("read", *range));
    std::vector<std::uint8_t> bytes(range->length);
    const MemoryResult read = target_.readMemory(range->address, bytes);
    // A refused read sends none of the bytes, so the client does not get a partly filled answer.
    if (!read.done) return refuseMemory(read.refusal);
    std::string reply;
    appendHex(reply, bytes);
    return reply;
}

std::string CommandHandler::writeMemory(std::string_view args, DataEncoding encoding) {
    // The first ':' ends the address and length, which are hex and cannot contain one. Binary data
    // may hold further colons, and they stay in the second part.
    const auto parts = splitAt(args, ':');
    if (!parts) return std::string(kErrMalformed);
    const auto range = parseAddressLength(parts->first);
    const auto bytes =
        encoding == DataEncoding::Hex ? decodeHex(parts->second) : unescapeBinary(parts->second);
    // The length is compared with the decoded bytes, not with the text: hex uses two characters a
    // byte, and in binary an escaped byte takes two as well. A mismatch is refused before anything
    // is written.
    if (!range || !bytes || bytes->size() != range->length) return std::string(kErrMalformed);
    if (!fitsAddressSpace(*range)) return refuseMemory(pastTheTop("write", *range));
    // The client sends an empty binary write first to learn whether 'X' is understood.
    if (bytes->empty()) return std::string(kOk);
    const MemoryResult written = target_.writeMemory(range->address, *bytes);
    return written.done ? std::string(kOk) : refuseMemory(written.refusal);
}

// Common end of memory requests that fail. The reason is stored even when the client gets just a
// code, so that "monitor why" can show it; a later successful access leaves it in place.
std::string CommandHandler::refuseMemory(std::string refusal) {
    lastRefusal_ = std::move(refusal);
    return errorReply(kErrMemory, lastRefusal_);
}

std::string CommandHandler::errorReply(std::string_view code, std::string_view reason) const {
    // Only a client that asked for error text gets it; others read "E." as garbled data.
    if (clientTakesErrorText_) return std::string("E.").append(packetSafe(reason));
    return std::string(code);
}

// Handles Z (insert) and z (remove), for example Z2,20000010,4 for a write watchpoint on four
// bytes. points_ mirrors what the target has accepted, which makes repeated requests harmless and
// gives removeAllPoints() its list.
std::string CommandHandler::changePoint(std::string_view packet) {
    const bool insert = packet.front() == 'Z';
    if (packet.size() < 2) return std::string(kErrMalformed);
    const auto kind = pointKindFromDigit(packet[1]);
    if (!kind) return {};  // a kind of point this server does not know
    if (packet.size() < 3 || packet[2] != ',') return std::string(kErrMalformed);
    // Conditions and commands after ';' are only sent to servers that ask for them.
    const std::string_view body = packet.substr(3, packet.find(';') - 3);
    const auto range = parseAddressLength(body);
    if (!range) return std::string(kErrMalformed);
    // For breakpoints the last number is the protocol's kind of breakpoint and not a byte count,
    // so the range rules apply to watchpoints alone.
    if (isWatch(*kind) &&
        (range->length == 0 || range->length > kMaxWatchLength || !fitsAddressSpace(*range))) {
        return std::string(kErrMalformed);
    }
    // All three values form the key, so a removal must name the same kind, address and length as
    // the insertion did.
    const Point point{*kind, range->address, range->length};
    if (!insert) {
        // Removing what is not there is not an error: the client may clean up twice.
        if (points_.erase(point) != 0 &&
            !target_.removePoint(*kind, range->address, range->length)) {
            return std::string(kErrMalformed);
        }
        return std::string(kOk);
    }
    // A repeated insertion does not reach the target, so it uses up no second comparator and one
    // removal is enough to undo it.
    if (points_.contains(point)) return std::string(kOk);
    switch (target_.insertPoint(*kind, range->address, range->length)) {
        case PointResult::Done:
            // Recorded only once the target has taken the point, so a failed insertion leaves
            // nothing to remove later.
            points_.insert(point);
            return std::string(kOk);
        case PointResult::Unsupported:
            // Empty means not supported, which differs from the error below, where the kind is
            // known but no comparator is free.
            return {};
        case PointResult::NoResources:
            return std::string(kErrNoResources);
    }
    return std::string(kErrMalformed);
}

std::string CommandHandler::selectThread(std::string_view args) {
    // 'g' picks the thread for register and memory commands and 'c' the one to resume, as in Hg0
    // or Hc-1. With a single thread the choice is checked but not stored.
    if (args.empty() || (args.front() != 'g' && args.front() != 'c')) return {};
    return std::string(isOurThread(args.substr(1)) ? kOk : kErrThread);
}

Outcome CommandHandler::resumeAction(std::string_view packet) {
    const bool step = packet.front() == 's' || packet.front() == 'S';
    std::string_view address = packet.substr(1);
    if (packet.front() == 'C' || packet.front() == 'S') {
        const auto at = address.find(';');
        if (!isSignalNumber(address.substr(0, at)))
            return {Outcome::Kind::Reply, std::string(kErrMalformed)};
        address = at == std::string_view::npos ? std::string_view{} : address.substr(at + 1);
    }
    if (!address.empty()) {
        const auto pc = parseHexNumber(address, kAddressMax);
        if (!pc) return {Outcome::Kind::Reply, std::string(kErrMalformed)};
        if (!target_.writeRegister(reg::kPc, *pc))
            return {Outcome::Kind::Reply, std::string(kErrRegister)};
    }
    return {step ? Outcome::Kind::Step : Outcome::Kind::Continue, {}};
}

Outcome CommandHandler::resumeFromVCont(std::string_view actions) {
    // With one thread the first action applies: it names our thread or, without a thread, all.
    const std::string_view first = actions.substr(0, actions.find(';'));
    const auto [action, thread] =
        splitAt(first, ':').value_or(std::pair{first, std::string_view{}});
    if (!thread.empty() && !isOurThread(thread))
        return {Outcome::Kind::Reply, std::string(kErrThread)};
    if (action == "c" || (action.starts_with('C') && isSignalNumber(action.substr(1))))
        return {Outcome::Kind::Continue, {}};
    if (action == "s" || (action.starts_with('S') && isSignalNumber(action.substr(1))))
        return {Outcome::Kind::Step, {}};
    return {Outcome::Kind::Reply, std::string(kErrMalformed)};
}

}  // namespace debuglink
