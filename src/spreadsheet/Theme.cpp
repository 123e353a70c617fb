#include "spreadsheet/Theme.h"

#include <charconv>
#include <cstring>

#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet {

bool ThemeColors::rgbOf(std::uint32_t themeIndex, std::uint32_t& rgb) const {
    if (themeIndex >= scheme.size()) return false;
    static constexpr std::uint32_t kSchemeSlot[] = {1, 0, 3, 2};
    rgb = scheme[themeIndex < 4 ? kSchemeSlot[themeIndex] : themeIndex];
    return true;
}

namespace {

bool hexAttr(const XmlNode& n, const char* name, std::uint32_t& out) {
    const char* v = n.attr(name);
    if (!v) return false;
    const std::size_t len = std::strlen(v);
    std::uint32_t parsed = 0;
    auto [end, ec] = std::from_chars(v, v + len, parsed, 16);
    if (ec != std::errc() || end != v + len || len != 6) return false;
    out = parsed;
    return true;
}

}  // namespace

ThemeColors readThemeColors(std::string_view xml, const std::string& partName) {
    ThemeColors colors;
    const XmlNode root = parseXmlTree(xml, partName);
    const XmlNode* elements = root.child("themeElements");
    const XmlNode* scheme = elements ? elements->child("clrScheme") : nullptr;
    if (!scheme) return colors;
    static constexpr const char* kNames[] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2",
                                             "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const XmlNode* slot = scheme->child(kNames[i]);
        if (!slot) continue;
        // A system colour (windowText, window) carries the value it had when saved.
        if (const XmlNode* rgb = slot->child("srgbClr")) hexAttr(*rgb, "val", colors.scheme[i]);
        else if (const XmlNode* sys = slot->child("sysClr")) hexAttr(*sys, "lastClr", colors.scheme[i]);
    }
    return colors;
}

}  // namespace lorvane::sheet
