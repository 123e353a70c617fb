#pragma once
// The relationships parts of a package ("_rels/*.rels"): which part points at which.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lorvane::sheet {

struct Relationship {
    std::string id, type, target;
    bool external = false;
};

std::vector<Relationship> parseRelationships(std::string_view xml, const std::string& partName);
// Relationships by the part they belong to.
using RelsByPart = std::map<std::string, std::vector<Relationship>>;
// The relationships of every "_rels/*.rels" entry among `raw`; a damaged one is left out.
RelsByPart parseRawRelationships(const std::unordered_map<std::string, std::string>& raw);
std::string writeRelationships(const std::vector<Relationship>& rels);
// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" -> "_rels/.rels".
std::string relsPathFor(const std::string& part);
// The part a relationship of `sourcePart` points at ("../media/a.png" from "xl/drawings/d.xml" -> "xl/media/a.png").
std::string resolveTarget(const std::string& sourcePart, const std::string& target);
// The target text for `targetPart` as seen from `sourcePart`.
std::string relativeTarget(const std::string& sourcePart, const std::string& targetPart);
// Relationship types are compared by their last segment, so strict and transitional namespaces both match.
bool relTypeIs(std::string_view type, std::string_view last);
const Relationship* findRelById(const std::vector<Relationship>& rels, std::string_view id);
const Relationship* findRelByType(const std::vector<Relationship>& rels, std::string_view last);

// Parts reachable from the package root through relationships; `relsByPart` holds the
// relationships of the parts that have some.
std::set<std::string> reachableParts(const std::vector<Relationship>& rootRels, const RelsByPart& relsByPart);

}  // namespace lorvane::sheet
