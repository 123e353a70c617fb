#include "spreadsheet/SafeSave.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string_view>

#include "spreadsheet/EngineError.h"
#include "base/SystemErrorText.h"
#include "base/Interruption.h"

namespace lorvane::sheet {

namespace fs = std::filesystem;

namespace {

std::mutex gHookMutex;
std::function<int(SaveStage)> gHook;

int injected(SaveStage stage) {
    std::lock_guard lock(gHookMutex);
    return gHook ? gHook(stage) : 0;
}

// Removes the temporary file unless it was renamed into place.
struct TempFile {
    std::string path;
    int fd = -1;
    int lockFd = -1;  // holds the lock from creation until after the rename
    int slot = -1;    // in the register a program ending at once clears
    bool committed = false;
    ~TempFile() {
        unregisterTempPath(slot);
        if (fd >= 0) ::close(fd);
        if (lockFd >= 0) ::close(lockFd);
        if (!committed && !path.empty()) ::unlink(path.c_str());
    }
};

// When this program started (near enough: when its libraries were initialised). A temporary file
// of ours older than that belongs to a save that ended without cleaning up.
const timespec kProgramStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

constexpr std::string_view kTempMarker = ".lorvane-";

// ".NAME.lorvane-XXXXXX", as mkstemp makes it from our pattern.
bool isOurTempName(std::string_view name) {
    if (name.size() < 2 + kTempMarker.size() + 6 || name.front() != '.') return false;
    const std::size_t marker = name.size() - 6 - kTempMarker.size();
    if (name.substr(marker, kTempMarker.size()) != kTempMarker) return false;
    for (char c : name.substr(name.size() - 6))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// File times come from the kernel's coarse clock, which runs a few milliseconds behind the one
// read at the start: a margin of whole seconds keeps a file made just after the start ours to keep.
bool olderThanProgram(const struct stat& st) { return st.st_mtim.tv_sec < kProgramStart.tv_sec - 1; }

// Removes what killed saves left in `folder`: our own temporary files, older than this program
// and not locked by a save still writing one (every save holds a lock on its file). Once per
// folder and program; nothing here may make a save fail.
void removeStaleTempFiles(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    {
        std::lock_guard lock(mutex);
        if (!cleaned.insert(folder.string()).second) return;
    }
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isOurTempName(it->path().filename().string())) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && olderThanProgram(st) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(it->path().c_str());
        ::close(fd);
    }
}

mode_t currentUmask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

}  // namespace

void setSaveFailureHook(std::function<int(SaveStage)> hook) {
    std::lock_guard lock(gHookMutex);
    gHook = std::move(hook);
}

void throwSaveError(const std::string& target, int err) {
    std::string name = fs::path(target).filename().string();
    std::string folder = fs::path(target).parent_path().string();
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        throw EngineError(Failure::PathNotFound, "无法保存“" + name + "”：文件夹“" + folder + "”不存在。");
    case EACCES:
    case EPERM:
    case EROFS:
        throw EngineError(Failure::NoPermission, "无法保存“" + name + "”：没有写入权限（文件或文件夹是只读的）。原文件未被改动。");
    case ENOSPC:
    case EDQUOT:
        throw EngineError(Failure::Failed, "无法保存“" + name + "”：磁盘空间不足。原文件未被改动。");
    case EISDIR:
        throw EngineError(Failure::NoPermission, "无法保存“" + name + "”：已有同名的文件夹。");
    default:
        throw EngineError(Failure::Failed, "无法保存“" + name + "”：" + systemErrorText(err) + "。原文件未被改动。");
    }
}

void saveFileAtomically(const std::string& target, std::string_view bytes) {
    saveFileAtomically(target, [&](const ByteSink& write) { write(bytes); });
}

std::string checkSaveTarget(const std::string& requested) {
    std::string target = requested;
    std::error_code ec;
    // Saving through a symbolic link replaces the file it points to, not the link.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved.string();
    }
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) throwSaveError(target, ENOENT);
    struct stat existing{};
    bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) throwSaveError(target, EISDIR);
    // A read-only file is not silently replaced, although its folder would allow the rename.
    if (exists && ::access(target.c_str(), W_OK) != 0) throwSaveError(target, errno == EROFS ? EROFS : EACCES);
    return target;
}

void saveFileAtomically(const std::string& requested, const std::function<void(const ByteSink&)>& produce) {
    const std::string target = checkSaveTarget(requested);
    fs::path folder = fs::path(target).parent_path();
    if (folder.empty()) folder = ".";
    struct stat existing{};
    bool exists = ::stat(target.c_str(), &existing) == 0;

    TempFile temp;
    std::string pattern = (folder / ("." + fs::path(target).filename().string() + ".lorvane-XXXXXX")).string();
    if (int err = injected(SaveStage::CreateTemp)) throwSaveError(target, err);
    temp.fd = ::mkstemp(pattern.data());
    if (temp.fd < 0) throwSaveError(target, errno);
    temp.path = pattern;
    std::error_code noPath;
    temp.slot = registerTempPath(fs::absolute(temp.path, noPath).string());
    // The lock tells other programs' clean-up that the file is in use; a second descriptor keeps
    // it past the close that reports a failed write.
    temp.lockFd = ::dup(temp.fd);
    if (temp.lockFd >= 0) ::flock(temp.lockFd, LOCK_EX | LOCK_NB);
    removeStaleTempFiles(folder);
    mode_t mode = exists ? (existing.st_mode & 07777) : (0666 & ~currentUmask());
    ::fchmod(temp.fd, mode);

    if (int err = injected(SaveStage::Write)) throwSaveError(target, err);
    produce([&](std::string_view bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(temp.fd, bytes.data() + done, std::min<std::size_t>(bytes.size() - done, 1 << 24));
            if (n < 0) {
                if (errno == EINTR) continue;
                throwSaveError(target, errno);
            }
            done += static_cast<std::size_t>(n);
        }
    });
    if (int err = injected(SaveStage::Flush)) throwSaveError(target, err);
    if (::fsync(temp.fd) != 0) throwSaveError(target, errno);
    int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) throwSaveError(target, errno);

    if (int err = injected(SaveStage::Rename)) throwSaveError(target, err);
    if (::rename(temp.path.c_str(), target.c_str()) != 0) throwSaveError(target, errno);
    temp.committed = true;
    // The rename itself reaches the disk with the folder's metadata.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace lorvane::sheet
