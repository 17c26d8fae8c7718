/*
 * Builds a folder that can serve as a program's root directory and moves a forked child into it.
 * The constructor lays out empty folders and copied links, planRoot works out the mounts while
 * allocating is still allowed, and enterRoot carries the plan out with system calls alone. The
 * constructor and planRoot go through the same folder list with the same test, so each planned
 * bind finds its mount point. The mounts exist only in the child's namespace; for the tests' own
 * process the folders stay empty.
 */
#include "PrivateRoot.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "Process.h"

namespace qbtest {

namespace {

// What a dynamically linked program and the sanitizers' run-time need of this machine.
const char* const kHostFolders[] = {"usr",   "bin",   "sbin",   "lib",
                                    "lib32", "lib64", "libx32", "proc"};

// The text goes out in a single write, because the kernel takes an id map only as a whole; a short
// write counts as failure. The file must already exist.
bool writeWhole(const char* file, const std::string& text) {
    const int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

// A read-only remount of a bind must keep the flags the folder's mount already has: a user
// namespace may not clear them, and the remount would fail.
unsigned long readOnlyRemountFlags(const std::filesystem::path& folder) {
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0) {
        throw std::system_error(errno, std::generic_category(), "statvfs " + folder.string());
    }
    // With MS_BIND, the remount changes the flags of this one mount point and not those of the
    // file system behind it.
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
    for (const auto& [statFlag, mountFlag] : kept) {
        if ((info.f_flag & statFlag) != 0) flags |= mountFlag;
    }
    return flags;
}

}  // namespace

PrivateRoot::PrivateRoot() {
    for (const char* name : kHostFolders) {
        const std::filesystem::path host = std::filesystem::path("/") / name;
        const std::filesystem::path inside = path() / name;
        // The status is that of the entry itself, not of a link's target. A name that this machine
        // lacks is left out.
        const std::filesystem::file_status status = std::filesystem::symlink_status(host);
        if (std::filesystem::is_symlink(status)) {
            std::filesystem::create_symlink(std::filesystem::read_symlink(host), inside);
        } else if (std::filesystem::is_directory(status)) {
            std::filesystem::create_directory(inside);
        }
    }
}

std::filesystem::path PrivateRoot::outside(const std::filesystem::path& inside) const {
    // The leading slash has to go, because appending an absolute path would replace the left side:
    // "/app/x" becomes path() / "app/x".
    return path() / inside.relative_path();
}

std::optional<std::string> PrivateRoot::unavailableReason() {
    // Tried once per process, then remembered. /tmp is not among the host folders, so its absence
    // shows that the program really runs in the new root.
    static const std::optional<std::string> reason = [] {
        const PrivateRoot root;
        ProcessRequest request;
        request.executable = "/bin/sh";
        request.argv = {"sh", "-c", "test -d /proc/self && test ! -e /tmp"};
        request.rootDirectory = root.path();
        const ProcessResult result = runProcess(request);
        return result.status == 0
                   ? std::nullopt
                   : std::optional<std::string>("no private root (status " +
                                                std::to_string(result.status) + "): " + result.err);
    }();
    return reason;
}

namespace detail {

RootPlan planRoot(const std::filesystem::path& root) {
    RootPlan plan;
    plan.root = root.string();
    for (const char* name : kHostFolders) {
        const std::filesystem::path host = std::filesystem::path("/") / name;
        if (std::filesystem::is_directory(std::filesystem::symlink_status(host))) {
            plan.binds.push_back(
                {host.string(), (root / name).string(), readOnlyRemountFlags(host)});
        }
    }
    // Without root rights, mounting needs a user namespace of its own. For user 1000 the map reads
    // "1000 1000 1": inside id, outside id, and a range of one.
    plan.ownUserNamespace = geteuid() != 0;
    // The same ids inside as outside, so the files the program writes belong to the tests.
    plan.uidMap = std::to_string(geteuid()) + " " + std::to_string(geteuid()) + " 1\n";
    plan.gidMap = std::to_string(getegid()) + " " + std::to_string(getegid()) + " 1\n";
    return plan;
}

const char* enterRoot(const RootPlan& plan) {
    if (plan.ownUserNamespace) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare";
        // An unprivileged process may write gid_map only after setgroups has been denied, so this
        // order matters.
        if (!writeWhole("/proc/self/setgroups", "deny")) return "write setgroups";
        if (!writeWhole("/proc/self/uid_map", plan.uidMap)) return "write uid_map";
        if (!writeWhole("/proc/self/gid_map", plan.gidMap)) return "write gid_map";
    } else if (unshare(CLONE_NEWNS) != 0) {
        return "unshare";
    }
    // Before any bind: nothing done below may reach this machine's own mount table.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "mount private";
    for (const RootBind& bind : plan.binds) {
        const char* mountPoint = bind.mountPoint.c_str();
        // Two calls are needed, because the kernel ignores the read-only flag while it makes a
        // bind.
        if (mount(bind.host.c_str(), mountPoint, nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return "mount bind";
        }
        // Read-only, so that removing the root folder could never reach into the bound folder.
        if (mount(nullptr, mountPoint, nullptr, bind.readOnlyRemountFlags, nullptr) != 0) {
            return "mount read-only";
        }
    }
    // Last, because the paths in the plan are this machine's. chroot leaves the working directory
    // where it was, outside the new root, hence the chdir.
    if (chroot(plan.root.c_str()) != 0) return "chroot";
    if (chdir("/") != 0) return "chdir /";
    return nullptr;
}

}  // namespace detail

}  // namespace qbtest
