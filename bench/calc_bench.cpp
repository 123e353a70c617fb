// Calculation of a 100,000-row sheet: a formula per row, another column of formulas that
// reads other cells, SUM footers. Measures a full calculation and the recalculation after one
// column changes (only its readers should be calculated again).
//   build/bench/calc_bench
#include <malloc.h>

#include <ctime>
#include <cstdio>
#include <string>

#include "spreadsheet/BookData.h"
#include "spreadsheet/calc/Calculation.h"

using namespace lorvane;
using namespace lorvane::sheet;

namespace {

constexpr int kRows = 100000;

double heapMb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// Processor time of this process: the machine may be shared, so wall time says less.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void setNumber(SheetData& s, int r, int c, double v) {
    Cell& cell = s.touch(r, c);
    cell.kind = CellKind::Number;
    cell.number = v;
}

void setFormula(BookData& book, SheetData& s, int r, int c, const std::string& f) {
    Cell& cell = s.touch(r, c);
    cell.formula = book.addFormula(f);
    cell.flags = FormulaStale;
}

}  // namespace

int main() {
    BookData book;
    book.sheets.push_back(std::make_unique<SheetData>());
    SheetData& s = *book.sheets[0];
    s.name = "Sheet1";
    for (int r = 1; r <= kRows; ++r) {
        const std::string row = std::to_string(r);
        setNumber(s, r, 1, r);          // A: quantity
        setNumber(s, r, 2, r * 0.5);    // B: price
        setFormula(book, s, r, 3, "ROUND(A" + row + "*B" + row + ",2)");  // C: amount
        setNumber(s, r, 4, r % 7);      // D: another input
        setFormula(book, s, r, 5, "IF(D" + row + ">3,D" + row + "*2,0)");  // E: reads D only
    }
    const std::string last = std::to_string(kRows);
    setFormula(book, s, kRows + 1, 1, "SUM(A1:A" + last + ")");
    setFormula(book, s, kRows + 1, 3, "SUM(C1:C" + last + ")");
    setFormula(book, s, kRows + 1, 5, "SUM(E1:E" + last + ")");
    const double before = heapMb();

    auto& calc = calc::calculationOf(book);
    double t0 = cpuSeconds();
    auto full = calc.calculateAll();
    const double fullSeconds = cpuSeconds() - t0;
    std::printf("full calculation: %zu formulas in %.3f s of processor time (heap +%.1f MB for the calculation)\n", full.calculated,
                fullSeconds, heapMb() - before);

    t0 = cpuSeconds();
    full = calc.calculateAll();
    std::printf("full calculation again (graph rebuilt, parsed forms shared): %zu formulas in %.3f s of processor time\n", full.calculated,
                cpuSeconds() - t0);

    for (int r = 1; r <= kRows; ++r) setNumber(s, r, 1, r + 1.0);
    t0 = cpuSeconds();
    calc.cellsChanged(0, {1, 1, kRows, 1});
    auto part = calc.calculate();
    std::printf("column A changed: %zu formulas calculated again in %.3f s of processor time (column C and two footers expected: %d)\n",
                part.calculated, cpuSeconds() - t0, kRows + 2);

    t0 = cpuSeconds();
    part = calc.calculate();
    std::printf("nothing changed: %zu formulas in %.3f s of processor time\n", part.calculated, cpuSeconds() - t0);
    return fullSeconds < 0.3 ? 0 : 1;
}
