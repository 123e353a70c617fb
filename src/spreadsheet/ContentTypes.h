#pragma once
// The content types part of a package ("[Content_Types].xml").
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lorvane::sheet {

struct ContentTypes {
    std::vector<std::pair<std::string, std::string>> defaults;   // extension, content type
    std::vector<std::pair<std::string, std::string>> overrides;  // part name without "/", content type
    std::string typeOf(std::string_view part) const;
    void setOverride(const std::string& part, const std::string& type);
};
ContentTypes parseContentTypes(std::string_view xml);
std::string writeContentTypes(const ContentTypes& ct);

}  // namespace lorvane::sheet
