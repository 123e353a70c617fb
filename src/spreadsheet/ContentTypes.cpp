// The content types part of a package.
#include "spreadsheet/AsciiText.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SameBytesCache.h"
#include "spreadsheet/ContentTypes.h"

namespace lorvane::sheet {

// Overrides win over defaults; otherwise the text after the last dot is matched against the
// extension defaults, ignoring case, so "xl/media/image1.PNG" finds a "png" default, and an empty
// string means neither matched.
std::string ContentTypes::typeOf(std::string_view part) const {
    part = stripSlash(part);
    for (const auto& [name, type] : overrides)
        if (equalsNoCase(name, part)) return type;
    auto dot = part.rfind('.');
    if (dot != std::string_view::npos) {
        std::string_view ext = part.substr(dot + 1);
        for (const auto& [e, type] : defaults)
            if (equalsNoCase(e, ext)) return type;
    }
    return {};
}

// A part already listed, in any letter case, has its type replaced in place so the list keeps its
// order; otherwise the part is appended without its leading slash.
void ContentTypes::setOverride(const std::string& part, const std::string& type) {
    std::string_view p = stripSlash(part);
    for (auto& [name, t] : overrides)
        if (equalsNoCase(name, p)) {
            t = type;
            return;
        }
    overrides.emplace_back(std::string(p), type);
}

namespace {

ContentTypes readContentTypes(std::string_view xml) {
    XmlNode root = parseXmlTree(xml, "[Content_Types].xml");
    ContentTypes ct;
    for (const XmlNode& n : root.children) {
        // Nameless nodes are skipped, and so are entries lacking ContentType.
        if (n.name.empty()) continue;
        const char* type = n.attr("ContentType");
        if (!type) continue;
        if (n.local() == "Default") {
            if (const char* ext = n.attr("Extension")) ct.defaults.emplace_back(ext, type);
        } else if (n.local() == "Override") {
            // The leading slash is dropped so that names match the form typeOf and setOverride
            // look up.
            if (const char* part = n.attr("PartName")) ct.overrides.emplace_back(std::string(stripSlash(part)), type);
        }
    }
    return ct;
}

}  // namespace

// The packages of one folder mostly list the same parts: each list is parsed once.
ContentTypes parseContentTypes(std::string_view xml) {
    static SameBytesCache<ContentTypes> parsed(1u << 20);
    // Each entry is charged four times its XML size against the cache budget, and callers get
    // their own copy of the shared parsed value.
    return *parsed.findOrMake(xml, [&] { return std::pair{std::make_shared<const ContentTypes>(readContentTypes(xml)), 4 * xml.size()}; });
}

std::string writeContentTypes(const ContentTypes& ct) {
    std::string out(kXmlDeclaration);
    out += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
    for (const auto& [ext, type] : ct.defaults) {
        out += "<Default Extension=\"";
        appendEscapedAttr(out, ext);
        out += "\" ContentType=\"";
        appendEscapedAttr(out, type);
        out += "\"/>";
    }
    for (const auto& [part, type] : ct.overrides) {
        // The slash removed on reading is written back here.
        out += "<Override PartName=\"/";
        appendEscapedAttr(out, part);
        out += "\" ContentType=\"";
        appendEscapedAttr(out, type);
        out += "\"/>";
    }
    out += "</Types>";
    return out;
}

}  // namespace lorvane::sheet
