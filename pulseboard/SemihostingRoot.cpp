#include "pulseboard/SemihostingRoot.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace pulseboard {
namespace {

constexpr mode_t kNewFileMode = 0644;

// Refused by their spelling, so the message says why; the kernel refuses the rest (links).
void checkSpelling(const std::string& path) {
    if (path.empty()) throw PathOutsideRoot("an empty path");
    if (path.find('\0') != std::string::npos) throw PathOutsideRoot("a path with a NUL byte");
    if (path.front() == '/') throw PathOutsideRoot("an absolute path");
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0) throw PathOutsideRoot("a path with ..");
        start = end + 1;
    }
}

int openBeneath(int folder, const std::string& path, int flags) {
    open_how how{};
    how.flags = static_cast<unsigned>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) != 0 ? kNewFileMode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, folder, path.c_str(), &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    // The kernel's answer for a path that resolves outside the folder.
    if (errno == EXDEV) throw PathOutsideRoot("a path that leads out of the folder");
    return -errno;
}

}  // namespace

SemihostingRoot::SemihostingRoot(const std::filesystem::path& folder) : folder_(folder) {
    descriptor_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0) {
        throw std::runtime_error("cannot open the semihosting root " + folder.string() + ": " +
                                 std::strerror(errno));
    }
}

SemihostingRoot::~SemihostingRoot() {
    ::close(descriptor_);
}

int SemihostingRoot::open(const std::string& path, int flags) const {
    checkSpelling(path);
    return openBeneath(descriptor_, path, flags);
}

int SemihostingRoot::openParent(const std::string& path, std::string& leaf) const {
    checkSpelling(path);
    std::string folder = ".";
    leaf = path;
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) {
        folder = path.substr(0, slash);
        leaf = path.substr(slash + 1);
    }
    if (leaf.empty() || leaf == ".") throw PathOutsideRoot("a path that names a folder");
    return openBeneath(descriptor_, folder, O_PATH | O_DIRECTORY);
}

int SemihostingRoot::remove(const std::string& path) const {
    std::string leaf;
    const int folder = openParent(path, leaf);
    if (folder < 0) return folder;
    const int result = ::unlinkat(folder, leaf.c_str(), 0) == 0 ? 0 : -errno;
    ::close(folder);
    return result;
}

int SemihostingRoot::rename(const std::string& from, const std::string& to) const {
    std::string fromLeaf, toLeaf;
    const int fromFolder = openParent(from, fromLeaf);
    if (fromFolder < 0) return fromFolder;
    int toFolder = -1;
    try {
        toFolder = openParent(to, toLeaf);
    } catch (...) {
        ::close(fromFolder);
        throw;
    }
    int result = toFolder;
    if (toFolder >= 0) {
        result =
            ::renameat(fromFolder, fromLeaf.c_str(), toFolder, toLeaf.c_str()) == 0 ? 0 : -errno;
        ::close(toFolder);
    }
    ::close(fromFolder);
    return result;
}

}  // namespace pulseboard
