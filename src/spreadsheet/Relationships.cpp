// The relationships parts of a package.
#include <charconv>
#include <deque>

#include "spreadsheet/EngineError.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SameBytesCache.h"
#include "spreadsheet/Relationships.h"

namespace lorvane::sheet {

namespace {

// Decodes each "%XY" with two hex digits into one byte and copies everything else, including a '%'
// without two valid hex digits after it.
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int v = 0;
            auto [p, ec] = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
            if (ec == std::errc() && p == s.data() + i + 3) {
                out += static_cast<char>(v);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

}  // namespace

namespace {

// Builds one Relationship per named Relationship child, in document order; absent attributes stay
// empty. Errors from parseXmlTree reach the caller, and parseRawRelationships leaves such a part
// out.
std::vector<Relationship> readRelationships(std::string_view xml, const std::string& partName) {
    XmlNode root = parseXmlTree(xml, partName);
    std::vector<Relationship> out;
    for (const XmlNode& n : root.children) {
        if (n.name.empty() || n.local() != "Relationship") continue;
        Relationship r;
        if (const char* v = n.attr("Id")) r.id = v;
        if (const char* v = n.attr("Type")) r.type = v;
        if (const char* v = n.attr("Target")) r.target = v;
        if (const char* v = n.attr("TargetMode")) r.external = std::string_view(v) == "External";
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

// The packages of one folder mostly hold the same relationship parts: each is parsed once.
std::vector<Relationship> parseRelationships(std::string_view xml, const std::string& partName) {
    // One cache serves the whole program, with a budget of 1 MiB: parts over 128 KiB are parsed
    // every time, and when the held bytes plus results would pass the budget, everything held is
    // dropped. The key is the text alone, so identical parts with different names share one parse.
    static SameBytesCache<std::vector<Relationship>> parsed(1u << 20);
    // The cached vector is const and shared; returning it by value gives each caller its own copy.
    return *parsed.findOrMake(xml, [&] {
        // Four times the XML length is charged as the size of the parsed result.
        return std::pair{std::make_shared<const std::vector<Relationship>>(readRelationships(xml, partName)), 4 * xml.size()};
    });
}

std::string writeRelationships(const std::vector<Relationship>& rels) {
    std::string out(kXmlDeclaration);
    out += "<Relationships xmlns=\"";
    out += ns::kPkgRel;
    out += "\">";
    for (const Relationship& r : rels) {
        out += "<Relationship Id=\"";
        appendEscapedAttr(out, r.id);
        out += "\" Type=\"";
        appendEscapedAttr(out, r.type);
        out += "\" Target=\"";
        appendEscapedAttr(out, r.target);
        out += r.external ? "\" TargetMode=\"External\"/>" : "\"/>";
    }
    out += "</Relationships>";
    return out;
}

// "xl/_rels/workbook.xml.rels" is filed under "xl/workbook.xml" and "_rels/.rels" under "", the
// names that relsPathFor maps back.
RelsByPart parseRawRelationships(const std::unordered_map<std::string, std::string>& raw) {
    RelsByPart out;
    for (const auto& [name, data] : raw) {
        auto pos = name.find("_rels/");
        if (pos == std::string::npos || name.size() < 5 || name.compare(name.size() - 5, 5, ".rels") != 0) continue;
        std::string source = name.substr(0, pos) + name.substr(pos + 6, name.size() - pos - 6 - 5);
        try {
            out[source] = parseRelationships(data, name);
        } catch (const EngineError&) {
            // A damaged relationships part of an unmodelled part is kept as it is.
        }
    }
    return out;
}

std::string relsPathFor(const std::string& part) {
    auto slash = part.rfind('/');
    if (slash == std::string::npos) return "_rels/" + part + ".rels";
    return part.substr(0, slash) + "/_rels/" + part.substr(slash + 1) + ".rels";
}

// The result has no leading slash; ".." never climbs above the root, and empty or "." segments
// vanish, so "/a/./../b" gives "b".
std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
    std::string decoded = percentDecode(target);
    std::string joined;
    if (!decoded.empty() && decoded[0] == '/') {
        joined = decoded.substr(1);
    } else {
        auto slash = sourcePart.rfind('/');
        joined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + decoded;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        auto end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        std::string seg = joined.substr(start, end - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

// Reverses resolveTarget: from "xl/workbook.xml", "xl/styles.xml" becomes "styles.xml" and
// "docProps/core.xml" becomes "/docProps/core.xml".
std::string relativeTarget(const std::string& sourcePart, const std::string& targetPart) {
    auto slash = sourcePart.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1);
    if (!dir.empty() && targetPart.compare(0, dir.size(), dir) == 0) return targetPart.substr(dir.size());
    return "/" + targetPart;
}

bool relTypeIs(std::string_view type, std::string_view last) {
    auto slash = type.rfind('/');
    std::string_view tail = slash == std::string_view::npos ? type : type.substr(slash + 1);
    return tail == last;
}

// Returns the first match or nullptr; the pointer refers into rels.
const Relationship* findRelById(const std::vector<Relationship>& rels, std::string_view id) {
    for (const Relationship& r : rels)
        if (r.id == id) return &r;
    return nullptr;
}

const Relationship* findRelByType(const std::vector<Relationship>& rels, std::string_view last) {
    for (const Relationship& r : rels)
        if (relTypeIs(r.type, last)) return &r;
    return nullptr;
}

// Walks breadth-first: a part is queued only when it is first added to seen, so cycles end and
// each part is walked once. Root relationships resolve against "", external ones and targets
// resolving to an empty name are skipped, and a part with no entry in relsByPart still counts as
// reachable. The root name "" itself is never in the result.
std::set<std::string> reachableParts(const std::vector<Relationship>& rootRels, const RelsByPart& relsByPart) {
    std::set<std::string> seen;
    std::deque<std::string> queue;
    auto visit = [&](const std::string& source, const std::vector<Relationship>& rels) {
        for (const Relationship& r : rels) {
            if (r.external) continue;
            std::string part = resolveTarget(source, r.target);
            if (!part.empty() && seen.insert(part).second) queue.push_back(part);
        }
    };
    visit("", rootRels);
    while (!queue.empty()) {
        std::string part = std::move(queue.front());
        queue.pop_front();
        if (auto it = relsByPart.find(part); it != relsByPart.end()) visit(part, it->second);
    }
    return seen;
}

}  // namespace lorvane::sheet
