#pragma once
// What the file layer keeps of a workbook package beside the engine's model: every part the
// engine does not model, the unmodelled parts of the parts it does, and the identities (part
// names, relationship ids, sheet ids) that keep a saved file consistent with the one read.
#include <cstdint>
#include <memory>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spreadsheet/ContentTypes.h"
#include "spreadsheet/Relationships.h"
#include "spreadsheet/StylesXml.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet {

struct BookPackage {
    std::uint64_t id = 0;  // identity a sheet's package refers to
    FileFormat sourceFormat = FileFormat::Xlsx;
    std::vector<std::string> entryOrder;                 // zip entries in the order read
    std::unordered_map<std::string, std::string> raw;    // entries kept byte for byte
    bool hadContentTypes = false;
    ContentTypes contentTypes;
    bool rootRelsBroken = false;
    std::string workbookPart;
    XmlNode workbookRoot;
    std::vector<Relationship> workbookRels;
    std::string sharedStringsPart, stylesPart;
    std::shared_ptr<const StylesPackage> styles;  // null without a styles part; shared by workbooks with the same one
    std::set<std::string> reachableAtRead;  // parts reachable through relationships when read
    std::set<std::string> modelledParts;     // parts regenerated on writing (never copied raw)
};

// Attributes of a cell the engine does not model (dynamic-array and rich-value markers, the
// <f> attributes of array and data-table formulas), valid while the cell keeps its formula.
struct CellExtra {
    std::uint32_t formula = 0;
    std::string cellAttrs;     // e.g. ` cm="1"`
    std::string formulaAttrs;  // e.g. ` t="array" ref="A1:A3"`
};

struct SheetPackage {
    // Unstored: listed in the workbook with an empty relationship id and no part of its own.
    enum class Kind : std::uint8_t { Worksheet, Chartsheet, Dialogsheet, Macrosheet, Unstored };
    std::uint64_t owner = 0;     // BookPackage::id of the workbook it was read into; 0 = a copy
    Kind kind = Kind::Worksheet;
    std::string partName;        // empty for a copy: gets a new part on writing
    std::string relId;
    unsigned sheetId = 0;
    std::string rawPart;         // the whole part of a sheet that is not a worksheet
    bool hasRels = false;
    std::string relsData;        // the sheet's relationships part as read
    std::vector<Relationship> rels;
    std::string rootName = "worksheet";
    std::vector<std::pair<std::string, std::string>> rootAttrs;
    std::vector<XmlNode> elements;  // top-level elements the engine does not model, in order
    // Each element's place among the worksheet's children: twice its schema position, or one more
    // than twice the position of the element before it for extension wrappers (mc:AlternateContent).
    std::vector<int> elementRanks;
    std::unordered_map<std::uint64_t, CellExtra> cellExtras;
    // The tables of a copy (owner 0), by the relationship id its tableParts name: each is written
    // as a new table part of the workbook the copy is saved in.
    std::map<std::string, std::string> carriedTables;
    // The drawings (pictures, charts, shapes), comments and note shapes of a copy, with every part
    // they lead to, by the name each part had where it was read. Relationships name a carried
    // part by that name as an absolute target ("/xl/drawings/drawing1.xml"); each is written as a
    // new part of the workbook the copy is saved in.
    struct CarriedPart {
        std::string contentType;
        std::string data;
        std::vector<Relationship> rels;
    };
    std::map<std::string, CarriedPart> carriedParts;
    // Notes (legacy comments) put on cells since, by cellKey: kept as texts, not parts, so that
    // a hundred thousand of them cost their texts only; written into the sheet's comments part
    // and note drawing (made when it has none) on saving. One replaces a comment the cell had.
    std::map<std::uint64_t, std::string> addedNotes;
    std::string addedNotesAuthor;
    // Values as read, to tell whether the engine changed them.
    double readDefaultRowHeight = 0;
    int readActiveRow = 1, readActiveColumn = 1;
    // A worksheet not parsed yet: its part as stored and what reading it needs.
    std::shared_ptr<struct DeferredWorksheet> deferred;
};

// Position of a worksheet child element in the schema's sequence; -1 for one that may stand anywhere.
int worksheetChildRank(std::string_view local);

inline std::uint64_t cellKey(int row, int col) { return (static_cast<std::uint64_t>(row) << 16) | static_cast<std::uint64_t>(col); }

// Namespaces and content types used when parts are generated.
namespace ns {
constexpr std::string_view kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr std::string_view kPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr std::string_view kCtWorksheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
constexpr std::string_view kCtSharedStrings = "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
constexpr std::string_view kCtStyles = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
constexpr std::string_view kCtWorkbook = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
constexpr std::string_view kCtWorkbookMacro = "application/vnd.ms-excel.sheet.macroEnabled.main+xml";
constexpr std::string_view kCtTable = "application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml";
constexpr std::string_view kCtRels = "application/vnd.openxmlformats-package.relationships+xml";
}  // namespace ns

// A generated element is written without a prefix; a part whose root uses a prefix (x:worksheet)
// and declares no default namespace gets the prefix's namespace as its default.
inline void adoptDefaultNamespace(XmlNode& root) {
    if (root.attr("xmlns") && std::string_view(root.name).find(':') == std::string_view::npos) return;
    for (const auto& [k, v] : root.attrs)
        if (k == "xmlns") return;
    auto colon = root.name.find(':');
    if (colon == std::string::npos) {
        root.attrs.emplace_back("xmlns", std::string(ns::kMain));
        return;
    }
    std::string prefixAttr = "xmlns:" + root.name.substr(0, colon);
    for (const auto& [k, v] : root.attrs)
        if (k == prefixAttr) {
            std::string value = v;
            root.attrs.emplace_back("xmlns", value);
            return;
        }
    root.attrs.emplace_back("xmlns", std::string(ns::kMain));
}

// The prefix bound to the relationships namespace on a root element ("r"), adding one when missing.
inline std::string relationshipPrefix(XmlNode& root) {
    for (const auto& [k, v] : root.attrs)
        if (k.rfind("xmlns:", 0) == 0 && v.size() >= 14 && v.compare(v.size() - 14, 14, "/relationships") == 0)
            return k.substr(6);
    root.attrs.emplace_back("xmlns:r", std::string(ns::kRel));
    return "r";
}

}  // namespace lorvane::sheet
