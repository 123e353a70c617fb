#pragma once
// Comparing the ASCII names of a package (part names, extensions, error literals) regardless
// of letter case.
#include <cctype>
#include <string_view>

namespace lorvane::sheet {

inline bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// A part name as content types and absolute targets write it ("/xl/a.xml") without its slash.
inline std::string_view stripSlash(std::string_view part) { return !part.empty() && part[0] == '/' ? part.substr(1) : part; }

}  // namespace lorvane::sheet
