#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

namespace qbtest {

// A folder that a test gives a program as its root directory (ProcessRequest::rootDirectory),
// so that the program can run in "/" or in a top-level folder without touching this machine's
// own. The program then runs in a mount namespace of its own (inside a user namespace of its own
// when the tests do not run as root), where this machine's /usr, /proc and library folders are
// bound read-only into the folder; top-level links such as /lib -> usr/lib are copied.
class PrivateRoot {
  public:
    PrivateRoot();

    const std::filesystem::path& path() const { return folder.path(); }
    // Where a path inside the private root lies for this process.
    std::filesystem::path outside(const std::filesystem::path& inside) const;

    // Nothing when this machine lets a program be started in a private root; otherwise why not.
    static std::optional<std::string> unavailableReason();

  private:
    TempDir folder;
};

namespace detail {

// What a forked child needs to enter a private root, worked out before the fork, because the
// child may then only make async-signal-safe calls.
struct RootBind {
    std::string host;                    // this machine's folder
    std::string mountPoint;              // where it appears inside the root
    unsigned long readOnlyRemountFlags;  // with the folder's own nosuid, nodev and such kept
};

struct RootPlan {
    std::string root;
    std::vector<RootBind> binds;
    bool ownUserNamespace = false;
    std::string uidMap;
    std::string gidMap;
};

RootPlan planRoot(const std::filesystem::path& root);

// In the forked child: enters the root and changes into its "/". Returns the name of the call
// that failed (errno tells why), or nullptr.
const char* enterRoot(const RootPlan& plan);

}  // namespace detail

}  // namespace qbtest
