// Every formula of the corpus calculated from its inputs and compared with the result the
// spreadsheet application saved with it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/calc/Evaluator.h"
#include "spreadsheet/calc/FormulaParser.h"
#include "spreadsheet/calc/SavedResults.h"

namespace fs = std::filesystem;
using namespace lorvane;
using namespace lorvane::sheet;
using namespace lorvane::sheet::calc_test;

namespace {

// Disagreements we know and accept, with their causes.
bool knownDisagreement(const std::string& file, const std::string& cell, const std::string& formula) {
    // LibreOffice saved "" as the result of a reference to a negative number shown as a date.
    if (file == "sheetjs_LONumbers.xlsx" && cell.ends_with("38")) return true;
    // Saved on a Macintosh: CHAR and CODE used its character set, not Windows-1252.
    if (file == "sheetjs_formula_stress_test.xlsx" && (cell == "Text!B20" || cell == "Text!B21")) return true;
    // The library that wrote the file stored 0 as the result, never calculated.
    if (file == "xlsxwriter_dynamic_array01.xlsx") return true;
    return false;
}

}  // namespace

// Reads every .xlsx and .xlsm file of the corpus, calculates each workbook with at least one
// formula cell, and sorts every saved formula result into volatile, without a saved result,
// uncalculated, agreeing, known or printed difference.
TEST(CalcCorpus, FormulasAgreeWithTheApplicationsResults) {
    const fs::path dir = fs::path(LORVANE_CORPUS_DIR) / "xlsx";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".xlsx" || e.path().extension() == ".xlsm") files.push_back(e.path());
    // Sorting makes the order of the printed lines the same on every run.
    std::sort(files.begin(), files.end());
    std::size_t total = 0, supported = 0, agreeing = 0, volatileCells = 0, noCache = 0, known = 0;
    int shownDisagreements = 0;
    std::map<std::string, int> uncalculated;
    std::map<std::string, std::string> example;
    for (const fs::path& path : files) {
        std::unique_ptr<BookData> book;
        try {
            book = readWorkbookFile(path.string());
        } catch (const std::exception&) {
            continue;
        }
        const std::vector<Saved> saved = savedResults(*book);
        if (saved.empty()) continue;
        calc::Calculation& calculation = calc::calculationOf(*book);
        calculation.calculateAll();
        for (const Saved& s : saved) {
            ++total;
            const Cell* c = book->sheets[s.sheet]->find(s.row, s.col);
            const std::string& formula = book->formulaText(c->formula);
            // Volatile results can change at each calculation, so they cannot be compared with a
            // saved value.
            if (calculation.dependsOnVolatile(s.sheet, s.row, s.col)) {
                ++volatileCells;
                continue;
            }
            if (s.kind == CellKind::Blank) {
                ++noCache;
                continue;
            }
            // The engine marked this formula as one it did not calculate. The count and the first
            // formula seen are kept per file for the summary.
            if (c->flags & FormulaUncalculated) {
                ++uncalculated[path.filename().string()];
                if (!example.count(path.filename().string())) example[path.filename().string()] = formula.substr(0, 100);
                continue;
            }
            ++supported;
            if (agree(s, *c, *book)) {
                ++agreeing;
                continue;
            }
            std::string where = path.filename().string() + " " + book->sheets[s.sheet]->name + "!" + columnLetters(s.col) + std::to_string(s.row);
            // Known disagreements are counted separately, before a difference is printed.
            if (knownDisagreement(path.filename().string(), book->sheets[s.sheet]->name + "!" + columnLetters(s.col) + std::to_string(s.row), formula)) {
                ++known;
                continue;
            }
            // The counter keeps rising, but printing stops after 5000 differences.
            if (shownDisagreements++ < 5000)
                std::cout << "DIFF " << where << " =" << formula.substr(0, 120) << "  saved " << shown(s.kind, s.number, s.text, s.error)
                          << "  calculated " << shown(c->kind, c->number, c->kind == CellKind::Text ? book->strings.at(c->text) : "", c->error) << "\n";
        }
    }
    for (const auto& [file, n] : uncalculated) std::cout << "NOT CALCULATED " << n << " in " << file << ", e.g. =" << example[file] << "\n";
    // Uncalculated cells stay in considered but not in supported, so they lower coverage. For
    // example, 1000 cells with 50 volatile, 30 without a result and 900 calculated give 900 / 920
    // = 97.8 %.
    const std::size_t considered = total - volatileCells - noCache;
    const double coverage = considered ? 100.0 * static_cast<double>(supported) / static_cast<double>(considered) : 100.0;
    // The known disagreements are listed, not forgiven: the target counts exact agreement.
    const double exact = supported ? 100.0 * static_cast<double>(agreeing) / static_cast<double>(supported) : 100.0;
    // Printed only; the thresholds below use coverage and exact agreement.
    const double explained = supported ? 100.0 * static_cast<double>(agreeing + known) / static_cast<double>(supported) : 100.0;
    std::cout << "formula cells " << total << ", volatile " << volatileCells << ", without a saved result " << noCache
              << ", calculated " << supported << " (" << coverage << " %), agreeing " << agreeing << " (" << exact
              << " %), known disagreements " << known << " (agreeing or known " << explained << " %)\n";
    EXPECT_GE(coverage, 95.0);
    EXPECT_GE(exact, 99.5);
}
