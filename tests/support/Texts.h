#pragma once
// Small text helpers that several test files share.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lorvane::testing {

inline bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The whole file as bytes ("" when it cannot be read).
inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace lorvane::testing
