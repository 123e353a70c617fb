/*
 * Keeps a stop flag and two fixed registers that cleanUpAtOnce reads from a signal handler: one of
 * child process groups, one of absolute temporary paths. Registering claims the first free slot
 * with a compare-exchange and returns its index; unregistering with that index frees it again. A
 * path slot goes kFree, kFilling, kReady, and the handler reads only kReady slots, so it never
 * sees a path that is still being copied. Folders are removed with raw system calls, one level of
 * recursion per folder.
 */
#include "base/Interruption.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace lorvane {

namespace {

constexpr int kSlots = 16;
// A path and its terminating NUL must fit, so registerTempPath refuses any path of 512 bytes or
// more.
constexpr std::size_t kMaxPath = 512;

std::atomic<bool> gStop{false};
// A stored group g is killed as -g, which reaches every process in that group.
std::atomic<pid_t> gGroups[kSlots];  // 0: free

// kFilling keeps other registrations off a slot and keeps cleanUpAtOnce away from a half-copied
// path.
enum FolderState : int { kFree, kFilling, kReady };
struct FolderSlot {
    std::atomic<int> state{kFree};
    char path[kMaxPath];
};
FolderSlot gFolders[kSlots];

// Removes `name` under the open folder `parent`, folders with all they hold. Only system calls,
// a buffer on the stack and no allocation: it runs inside a signal handler.
void removeTreeAt(int parent, const char* name, int depth) {
    // Unlinking without AT_REMOVEDIR removes files and links; a folder fails with EISDIR or EPERM
    // and goes on below, while any other error (such as ENOENT) ends here. Depth is capped at 24
    // levels, each with its own 2048-byte buffer on the stack.
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth > 24) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    alignas(dirent64) char buffer[2048];
    // Entries removed while the folder is read may hide others: read it again until it is empty.
    for (int pass = 0; pass < 4 && ::unlinkat(parent, name, AT_REMOVEDIR) != 0; ++pass) {
        ::lseek(fd, 0, SEEK_SET);
        // getdents64 packs records of varying length into the buffer; it returns 0 at the end and
        // a negative value on error, and either ends this pass.
        for (ssize_t n; (n = ::getdents64(fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    removeTreeAt(fd, entry->d_name, depth + 1);
            }
    }
    ::close(fd);
}

}  // namespace

bool stopRequested() { return gStop.load(std::memory_order_relaxed); }
bool requestStop() { return gStop.exchange(true); }
void clearStopRequest() { gStop = false; }

// The group must be positive: 0 marks a free slot and cleanUpAtOnce kills only slots holding g >
// 0.
int registerChildGroup(pid_t group) {
    for (int i = 0; i < kSlots; ++i) {
        pid_t free = 0;
        if (gGroups[i].compare_exchange_strong(free, group)) return i;
    }
    return -1;
}

// A slot of -1 from a full register is ignored, so a caller can pass back whatever registration
// returned.
void unregisterChildGroup(int slot) {
    if (slot >= 0) gGroups[slot] = 0;
}

int registerTempPath(const std::string& path) {
    // Only absolute paths are taken, because cleanUpAtOnce resolves them from AT_FDCWD, wherever
    // the working directory is at that moment.
    if (path.size() >= kMaxPath || path.empty() || path.front() != '/') return -1;
    for (int i = 0; i < kSlots; ++i) {
        int free = kFree;
        if (!gFolders[i].state.compare_exchange_strong(free, kFilling)) continue;
        std::memcpy(gFolders[i].path, path.c_str(), path.size() + 1);
        // The release store pairs with the acquire load in cleanUpAtOnce, so the copied path is
        // visible before the slot reads as kReady.
        gFolders[i].state.store(kReady, std::memory_order_release);
        return i;
    }
    return -1;
}

void unregisterTempPath(int slot) {
    if (slot >= 0) gFolders[slot].state = kFree;
}

void cleanUpAtOnce() noexcept {
    // The handler's calls overwrite errno, and the code it interrupted may still read it.
    const int savedErrno = errno;
    for (auto& group : gGroups)
        if (pid_t g = group.load(); g > 0) ::kill(-g, SIGKILL);
    for (auto& folder : gFolders)
        if (folder.state.load(std::memory_order_acquire) == kReady) removeTreeAt(AT_FDCWD, folder.path, 0);
    errno = savedErrno;
}

}  // namespace lorvane
