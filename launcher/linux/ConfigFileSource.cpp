#include "ConfigFileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// Reads a regular file through its descriptor, which it owns.
class RegularFileBuffer : public std::streambuf {
  public:
    RegularFileBuffer() = default;
    RegularFileBuffer(const RegularFileBuffer&) = delete;
    RegularFileBuffer& operator=(const RegularFileBuffer&) = delete;
    ~RegularFileBuffer() override {
        if (fd >= 0) close(fd);
    }

    // False, holding nothing, when the path cannot be opened or is not a regular file.
    bool open(const std::string& path) {
        // Without O_NONBLOCK, opening a FIFO waits for a writer; a regular file ignores the flag.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        // A folder opens as well; it, a FIFO, a device or a socket holds no lines to read.
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            fd = -1;
        }
        return fd >= 0;
    }

  protected:
    // A read error ends the input like the end of the file.
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t got = 0;
        do {
            got = read(fd, buffer.data(), buffer.size());
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return traits_type::eof();
        setg(buffer.data(), buffer.data(), buffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

  private:
    int fd = -1;
    std::array<char, 8192> buffer{};
};

}  // namespace

std::unique_ptr<std::streambuf> openConfigFile(const std::string& path) {
    auto file = std::make_unique<RegularFileBuffer>();
    if (!file->open(path)) return nullptr;
    return file;
}
