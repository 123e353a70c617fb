// Writing an .xlsx/.xlsm package: the modelled parts generated, every other part copied as it
// was read, and the package kept consistent where sheets were added, copied or deleted.
#include <algorithm>
#include <charconv>
#include <functional>
#include <unordered_set>

#include "spreadsheet/EngineError.h"
#include "base/SheetNameRules.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/CopiedFeatures.h"
#include "spreadsheet/Notes.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SharedStringsXml.h"
#include "spreadsheet/SheetXmlWriter.h"
#include "spreadsheet/StructureShift.h"
#include "spreadsheet/XlsxWriter.h"
#include "spreadsheet/ParallelFor.h"
#include "spreadsheet/ZipArchive.h"

namespace lorvane::sheet {

namespace {

constexpr std::string_view kCtChartsheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml";

bool isSheetRel(const Relationship& r) {
    return relTypeIs(r.type, "worksheet") || relTypeIs(r.type, "chartsheet") || relTypeIs(r.type, "dialogsheet") ||
           relTypeIs(r.type, "xlMacrosheet") || relTypeIs(r.type, "xlIntlMacrosheet");
}

// Where each sheet goes in the package being written.
struct SheetPlan {
    const SheetData* sheet = nullptr;
    const SheetPackage* kept = nullptr;  // its package, when it can be written as read
    bool own = false;                    // read from this workbook's package, part and relationships reusable
    bool raw = false;                    // a chartsheet or other sheet kept whole
    bool unstored = false;               // listed with an empty relationship id, no part written
    std::string part, relId, relType;
    unsigned sheetId = 0;
    std::vector<Relationship> rels;             // relationships written for it
    std::vector<std::string> droppedRelIds;     // relationships of the original that did not come along
    // Notes added to the sheet: the parts they go into, what those parts held (null: new), the
    // relationship a <legacyDrawing> added to the sheet names, whether the relationships changed.
    std::string commentsPart, notesDrawingPart, addedLegacyDrawing;
    const std::string* oldComments = nullptr;
    const std::string* oldNotesDrawing = nullptr;
    bool relsChanged = false;
};

std::string nextFree(const std::string& prefix, const std::string& suffix, int& counter,
                     const std::function<bool(const std::string&)>& taken) {
    for (;;) {
        std::string candidate = prefix + std::to_string(counter++) + suffix;
        if (!taken(candidate)) return candidate;
    }
}

// A new name for a part carried by a copy, in the folder and with the extension of its name
// where it was read, numbered after the parts already there ("xl/media/image1.png" -> image3.png).
std::string carriedPartName(const std::string& key, std::map<std::string, int>& counters,
                            const std::unordered_set<std::string>& usedParts) {
    const auto slash = key.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : key.substr(0, slash + 1);
    std::string file = key.substr(folder.size());
    const auto dot = file.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : file.substr(dot);
    std::string stem = file.substr(0, file.size() - ext.size());
    while (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') stem.pop_back();
    if (stem.empty()) stem = "part";
    return nextFree(folder + stem, ext, counters.try_emplace(folder + stem + ext, 1).first->second,
                    [&](const std::string& n) { return usedParts.count(n) > 0; });
}

// Workbook children in the schema's order; -1 for elements that may stand anywhere.
int workbookRank(std::string_view l) {
    static constexpr std::string_view kOrder[] = {
        "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
        "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches",
        "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};
    for (std::size_t i = 0; i < std::size(kOrder); ++i)
        if (kOrder[i] == l) return static_cast<int>(i);
    return -1;
}

void insertByRank(std::vector<XmlNode>& children, XmlNode node) {
    int rank = workbookRank(node.local());
    auto at = children.end();
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->name.empty()) continue;
        int r = workbookRank(it->local());
        if (r > rank) {
            at = it;
            break;
        }
    }
    children.insert(at, std::move(node));
}

XmlNode element(std::string name) {
    XmlNode n;
    n.name = std::move(name);
    return n;
}

std::string textOf(int v) { return std::to_string(v); }

// The first child of the workbook with local name `l`, or null.
XmlNode* childNamed(std::vector<XmlNode>& kids, std::string_view l) {
    for (XmlNode& c : kids)
        if (!c.name.empty() && c.local() == l) return &c;
    return nullptr;
}

// The child with local name `l`, added in its place when missing.
XmlNode& ensureChild(std::vector<XmlNode>& kids, std::string_view l) {
    if (XmlNode* found = childNamed(kids, l)) return *found;
    insertByRank(kids, element(std::string(l)));
    return *childNamed(kids, l);
}

void writeWorkbookPr(std::vector<XmlNode>& kids, bool date1904) {
    XmlNode* pr = childNamed(kids, "workbookPr");
    if (date1904) {
        XmlNode& set = ensureChild(kids, "workbookPr");
        set.removeAttr("date1904");
        set.attrs.emplace_back("date1904", "1");
    } else if (pr) {
        pr->removeAttr("date1904");
    }
}

void writeBookViews(std::vector<XmlNode>& kids, const BookData& book, std::size_t sheetCount) {
    int active = std::clamp(book.activeSheet, 0, static_cast<int>(sheetCount) - 1);
    XmlNode* views = childNamed(kids, "bookViews");
    if (!views) {
        XmlNode v = element("bookViews");
        v.children.push_back(element("workbookView"));
        insertByRank(kids, std::move(v));
        views = childNamed(kids, "bookViews");
    }
    if (XmlNode* view = views->child("workbookView")) {
        view->removeAttr("activeTab");
        if (active) view->setAttr("activeTab", textOf(active));
        if (const char* first = view->attr("firstSheet"); first && std::atoi(first) >= static_cast<int>(sheetCount))
            view->removeAttr("firstSheet");
    }
}

void writeSheets(std::vector<XmlNode>& kids, const std::vector<SheetPlan>& plans, const std::string& r) {
    XmlNode sheets = element("sheets");
    for (const SheetPlan& p : plans) {
        XmlNode s = element("sheet");
        s.attrs.emplace_back("name", p.sheet->name);
        s.attrs.emplace_back("sheetId", std::to_string(p.sheetId));
        if (p.sheet->visibility == SheetData::Visibility::Hidden) s.attrs.emplace_back("state", "hidden");
        else if (p.sheet->visibility == SheetData::Visibility::VeryHidden) s.attrs.emplace_back("state", "veryHidden");
        s.attrs.emplace_back(r + ":id", p.relId);
        sheets.children.push_back(std::move(s));
    }
    if (XmlNode* old = childNamed(kids, "sheets")) *old = std::move(sheets);
    else insertByRank(kids, std::move(sheets));
}

XmlNode definedNameElement(const DefinedName& dn) {
    // Attributes as read, the modelled ones first; extraAttributes holds the rest verbatim.
    XmlNode n = element("definedName");
    n.attrs.emplace_back("name", dn.name);
    if (dn.localSheet >= 0) n.attrs.emplace_back("localSheetId", std::to_string(dn.localSheet));
    if (dn.hidden) n.attrs.emplace_back("hidden", "1");
    if (!dn.extraAttributes.empty()) {
        // Parse the kept attribute text back into pairs through the XML reader.
        XmlNode parsed = parseXmlTree("<x" + dn.extraAttributes + "/>", "workbook.xml");
        for (auto& kv : parsed.attrs) n.attrs.push_back(std::move(kv));
    }
    XmlNode text;
    text.text = dn.formula;
    n.children.push_back(std::move(text));
    return n;
}

void writeDefinedNames(std::vector<XmlNode>& kids, const BookData& book, std::size_t sheetCount) {
    std::erase_if(kids, [](const XmlNode& c) { return !c.name.empty() && c.local() == "definedNames"; });
    XmlNode names = element("definedNames");
    for (const DefinedName& dn : book.names) {
        if (dn.localSheet >= static_cast<int>(sheetCount)) continue;  // its sheet is gone
        names.children.push_back(definedNameElement(dn));
    }
    if (!names.children.empty()) insertByRank(kids, std::move(names));
}

std::string workbookXml(const BookData& book, const std::vector<SheetPlan>& plans, bool recalc) {
    XmlNode root;
    if (book.package) {
        root = book.package->workbookRoot;
    } else {
        root.name = "workbook";
        root.attrs.emplace_back("xmlns", std::string(ns::kMain));
        root.attrs.emplace_back("xmlns:r", std::string(ns::kRel));
    }
    adoptDefaultNamespace(root);
    const std::string r = relationshipPrefix(root);
    auto& kids = root.children;
    auto find = [&](std::string_view l) { return childNamed(kids, l); };
    writeWorkbookPr(kids, book.date1904);
    writeBookViews(kids, book, plans.size());
    writeSheets(kids, plans, r);
    writeDefinedNames(kids, book, plans.size());

    if (recalc) {
        XmlNode* calc = find("calcPr");
        if (!calc) {
            insertByRank(kids, element("calcPr"));
            calc = find("calcPr");
        }
        calc->setAttr("fullCalcOnLoad", "1");
    } else if (XmlNode* calc = find("calcPr")) {
        calc->removeAttr("fullCalcOnLoad");  // every result written is current
    }
    // Workbook-level relationships that no longer exist (calculation chain) have no element to fix.
    std::string out(kXmlDeclaration);
    writeXmlNode(out, root);
    return out;
}

std::string defaultContentTypesXmlType(FileFormat f, const BookPackage* pkg) {
    if (f == FileFormat::Xlsm) return std::string(ns::kCtWorkbookMacro);
    if (pkg) {
        std::string t = pkg->contentTypes.typeOf(pkg->workbookPart);
        // An .xlsm saved as .xlsx loses its macros: the content type must say so too.
        if (!t.empty() && !(pkg->sourceFormat == FileFormat::Xlsm && t == ns::kCtWorkbookMacro)) return t;
    }
    return std::string(ns::kCtWorkbook);
}

// A name XML cannot carry makes a workbook that nothing opens: refused before a byte is written.
void refuseUnwritableSheetNames(const BookData& book) {
    for (std::size_t i = 0; i < book.sheets.size(); ++i)
        if (std::string problem = sheetNameTextProblem(book.sheets[i]->name); !problem.empty())
            throw EngineError(Failure::InvalidArgument, "工作簿中第 " + std::to_string(i + 1) + " 个工作表的名称无法写入文件：" + problem);
}

// One save of a workbook as a package: a list of named steps, each adding to what the ones
// before it decided.
class PackageWriter {
public:
    PackageWriter(const BookData& book, FileFormat format)
        : book_(book), format_(format), pkg_(book.package.get()),
          workbookPart_(pkg_ ? pkg_->workbookPart : "xl/workbook.xml"),
          dropMacros_(format == FileFormat::Xlsx && pkg_ && pkg_->sourceFormat == FileFormat::Xlsm) {}

    void write(const std::function<void(std::string_view)>& sink) {
        collectUsedNames();
        planSheets();
        planWorkbookRelationships();
        generateCarriedParts();
        writeSheetsAndSharedStrings();
        generateWorkbookParts();
        planRootRelationships();
        dropUnreachableParts();
        listWrittenParts();
        buildContentTypes();
        writeArchive(sink);
    }

private:
    // Drawings, comments and what they lead to, carried by copies: new name, part, its relationships.
    struct CarriedOut {
        std::string name;
        const SheetPackage::CarriedPart* part;
        std::vector<Relationship> rels;
    };

    bool partTaken(const std::string& n) const { return usedParts_.count(n) > 0; }
    bool relIdTaken(const std::string& n) const { return usedRelIds_.count(n) > 0; }

    std::string newRelId() {
        std::string id = nextFree("rId", "", relCounter_, [&](const std::string& n) { return relIdTaken(n); });
        usedRelIds_.insert(id);
        return id;
    }

    // Names already in use, so that new parts and relationship ids never collide.
    void collectUsedNames() {
        if (pkg_) {
            for (const std::string& e : pkg_->entryOrder) usedParts_.insert(e);
            for (const Relationship& rel : pkg_->workbookRels) usedRelIds_.insert(rel.id);
        }
        for (const auto& s : book_.sheets)
            if (s->package) maxSheetId_ = std::max(maxSheetId_, s->package->sheetId);
    }

    void planSheets() {
        for (const auto& s : book_.sheets) plans_.push_back(planSheet(*s));
        for (SheetPlan& p : plans_)
            if (p.sheetId == 0) p.sheetId = ++maxSheetId_;
    }

    SheetPlan planSheet(const SheetData& sheet) {
        SheetPlan p;
        p.sheet = &sheet;
        const SheetPackage* kp = sheet.package.get();
        p.kept = kp;
        // Reused as read only once: a second sheet holding the same package is written as a copy.
        p.own = kp && pkg_ && kp->owner == pkg_->id && !kp->partName.empty() && claimedParts_.insert(kp->partName).second;
        p.raw = p.own && kp->kind != SheetPackage::Kind::Worksheet;
        p.unstored = kp && pkg_ && kp->owner == pkg_->id && kp->kind == SheetPackage::Kind::Unstored;
        if (p.unstored) {
            p.sheetId = claimedSheetId(*kp);
        } else if (p.own) {
            p.part = kp->partName;
            p.relId = kp->relId;
            p.sheetId = claimedSheetId(*kp);
            p.rels = kp->rels;
            if (const Relationship* rel = findRelById(pkg_->workbookRels, kp->relId)) p.relType = rel->type;
        } else {
            p.part = nextFree("xl/worksheets/sheet", ".xml", partCounter_, [&](const std::string& n) { return partTaken(n); });
            usedParts_.insert(p.part);
            p.relId = newRelId();
            if (kp) planCopyRelationships(p, *kp);
        }
        if (p.relType.empty()) p.relType = std::string(ns::kRelBase) + "worksheet";
        if (kp && !kp->addedNotes.empty() && !p.raw && !p.unstored) planNotes(p, *kp);
        return p;
    }

    unsigned claimedSheetId(const SheetPackage& kp) {
        return kp.sheetId && claimedIds_.insert(kp.sheetId).second ? kp.sheetId : 0;
    }

    // A copy keeps its links to the outside world and the parts it carries; its parts are
    // written anew, each once however often it is reached.
    void planCopyRelationships(SheetPlan& p, const SheetPackage& kp) {
        std::map<std::string, std::string> placed;  // carried name -> new part
        for (const Relationship& rel : kp.rels) {
            if (rel.external) {
                p.rels.push_back(rel);
            } else if (std::string key = carriedKey(kp, rel); !key.empty()) {
                p.rels.push_back({rel.id, rel.type, relativeTarget(p.part, placeCarried(kp, key, placed)), false});
            } else if (auto table = kp.carriedTables.find(rel.id); table != kp.carriedTables.end()) {
                // Its own tables: new parts under the relationship ids its tableParts name.
                std::string part = nextFree("xl/tables/table", ".xml", tableCounter_, [&](const std::string& n) { return partTaken(n); });
                usedParts_.insert(part);
                p.rels.push_back({rel.id, rel.type, relativeTarget(p.part, part), false});
                carriedTables_.emplace_back(part, &table->second);
            } else {
                p.droppedRelIds.push_back(rel.id);
            }
        }
    }

    // The new part of a carried part, and of the carried parts it leads to.
    std::string placeCarried(const SheetPackage& kp, const std::string& key, std::map<std::string, std::string>& placed) {
        if (auto it = placed.find(key); it != placed.end()) return it->second;
        std::string name = carriedPartName(key, carriedCounters_, usedParts_);
        usedParts_.insert(name);
        placed[key] = name;
        const SheetPackage::CarriedPart& part = kp.carriedParts.at(key);
        std::vector<Relationship> rels;
        for (Relationship r : part.rels) {
            if (std::string nested = carriedKey(kp, r); !nested.empty()) r.target = relativeTarget(name, placeCarried(kp, nested, placed));
            rels.push_back(std::move(r));
        }
        carriedOut_.push_back({name, &part, std::move(rels)});
        return name;
    }

    // The parts a sheet's added notes go into: its comments part and the note drawing its
    // <legacyDrawing> names, or new ones.
    void planNotes(SheetPlan& p, const SheetPackage& kp) {
        std::string legacyId;
        for (const XmlNode& n : kp.elements)
            if (n.local() == "legacyDrawing") legacyId = relIdOf(n);
        if (std::find(p.droppedRelIds.begin(), p.droppedRelIds.end(), legacyId) != p.droppedRelIds.end()) legacyId.clear();
        for (const Relationship& rel : p.rels) {
            if (rel.external) continue;
            const bool comments = relTypeIs(rel.type, "comments") && p.commentsPart.empty();
            const bool drawing = relTypeIs(rel.type, "vmlDrawing") && !legacyId.empty() && rel.id == legacyId;
            if (!comments && !drawing) continue;
            std::string part = resolveTarget(p.part, rel.target);
            const std::string* held = heldPart(p, kp, rel.id, part);
            if (comments) {
                p.commentsPart = std::move(part);
                p.oldComments = held;
            } else {
                p.notesDrawingPart = std::move(part);
                p.oldNotesDrawing = held;
            }
        }
        if (p.commentsPart.empty()) {
            p.commentsPart = nextFree("xl/comments", ".xml", commentsCounter_, [&](const std::string& n) { return partTaken(n); });
            usedParts_.insert(p.commentsPart);
            p.rels.push_back({sheetRelId(p), std::string(ns::kRelBase) + "comments", relativeTarget(p.part, p.commentsPart), false});
            p.relsChanged = true;
        }
        if (p.notesDrawingPart.empty()) {
            p.notesDrawingPart = nextFree("xl/drawings/vmlDrawing", ".vml", vmlCounter_, [&](const std::string& n) { return partTaken(n); });
            usedParts_.insert(p.notesDrawingPart);
            p.addedLegacyDrawing = sheetRelId(p);
            p.rels.push_back({p.addedLegacyDrawing, std::string(ns::kRelBase) + "vmlDrawing", relativeTarget(p.part, p.notesDrawingPart), false});
            p.relsChanged = true;
        }
    }

    // What a sheet's part `part` (reached by relationship `relId`) holds now: the package's
    // part for a sheet of this workbook, the carried part for a copy; null when there is none.
    const std::string* heldPart(const SheetPlan& p, const SheetPackage& kp, const std::string& relId, const std::string& part) const {
        if (p.own) {
            auto it = pkg_->raw.find(part);
            return it == pkg_->raw.end() ? nullptr : &it->second;
        }
        const Relationship* rel = findRelById(kp.rels, relId);
        std::string key = rel ? carriedKey(kp, *rel) : std::string();
        return key.empty() ? nullptr : &kp.carriedParts.at(key).data;
    }

    static std::string sheetRelId(const SheetPlan& p) {
        int counter = 1;
        return nextFree("rId", "", counter, [&](const std::string& n) { return findRelById(p.rels, n) != nullptr; });
    }

    // Workbook relationships: those read, less the sheets and the calculation chain, plus the sheets now.
    void planWorkbookRelationships() {
        std::unordered_set<std::string> planRelIds;
        for (const SheetPlan& p : plans_)
            if (!p.unstored) planRelIds.insert(p.relId);
        stylesPart_ = pkg_ && !pkg_->stylesPart.empty() ? pkg_->stylesPart : "";
        sstPart_ = pkg_ && !pkg_->sharedStringsPart.empty() ? pkg_->sharedStringsPart : "";
        if (pkg_) {
            for (const Relationship& rel : pkg_->workbookRels) {
                if (isSheetRel(rel) || relTypeIs(rel.type, "calcChain")) continue;
                if (dropMacros_ && relTypeIs(rel.type, "vbaProject")) continue;
                if (planRelIds.count(rel.id)) continue;  // the id now names a sheet
                wbRels_.push_back(rel);
            }
        }
        for (const SheetPlan& p : plans_)
            if (!p.unstored) wbRels_.push_back({p.relId, p.relType, relativeTarget(workbookPart_, p.part), false});
        if (stylesPart_.empty()) {
            stylesPart_ = "xl/styles.xml";
            addWorkbookRel("styles", stylesPart_);
        }
        if (sstPart_.empty()) {
            sstPart_ = "xl/sharedStrings.xml";
            addWorkbookRel("sharedStrings", sstPart_);
        }
    }

    void addWorkbookRel(const char* type, const std::string& part) {
        std::string id = newRelId();
        wbRels_.push_back({id, std::string(ns::kRelBase) + type, relativeTarget(workbookPart_, part), false});
    }

    // Sheets kept whole, the sheets' relationships, and the parts copies carry.
    void generateCarriedParts() {
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            const SheetPlan& p = plans_[i];
            if (p.unstored) continue;
            if (p.raw) generated_[p.part] = p.kept->rawPart;
            else sheetsToWrite_.push_back(i);
            if (p.own && p.kept->hasRels && !p.relsChanged) generated_[relsPathFor(p.part)] = p.kept->relsData;
            else if (!p.rels.empty()) generated_[relsPathFor(p.part)] = writeRelationships(p.rels);
        }
        for (const auto& [part, xml] : carriedTables_) generated_[part] = *xml;
        for (const CarriedOut& c : carriedOut_) {
            generated_[c.name] = c.part->data;
            if (!c.rels.empty()) generated_[relsPathFor(c.name)] = writeRelationships(c.rels);
        }
        for (std::size_t i = 0; i < plans_.size(); ++i)
            if (!plans_[i].commentsPart.empty()) {
                notesOf_.push_back(i);
                generated_.erase(plans_[i].commentsPart);  // what a copy carried: written anew with the notes
                generated_.erase(plans_[i].notesDrawingPart);
                if (!plans_[i].oldComments) newComments_.push_back(plans_[i].commentsPart);
                if (!plans_[i].oldNotesDrawing) newNotesDrawing_ = true;
            }
    }

    // A sheet's comments part and note drawing with its added notes.
    static std::pair<DeflatedPart, DeflatedPart> notesParts(const SheetPlan& p) {
        std::set<std::uint64_t> hadComment;
        PartDeflater comments;
        writeCommentsPart([&](std::string_view piece) { comments.write(piece); }, p.oldComments, p.commentsPart, *p.kept, hadComment);
        PartDeflater shapes;
        writeNoteShapes([&](std::string_view piece) { shapes.write(piece); }, p.oldNotesDrawing, *p.kept,
                        p.oldNotesDrawing ? hadComment : std::set<std::uint64_t>());
        return {comments.finish(), shapes.finish()};
    }

    // The sheets, the shared strings and the notes' parts, the big parts, are written and
    // deflated side by side on the machine's cores, the sheets largest first.
    void writeSheetsAndSharedStrings() {
        std::vector<std::size_t> cellsIn(plans_.size(), 0);
        std::size_t cells = 0;
        for (std::size_t i : sheetsToWrite_) cells += cellsIn[i] = plans_[i].sheet->cellCount();
        std::stable_sort(sheetsToWrite_.begin(), sheetsToWrite_.end(),
                         [&](std::size_t a, std::size_t b) { return cellsIn[a] > cellsIn[b]; });
        const int active = std::clamp(book_.activeSheet, 0, static_cast<int>(plans_.size()) - 1);
        std::vector<DeflatedPart> sheetParts(sheetsToWrite_.size());
        std::vector<char> staleIn(sheetsToWrite_.size(), 0);
        DeflatedPart sharedStrings;
        std::vector<std::pair<DeflatedPart, DeflatedPart>> notes(notesOf_.size());
        // A small workbook is written sooner than a thread starts.
        const unsigned threads = cells < 100000 ? 1 : 0;
        parallelFor(sheetsToWrite_.size() + 1 + notesOf_.size(), [&](std::size_t k) {
            if (k > sheetsToWrite_.size()) {
                const std::size_t n = k - sheetsToWrite_.size() - 1;
                notes[n] = notesParts(plans_[notesOf_[n]]);
                return;
            }
            if (k == sheetsToWrite_.size()) {
                PartDeflater deflater;
                writeSharedStrings([&](std::string_view piece) { deflater.write(piece); }, book_.strings);
                sharedStrings = deflater.finish();
                return;
            }
            std::size_t i = sheetsToWrite_[k];
            const SheetPlan& p = plans_[i];
            PartDeflater deflater;
            bool stale = false;
            writeWorksheet([&](std::string_view piece) { deflater.write(piece); }, book_, *p.sheet, p.kept,
                           static_cast<int>(i) == active, &p.droppedRelIds, p.addedLegacyDrawing, &stale);
            sheetParts[k] = deflater.finish();
            staleIn[k] = stale;
        }, threads);
        // A formula written without its cached value needs the reader to calculate, flag or not.
        recalc_ = book_.needsRecalc;
        for (std::size_t k = 0; k < sheetsToWrite_.size(); ++k) {
            deflated_[plans_[sheetsToWrite_[k]].part] = std::move(sheetParts[k]);
            recalc_ = recalc_ || staleIn[k];
        }
        deflated_[sstPart_] = std::move(sharedStrings);
        for (std::size_t n = 0; n < notesOf_.size(); ++n) {
            const SheetPlan& p = plans_[notesOf_[n]];
            deflated_[p.commentsPart] = std::move(notes[n].first);
            deflated_[p.notesDrawingPart] = std::move(notes[n].second);
        }
    }

    void generateWorkbookParts() {
        generated_[workbookPart_] = workbookXml(book_, plans_, recalc_);
        generated_[relsPathFor(workbookPart_)] = writeRelationships(wbRels_);
        generated_[stylesPart_] = writeStyles(book_.styles, pkg_ ? pkg_->styles.get() : nullptr, &book_.addedDxfs);
    }

    void planRootRelationships() {
        if (!pkg_ || pkg_->rootRelsBroken || !pkg_->raw.count("_rels/.rels")) {
            rootRels_.push_back({"rId1", std::string(ns::kRelBase) + "officeDocument", workbookPart_, false});
            if (pkg_ && pkg_->raw.count("docProps/core.xml"))
                rootRels_.push_back({"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                                     "docProps/core.xml", false});
            if (pkg_ && pkg_->raw.count("docProps/app.xml"))
                rootRels_.push_back({"rId3", std::string(ns::kRelBase) + "extended-properties", "docProps/app.xml", false});
            generated_["_rels/.rels"] = writeRelationships(rootRels_);
            return;
        }
        rootRels_ = parseRelationships(pkg_->raw.at("_rels/.rels"), "_rels/.rels");
        // A digital signature covers the workbook and sheet parts, which are written anew: it
        // would no longer verify, so it goes (as when an office program saves a signed file).
        auto signature = [](const Relationship& r) { return relTypeIs(r.type, "origin") && r.type.find("digital-signature") != std::string::npos; };
        if (std::any_of(rootRels_.begin(), rootRels_.end(), signature)) {
            std::erase_if(rootRels_, signature);
            generated_["_rels/.rels"] = writeRelationships(rootRels_);
        }
    }

    // Parts that hung only from what is gone (a deleted sheet's drawing, the macros of an
    // .xlsm saved as .xlsx) go too; parts nothing ever pointed at stay.
    void dropUnreachableParts() {
        if (!pkg_) return;
        RelsByPart relsByPart = parseRawRelationships(pkg_->raw);
        relsByPart[workbookPart_] = wbRels_;
        for (const SheetPlan& p : plans_)
            if (!p.unstored) relsByPart[p.part] = p.rels;
        std::set<std::string> reachable = reachableParts(rootRels_, relsByPart);
        for (const std::string& part : pkg_->reachableAtRead)
            if (!reachable.count(part) && !generated_.count(part) && !deflated_.count(part)) {
                dropped_.insert(part);
                dropped_.insert(relsPathFor(part));
            }
    }

    void listWrittenParts() {
        for (const auto& [name, data] : generated_) written_.insert(name);
        for (const auto& [name, data] : deflated_) written_.insert(name);
        if (pkg_)
            for (const auto& [name, data] : pkg_->raw)
                if (!dropped_.count(name) && !written_.count(name)) written_.insert(name);
    }

    void buildContentTypes() {
        if (pkg_ && pkg_->hadContentTypes) ct_ = pkg_->contentTypes;
        auto hasDefault = [&](std::string_view ext) {
            for (const auto& [e, t] : ct_.defaults)
                if (e == ext) return true;
            return false;
        };
        if (!hasDefault("rels")) ct_.defaults.emplace_back("rels", std::string(ns::kCtRels));
        if (!hasDefault("xml")) ct_.defaults.emplace_back("xml", "application/xml");
        if (newNotesDrawing_ && !hasDefault("vml")) ct_.defaults.emplace_back("vml", std::string(kCtVmlDrawing));
        std::erase_if(ct_.overrides, [&](const auto& o) { return !written_.count(o.first); });
        ct_.setOverride(workbookPart_, defaultContentTypesXmlType(format_, pkg_));
        for (const SheetPlan& p : plans_) {
            if (p.unstored) continue;
            std::string type = p.raw ? pkg_->contentTypes.typeOf(p.part) : std::string(ns::kCtWorksheet);
            if (type.empty()) type = p.kept && p.kept->kind == SheetPackage::Kind::Chartsheet ? std::string(kCtChartsheet) : std::string(ns::kCtWorksheet);
            ct_.setOverride(p.part, type);
        }
        for (const auto& [part, xml] : carriedTables_) ct_.setOverride(part, std::string(ns::kCtTable));
        for (const std::string& part : newComments_) ct_.setOverride(part, std::string(kCtComments));
        for (const CarriedOut& c : carriedOut_)
            if (!c.part->contentType.empty() && ct_.typeOf(c.name) != c.part->contentType) ct_.setOverride(c.name, c.part->contentType);
        ct_.setOverride(stylesPart_, std::string(ns::kCtStyles));
        ct_.setOverride(sstPart_, std::string(ns::kCtSharedStrings));
        if (pkg_ && !pkg_->hadContentTypes) {
            // A package read without content types: name what the defaults do not cover.
            for (const auto& [name, data] : pkg_->raw)
                if (name == "docProps/core.xml") ct_.setOverride(name, "application/vnd.openxmlformats-package.core-properties+xml");
                else if (name == "docProps/app.xml") ct_.setOverride(name, "application/vnd.openxmlformats-officedocument.extended-properties+xml");
        }
    }

    // The archive, in the order the parts were read; new parts after them.
    void writeArchive(const std::function<void(std::string_view)>& sink) {
        ZipWriter zip;
        zip.add("[Content_Types].xml", writeContentTypes(ct_));
        std::set<std::string> done = {"[Content_Types].xml"};
        auto emit = [&](const std::string& name) {
            if (done.count(name) || !written_.count(name)) return;
            done.insert(name);
            if (auto it = deflated_.find(name); it != deflated_.end()) {
                zip.add(name, std::move(it->second));
            } else if (auto it = generated_.find(name); it != generated_.end()) {
                zip.add(name, it->second);
            } else {
                zip.add(name, pkg_->raw.at(name));
            }
        };
        if (pkg_)
            for (const std::string& name : pkg_->entryOrder) emit(name);
        emit("_rels/.rels");
        emit(workbookPart_);
        emit(relsPathFor(workbookPart_));
        for (const auto& [name, data] : generated_) emit(name);
        for (const auto& [name, data] : deflated_) emit(name);
        zip.finish(sink);
    }

    const BookData& book_;
    const FileFormat format_;
    const BookPackage* pkg_;
    const std::string workbookPart_;
    const bool dropMacros_;
    std::unordered_set<std::string> usedParts_, usedRelIds_;
    unsigned maxSheetId_ = 0;
    std::vector<SheetPlan> plans_;
    std::unordered_set<std::string> claimedParts_;
    std::unordered_set<unsigned> claimedIds_;
    int partCounter_ = 1, relCounter_ = 1, tableCounter_ = 1, commentsCounter_ = 1, vmlCounter_ = 1;
    std::vector<std::size_t> notesOf_;      // plans of sheets with added notes
    std::vector<std::string> newComments_;  // comments parts written for sheets that had none
    bool newNotesDrawing_ = false;
    std::vector<std::pair<std::string, const std::string*>> carriedTables_;  // tables of copies, by new part name
    std::vector<CarriedOut> carriedOut_;
    std::map<std::string, int> carriedCounters_;
    std::vector<Relationship> wbRels_;
    std::string stylesPart_, sstPart_;
    std::map<std::string, std::string> generated_;
    std::map<std::string, DeflatedPart> deflated_;
    std::vector<std::size_t> sheetsToWrite_;
    bool recalc_ = false;
    std::vector<Relationship> rootRels_;
    std::set<std::string> dropped_, written_;
    ContentTypes ct_;
};

}  // namespace

std::string buildXlsxPackage(const BookData& book, FileFormat format) {
    std::string bytes;
    writeXlsxPackage(book, format, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

void writeXlsxPackage(const BookData& book, FileFormat format, const std::function<void(std::string_view)>& sink) {
    if (book.sheets.empty()) throw EngineError(Failure::Failed, "工作簿中至少要有一个工作表才能保存。");
    refuseUnwritableSheetNames(book);
    // The shared strings are written anew, so no sheet goes out as the bytes it came in.
    ensureAllSheetsParsed(book);
    PackageWriter(book, format).write(sink);
}

}  // namespace lorvane::sheet
