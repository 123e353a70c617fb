#pragma once
// Two programs must not save over each other's work. A workbook the desktop opens gets a lock
// file beside it in the form office programs keep (".~lock.名单.xlsx#", which LibreOffice also
// honours), and before a workbook is written in place the locks of other programs and any change
// of the file on disk since it was read are looked for.
#include <memory>
#include <optional>
#include <string>

namespace lorvane::sheet {

// What identifies a file's contents on disk without reading them.
struct FileStamp {
    long long modifiedNs = -1, size = -1, inode = -1;
    bool operator==(const FileStamp&) const = default;
    bool known() const { return size >= 0; }
};
// The stamp of `path` now (unknown when it cannot be read).
FileStamp stampOf(const std::string& path);

// Who else holds `path` open, in words for the user ("另一个Lorvane办公助手", "用户“王芳”"), or
// nullopt. Lock files of this process and stale ones of this program (its process is gone) do not count.
std::optional<std::string> otherLockHolder(const std::string& path);

// The lock file of this process on one workbook file, removed when it goes.
class FileLock {
public:
    // Writes the lock beside `path`; null when another program's lock is there or the folder
    // takes no file (a lock is a courtesy: no lock is no failure).
    static std::unique_ptr<FileLock> take(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const std::string& lockPath() const { return lockPath_; }

private:
    explicit FileLock(std::string lockPath) : lockPath_(std::move(lockPath)) {}
    std::string lockPath_;
};

// The lock file name office programs and this one use for `path`.
std::string lockPathFor(const std::string& path);

}  // namespace lorvane::sheet
