// Random formulas over random values (empty cells, number-like texts, booleans, errors, dates),
// calculated by LibreOffice when it saved the workbooks (oracle/make_oracle_books.py), and by us.
// Where LibreOffice is not the spreadsheet application we follow the application, so these
// differ: which of several errors a formula reports (LibreOffice reads ranges by columns and a
// function's last argument first), NOT of a number-like text (#VALUE! in the application),
// DATEDIF with the start after the end (#NUM! in the application).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/calc/SavedResults.h"

namespace fs = std::filesystem;
using namespace lorvane;
using namespace lorvane::sheet;
using namespace lorvane::sheet::calc_test;

TEST(CalcOracle, RandomFormulasAgreeWithLibreOffice) {
    std::size_t total = 0, agreeing = 0;
    for (int i = 1; i <= 4; ++i) {
        const fs::path path = fs::path(LORVANE_ORACLE_DIR) / ("oracle_" + std::to_string(i) + ".xlsx");
        auto book = readWorkbookFile(path.string());
        const auto saved = savedResults(*book);
        calc::calculationOf(*book).calculateAll();
        for (const Saved& s : saved) {
            const Cell* c = book->sheets[s.sheet]->find(s.row, s.col);
            ++total;
            if (agree(s, *c, *book)) {
                ++agreeing;
                continue;
            }
            std::cout << "DIFF " << path.filename().string() << " " << columnLetters(s.col) << s.row << " ="
                      << book->formulaText(c->formula) << "  LibreOffice " << shown(s.kind, s.number, s.text, s.error)
                      << "  calculated " << calculatedText(*book, *c) << "\n";
        }
    }
    const double agreement = 100.0 * static_cast<double>(agreeing) / static_cast<double>(total);
    std::cout << "formulas " << total << ", agreeing with LibreOffice " << agreeing << " (" << agreement << " %)\n";
    EXPECT_GE(agreement, 95.0);
}
