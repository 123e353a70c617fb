/*
 * Tells a file's kind from up to its first 512 bytes. It checks for a zip signature first, then a
 * fixed eight-byte compound-file signature, then a BIFF BOF record, then markup after an optional
 * UTF-8 BOM and whitespace. A compound file is reopened and scanned for the UTF-16LE stream name
 * "EncryptedPackage" to tell an encrypted Open XML workbook from a legacy one. A file that cannot
 * be opened throws EngineError; zero bytes read gives Empty.
 */
#include "spreadsheet/BadFileChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "spreadsheet/EngineError.h"

namespace lorvane::sheet {

namespace {

// The stream name "EncryptedPackage" as a compound file directory stores it (UTF-16LE).
bool holdsEncryptedPackage(std::ifstream& in) {
    // Built once: each character followed by a zero byte.
    static const std::string needle = [] {
        std::string s;
        for (char c : std::string_view("EncryptedPackage")) {
            s += c;
            s += '\0';
        }
        return s;
    }();
    // Clears the stream state and rewinds so the scan starts at byte 0.
    in.clear();
    in.seekg(0);
    // Directory sectors can sit anywhere; encrypted workbooks are scanned up to a bound.
    constexpr std::size_t kChunk = 1 << 20, kLimit = 256u << 20;
    std::string buffer;
    std::size_t scanned = 0;
    std::vector<char> chunk(kChunk);
    // The scan stops at end of file or after 256 MiB; a name not found by then counts as a plain
    // compound file.
    while (in && scanned < kLimit) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        // Keeps at most needle.size() bytes of the previous buffer, so a name split across two
        // chunks is still found.
        std::string keep = buffer.size() > needle.size() ? buffer.substr(buffer.size() - needle.size()) : buffer;
        buffer = keep + std::string(chunk.data(), got);
        if (buffer.find(needle) != std::string::npos) return true;
        scanned += got;
    }
    return false;
}

}  // namespace

FileKind sniffFile(const std::string& path, const std::string& displayName) {
    // The first bytes by one read: a stream would fill an 8 KB buffer, and a folder run asks
    // this of every file twice.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once. EACCES and EPERM become NoPermission; every other open failure
        // is reported as not found.
        int err = errno;
        if (err == EACCES || err == EPERM)
            throw EngineError(Failure::NoPermission, "没有权限读取文件“" + displayName + "”。");
        throw EngineError(Failure::FileNotFound, "找不到文件“" + displayName + "”。");
    }
    unsigned char head[512] = {};
    std::size_t n = 0;
    while (n < sizeof head) {
        // pread is retried on EINTR and stops at end of file or on error, so n can be under 512
        // for short files.
        const ssize_t got = ::pread(fd, head + n, sizeof head - n, static_cast<off_t>(n));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        n += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (n == 0) return FileKind::Empty;
    if (n >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5 || head[2] == 7) &&
        (head[3] == 4 || head[3] == 6 || head[3] == 8))
        return FileKind::Zip;
    static const unsigned char kCfb[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (n >= 8 && std::memcmp(head, kCfb, 8) == 0) {
        // Only compound files are opened a second time.
        std::ifstream in(path, std::ios::binary);
        return holdsEncryptedPackage(in) ? FileKind::EncryptedOoxml : FileKind::Compound;
    }
    // BIFF2/3/4 BOF records: 0x0009, 0x0209, 0x0409, 0x0809 with a plausible length.
    if (n >= 4 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08) &&
        head[3] == 0x00 && head[2] >= 4 && head[2] <= 20)
        return FileKind::BareBiff;
    std::string_view text(reinterpret_cast<const char*>(head), n);
    std::size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '<') {
        std::string lowered;
        // Only 200 bytes from the first '<' are lowered and searched; an XML declaration counts as
        // Html as well.
        for (char c : text.substr(i, 200)) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lowered.find("<html") != std::string::npos || lowered.find("<!doctype html") != std::string::npos ||
            lowered.find("<table") != std::string::npos || lowered.find("<?xml") != std::string::npos)
            return FileKind::Html;
    }
    return FileKind::Unknown;
}

}  // namespace lorvane::sheet
