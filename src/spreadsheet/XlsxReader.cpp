// Reading an .xlsx/.xlsm package: locate the parts through the relationships, read the
// workbook, styles, shared strings and sheets into the model, and keep everything else.
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "spreadsheet/EngineError.h"
#include "base/NameFolding.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SameBytesCache.h"
#include "spreadsheet/SharedStringsXml.h"
#include "spreadsheet/SheetXmlReader.h"
#include "spreadsheet/XlsxReader.h"
#include "spreadsheet/ZipArchive.h"

namespace lorvane::sheet {

namespace {

std::atomic<std::uint64_t> gPackageIds{1};

[[noreturn]] void badFile(const std::string& display, const std::string& why) {
    throw EngineError(Failure::BadFile, "文件“" + display + "”不是有效的工作簿或已损坏：" + why);
}


// The workbook part named by the package root, or by the content types when the root's
// relationships are unreadable.
std::string locateWorkbook(ZipReader& zip, BookPackage& pkg, std::vector<Relationship>& rootRels) {
    if (zip.has("_rels/.rels")) {
        try {
            rootRels = parseRelationships(zip.read("_rels/.rels"), "_rels/.rels");
        } catch (const EngineError&) {
            pkg.rootRelsBroken = true;
        }
    } else {
        pkg.rootRelsBroken = true;
    }
    if (const Relationship* r = findRelByType(rootRels, "officeDocument"); r && !r->external) {
        std::string part = resolveTarget("", r->target);
        if (zip.has(part)) return part;
    }
    pkg.rootRelsBroken = true;
    for (const auto& [part, type] : pkg.contentTypes.overrides)
        if (type.find(".main+xml") != std::string::npos && type.find("spreadsheetml") != std::string::npos && zip.has(part))
            return part;
    return "xl/workbook.xml";
}

// A styles part as read: the table cells index (each workbook takes its own copy, to add to)
// and what writing it back needs (shared).
struct ReadStyles {
    StyleTable table;
    std::shared_ptr<const StylesPackage> kept;
};

SameBytesCache<ReadStyles>& readStylesByText() {
    static SameBytesCache<ReadStyles> cache(4u << 20);
    return cache;
}

SameBytesCache<ThemeColors>& themeColoursByText() {
    static SameBytesCache<ThemeColors> cache(1u << 20);
    return cache;
}

std::string readAll(ZipReader& zip, const std::string& name, const std::string& display) {
    if (!zip.has(name)) badFile(display, "缺少部件“" + name + "”。");
    return zip.read(name);
}

SheetData::Visibility visibilityOf(const char* state) {
    if (!state) return SheetData::Visibility::Visible;
    if (std::strcmp(state, "hidden") == 0) return SheetData::Visibility::Hidden;
    if (std::strcmp(state, "veryHidden") == 0) return SheetData::Visibility::VeryHidden;
    return SheetData::Visibility::Visible;
}

SheetPackage::Kind sheetKindOf(const Relationship& rel) {
    if (relTypeIs(rel.type, "chartsheet")) return SheetPackage::Kind::Chartsheet;
    if (relTypeIs(rel.type, "dialogsheet")) return SheetPackage::Kind::Dialogsheet;
    if (relTypeIs(rel.type, "xlMacrosheet") || relTypeIs(rel.type, "xlIntlMacrosheet")) return SheetPackage::Kind::Macrosheet;
    return SheetPackage::Kind::Worksheet;
}

// A sheet the workbook lists with an empty relationship id: an office program writes Excel 4
// macro sheets and dialog sheets so when the format cannot hold them. Kept to be listed again.
std::unique_ptr<SheetData> unstoredSheet(const XmlNode& entry, const char* name, std::uint64_t owner) {
    auto sheet = std::make_unique<SheetData>();
    sheet->name = name;
    sheet->visibility = visibilityOf(entry.attr("state"));
    auto kept = std::make_shared<SheetPackage>();
    kept->owner = owner;
    kept->kind = SheetPackage::Kind::Unstored;
    kept->sheetId = static_cast<unsigned>(std::max(0, intAttr(entry, "sheetId", 0)));
    sheet->package = std::move(kept);
    return sheet;
}

void readDefinedNames(const XmlNode& wb, BookData& book) {
    const XmlNode* list = wb.child("definedNames");
    if (!list) return;
    for (const XmlNode& n : list->children) {
        if (n.name.empty() || n.local() != "definedName") continue;
        DefinedName dn;
        for (const auto& [k, v] : n.attrs) {
            if (k == "name") dn.name = v;
            else if (k == "localSheetId") std::from_chars(v.data(), v.data() + v.size(), dn.localSheet);
            else if (k == "hidden") dn.hidden = v == "1" || v == "true";
            else {
                dn.extraAttributes += ' ';
                dn.extraAttributes += k;
                dn.extraAttributes += "=\"";
                appendEscapedAttr(dn.extraAttributes, v);
                dn.extraAttributes += '"';
            }
        }
        dn.formula = n.textContent();
        if (!dn.formula.empty() && dn.formula[0] == '=') dn.formula.erase(0, 1);
        if (dn.localSheet >= static_cast<int>(book.sheets.size())) dn.localSheet = -1;
        if (!dn.name.empty()) book.names.push_back(std::move(dn));
    }
}

// One reading of a package into the model: a list of named steps, each adding to what the
// ones before it read.
class PackageReader {
public:
    PackageReader(const std::string& path, const std::string& displayName, FileFormat format, SheetParsing parsing)
        : zip_(path, displayName), display_(displayName), parsing_(parsing), book_(std::make_unique<BookData>()),
          pkg_(std::make_shared<BookPackage>()), shared_(std::make_shared<DeferredContext>()) {
        pkg_->id = gPackageIds.fetch_add(1);
        pkg_->sourceFormat = format;
        pkg_->entryOrder = zip_.names();
    }

    std::unique_ptr<BookData> read() {
        readContentTypes();
        readWorkbookPart();
        readWorkbookProperties();
        // Styles first: cells refer to them, and a date cell of a 1904 workbook is told by its format.
        readStylesPart();
        readThemePart();
        readSharedStringsPart();
        listModelledParts();
        readSheets();
        readDefinedNames(pkg_->workbookRoot, *book_);
        keepUnmodelledParts();
        noteReachableParts();
        pkg_->modelledParts = std::move(modelled_);
        book_->package = std::move(pkg_);
        return std::move(book_);
    }

private:
    void readContentTypes() {
        if (!zip_.has("[Content_Types].xml")) return;
        pkg_->contentTypes = parseContentTypes(zip_.read("[Content_Types].xml"));
        pkg_->hadContentTypes = true;
    }

    void readWorkbookPart() {
        pkg_->workbookPart = locateWorkbook(zip_, *pkg_, rootRels_);
        if (!zip_.has(pkg_->workbookPart)) badFile(display_, "缺少工作簿部件（" + pkg_->workbookPart + "）。");
        wbRelsPath_ = relsPathFor(pkg_->workbookPart);
        if (!zip_.has(wbRelsPath_)) badFile(display_, "缺少工作簿的关系部件（" + wbRelsPath_ + "）。");
        pkg_->workbookRels = parseRelationships(zip_.read(wbRelsPath_), wbRelsPath_);
        pkg_->workbookRoot = parseXmlTree(readAll(zip_, pkg_->workbookPart, display_), pkg_->workbookPart);
        if (pkg_->workbookRoot.local() != "workbook") badFile(display_, "工作簿部件的内容不是工作簿。");
    }

    void readWorkbookProperties() {
        const XmlNode& wb = pkg_->workbookRoot;
        if (const XmlNode* pr = wb.child("workbookPr")) book_->date1904 = isTrueValue(pr->attr("date1904"));
        if (const XmlNode* calc = wb.child("calcPr")) book_->calcOnLoad = isTrueValue(calc->attr("fullCalcOnLoad"));
        book_->needsRecalc = book_->needsRecalc || book_->calcOnLoad;
        if (const XmlNode* views = wb.child("bookViews"))
            if (const XmlNode* v = views->child("workbookView")) book_->activeSheet = intAttr(*v, "activeTab", 0);
    }

    // The part a workbook relationship of type `type` names, when the package holds it.
    std::optional<std::string> workbookRelated(std::string_view type) {
        const Relationship* r = findRelByType(pkg_->workbookRels, type);
        if (!r || r->external) return std::nullopt;
        std::string part = resolveTarget(pkg_->workbookPart, r->target);
        if (!zip_.has(part)) return std::nullopt;
        return part;
    }

    void readStylesPart() {
        if (auto part = workbookRelated("styles")) {
            const std::string xml = zip_.read(*part);
            auto styles = readStylesByText().findOrMake(xml, [&] {
                auto read = std::make_shared<ReadStyles>();
                auto kept = std::make_shared<StylesPackage>();
                readStyles(xml, *part, read->table, *kept);
                read->kept = std::move(kept);
                // A parsed tree takes several times the bytes of its text.
                return std::pair{std::shared_ptr<const ReadStyles>(std::move(read)), 8 * xml.size()};
            });
            book_->styles = styles->table;
            pkg_->styles = styles->kept;
            pkg_->stylesPart = *part;
        }
    }

    // The theme only for its colours: the part goes back into the file untouched, kept from
    // this one reading.
    void readThemePart() {
        if (auto part = workbookRelated("theme")) {
            themePart_ = {*part, zip_.read(*part)};
            // A theme that does not parse costs its colours, not the workbook.
            try {
                book_->theme = *themeColoursByText().findOrMake(themePart_.second, [&] {
                    return std::pair{std::make_shared<const ThemeColors>(readThemeColors(themePart_.second, *part)), sizeof(ThemeColors)};
                });
            } catch (const EngineError&) {
            }
        }
    }

    // Sheets parsed later need the shared strings after the archive is closed.
    void readSharedStringsPart() {
        shared_->displayName = display_;
        shared_->cap = zip_.limits().perEntry;
        if (auto part = workbookRelated("sharedStrings")) {
            shared_->sharedStrings = readSharedStrings(zip_, *part, book_->strings, shared_->plainTwins);
            pkg_->sharedStringsPart = *part;
        }
    }

    void listModelledParts() {
        modelled_ = {"[Content_Types].xml", pkg_->workbookPart, wbRelsPath_};
        if (!pkg_->stylesPart.empty()) modelled_.insert(pkg_->stylesPart);
        if (!pkg_->sharedStringsPart.empty()) modelled_.insert(pkg_->sharedStringsPart);
        if (pkg_->rootRelsBroken) modelled_.insert("_rels/.rels");
        // The calculation chain lists formula cells; it goes stale with any edit and the reader rebuilds it.
        if (const Relationship* r = findRelByType(pkg_->workbookRels, "calcChain"))
            modelled_.insert(resolveTarget(pkg_->workbookPart, r->target));
    }

    void readSheets() {
        if (const XmlNode* sheets = pkg_->workbookRoot.child("sheets"))
            for (const XmlNode& s : sheets->children)
                if (!s.name.empty() && s.local() == "sheet") readSheetEntry(s);
        if (book_->sheets.empty()) badFile(display_, "工作簿中没有任何工作表。");
        if (book_->activeSheet < 0 || book_->activeSheet >= static_cast<int>(book_->sheets.size())) book_->activeSheet = 0;
    }

    void readSheetEntry(const XmlNode& s) {
        const char* rid = s.attr("id");
        const char* name = s.attr("name");
        const Relationship* rel = rid ? findRelById(pkg_->workbookRels, rid) : nullptr;
        if (!name || !*name) badFile(display_, "有一个工作表没有名称。");
        if (!names_.insert(foldName(name)).second) badFile(display_, "工作表名称“" + std::string(name) + "”重复。");
        if (rid && !*rid) {
            book_->sheets.push_back(unstoredSheet(s, name, pkg_->id));
            return;
        }
        if (!rel || rel->external) badFile(display_, "工作表“" + std::string(name) + "”没有对应的部件。");
        std::string part = resolveTarget(pkg_->workbookPart, rel->target);
        if (!zip_.has(part)) badFile(display_, "缺少工作表“" + std::string(name) + "”的部件（" + part + "）。");
        // A sheet read from the workbook part, the styles, a relationship part or another
        // sheet's part would be written twice over, into a file nothing opens.
        if (modelled_.count(part) || part.ends_with(".rels"))
            badFile(display_, "工作表“" + std::string(name) + "”指向的部件（" + part + "）不是工作表。");
        auto sheet = std::make_unique<SheetData>();
        sheet->name = name;
        sheet->visibility = visibilityOf(s.attr("state"));
        auto kept = std::make_shared<SheetPackage>();
        kept->owner = pkg_->id;
        kept->kind = sheetKindOf(*rel);
        kept->partName = part;
        kept->relId = rid;
        kept->sheetId = static_cast<unsigned>(std::max(0, intAttr(s, "sheetId", 0)));
        readSheetPart(*sheet, *kept);
        sheet->package = std::move(kept);
        book_->sheets.push_back(std::move(sheet));
    }

    // The sheet's relationships and its part: kept whole, left for first use, or read now.
    void readSheetPart(SheetData& sheet, SheetPackage& kept) {
        const std::string& part = kept.partName;
        std::string relsPath = relsPathFor(part);
        if (zip_.has(relsPath)) {
            kept.relsData = zip_.read(relsPath);
            kept.rels = parseRelationships(kept.relsData, relsPath);
            kept.hasRels = true;
            modelled_.insert(relsPath);
        }
        modelled_.insert(part);
        if (kept.kind != SheetPackage::Kind::Worksheet) {
            kept.rawPart = zip_.read(part);
        } else if (parsing_ == SheetParsing::OnFirstUse) {
            kept.deferred = std::make_shared<DeferredWorksheet>(DeferredWorksheet{zip_.readStored(part), shared_});
            sheet.parsePending = true;
        } else {
            SheetReadContext ctx{*book_, shared_->sharedStrings, display_, shared_->plainTwins};
            readWorksheet(zip_, part, ctx, sheet, kept);
        }
    }

    // Everything else is kept byte for byte.
    void keepUnmodelledParts() {
        for (const std::string& name : zip_.names()) {
            if (name.empty() || name.back() == '/' || modelled_.count(name)) continue;
            pkg_->raw.emplace(name, name == themePart_.first ? std::move(themePart_.second) : zip_.read(name));
        }
    }

    void noteReachableParts() {
        RelsByPart relsByPart = parseRawRelationships(pkg_->raw);
        relsByPart[pkg_->workbookPart] = pkg_->workbookRels;
        for (const auto& s : book_->sheets)
            if (s->package->hasRels) relsByPart[s->package->partName] = s->package->rels;
        if (pkg_->rootRelsBroken) {
            rootRels_.clear();
            rootRels_.push_back({"rId1", std::string(ns::kRelBase) + "officeDocument", pkg_->workbookPart, false});
        }
        pkg_->reachableAtRead = reachableParts(rootRels_, relsByPart);
    }

    ZipReader zip_;
    const std::string& display_;
    const SheetParsing parsing_;
    std::unique_ptr<BookData> book_;
    std::shared_ptr<BookPackage> pkg_;
    std::shared_ptr<DeferredContext> shared_;
    std::vector<Relationship> rootRels_;
    std::string wbRelsPath_;
    std::pair<std::string, std::string> themePart_;  // name and bytes, as read for the colours
    std::set<std::string> modelled_;
    std::unordered_set<std::string> names_;
};

}  // namespace

std::unique_ptr<BookData> readXlsxPackage(const std::string& path, const std::string& displayName, FileFormat format,
                                          SheetParsing parsing) {
    return PackageReader(path, displayName, format, parsing).read();
}

}  // namespace lorvane::sheet
