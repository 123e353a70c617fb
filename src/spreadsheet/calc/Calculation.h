#pragma once
// Calculating a workbook's formulas: their parsed forms, the areas each depends on, and the
// cells changed since the last calculation.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "spreadsheet/calc/CellIndex.h"
#include "spreadsheet/calc/FormulaParser.h"
#include "spreadsheet/calc/Tables.h"
#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet {
struct BookData;
struct Cell;
}

namespace lorvane::sheet::calc {

class DependencyGraph;

struct CalcFigures {
    std::size_t formulas = 0;    // formula cells of the workbook
    std::size_t calculated = 0;  // calculated in the last call
    std::size_t uncalculable = 0;  // left without a value: unknown function, another workbook...
    std::size_t circular = 0;
};

class Calculation {
public:
    explicit Calculation(BookData& book);
    ~Calculation();

    // Brings every formula's result up to date: all of them on the first call (unless the
    // cached results of the file are to be trusted) and when the workbook's structure changed,
    // otherwise those downstream of the cells changed since and the volatile ones.
    CalcFigures calculate();
    CalcFigures calculateAll();
    void trustCachedResults() { trusted_ = true; }
    void cellsChanged(int sheet, const CellRect& area);
    void structureChanged() { rebuild_ = true; }

    // For the evaluator.
    BookData& book() { return book_; }
    Value valueAt(int sheet, int row, int col, bool* volatileInput = nullptr);
    // Whether a formula cell's result comes from a volatile formula (its own or one upstream).
    bool dependsOnVolatile(int sheet, int row, int col);
    int sheetIndex(const std::string& name) const;
    std::shared_ptr<const Expr> parsedName(const std::string& formula);
    double now() const { return now_; }
    const std::vector<TableInfo>& tables() const { return tables_; }

private:
    struct FormulaCell {
        int sheet = 0, row = 0, col = 0;
        std::uint32_t formula = 0;  // the cell's formula index when parsed
        std::shared_ptr<const Expr> expr;
        std::uint8_t state = 0;
        bool dead = false;
        bool volatileInput = false;
        bool inCycle = false;  // read while being calculated: part of a circular reference
    };
    enum State : std::uint8_t { Clean, Dirty, Computing };

    void build();
    std::uint32_t addFormulaCell(int sheet, int row, int col, const Cell& cell);
    std::shared_ptr<const Expr> parsedAt(const std::string& text, int row, int col);
    void registerDependencies(std::uint32_t index);
    struct Change {
        int sheet;
        CellRect area;
    };
    void markBuiltFormulas(std::vector<std::uint32_t>& dirty);
    void markDirty(std::uint32_t index, std::vector<std::uint32_t>& dirty);
    void applyChange(const Change& change, std::vector<std::uint32_t>& dirty, std::vector<std::uint32_t>& readers);
    void countResults();
    void markDownstream(std::vector<std::uint32_t>& dirty);
    void computeAll(const std::vector<std::uint32_t>& order);
    void compute(std::uint32_t index);
    void store(FormulaCell& f, const Value& result, bool calculable, bool circular);
    const std::uint32_t* find(int sheet, int row, int col) const { return at_.find(sheet, row, col); }

    BookData& book_;
    std::vector<FormulaCell> cells_;
    CellIndex at_;
    std::unordered_map<std::string, std::shared_ptr<const Expr>> shared_;
    std::unordered_map<std::string, std::shared_ptr<const Expr>> names_;
    struct Parsed {
        int row = 0, col = 0;
        std::size_t hash = 0;  // of the text it was parsed from
        std::shared_ptr<const Expr> expr;
    };
    std::vector<Parsed> byFormula_;  // by formula index
    // The last formula parsed in each column: the cells below it are usually its filled copies,
    // recognised without tokenizing them.
    struct FillSource {
        int row = 0;
        std::string text;
        std::vector<Token> tokens;
        std::shared_ptr<const Expr> expr;
    };
    std::vector<FillSource> fillSources_;  // by column
    std::string scratch_;
    std::unique_ptr<DependencyGraph> graph_;
    std::vector<std::uint32_t> volatiles_;
    std::vector<TableInfo> tables_;
    std::vector<Change> changes_;
    bool rebuild_ = true;
    bool trusted_ = false;
    int depth_ = 0;
    double now_ = 0;
    CalcFigures figures_;
    friend class Evaluator;
};

// The workbook's calculation, made on first use.
Calculation& calculationOf(BookData& book);
// Brings the workbook's formula results up to date (see Calculation::calculate).
CalcFigures calculate(BookData& book);
// Tells a workbook's calculation (when it has one) that cells or its structure changed.
void noteCellsChanged(BookData& book, int sheet, const CellRect& area);
void noteStructureChanged(BookData& book);

}  // namespace lorvane::sheet::calc
