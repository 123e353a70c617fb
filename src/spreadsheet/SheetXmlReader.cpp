// A worksheet part read streaming: <sheetData>, <cols> and <mergeCells> go into the model as they
// arrive; every other top-level element is kept whole for writing back.
#include <algorithm>
#include <cstring>

#include "spreadsheet/EngineError.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/FormulaRefs.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SharedStringsXml.h"
#include "spreadsheet/SheetXmlReader.h"
#include "spreadsheet/SheetXmlScanner.h"
#include "spreadsheet/WorksheetReading.h"
#include "spreadsheet/ZipArchive.h"

namespace lorvane::sheet {

namespace {

// Where the reader stands among the root's children. SheetData, Cols and Merges go into the model;
// Skip drops a subtree; Capture builds it whole for the kept elements; Top lies between children.
enum class Mode { Top, SheetData, Cols, Merges, Skip, Capture };

// Depth counts open elements: the root is 1, its children 2, rows 3, cells 4, and <v>, <f> and
// <is> 5. Mode and depth together route each event.
class WorksheetReader : public XmlScanner {
public:
    WorksheetReader(const std::string& part, SheetReadContext& ctx, SheetData& sheet, SheetPackage& kept)
        : XmlScanner(part), ctx_(ctx), book_(ctx.book), sheet_(sheet), kept_(kept) {
        text_.reserve(256);
    }

protected:
    void onStart(const char* name, const char** attrs) override {
        // Whole-cell delivery is switched off at any start. startRow switches it on, and so does
        // the end of any row child read outside an inline string.
        ++depth_;
        takeWholeCells(false);  // only a row's own children are cells
        if (mode_ == Mode::Capture) {
            builder_.start(name, attrs);
            return;
        }
        // Skip lasts until onEnd sees depth 1 again, the end of the skipped child.
        if (mode_ == Mode::Skip) return;
        std::string_view l = localName(name);
        if (depth_ == 1) {
            // The root's name and attributes are kept for writing back.
            kept_.rootName = name;
            for (int i = 0; attrs[i]; i += 2) kept_.rootAttrs.emplace_back(attrs[i], attrs[i + 1]);
            return;
        }
        if (depth_ == 2) {
            int rank = worksheetChildRank(l);
            // Known children get even ranks, twice their place in the fixed order. An unknown
            // child gets the last known rank plus one, so it sorts right after its known
            // predecessor. For example, after sheetViews (2, rank 4), an unknown child gets 5.
            // lastRank_ moves only on known children.
            currentRank_ = rank >= 0 ? 2 * rank : lastRank_ + 1;
            lastRank_ = rank >= 0 ? 2 * rank : lastRank_;
            if (l == "sheetData") mode_ = Mode::SheetData;
            else if (l == "cols") mode_ = Mode::Cols;
            else if (l == "mergeCells") mode_ = Mode::Merges;
            else if (l == "dimension") mode_ = Mode::Skip;
            else {
                mode_ = Mode::Capture;
                builder_.start(name, attrs);
            }
            return;
        }
        switch (mode_) {
        case Mode::SheetData: sheetDataStart(l, attrs); break;
        case Mode::Cols: if (l == "col") readColumnRecord(attrs, book_, sheet_); break;
        case Mode::Merges: if (l == "mergeCell") readMergeRecord(attrs, sheet_); break;
        default: break;
        }
    }

    void onEnd(const char* name) override {
        --depth_;
        // depth_ is now the parent's. At depth 3 a child of a row has just ended.
        takeWholeCells(mode_ == Mode::SheetData && depth_ == 3 && inline_ == Inline::None);
        if (mode_ == Mode::Capture) {
            // Capture ends when the element that started it closes; the whole tree goes to the
            // kept elements with its rank.
            if (builder_.end()) {
                kept_.elements.push_back(builder_.take());
                kept_.elementRanks.push_back(currentRank_);
                noteKeptElement(kept_.elements.back(), sheet_, kept_);
                mode_ = Mode::Top;
            }
            return;
        }
        if (depth_ == 1) {
            // The end of any other root child returns to Top.
            mode_ = Mode::Top;
            return;
        }
        if (mode_ == Mode::SheetData) sheetDataEnd(localName(name));
    }

    void onText(const char* s, int len) override {
        // Text goes to the captured tree, the buffer of a <v>, <f> or plain <t>, or the rich
        // inline tree, in that priority.
        if (mode_ == Mode::Capture) builder_.text(s, len);
        else if (collecting_) text_.append(s, static_cast<std::size_t>(len));
        else if (inline_ == Inline::Tree) inlineBuilder_.text(s, len);
    }

    // A cell read as its events would read it.
    void onWholeCell(const WholeCell& c) override {
        // The same steps as the event path (startCell, readFormulaAttrs, finishCell), so both
        // produce identical records.
        startCell(c.attrs);
        if (c.hasFormula) {
            hasFormula_ = true;
            readFormulaAttrs(c.formulaAttrs);
            appendWholeText(formula_, c.formula);
        }
        if (c.hasValue) {
            hasValue_ = true;
            appendWholeText(value_, c.value);
        }
        if (c.hasInline) {
            text_.clear();
            appendWholeText(text_, c.inlineText);
            // A whole cell's inline text is always interned as plain text.
            inlineText_ = internPlainText(book_.strings, text_, ctx_.plainTwins);
            hasInline_ = true;
        }
        finishCell();
    }

private:
    [[noreturn]] void outOfRange() { throwBadCellPosition(sheet_, ctx_); }

    void sheetDataStart(std::string_view l, const char** attrs) {
        // Inside a rich inline string every element goes to the tree builder.
        if (inline_ == Inline::Tree) {
            inlineBuilder_.start(l.data(), attrs);
            return;
        }
        if (inline_ == Inline::Plain) {
            // Only the first <t> directly under <is> is read plainly. A second <t> or any other
            // child switches to tree mode.
            if (depth_ == inlineDepth_ + 1 && l == "t" && !inlineHasT_) {
                inlineHasT_ = true;
                text_.clear();
                collecting_ = true;
                return;
            }
            // Runs or phonetic text: replay what was seen into a tree and go on from there.
            static const char* kNoAttrs[] = {nullptr};
            inline_ = Inline::Tree;
            collecting_ = false;
            // The replayed <is> and <t> carry no attributes; only the text read so far is carried
            // over.
            inlineBuilder_.start("is", kNoAttrs);
            if (inlineHasT_) {
                inlineBuilder_.start("t", kNoAttrs);
                inlineBuilder_.text(text_.data(), static_cast<int>(text_.size()));
                inlineBuilder_.end();
            }
            inlineBuilder_.start(l.data(), attrs);
            return;
        }
        // <v>, <f> and <is> count only inside an open cell.
        if (depth_ == 3 && l == "row") {
            startRow(attrs);
        } else if (depth_ == 4 && l == "c") {
            startCell(attrs);
        } else if (depth_ == 5 && inCell_) {
            if (l == "v") {
                text_.clear();
                collecting_ = true;
                hasValue_ = true;
            } else if (l == "f") {
                text_.clear();
                collecting_ = true;
                hasFormula_ = true;
                readFormulaAttrs(attrs);
            } else if (l == "is") {
                inline_ = Inline::Plain;
                inlineDepth_ = depth_;
                inlineHasT_ = false;
                text_.clear();
            }
        }
    }

    void sheetDataEnd(std::string_view l) {
        if (inline_ == Inline::Tree) {
            // Tree mode ends when the builder closes the <is> it was given.
            if (inlineBuilder_.end()) {
                XmlNode is = inlineBuilder_.take();
                inlineText_ = internRichText(book_.strings, is, ctx_.plainTwins);
                hasInline_ = true;
                inline_ = Inline::None;
            }
            return;
        }
        if (inline_ == Inline::Plain) {
            // depth_ is now that of the parent of the element that ended.
            if (depth_ == inlineDepth_) {
                collecting_ = false;  // the end of <t>: runs or phonetic text may follow
            } else if (depth_ == inlineDepth_ - 1) {  // the end of <is>, which may be empty
                // An <is> with no <t> interns an empty string.
                inlineText_ = internPlainText(book_.strings, inlineHasT_ ? std::string_view(text_) : std::string_view(), ctx_.plainTwins);
                hasInline_ = true;
                inline_ = Inline::None;
            }
            return;
        }
        if (depth_ == 4 && inCell_) {
            // Swapped, not copied: text_ is cleared before it collects again.
            if (l == "v") {
                value_.swap(text_);
                collecting_ = false;
            } else if (l == "f") {
                formula_.swap(text_);
                collecting_ = false;
            }
        } else if (depth_ == 3 && l == "c") {
            // The end of <c> completes the cell, whatever was read inside it.
            finishCell();
        }
    }

    void startRow(const char** attrs) {
        // The row number comes from readRowRecord, given the previous row; resetting col_ numbers
        // cells without "r" from column 1.
        row_ = readRowRecord(attrs, row_, ctx_, sheet_);
        col_ = 0;
        takeWholeCells(true);
    }

    void startCell(const char** attrs) {
        inCell_ = true;
        hasValue_ = hasFormula_ = hasInline_ = false;
        type_ = 'n';
        style_ = 0;
        value_.clear();
        formula_.clear();
        formulaType_ = 0;
        sharedIndex_ = -1;
        cellAttrs_.clear();
        formulaAttrs_.clear();
        int col = 0, row = 0;
        for (int i = 0; attrs[i]; i += 2) {
            const char* k = attrs[i];
            const char* v = attrs[i + 1];
            // One-letter attribute names are matched by their characters, not by string
            // comparison.
            if (k[0] == 'r' && k[1] == 0) {
                if (!parseCellPosition(v, col, row)) outOfRange();
            }
            else if (k[0] == 's' && k[1] == 0) style_ = parseIndex(v);
            else if (k[0] == 't' && k[1] == 0) type_ = cellTypeCode(v);
            else if (std::strcmp(k, "cm") == 0 || std::strcmp(k, "vm") == 0) {
                // cm and vm are kept as escaped attribute text for the cell's extras.
                cellAttrs_ += ' ';
                cellAttrs_ += k;
                cellAttrs_ += "=\"";
                appendEscapedAttr(cellAttrs_, v);
                cellAttrs_ += '"';
            }
        }
        // A cell without "r" lies in the current row (row 1 before any row) at the column after
        // the previous cell; after C5 it is D5.
        if (row == 0) row = row_ == 0 ? 1 : row_;
        if (col == 0) col = col_ + 1;
        if (row > kMaxRows || col > kMaxColumns || row < 1) outOfRange();
        if (row != row_) {
            row_ = row;
        }
        cellRow_ = row;
        col_ = col;
        // A style index beyond the workbook's table falls back to style 0.
        if (style_ >= book_.styles.size()) style_ = 0;
    }

    void readFormulaAttrs(const char** attrs) {
        if (const char* t = findAttr(attrs, "t")) formulaType_ = t[0];  // 'n'ormal, 'a'rray, 's'hared, 'd'ataTable
        if (const char* si = findAttr(attrs, "si")) sharedIndex_ = parseInt<int>(si, -1);
        // Shared formulas are written out one by one; what else <f> carries is kept for the cell.
        bool plain = formulaType_ == 0 || formulaType_ == 'n' || formulaType_ == 's';
        for (int i = 0; attrs[i]; i += 2) {
            std::string_view k = attrs[i];
            if (k == "si" || (plain && (k == "t" || k == "ref"))) continue;
            formulaAttrs_ += ' ';
            formulaAttrs_ += k;
            formulaAttrs_ += "=\"";
            appendEscapedAttr(formulaAttrs_, attrs[i + 1]);
            formulaAttrs_ += '"';
        }
    }

    // The formula text of the cell, shared formulas expanded for their position.
    bool resolveFormula(std::string& text) {
        // A shared formula is resolved for this cell's row and column by shared_. An empty formula
        // text counts as no formula, except for a data table.
        if (formulaType_ == 's') return shared_.resolve(sharedIndex_, cellRow_, col_, formula_, text);
        if (formula_.empty() && formulaType_ != 'd') return false;
        text = formula_;
        return true;
    }

    void finishCell() {
        inCell_ = false;
        collecting_ = false;
        std::string formulaText;
        bool hasFormula = hasFormula_ && resolveFormula(formulaText);
        // A cell with no value, formula, inline text, style or cm/vm attributes makes no record.
        if (!hasValue_ && !hasFormula && !hasInline_ && style_ == 0 && cellAttrs_.empty()) return;
        if (cellRow_ != filledRow_) {
            // Rows of a sheet tend to be alike: size a new row for as many cells as the last one.
            RowData& rd = sheet_.rowForWrite(cellRow_);
            // A new row is reserved for lastRowCells_ cells. The size of the row just left then
            // becomes lastRowCells_, at least 1.
            if (rd.cells.empty() && lastRowCells_ > 0) rd.cells.reserve(lastRowCells_);
            if (filledRow_ > 0) lastRowCells_ = std::max<std::size_t>(1, sheet_.row(filledRow_)->cells.size());
            filledRow_ = cellRow_;
        }
        Cell& cell = sheet_.appendCell(cellRow_, col_);
        cell.style = style_;
        // Kind is reset before filling. Inline text wins over a <v> value, and setCellValue sets
        // the kind from the type code.
        cell.kind = CellKind::Blank;
        if (hasInline_) {
            cell.kind = CellKind::Text;
            cell.text = inlineText_;
        } else if (hasValue_) {
            setCellValue(cell, type_, value_, style_, cellRow_, ctx_, sheet_);
        }
        if (hasFormula) {
            cell.formula = book_.addFormula(std::move(formulaText));
            if (formulaType_ == 'a') cell.flags |= ArrayFormula;
        }
        // Extras are kept for array and data-table formulas, for leftover <f> attributes and for
        // cm/vm. The formula index is stored with them.
        bool keepFormulaAttrs = hasFormula && (formulaType_ == 'a' || formulaType_ == 'd' || !formulaAttrs_.empty());
        if (!cellAttrs_.empty() || keepFormulaAttrs) {
            CellExtra& extra = kept_.cellExtras[cellKey(cellRow_, col_)];
            extra.formula = cell.formula;
            extra.cellAttrs = cellAttrs_;
            if (keepFormulaAttrs) extra.formulaAttrs = formulaAttrs_;
        }
    }

    SheetReadContext& ctx_;
    BookData& book_;
    SheetData& sheet_;
    SheetPackage& kept_;
    XmlTreeBuilder builder_, inlineBuilder_;
    // An inline string: most are one plain <t>, read without building a tree; anything richer
    // switches to the tree builder.
    enum class Inline : std::uint8_t { None, Plain, Tree } inline_ = Inline::None;
    int inlineDepth_ = 0;
    bool inlineHasT_ = false;
    Mode mode_ = Mode::Top;
    int depth_ = 0;
    int lastRank_ = 0, currentRank_ = 0;
    // row_ is the current row, col_ the last cell's column, cellRow_ the row of the cell being
    // read, and filledRow_ the last row that received a record.
    int row_ = 0, col_ = 0, cellRow_ = 0, filledRow_ = 0;
    std::size_t lastRowCells_ = 0;
    bool inCell_ = false, collecting_ = false, hasValue_ = false, hasFormula_ = false, hasInline_ = false;
    char type_ = 'n';
    char formulaType_ = 0;
    int sharedIndex_ = -1;
    std::uint32_t style_ = 0, inlineText_ = 0;
    std::string text_, value_, formula_, cellAttrs_, formulaAttrs_;
    SharedFormulas shared_;
};

}  // namespace

// A child's place in the fixed worksheet child order; -1 for any other name.
int worksheetChildRank(std::string_view l) {
    static constexpr std::string_view kOrder[] = {
        "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
        "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
        "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
        "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
        "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF",
        "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};
    for (std::size_t i = 0; i < std::size(kOrder); ++i)
        if (kOrder[i] == l) return static_cast<int>(i);
    return -1;
}

void readWorksheetFrom(const XmlChunkSource& source, const std::string& partName, SheetReadContext& ctx, SheetData& sheet,
                       SheetPackage& kept) {
    WorksheetReader reader(partName, ctx, sheet, kept);
    // The sheet's default row height is recorded before the part is read.
    kept.readDefaultRowHeight = sheet.defaultRowHeight;
    // Chunks go to the scanner as the source delivers them; finish() runs after the last one.
    source([&](const char* p, std::size_t n) { reader.feed(p, n); });
    reader.finish();
}

void readWorksheet(ZipReader& zip, const std::string& partName, SheetReadContext& ctx, SheetData& sheet, SheetPackage& kept) {
    // The part is streamed out of the zip through the same chunked path.
    readWorksheetFrom([&](const XmlChunkSink& sink) { zip.stream(partName, sink); }, partName, ctx, sheet, kept);
}

}  // namespace lorvane::sheet
