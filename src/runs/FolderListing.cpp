#include "runs/FolderListing.h"

#include <algorithm>
#include <filesystem>

#include "base/AutomationError.h"
#include "base/SystemErrorText.h"

namespace lorvane::runs {

namespace fs = std::filesystem;

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// UTF-8 continuation bytes belong to the character before them.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `patterns` holds one pattern or several separated by ';'.
bool matchesAny(std::string_view name, std::string_view patterns) {
    while (true) {
        const std::size_t cut = patterns.find(';');
        if (fileNameMatches(name, patterns.substr(0, cut))) return true;
        if (cut == std::string_view::npos) return false;
        patterns.remove_prefix(cut + 1);
    }
}

}  // namespace

bool naturalLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Numbers compare by value: leading zeros skipped, then the longer run is larger.
            std::size_t ia = i, jb = j;
            while (ia < a.size() && a[ia] == '0') ++ia;
            while (jb < b.size() && b[jb] == '0') ++jb;
            std::size_t ea = ia, eb = jb;
            while (ea < a.size() && digit(a[ea])) ++ea;
            while (eb < b.size() && digit(b[eb])) ++eb;
            if (ea - ia != eb - jb) return ea - ia < eb - jb;
            if (int c = a.substr(ia, ea - ia).compare(b.substr(jb, eb - jb)); c != 0) return c < 0;
            i = ea;
            j = eb;
            continue;
        }
        const char x = lowerAscii(a[i]), y = lowerAscii(b[j]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // equal but for case or leading zeros: a fixed order all the same
}

bool fileNameMatches(std::string_view name, std::string_view pattern) {
    // Iterative wildcard matching with one backtrack point for the last `*`.
    std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '?') {
            ++p;
            ++n;
            while (n < name.size() && continuation(name[n])) ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && lowerAscii(pattern[p]) == lowerAscii(name[n])) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool isHiddenOrLockFileName(std::string_view name) { return name.starts_with("~$") || name.starts_with("."); }

std::vector<std::string> listFolder(const std::string& folder, std::string_view pattern) {
    std::vector<std::pair<std::string, std::string>> found;  // file name, full path
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
            throw AutomationError(errc::kPathNotFound, "找不到文件夹“" + folder + "”。");
        throw AutomationError(errc::kPermission, "无法读取文件夹“" + folder + "”：" + systemErrorText(ec) + "。");
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) throw AutomationError(errc::kPermission, "无法读取文件夹“" + folder + "”：" + systemErrorText(ec) + "。");
        std::string name = it->path().filename().string();
        // Lock files and hidden files are no workbooks of the user's.
        if (isHiddenOrLockFileName(name)) continue;
        if (!matchesAny(name, pattern) || !it->is_regular_file(ec)) continue;
        found.emplace_back(std::move(name), it->path().string());
    }
    // The file system lists in its own (hash) order; users expect the file manager's.
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return naturalLess(x.first, y.first); });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& [name, path] : found) out.push_back(std::move(path));
    return out;
}

}  // namespace lorvane::runs
