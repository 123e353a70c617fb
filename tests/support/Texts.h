#pragma once
// Small text helpers that several test files share.
#include <filesystem>
#include <fstream>
#include <string>

namespace lorvane::testing {

inline bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The whole file as bytes ("" when it cannot be read). One read, not a character at a time: the
// tests compare whole folders of workbooks before and after every run, under the sanitizer too.
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace lorvane::testing
