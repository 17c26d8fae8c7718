#include "pulseboard/SemihostingHost.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <vector>

#include "board/Types.h"

namespace pulseboard {
namespace {

using board::BoardError;
using board::SemihostingTarget;

// The operations, by their numbers in r0.
enum Operation : std::uint32_t {
    kOpen = 0x01,
    kClose = 0x02,
    kWriteC = 0x03,
    kWrite0 = 0x04,
    kWrite = 0x05,
    kRead = 0x06,
    kReadC = 0x07,
    kIsError = 0x08,
    kIsTty = 0x09,
    kSeek = 0x0A,
    kFlen = 0x0C,
    kTmpnam = 0x0D,
    kRemove = 0x0E,
    kRename = 0x0F,
    kClock = 0x10,
    kTime = 0x11,
    kSystem = 0x12,
    kErrno = 0x13,
    kGetCmdline = 0x15,
    kHeapInfo = 0x16,
    kExit = 0x18,
    kExitExtended = 0x20,
    kElapsed = 0x30,
    kTickFreq = 0x31,
};

constexpr std::array<std::pair<std::uint32_t, const char*>, 24> kNames{{
    {kOpen, "SYS_OPEN"},
    {kClose, "SYS_CLOSE"},
    {kWriteC, "SYS_WRITEC"},
    {kWrite0, "SYS_WRITE0"},
    {kWrite, "SYS_WRITE"},
    {kRead, "SYS_READ"},
    {kReadC, "SYS_READC"},
    {kIsError, "SYS_ISERROR"},
    {kIsTty, "SYS_ISTTY"},
    {kSeek, "SYS_SEEK"},
    {kFlen, "SYS_FLEN"},
    {kTmpnam, "SYS_TMPNAM"},
    {kRemove, "SYS_REMOVE"},
    {kRename, "SYS_RENAME"},
    {kClock, "SYS_CLOCK"},
    {kTime, "SYS_TIME"},
    {kSystem, "SYS_SYSTEM"},
    {kErrno, "SYS_ERRNO"},
    {kGetCmdline, "SYS_GET_CMDLINE"},
    {kHeapInfo, "SYS_HEAPINFO"},
    {kExit, "SYS_EXIT"},
    {kExitExtended, "SYS_EXIT_EXTENDED"},
    {kElapsed, "SYS_ELAPSED"},
    {kTickFreq, "SYS_TICKFREQ"},
}};

// The reason code of an application's own, successful end; any other reason fails the run.
constexpr std::uint32_t kApplicationExit = 0x20026;
constexpr int kFailedExit = 1;
constexpr std::uint32_t kFailed = 0xFFFFFFFF;  // -1, the convention's failure
constexpr std::uint32_t kCentisecondsPerSecond = 100;
// A string the program hands over ends within RAM's size, or it is not a string.
constexpr std::uint32_t kLongestString = 64 * 1024;
// The modes of SYS_OPEN, 0 to 11: r, rb, r+, r+b, w, wb, w+, w+b, a, ab, a+, a+b.
constexpr std::uint32_t kModes = 12, kFirstWriteMode = 4, kFirstAppendMode = 8;
constexpr std::array<int, kModes / 2> kModeFlags{O_RDONLY,
                                                 O_RDWR,
                                                 O_WRONLY | O_CREAT | O_TRUNC,
                                                 O_RDWR | O_CREAT | O_TRUNC,
                                                 O_WRONLY | O_CREAT | O_APPEND,
                                                 O_RDWR | O_CREAT | O_APPEND};
// What ":semihosting-features" holds: its magic, then EXIT_EXTENDED and STDOUT_STDERR.
constexpr std::array<std::uint8_t, 5> kFeatures{'S', 'H', 'F', 'B', 0x03};

std::uint32_t word(SemihostingTarget& target, std::uint32_t address) {
    const std::vector<std::uint8_t> bytes = target.read(address, 4);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Parameter block `block`'s words.
std::vector<std::uint32_t> words(SemihostingTarget& target, std::uint32_t block, unsigned count) {
    std::vector<std::uint32_t> values;
    for (unsigned k = 0; k < count; ++k) values.push_back(word(target, block + 4 * k));
    return values;
}

std::string text(SemihostingTarget& target, std::uint32_t address, std::uint32_t length) {
    const std::vector<std::uint8_t> bytes = target.read(address, length);
    return {bytes.begin(), bytes.end()};
}

std::string nulTerminated(SemihostingTarget& target, std::uint32_t address) {
    std::string found;
    for (std::uint32_t at = address; found.size() < kLongestString; ++at) {
        const std::uint8_t c = target.read(at, 1)[0];
        if (c == 0) return found;
        found.push_back(static_cast<char>(c));
    }
    throw BoardError("semihosting SYS_WRITE0: no end to the string at " + board::hex(address));
}

std::string quoted(const std::string& path) {
    return "\"" + path + "\"";
}

}  // namespace

std::optional<std::string> semihostingOperationName(std::uint32_t operation) {
    for (const auto& [number, name] : kNames) {
        if (number == operation) return name;
    }
    return std::nullopt;
}

SemihostingHost::SemihostingHost(Console console, std::optional<std::filesystem::path> root,
                                 std::string commandLine)
    : console_(console), commandLine_(std::move(commandLine)) {
    if (root) root_ = std::make_unique<SemihostingRoot>(*root);
    handles_[1] = {Kind::Out};
    handles_[2] = {Kind::Err};
}

SemihostingHost::~SemihostingHost() {
    for (const auto& [number, handle] : handles_) {
        if (handle.kind == Kind::File) ::close(handle.fd);
    }
}

board::SemihostingReply SemihostingHost::call(std::uint32_t operation, std::uint32_t argument,
                                              SemihostingTarget& target) {
    board::SemihostingReply reply;
    switch (operation) {
        case kWriteC:
            console_.out.put(static_cast<char>(target.read(argument, 1)[0]));
            console_.out.flush();
            break;
        case kWrite0:
            console_.out << nulTerminated(target, argument);
            console_.out.flush();
            break;
        case kWrite:
            reply.r0 = write(argument, target);
            break;
        case kRead:
            reply.r0 = read(argument, target);
            break;
        case kReadC:
            reply.r0 = readChar();
            break;
        case kOpen:
            reply.r0 = open(argument, target);
            break;
        case kClose:
            reply.r0 = close(word(target, argument));
            break;
        case kIsTty:
            reply.r0 = isTerminal(word(target, argument));
            break;
        case kSeek:
            reply.r0 = seek(argument, target);
            break;
        case kFlen:
            reply.r0 = length(word(target, argument));
            break;
        case kRemove:
            reply.r0 = remove(argument, target);
            break;
        case kRename:
            reply.r0 = rename(argument, target);
            break;
        case kIsError:
            reply.r0 = static_cast<std::int32_t>(word(target, argument)) < 0 ? 1 : 0;
            break;
        case kClock:
            reply.r0 = static_cast<std::uint32_t>(target.seconds() * kCentisecondsPerSecond);
            break;
        case kTime:
            reply.r0 = static_cast<std::uint32_t>(std::time(nullptr));
            break;
        case kElapsed: {
            std::array<std::uint8_t, 8> ticks{};
            const board::Cycles cycles = target.cycles();
            for (unsigned k = 0; k < ticks.size(); ++k) {
                ticks[k] = static_cast<std::uint8_t>(cycles >> (8 * k));
            }
            target.write(argument, ticks);
            break;
        }
        case kTickFreq:
            reply.r0 = target.cyclesPerSecond();
            break;
        case kErrno:
            reply.r0 = static_cast<std::uint32_t>(errno_);
            break;
        case kGetCmdline:
            reply.r0 = commandLine(argument, target);
            break;
        case kHeapInfo: {
            // Heap and stack base and limit all 0: the program's own defaults apply.
            const std::array<std::uint8_t, 16> unknown{};
            target.write(word(target, argument), unknown);
            break;
        }
        case kExit:
            // On a 32-bit core r1 holds the reason itself, with no room for a status.
            reply.exitStatus = argument == kApplicationExit ? 0 : kFailedExit;
            break;
        case kExitExtended: {
            const std::vector<std::uint32_t> block = words(target, argument, 2);
            reply.exitStatus =
                block[0] == kApplicationExit ? static_cast<std::int32_t>(block[1]) : kFailedExit;
            break;
        }
        case kSystem:
            throw BoardError(
                "semihosting SYS_SYSTEM is refused: it would run a command on the host");
        default: {
            const std::optional<std::string> known = semihostingOperationName(operation);
            throw BoardError("semihosting operation " +
                             (known
                                  ? *known + " (" + board::hex(operation, 2) + ") is not supported"
                                  : board::hex(operation, 2) + " is unknown"));
        }
    }
    return reply;
}

const SemihostingRoot& SemihostingHost::root(const char* operation, const std::string& path) const {
    if (!root_) {
        throw BoardError(std::string("semihosting ") + operation + " " + quoted(path) +
                         ": file operations are off (--semihosting-root DIR allows them inside "
                         "DIR)");
    }
    return *root_;
}

SemihostingHost::Handle* SemihostingHost::find(std::uint32_t handle) {
    auto where = handles_.find(handle);
    return where == handles_.end() ? nullptr : &where->second;
}

std::uint32_t SemihostingHost::failure(int error) {
    errno_ = error;
    return kFailed;
}

std::uint32_t SemihostingHost::open(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 3);  // name, mode, length
    const std::string path = text(target, args[0], args[2]);
    const std::uint32_t mode = args[1];
    if (mode >= kModes) return failure(EINVAL);
    Handle handle;
    if (path == ":tt") {
        if (mode >= kFirstAppendMode) return 2;
        if (mode >= kFirstWriteMode) return 1;
        handle.kind = Kind::In;
    } else if (path == ":semihosting-features") {
        if (mode >= kFirstWriteMode) return failure(EACCES);
        handle.kind = Kind::Features;
    } else {
        const SemihostingRoot& folder = root("SYS_OPEN", path);
        int fd = -1;
        try {
            fd = folder.open(path, kModeFlags[mode / 2]);
        } catch (const PathOutsideRoot& refused) {
            throw BoardError("semihosting SYS_OPEN " + quoted(path) + ": refused, " +
                             refused.what() + " may not leave the semihosting root " +
                             folder.folder().string());
        }
        if (fd < 0) return failure(-fd);
        handle.fd = fd;
    }
    const std::uint32_t number = nextHandle_++;
    handles_[number] = handle;
    return number;
}

std::uint32_t SemihostingHost::close(std::uint32_t number) {
    Handle* handle = find(number);
    if (handle == nullptr) return failure(EBADF);
    if (handle->kind == Kind::File) ::close(handle->fd);
    handles_.erase(number);
    return 0;
}

std::uint32_t SemihostingHost::write(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 3);  // handle, data, length
    Handle* handle = find(args[0]);
    if (handle == nullptr) {
        failure(EBADF);
        return args[2];
    }
    const std::vector<std::uint8_t> bytes = target.read(args[1], args[2]);
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    switch (handle->kind) {
        case Kind::Out:
        case Kind::Err: {
            std::ostream& out = handle->kind == Kind::Out ? console_.out : console_.err;
            out.write(data, static_cast<std::streamsize>(bytes.size()));
            out.flush();
            return 0;
        }
        case Kind::File: {
            std::size_t written = 0;
            while (written < bytes.size()) {
                const ssize_t n = ::write(handle->fd, data + written, bytes.size() - written);
                if (n < 0) {
                    errno_ = errno;
                    break;
                }
                written += static_cast<std::size_t>(n);
            }
            return static_cast<std::uint32_t>(bytes.size() - written);
        }
        default:
            failure(EBADF);
            return args[2];
    }
}

std::uint32_t SemihostingHost::read(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 3);  // handle, buffer, length
    Handle* handle = find(args[0]);
    if (handle == nullptr) {
        failure(EBADF);
        return args[2];
    }
    std::vector<std::uint8_t> bytes(args[2]);
    std::size_t got = 0;
    switch (handle->kind) {
        case Kind::In:
            console_.in.read(reinterpret_cast<char*>(bytes.data()),
                             static_cast<std::streamsize>(bytes.size()));
            got = static_cast<std::size_t>(console_.in.gcount());
            if (console_.in.eof()) console_.in.clear();
            break;
        case Kind::Features:
            while (got < bytes.size() && handle->offset < kFeatures.size()) {
                bytes[got++] = kFeatures[handle->offset++];
            }
            break;
        case Kind::File: {
            const ssize_t n = ::read(handle->fd, bytes.data(), bytes.size());
            if (n < 0) {
                failure(errno);
                return args[2];
            }
            got = static_cast<std::size_t>(n);
            break;
        }
        default:
            failure(EBADF);
            return args[2];
    }
    bytes.resize(got);
    target.write(args[1], bytes);
    return static_cast<std::uint32_t>(args[2] - got);
}

std::uint32_t SemihostingHost::readChar() {
    const int c = console_.in.get();
    if (c == std::char_traits<char>::eof()) {
        console_.in.clear();
        return kFailed;
    }
    return static_cast<std::uint8_t>(c);
}

std::uint32_t SemihostingHost::seek(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 2);  // handle, position
    Handle* handle = find(args[0]);
    if (handle == nullptr) return failure(EBADF);
    if (handle->kind == Kind::Features) {
        handle->offset = args[1];
        return 0;
    }
    if (handle->kind != Kind::File) return failure(ESPIPE);
    if (::lseek(handle->fd, static_cast<off_t>(args[1]), SEEK_SET) < 0) return failure(errno);
    return 0;
}

std::uint32_t SemihostingHost::length(std::uint32_t number) {
    Handle* handle = find(number);
    if (handle == nullptr) return failure(EBADF);
    if (handle->kind == Kind::Features) return kFeatures.size();
    if (handle->kind != Kind::File) return failure(ESPIPE);
    struct stat status {};
    if (::fstat(handle->fd, &status) != 0) return failure(errno);
    return static_cast<std::uint32_t>(status.st_size);
}

std::uint32_t SemihostingHost::isTerminal(std::uint32_t number) {
    Handle* handle = find(number);
    if (handle == nullptr) return failure(EBADF);
    return handle->kind == Kind::In || handle->kind == Kind::Out || handle->kind == Kind::Err;
}

std::uint32_t SemihostingHost::remove(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 2);  // name, length
    const std::string path = text(target, args[0], args[1]);
    const SemihostingRoot& folder = root("SYS_REMOVE", path);
    try {
        const int result = folder.remove(path);
        return result < 0 ? failure(-result) : 0;
    } catch (const PathOutsideRoot& refused) {
        throw BoardError("semihosting SYS_REMOVE " + quoted(path) + ": refused, " + refused.what() +
                         " may not leave the semihosting root " + folder.folder().string());
    }
}

std::uint32_t SemihostingHost::rename(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 4);
    const std::string from = text(target, args[0], args[1]), to = text(target, args[2], args[3]);
    const SemihostingRoot& folder = root("SYS_RENAME", from);
    try {
        const int result = folder.rename(from, to);
        return result < 0 ? failure(-result) : 0;
    } catch (const PathOutsideRoot& refused) {
        throw BoardError("semihosting SYS_RENAME " + quoted(from) + " to " + quoted(to) +
                         ": refused, " + refused.what() + " may not leave the semihosting root " +
                         folder.folder().string());
    }
}

std::uint32_t SemihostingHost::commandLine(std::uint32_t block, SemihostingTarget& target) {
    const std::vector<std::uint32_t> args = words(target, block, 2);  // buffer, its size
    if (commandLine_.size() + 1 > args[1]) return failure(E2BIG);
    std::vector<std::uint8_t> bytes(commandLine_.begin(), commandLine_.end());
    bytes.push_back(0);
    target.write(args[0], bytes);
    const auto length = static_cast<std::uint32_t>(commandLine_.size());
    const std::array<std::uint8_t, 4> size{
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    target.write(block + 4, size);
    return 0;
}

}  // namespace pulseboard
