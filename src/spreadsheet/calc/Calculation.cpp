/*
 * Keeps one FormulaCell per formula in the book, a position map (at_) and a DependencyGraph of the
 * areas each formula reads. calculate() gathers dirty cells: all of them after a rebuild or when
 * every formula is stale, then recorded change areas, volatile cells and their downstream readers.
 * It then computes them in ascending index order. Evaluation reads inputs through valueAt, which
 * computes a dirty precedent on demand, so order within the list matters little. compute() writes
 * results back into the sheet cells, and TooDeep bounds the recursion.
 */
#include "spreadsheet/calc/Calculation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <string_view>

#include "base/NameFolding.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/calc/DependencyGraph.h"
#include "spreadsheet/calc/Evaluator.h"

namespace lorvane::sheet::calc {

namespace {

// Nested calculations on demand before a long chain is taken in steps instead.
constexpr int kMaxDepth = 200;

// compute throws this when depth_ reaches kMaxDepth, carrying the cell it refused to enter.
// computeAll pushes that index on its own stack, so a long chain is finished bottom-up instead of
// by deeper recursion.
struct TooDeep {
    std::uint32_t index;
};

// Local time as a serial date plus the fraction of the day; for example 18:00:00 adds 64800 /
// 86400 = 0.75.
double currentSerial() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return serialFromDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// True only when the package's extras for this position carry the same formula id and their
// attribute text contains "dataTable". An empty extras map skips the lookup.
bool isDataTable(const SheetData& sheet, int row, const Cell& cell) {
    if (!sheet.package) return false;
    const auto& extras = sheet.package->cellExtras;
    if (extras.empty()) return false;
    auto it = extras.find(cellKey(row, cell.col));
    return it != extras.end() && it->second.formula == cell.formula &&
           it->second.formulaAttrs.find("dataTable") != std::string::npos;
}

}  // namespace

Calculation::Calculation(BookData& book) : book_(book) {}
Calculation::~Calculation() = default;

// A case-insensitive linear search; -1 means no sheet, and registerDependencies then skips the
// reference.
int Calculation::sheetIndex(const std::string& name) const {
    for (std::size_t i = 0; i < book_.sheets.size(); ++i)
        if (namesEqualIgnoringCase(book_.sheets[i]->name, name)) return static_cast<int>(i);
    return -1;
}

// Defined-name formulas are parsed once per distinct text, as if written at row 1, column 1, and
// the Expr is shared by every use.
std::shared_ptr<const Expr> Calculation::parsedName(const std::string& formula) {
    auto it = names_.find(formula);
    if (it != names_.end()) return it->second;
    auto e = parseFormula(formula, 1, 1);
    names_.emplace(formula, e);
    return e;
}

// First tries the formula last parsed in this column: if isMovedCopy accepts the text as that
// formula moved down by row - source.row rows and no columns, as in a filled column, its Expr is
// returned. Otherwise the text is tokenized and looked up in shared_ by shareKey, parsing only on
// a miss. The column's remembered source then becomes this formula.
std::shared_ptr<const Expr> Calculation::parsedAt(const std::string& text, int row, int col) {
    // Grows the per-column table so col indexes it; col must not be negative.
    if (static_cast<std::size_t>(col) >= fillSources_.size()) fillSources_.resize(static_cast<std::size_t>(col) + 1);
    FillSource& source = fillSources_[static_cast<std::size_t>(col)];
    if (source.expr && isMovedCopy(source.tokens, source.text, row - source.row, 0, text, scratch_))
        return source.expr;
    auto tokens = tokenize(text);
    std::string k = shareKey(tokens, text, row, col);
    auto it = shared_.find(k);
    std::shared_ptr<const Expr> e;
    if (it != shared_.end()) {
        e = it->second;
    } else {
        e = parseFormula(tokens, text, row, col);
        shared_.emplace(std::move(k), e);
    }
    source = {row, text, std::move(tokens), e};
    return e;
}

std::uint32_t Calculation::addFormulaCell(int sheet, int row, int col, const Cell& cell) {
    FormulaCell f;
    f.sheet = sheet;
    f.row = row;
    f.col = col;
    f.formula = cell.formula;
    // The parsed form of this very text at this place, from an earlier build, spares tokenizing again.
    const std::string& text = book_.formulaText(cell.formula);
    const std::size_t hash = std::hash<std::string_view>{}(text);
    // Sized from the book's formula count, so ids added later usually fit without another resize.
    if (cell.formula >= byFormula_.size()) byFormula_.resize(book_.formulas.size() + 1);
    Parsed& known = byFormula_[cell.formula];
    // Reuse needs the same formula id at the same row and column with an equal text hash, so the
    // cached Expr matches this exact placement.
    if (known.expr && known.row == row && known.col == col && known.hash == hash) {
        f.expr = known.expr;
    } else {
        f.expr = parsedAt(text, row, col);
        known = {row, col, hash, f.expr};
    }
    // A data-table cell gets its own copy marked not calculable, so the Expr shared with other
    // cells stays calculable.
    if (isDataTable(*book_.sheets[sheet], row, cell)) {
        auto e = std::make_shared<Expr>(*f.expr);
        e->calculable = false;
        f.expr = e;
    }
    // A new cell starts Dirty, so applyChange can push its index straight onto the dirty list.
    f.state = Dirty;
    cells_.push_back(std::move(f));
    auto index = static_cast<std::uint32_t>(cells_.size() - 1);
    at_.set(sheet, row, col, index);
    // Volatile cells are listed so that every calculate marks them again.
    if (cells_[index].expr->isVolatile) volatiles_.push_back(index);
    registerDependencies(index);
    return index;
}

// Walks the Expr's nodes and adds every area the cell reads to the graph. External references,
// unknown sheets and references that fail to resolve at this position are skipped. Defined names
// are followed through parsedName to a depth of 8, using the referring cell's row and column.
void Calculation::registerDependencies(std::uint32_t index) {
    const FormulaCell& f = cells_[index];
    const Expr& e = *f.expr;
    auto addRefs = [&](const Expr& x, int row, int col, auto& self, int depth) -> void {
        for (const Node& n : x.nodes) {
            if (n.kind == NodeKind::Ref) {
                const RefSpec& where = x.refs[n.a];
                if (where.flags & kExternal) continue;
                int sheet = where.sheet < 0 ? f.sheet : sheetIndex(x.strings[where.sheet]);
                CellRect r;
                if (sheet < 0 || !where.resolve(row, col, r)) continue;
                int last = where.lastSheet >= 0 ? sheetIndex(x.strings[where.lastSheet]) : sheet;
                if (last < 0) last = sheet;
                // A 3-D reference covers each sheet between its two ends in either order; for
                // sheet indexes 2 and 0 it adds the rectangle on sheets 0, 1 and 2.
                for (int s = std::min(sheet, last); s <= std::max(sheet, last); ++s) graph_->add(index, {s, r});
            } else if (n.kind == NodeKind::Name && depth < 8) {
                const std::string& name = x.strings[n.a];
                for (const DefinedName& dn : book_.names)
                    if (namesEqualIgnoringCase(dn.name, name)) self(*parsedName(dn.formula), row, col, self, depth + 1);
            } else if (n.kind == NodeKind::Table) {
                Area area;
                if (resolveStructured(tables_, x.strings[n.a], x.strings[static_cast<std::size_t>(n.b)], f.sheet, row, col, area))
                    graph_->add(index, area);
            }
        }
    };
    addRefs(e, f.row, f.col, addRefs, 0);
}

// Rebuilds everything from the book, visiting sheets, rows and columns in order, so cell indexes
// follow that order.
void Calculation::build() {
    ensureAllSheetsParsed(book_);
    cells_.clear();
    at_.clear();
    volatiles_.clear();
    graph_ = std::make_unique<DependencyGraph>();
    tables_ = tablesOf(book_);
    at_.reserve(book_.formulas.size());
    for (std::size_t s = 0; s < book_.sheets.size(); ++s) {
        const SheetData& sheet = *book_.sheets[s];
        for (int r = 1; r <= sheet.rowCount(); ++r)
            for (const Cell& c : sheet.row(r)->cells)
                if (c.formula) addFormulaCell(static_cast<int>(s), r, c.col, c);
    }
    rebuild_ = false;
}

void Calculation::cellsChanged(int sheet, const CellRect& area) {
    // While cached results are honoured, a rebuild computes only cells lacking results, so changes
    // must still be recorded.
    if (rebuild_ && !trusted_) return;  // everything is calculated anyway
    if (!changes_.empty()) {
        Change& last = changes_.back();
        // Cell-by-cell writes down a column or along a row make one area.
        if (last.sheet == sheet && last.area.col1 == area.col1 && last.area.col2 == area.col2 && area.row1 == last.area.row2 + 1) {
            last.area.row2 = area.row2;
            return;
        }
        if (last.sheet == sheet && last.area.row1 == area.row1 && last.area.row2 == area.row2 && area.col1 == last.area.col2 + 1) {
            last.area.col2 = area.col2;
            return;
        }
    }
    changes_.push_back({sheet, area});
    // Past 100000 areas the list is dropped and a full rebuild is scheduled instead.
    if (changes_.size() > 100000) {  // cheaper to calculate everything
        rebuild_ = true;
        trusted_ = false;
        changes_.clear();
    }
}

// Worklist over the graph. Each cell's single position is looked up for its readers, and only live
// Clean readers flip to Dirty, so each enters the queue at most once.
void Calculation::markDownstream(std::vector<std::uint32_t>& dirty) {
    std::vector<std::uint32_t> queue = dirty, readers;
    while (!queue.empty()) {
        std::uint32_t i = queue.back();
        queue.pop_back();
        readers.clear();
        graph_->readersOf({cells_[i].sheet, {cells_[i].row, cells_[i].col, cells_[i].row, cells_[i].col}}, readers);
        for (std::uint32_t r : readers)
            if (cells_[r].state == Clean && !cells_[r].dead) {
                cells_[r].state = Dirty;
                dirty.push_back(r);
                queue.push_back(r);
            }
    }
}

// After a rebuild: every formula, or with trusted cached results only those without one.
void Calculation::markBuiltFormulas(std::vector<std::uint32_t>& dirty) {
    for (std::uint32_t i = 0; i < cells_.size(); ++i) {
        const FormulaCell& f = cells_[i];
        // Cached results are kept only for cells whose stored value is not blank and not flagged
        // stale or uncalculated.
        bool needed = !trusted_;
        if (!needed) {
            const Cell* c = book_.sheets[f.sheet]->find(f.row, f.col);
            needed = c->kind == CellKind::Blank || (c->flags & (FormulaStale | FormulaUncalculated));
        }
        if (needed) dirty.push_back(i);
        else cells_[i].state = Clean;
    }
    // Cached results are honoured for one rebuild only.
    trusted_ = false;
}

void Calculation::markDirty(std::uint32_t index, std::vector<std::uint32_t>& dirty) {
    // Dead and already dirty or computing cells are left alone.
    if (cells_[index].state != Clean || cells_[index].dead) return;
    cells_[index].state = Dirty;
    dirty.push_back(index);
}

// Cells written since the last calculation: formulas put in, changed or taken out, and the
// readers of the values.
void Calculation::applyChange(const Change& ch, std::vector<std::uint32_t>& dirty, std::vector<std::uint32_t>& readers) {
    if (ch.sheet < 0 || ch.sheet >= static_cast<int>(book_.sheets.size())) return;
    const SheetData& sheet = *book_.sheets[ch.sheet];
    // Rows beyond the sheet's last row hold no cells and are not visited.
    const int last = std::min(ch.area.row2, sheet.rowCount());
    for (int r = ch.area.row1; r <= last; ++r) {
        const auto& cells = sheet.row(r)->cells;
        // Relies on each row's cells being sorted by column.
        auto it = std::lower_bound(cells.begin(), cells.end(), ch.area.col1, [](const Cell& c, int col) { return c.col < col; });
        for (; it != cells.end() && it->col <= ch.area.col2; ++it) {
            const std::uint32_t* known = find(ch.sheet, r, it->col);
            // A formula cell whose formula id changed or became a plain value is marked dead and
            // dropped from the position map. It stays in cells_, so indexes held in the graph
            // remain valid.
            if (known && (cells_[*known].formula != it->formula || it->formula == 0)) {
                cells_[*known].dead = true;
                at_.erase(ch.sheet, r, it->col);
                known = nullptr;
            }
            if (!known && it->formula) dirty.push_back(addFormulaCell(ch.sheet, r, it->col, *it));
            else if (known) markDirty(*known, dirty);
        }
    }
    // Cells emptied by the change no longer exist; their formulas are dead.
    if (ch.area.rows() * static_cast<long>(ch.area.cols()) <= 64)
        for (int r = ch.area.row1; r <= ch.area.row2; ++r)
            for (int col = ch.area.col1; col <= ch.area.col2; ++col) {
                const std::uint32_t* known = find(ch.sheet, r, col);
                if (!known || sheet.find(r, col)) continue;
                cells_[*known].dead = true;
                at_.erase(ch.sheet, r, col);
            }
    // Whatever reads any part of the changed area must be recalculated.
    readers.clear();
    graph_->readersOf({ch.sheet, ch.area}, readers);
    for (std::uint32_t r : readers) markDirty(r, dirty);
}

// The figures of the workbook's formulas after a calculation; the reader is asked to calculate
// only when something here could not be.
void Calculation::countResults() {
    // Live formulas only. needsRecalc is set only when some formula could not be calculated.
    bool anyUncalculated = false;
    for (const FormulaCell& f : cells_) {
        if (f.dead) continue;
        ++figures_.formulas;
        const Cell* c = book_.sheets[f.sheet]->find(f.row, f.col);
        if (c && (c->flags & FormulaUncalculated)) {
            anyUncalculated = true;
            ++figures_.uncalculable;
        }
        if (c && (c->flags & FormulaCircular)) ++figures_.circular;
    }
    book_.needsRecalc = anyUncalculated;
}

CalcFigures Calculation::calculate() {
    now_ = currentSerial();
    figures_ = {};
    std::vector<std::uint32_t> dirty;
    // A whole-book pass also happens when every formula is stale, no change is pending and cached
    // results are not honoured.
    const bool wholeBook = rebuild_ || (book_.allFormulasStale && changes_.empty() && !trusted_);
    if (rebuild_) {
        build();
        markBuiltFormulas(dirty);
    } else if (wholeBook) {
        for (std::uint32_t i = 0; i < cells_.size(); ++i) {
            cells_[i].state = Dirty;
            dirty.push_back(i);
        }
    }
    std::vector<std::uint32_t> readers;
    for (const Change& ch : changes_) applyChange(ch, dirty, readers);
    changes_.clear();
    for (std::uint32_t v : volatiles_) markDirty(v, dirty);
    // When every formula is to be calculated, there is nothing downstream to add.
    const bool anyClean = std::any_of(cells_.begin(), cells_.end(), [](const FormulaCell& f) { return f.state == Clean && !f.dead; });
    if (anyClean) markDownstream(dirty);
    // The list may hold duplicates from changes, volatiles and downstream marking. Sorting also
    // gives ascending index order.
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    computeAll(dirty);
    book_.allFormulasStale = false;
    countResults();
    return figures_;
}

// Forces a rebuild that ignores cached results.
CalcFigures Calculation::calculateAll() {
    rebuild_ = true;
    trusted_ = false;
    return calculate();
}

// Computes each dirty cell with an explicit stack. A TooDeep cell is pushed above the one that hit
// the limit and computed first, after which the waiting cell is retried.
void Calculation::computeAll(const std::vector<std::uint32_t>& order) {
    for (std::uint32_t index : order) {
        if (cells_[index].dead || cells_[index].state != Dirty) continue;
        std::vector<std::uint32_t> stack{index};
        while (!stack.empty()) {
            // Cells computed meanwhile through valueAt are no longer Dirty and are simply popped.
            if (cells_[stack.back()].state != Dirty) {
                stack.pop_back();
                continue;
            }
            try {
                compute(stack.back());
                stack.pop_back();
            } catch (const TooDeep& deep) {
                stack.push_back(deep.index);  // its chain first, from the bottom up
            }
        }
    }
}

void Calculation::compute(std::uint32_t index) {
    // Thrown before any state changes, so the cell stays Dirty for computeAll.
    if (depth_ >= kMaxDepth) throw TooDeep{index};
    FormulaCell& f = cells_[index];
    f.state = Computing;
    f.inCycle = false;
    ++depth_;
    // Restores depth_ on every exit. If evaluation throws, for instance TooDeep from a deeper
    // precedent, the cell is set back to Dirty to be retried.
    struct Unwind {
        Calculation& calc;
        std::uint32_t index;
        bool done = false;
        ~Unwind() {
            --calc.depth_;
            if (!done) calc.cells_[index].state = Dirty;
        }
    } unwind{*this, index};
    const Cell* cell = book_.sheets[f.sheet]->find(f.row, f.col);
    const bool array = cell && (cell->flags & ArrayFormula);
    Evaluator ev(*this, f.sheet, f.row, f.col);
    Value v = ev.run(*f.expr, array);
    // A reference or array result is reduced to one value; if that still fails the cell gets
    // #VALUE (kValue).
    if (v.isRef() || v.isArray()) v = ev.scalar(v);
    if (v.isRef() || v.isArray()) v = Value::err(kValue);
    unwind.done = true;
    cells_[index].state = Clean;
    cells_[index].volatileInput = cells_[index].expr->isVolatile || ev.readVolatile;
    ++figures_.calculated;
    // Circular when the evaluator saw a cycle or valueAt found this cell still computing while it
    // was being evaluated.
    store(cells_[index], v, !ev.tainted, ev.circular || cells_[index].inCycle);
}

// The calculation flags are cleared first. An uncalculable result keeps the old value and is only
// flagged stale and uncalculated.
void Calculation::store(FormulaCell& f, const Value& v, bool calculable, bool circular) {
    Cell* c = book_.sheets[f.sheet]->find(f.row, f.col);
    if (!c) return;
    c->flags &= static_cast<std::uint8_t>(~(FormulaStale | FormulaUncalculated | FormulaCircular));
    if (!calculable) {
        c->flags |= FormulaStale | FormulaUncalculated;
        return;
    }
    if (circular) {
        // An unresolved circular reference shows 0, as the application shows it.
        c->flags |= FormulaCircular;
        c->kind = CellKind::Number;
        c->number = 0.0;
        return;
    }
    switch (v.type) {
    case Value::Type::Number:
        if (std::isfinite(v.number)) {
            c->kind = CellKind::Number;
            // -0.0 compares equal to 0, so it is stored as +0.0; infinities and NaN become #NUM.
            c->number = v.number == 0 ? 0.0 : v.number;
        } else {
            c->kind = CellKind::Error;
            c->error = kNum;
        }
        break;
    case Value::Type::Text:
        c->kind = CellKind::Text;
        c->text = book_.strings.intern(v.text);
        break;
    case Value::Type::Boolean:
        c->kind = CellKind::Boolean;
        c->number = v.number != 0 ? 1.0 : 0.0;
        break;
    case Value::Type::Error:
        c->kind = CellKind::Error;
        // Error code 0, which valueAt returns for a cycle, is stored as #VALUE.
        c->error = v.error ? v.error : static_cast<std::uint16_t>(kValue);
        break;
    default:
        c->kind = CellKind::Number;
        c->number = 0.0;
        break;
    }
}

bool Calculation::dependsOnVolatile(int sheet, int row, int col) {
    const std::uint32_t* index = find(sheet, row, col);
    return index && cells_[*index].volatileInput;
}

// A cell still Computing is part of a cycle: it is flagged and an error with code 0 is returned. A
// Dirty cell is computed on demand, which is the recursion bounded by kMaxDepth. A missing cell
// yields an empty Value and a blank one yields 0.
Value Calculation::valueAt(int sheet, int row, int col, bool* volatileInput) {
    const std::uint32_t* index = find(sheet, row, col);
    if (index) {
        const std::uint32_t i = *index;
        if (cells_[i].state == Computing) {  // a circular reference
            cells_[i].inCycle = true;
            return Value::err(0);
        }
        if (cells_[i].state == Dirty) compute(i);
        if (volatileInput) *volatileInput = cells_[i].volatileInput;
    }
    const Cell* c = book_.sheets[sheet]->find(row, col);
    if (!c) return {};
    switch (c->kind) {
    case CellKind::Number: return Value::num(c->number);
    case CellKind::Text: return Value::str(book_.strings.at(c->text));
    case CellKind::Boolean: return Value::boolean(c->number != 0);
    case CellKind::Error: return Value::err(c->error);
    default: return Value::num(0);
    }
}

// Created once per book and kept on it. Cached results are honoured unless the book asks for
// calculation on load.
Calculation& calculationOf(BookData& book) {
    if (!book.calculation) {
        book.calculation = std::make_shared<Calculation>(book);
        if (!book.calcOnLoad) book.calculation->trustCachedResults();
    }
    return *book.calculation;
}

CalcFigures calculate(BookData& book) { return calculationOf(book).calculate(); }

void noteCellsChanged(BookData& book, int sheet, const CellRect& area) { calculationOf(book).cellsChanged(sheet, area); }

// Without an existing Calculation there is nothing to invalidate.
void noteStructureChanged(BookData& book) {
    if (book.calculation) book.calculation->structureChanged();
}

}  // namespace lorvane::sheet::calc
