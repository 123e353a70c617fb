/*
 * Writes and reads lock files beside workbooks in LibreOffice's one-line format, and looks for
 * Office's ~$ owner files too. take first asks otherLockHolder, then creates the lock exclusively
 * with this process's id after kOwnMark in the profile field. holderOf reads that field back so
 * that locks of this process, or of a process of this program on this host that is gone, do not
 * count as another holder. The destructor removes the file only while it still carries this
 * process's id.
 */
#include "spreadsheet/FileLock.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace lorvane::sheet {

namespace fs = std::filesystem;

namespace {

// Our locks say who made them in the place LibreOffice keeps its profile address.
constexpr const char* kOwnMark = "lorvane:";

std::string hostName() {
    char buffer[256] = {};
    // One byte less than the buffer is passed, so the zeroed last byte ends the string even when
    // the name is cut.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return "localhost";
    return buffer;
}

std::string readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (!in) return text;
    // At most 4096 bytes are read, and gcount trims to what arrived; a missing file gives an empty
    // text.
    text.resize(4096);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// ",user,host,date,profile;" as LibreOffice writes it.
std::vector<std::string> lockFields(const std::string& text) {
    // Splits on commas up to the first semicolon, dropping line breaks. The leading comma gives an
    // empty first field, so ,u,h,d,lorvane:42; gives user u at 1, host h at 2 and profile
    // lorvane:42 at 4.
    std::vector<std::string> fields;
    std::string field;
    for (char c : text) {
        if (c == ',' || c == ';') {
            fields.push_back(field);
            field.clear();
            if (c == ';') break;
        } else if (c != '\n' && c != '\r') {
            field += c;
        }
    }
    // A text without a semicolon still yields its last field.
    if (!field.empty()) fields.push_back(field);
    return fields;
}

// Signal 0 only checks that the process exists; EPERM means it exists under another user. The pid
// must be positive because 0 or a negative value would address process groups.
bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Who holds a LibreOffice-style lock, or nullopt for ours and for stale locks of this program.
std::optional<std::string> holderOf(const std::string& lockPath) {
    const std::vector<std::string> f = lockFields(readSmallFile(lockPath));
    const std::string user = f.size() > 1 ? f[1] : std::string(), host = f.size() > 2 ? f[2] : std::string();
    const std::string profile = f.size() > 4 ? f[4] : std::string();
    // Only a mark written on this host is judged by process id; one from another host is described
    // by its user like any other lock.
    if (profile.starts_with(kOwnMark) && host == hostName()) {
        // strtol stops at the first non-digit; no digits give 0, which processAlive calls gone, so
        // such a lock counts as stale.
        const long pid = std::strtol(profile.c_str() + std::char_traits<char>::length(kOwnMark), nullptr, 10);
        if (pid == ::getpid() || !processAlive(pid)) return std::nullopt;
        return std::string("另一个Lorvane办公助手");
    }
    // A lock without a user, or an empty or unreadable lock file, still counts as held, just by an
    // unnamed program.
    if (user.empty()) return std::string("另一个程序");
    return "用户“" + user + "”" + (host.empty() ? std::string() : "（" + host + "）") + "的表格程序";
}

std::string userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name) return pw->pw_name;
    return "user";
}

}  // namespace

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    // A failed stat gives the default stamp, whose size of -1 makes known() false.
    if (::stat(path.c_str(), &st) != 0) return {};
    return FileStamp{static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                     static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino)};
}

// Example: /d/a.xlsx gives /d/.~lock.a.xlsx#.
std::string lockPathFor(const std::string& path) {
    const fs::path p(path);
    return (p.parent_path() / (".~lock." + p.filename().string() + "#")).string();
}

std::optional<std::string> otherLockHolder(const std::string& path) {
    std::error_code ec;
    const std::string lock = lockPathFor(path);
    // A lock of this process or a stale one of this program does not end the search: Office's
    // owner files are still looked for.
    if (fs::is_regular_file(lock, ec)) {
        if (auto holder = holderOf(lock)) return holder;
    }
    // Office keeps "~$" before the name, or in place of its first two characters for long names.
    const fs::path p(path);
    const std::string name = p.filename().string();
    // Example: report.xlsx is looked for as ~$report.xlsx and ~$port.xlsx; a name of two
    // characters or fewer gets only the first form. Any such file counts, unread.
    for (const std::string& officeName : {"~$" + name, name.size() > 2 ? "~$" + name.substr(2) : std::string()})
        if (!officeName.empty() && fs::is_regular_file(p.parent_path() / officeName, ec)) return std::string("另一个表格程序");
    return std::nullopt;
}

std::unique_ptr<FileLock> FileLock::take(const std::string& path) {
    if (otherLockHolder(path)) return nullptr;
    const std::string lock = lockPathFor(path);
    char when[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Local time, day.month.year hour:minute.
    std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &local);
    std::ostringstream text;
    // Fields go in the order lockFields reads them, so holderOf and the destructor find kOwnMark
    // and the process id in the profile field.
    text << ',' << userName() << ',' << hostName() << ',' << when << ',' << kOwnMark << ::getpid() << ';';
    const std::string bytes = text.str();
    // O_EXCL fails if any file is already there, and O_NOFOLLOW refuses a symbolic link in the
    // lock's place.
    int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    // One there already: a stale lock of ours is replaced, anyone else's (come since the look above) kept.
    if (fd < 0 && errno == EEXIST && !holderOf(lock)) fd = ::open(lock.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    // A short write leaves no half-written lock: it is removed and no FileLock is made.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!written) {
        ::unlink(lock.c_str());
        return nullptr;
    }
    return std::unique_ptr<FileLock>(new FileLock(lock));
}

FileLock::~FileLock() {
    // Only our own: another program may have replaced a lock it found stale.
    const std::vector<std::string> f = lockFields(readSmallFile(lockPath_));
    // The whole profile field must match, so a lock rewritten by another process of this program,
    // with its own id, is left in place.
    if (f.size() > 4 && f[4] == kOwnMark + std::to_string(::getpid())) ::unlink(lockPath_.c_str());
}

}  // namespace lorvane::sheet
