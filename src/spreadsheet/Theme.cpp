/*
 * Reads the colour scheme of a theme part and maps a cell format's theme index to an RGB value.
 * SchemeCapture scans the XML and builds a tree only for the first clrScheme inside the first
 * themeElements. It stops the scan by throwing Done once that element closes, or once
 * themeElements closes without one. readThemeColors catches Done, takes the tree and reads each
 * named slot as six hex digits, from srgbClr val or sysClr lastClr. Slots that are missing or
 * cannot be read keep their defaults.
 */
#include "spreadsheet/Theme.h"

#include <charconv>
#include <cstring>

#include "spreadsheet/SheetXmlScanner.h"
#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet {

bool ThemeColors::rgbOf(std::uint32_t themeIndex, std::uint32_t& rgb) const {
    // The scheme has 12 slots, so indices 0..11 pass; the swap below stays within the first four,
    // so the slot it picks is in range too.
    if (themeIndex >= scheme.size()) return false;
    // Swaps each pair: format index 0 reads slot 1 (lt1), 1 reads slot 0 (dk1), 2 reads 3 (lt2), 3
    // reads 2 (dk2); from 4 on both orders agree, so index 4 reads accent1 at slot 4.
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
    // Exactly six hex digits: "FF0000" gives 0xFF0000, while "FFF", an eight-digit value or
    // trailing text fails and leaves `out` unchanged, so the default stays.
    if (ec != std::errc() || end != v + len || len != 6) return false;
    out = parsed;
    return true;
}

// The first <clrScheme> of the first <themeElements>, read up to its end: the fonts and
// effects after it are most of a theme's bytes and say nothing about colours.
class SchemeCapture : public XmlScanner {
public:
    // Thrown out of the callbacks to cut the scan short; readThemeColors catches it.
    struct Done {};
    using XmlScanner::XmlScanner;
    XmlNode take() { return builder_.take(); }

protected:
    void onStart(const char* name, const char** attrs) override {
        // Depth is raised before the checks, so the root is depth 1, themeElements 2 and clrScheme
        // 3.
        ++depth_;
        // Once capture has begun, every nested element goes into the tree whatever its name.
        if (builder_.active()) return builder_.start(name, attrs);
        const std::string_view local = localOf(name);
        // elementsSeen_ makes only the first themeElements count; a later one is ignored.
        if (depth_ == 2 && !elementsSeen_ && local == "themeElements") elementsSeen_ = inElements_ = true;
        else if (depth_ == 3 && inElements_ && local == "clrScheme") builder_.start(name, attrs);
    }
    void onEnd(const char*) override {
        --depth_;
        if (builder_.active()) {
            // When end() returns true the scan stops, skipping the rest of the part.
            if (builder_.end()) throw Done{};
        } else if (depth_ == 1 && inElements_) {
            // Depth 1 after the decrement means themeElements has just closed.
            throw Done{};  // no scheme in it
        }
    }
    void onText(const char* s, int len) override {
        if (builder_.active()) builder_.text(s, len);
    }

private:
    // Drops a namespace prefix: "a:clrScheme" gives "clrScheme".
    static std::string_view localOf(std::string_view name) {
        const auto colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    XmlTreeBuilder builder_;
    int depth_ = 0;
    bool elementsSeen_ = false, inElements_ = false;
};

}  // namespace

ThemeColors readThemeColors(std::string_view xml, const std::string& partName) {
    ThemeColors colors;
    SchemeCapture capture(partName);
    try {
        capture.parseAll(xml);
    } catch (const SchemeCapture::Done&) {
    }
    const XmlNode scheme = capture.take();
    // An empty name means nothing was captured, so every colour keeps its default.
    if (scheme.name.empty()) return colors;
    static constexpr const char* kNames[] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2",
                                             "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
    // kNames lists the slots in the order of the scheme array, so index i fills scheme[i].
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
        const XmlNode* slot = scheme.child(kNames[i]);
        if (!slot) continue;
        // A system colour (windowText, window) carries the value it had when saved.
        if (const XmlNode* rgb = slot->child("srgbClr")) hexAttr(*rgb, "val", colors.scheme[i]);
        else if (const XmlNode* sys = slot->child("sysClr")) hexAttr(*sys, "lastClr", colors.scheme[i]);
    }
    return colors;
}

}  // namespace lorvane::sheet
