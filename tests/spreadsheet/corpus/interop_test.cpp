// What the engine writes opens in LibreOffice and in openpyxl with the same values, and legacy
// .xls files open through LibreOffice with the values LibreOffice itself sees.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "spreadsheet/EngineError.h"
#include "support/Corpus.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/LegacyXls.h"
#include "spreadsheet/WorkbookFile.h"
#include "support/Texts.h"

namespace fs = std::filesystem;
using namespace lorvane;
using namespace lorvane::sheet;

namespace {

// The corpus root, resolved once when the program starts.
const fs::path kCorpus = lorvane::testing::corpusDir();

using Grid = std::vector<std::vector<std::string>>;

// RFC 4180 fields as LibreOffice writes them.
Grid parseCsv(const std::string& text) {
    // The grid starts as one row with one empty field, so an empty text gives one row of one empty
    // field and a trailing newline leaves a last row with one empty field. Example: a,"b""c"
    // followed by a newline gives {"a", "b\"c"} and then {""}.
    Grid rows(1);
    std::string field;
    bool quoted = false;
    rows.back().emplace_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field is a literal quote; the bound check keeps a
            // quote at the very end from reading past the text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            // Commas and newlines inside quotes were already kept as part of the field by the
            // branch above; out here they split fields and rows.
            rows.back().emplace_back();
        } else if (c == '\n') {
            rows.emplace_back();
            rows.back().emplace_back();
        } else if (c != '\r') {
            rows.back().back() += c;
        }
    }
    return rows;
}

using lorvane::testing::slurp;

// Compares LibreOffice's view of the first sheet with the engine's: texts exactly, numbers shown
// in General format numerically. Returns how many cells were compared.
int compareFirstSheet(const BookData& book, const Grid& grid, const std::string& label) {
    // Grid row r, column c is compared with cell (r + 1, c + 1). Only text cells and numbers in
    // General format count; empty cells, formulas, booleans and other formats are skipped.
    const SheetData& s = *book.sheets[0];
    int compared = 0;
    for (std::size_t r = 0; r < grid.size(); ++r)
        for (std::size_t c = 0; c < grid[r].size(); ++c) {
            const std::string& shown = grid[r][c];
            const Cell* cell = s.find(static_cast<int>(r + 1), static_cast<int>(c + 1));
            if (!cell || cell->formula) continue;  // formulas: LibreOffice may recalculate
            if (cell->kind == CellKind::Text) {
                EXPECT_EQ(book.strings.at(cell->text), shown) << label << " " << columnLetters(static_cast<int>(c + 1)) << r + 1;
                ++compared;
            } else if (cell->kind == CellKind::Number && book.styles.at(cell->style).numberFormat == "General") {
                double v = 0;
                auto [p, ec] = std::from_chars(shown.data(), shown.data() + shown.size(), v);
                // A shown text that from_chars cannot read as a number is skipped and not counted.
                if (ec != std::errc()) continue;  // shown with a locale or format we do not model here
                // The tolerance is relative, 1e-6 of the value, with a floor of 1e-6 for values
                // below 1.
                EXPECT_NEAR(v, cell->number, 1e-6 * std::max(1.0, std::fabs(v))) << label << " " << columnLetters(static_cast<int>(c + 1)) << r + 1;
                ++compared;
            }
        }
    return compared;
}

// Skipping in SetUp skips the whole test, so every test of this fixture needs LibreOffice; dir_ is
// a fresh folder that path() joins names onto.
class Interop : public ::testing::Test {
protected:
    void SetUp() override {
        if (findLibreOffice().empty()) GTEST_SKIP() << "LibreOffice is not installed";
    }
    TempFolder dir_;
    std::string path(const std::string& name) const { return (fs::path(dir_.path()) / name).string(); }
};

// Row r holds names[r % 5] in A (row 1 gets names[1]), r × 1234.5 − 1000 in B, the date serial
// 45292 + r in C, and r % 2 as a boolean in D. Row 2 is names[2], 1469, 45294, FALSE, as the
// openpyxl and .xls tests expect.
std::unique_ptr<BookData> mixedBook() {
    auto book = std::make_unique<BookData>();
    auto sheet = std::make_unique<SheetData>();
    sheet->name = "明细";
    CellFormat date;
    date.numberFormat = "yyyy-mm-dd";
    // The date format is interned once and its style id is shared by every cell of column C.
    std::uint32_t dateStyle = book->styles.intern(date);
    const char* names[] = {"张三", "李四", "O'Brien, \"Jr\"", "  空格  ", "a&b<c>"};
    for (int r = 1; r <= 50; ++r) {
        Cell& t = sheet->touch(r, 1);
        t.kind = CellKind::Text;
        t.text = book->strings.intern(names[r % 5]);
        Cell& n = sheet->touch(r, 2);
        n.kind = CellKind::Number;
        n.number = r * 1234.5 - 1000;
        Cell& d = sheet->touch(r, 3);
        d.kind = CellKind::Number;
        d.number = 45292 + r;  // 2024-01-01 onward
        d.style = dateStyle;
        Cell& b = sheet->touch(r, 4);
        b.kind = CellKind::Boolean;
        b.number = r % 2;
    }
    Cell& f = sheet->touch(51, 2);
    f.kind = CellKind::Number;
    f.number = 0;
    f.formula = book->addFormula("SUM(B1:B50)");
    // The total is stored as 0 but marked stale, and the book is marked as needing recalculation;
    // the LibreOffice test expects the computed sum, not the 0.
    f.flags |= FormulaStale;
    book->needsRecalc = true;
    book->sheets.push_back(std::move(sheet));
    return book;
}

TEST_F(Interop, WrittenWorkbookOpensInLibreOfficeWithItsValues) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = mixedBook();
    writeWorkbookFile(*book, path("mixed.xlsx"), FileFormat::Xlsx);
    // A corpus workbook round-tripped through the engine, too.
    auto corpus = readWorkbookFile((kCorpus / "xlsx/poi_49273.xlsx").string());
    writeWorkbookFile(*corpus, path("styled.xlsx"), FileFormat::Xlsx);
    // The three inputs go to LibreOffice in one call, and csv[i] is the output for input i.
    auto csv = convertWithLibreOffice({path("mixed.xlsx"), path("styled.xlsx"), (kCorpus / "xlsx/poi_49273.xlsx").string()},
                                      path("csv"), "csv");
    ASSERT_FALSE(csv[0].empty());
    Grid grid = parseCsv(slurp(csv[0]));
    // 100 = 50 texts in A + 50 General numbers in B; the dates in C have a date style, column D
    // holds booleans, and B51 is a formula, so none of those count.
    EXPECT_EQ(compareFirstSheet(*book, grid, "mixed"), 100);
    ASSERT_GE(grid.size(), 51u);
    // grid[0][2] is C1, the serial 45293 in yyyy-mm-dd.
    EXPECT_EQ(grid[0][2], "2024-01-02");
    EXPECT_EQ(grid[0][3], "TRUE");
    // The stale formula was recalculated on load.
    double sum = 0;
    for (int r = 1; r <= 50; ++r) sum += r * 1234.5 - 1000;
    // grid[50][1] is B51; the expected sum is 1234.5 × 1275 − 50000 = 1523987.5.
    EXPECT_NEAR(std::stod(grid[50][1]), sum, 1e-6);
    // Our copy shows exactly what the original shows.
    ASSERT_FALSE(csv[1].empty());
    // The engine's rewrite of the corpus file must give exactly the same CSV as the original.
    EXPECT_EQ(slurp(csv[1]), slurp(csv[2]));
}

TEST_F(Interop, WrittenWorkbookOpensInOpenpyxl) {
    LORVANE_SKIP_WITHOUT_OPENPYXL();
    auto book = mixedBook();
    writeWorkbookFile(*book, path("mixed.xlsx"), FileFormat::Xlsx);
    std::string script = path("dump.py");
    // The script prints rows 1 to 3 with | between the reprs of the cell values, then B51; opened
    // without data_only, openpyxl gives the formula text for B51.
    std::ofstream(script) << "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "for row in ws.iter_rows(min_row=1, max_row=3):\n"
                             "    print('|'.join(repr(c.value) for c in row))\n"
                             "print(ws['B51'].value)\n";
    // Standard output and errors both go to the dump, so a failing status shows Python's message.
    std::string cmd = "/usr/bin/python3 " + script + " " + path("mixed.xlsx") + " > " + path("dump.txt") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(path("dump.txt"));
    std::string dump = slurp(path("dump.txt"));
    // Row 1: names[1], 1234.5 − 1000 = 234.5, serial 45293 as a datetime, and TRUE.
    EXPECT_NE(dump.find("'李四'|234.5|datetime.datetime(2024, 1, 2, 0, 0)|True"), std::string::npos) << dump;
    // Row 2: names[2] in Python's repr with the single quote escaped, 2469 − 1000 = 1469, serial
    // 45294, and FALSE.
    EXPECT_NE(dump.find("'O\\'Brien, \"Jr\"'|1469|datetime.datetime(2024, 1, 3, 0, 0)|False"), std::string::npos) << dump;
    EXPECT_NE(dump.find("=SUM(B1:B50)"), std::string::npos) << dump;
}

// Files whose parts are prefixed, strict, wrapped or macro-enabled: what the engine writes from
// them reads in openpyxl with as many values as the originals.
TEST_F(Interop, RoundTrippedCorpusFilesOpenInOpenpyxl) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    LORVANE_SKIP_WITHOUT_OPENPYXL();
    const char* files[] = {"tealeg_namespaced.xlsx", "excelize_Book1.xlsx", "poi_WithChartSheet.xlsx",
                           "xlsxwriter_dynamic_array01.xlsx", "sheetjs_metadata_2019.xlsx", "poi_stress002.xlsx",
                           "poi_mv-calculator-final-2-20-2013.xlsm", "poi_49273.xlsx", "calamine_rph.xlsx",
                           "xlsxwriter_escapes01.xlsx", "poi_FillWithoutColor.xlsx"};
    std::string args;
    for (const char* f : files) {
        std::string source = (kCorpus / "xlsx" / f).string();
        std::string copy = path(f);
        // Each file is read and written under its own name in the temporary folder; the format
        // comes from the copy's name, so .xlsm stays .xlsm, and args collects "source copy" pairs.
        writeWorkbookFile(*readWorkbookFile(source), copy, formatForPath(copy));
        args += " " + source + " " + copy;
    }
    std::string script = path("count.py");
    // For each pair the script prints the file name, the count of non-empty values in the original
    // and the count in the copy, over all worksheets.
    std::ofstream(script) << "import sys, warnings, openpyxl\n"
                             "warnings.simplefilter('ignore')\n"
                             "def count(p):\n"
                             "    wb = openpyxl.load_workbook(p)\n"
                             "    return sum(1 for ws in wb.worksheets for r in ws.iter_rows() for c in r if c.value is not None)\n"
                             "a = sys.argv[1:]\n"
                             "for i in range(0, len(a), 2):\n"
                             "    print(a[i].split('/')[-1], count(a[i]), count(a[i + 1]))\n";
    std::string cmd = "/usr/bin/python3 " + script + args + " > " + path("count.txt") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(path("count.txt"));
    std::istringstream lines(slurp(path("count.txt")));
    std::string name;
    long original = 0, written = 0;
    int checked = 0;
    // Reads name, original count, written count triples until one fails to parse.
    while (lines >> name >> original >> written) {
        EXPECT_EQ(original, written) << name;
        ++checked;
    }
    // One line for each file proves that no pair was skipped.
    EXPECT_EQ(checked, static_cast<int>(std::size(files)));
}

TEST_F(Interop, LegacyWorkbooksOpenThroughLibreOfficeInOneCall) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    std::vector<std::string> paths;
    // Every .xls file is read in a single readWorkbookFiles call; sorting fixes the order, and
    // results[i] belongs to paths[i].
    for (const auto& e : fs::directory_iterator(kCorpus / "xls")) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    auto results = readWorkbookFiles(paths);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (results[i].error) ADD_FAILURE() << paths[i] << ": " << results[i].error->description();
        else EXPECT_FALSE(results[i].book->sheets.empty()) << paths[i];
    }
    // A sample compared cell by cell with LibreOffice's own reading of the .xls.
    std::vector<std::string> sample = {(kCorpus / "xls/edr_Test10x10000.xls").string(),
                                       (kCorpus / "xls/poi_chinese-provinces.xls").string(),
                                       (kCorpus / "xls/poi_SampleSS.xls").string(),
                                       (kCorpus / "xls/sheetjs_merge_cells.xls").string()};
    auto csv = convertWithLibreOffice(sample, path("csv"), "csv");
    for (std::size_t k = 0; k < sample.size(); ++k) {
        // Each sample must be in the directory listing so that its result from the batch read can
        // be found by position.
        auto it = std::find(paths.begin(), paths.end(), sample[k]);
        ASSERT_NE(it, paths.end());
        const auto& r = results[static_cast<std::size_t>(it - paths.begin())];
        ASSERT_TRUE(r.book) << sample[k];
        ASSERT_FALSE(csv[k].empty()) << sample[k];
        // At least one cell must match LibreOffice's reading of the file.
        EXPECT_GT(compareFirstSheet(*r.book, parseCsv(slurp(csv[k])), sample[k]), 0) << sample[k];
    }
}

TEST_F(Interop, SavingAsXlsKeepsTheFormatAndTheValues) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = mixedBook();
    writeWorkbookFile(*book, path("legacy.xls"), FileFormat::Xls);
    std::string head = slurp(path("legacy.xls")).substr(0, 8);
    // The written file must begin with exactly these eight bytes; the length argument keeps the
    // embedded zero-free binary string intact as given.
    EXPECT_EQ(head, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    auto back = readWorkbookFile(path("legacy.xls"));
    const SheetData& s = *back->sheets[0];
    // Row 2 of mixedBook: the text with both kinds of quote, the number 1469 and the serial 45294,
    // which must still carry a date style.
    EXPECT_EQ(back->strings.at(s.find(2, 1)->text), "O'Brien, \"Jr\"");
    EXPECT_DOUBLE_EQ(s.find(2, 2)->number, 2 * 1234.5 - 1000);
    EXPECT_EQ(s.find(2, 3)->number, 45294);
    EXPECT_TRUE(back->styles.isDate(s.find(2, 3)->style));
}

TEST(LegacyWithoutLibreOffice, NamesThePackageToInstall) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    ::setenv("LORVANE_SOFFICE", "/nonexistent/soffice", 1);
    // The environment variable names an soffice that does not exist; the read of a .xls must then
    // fail with a message naming the package to install, and the variable is cleared afterwards.
    try {
        readWorkbookFile((kCorpus / "xls/poi_SampleSS.xls").string());
        ADD_FAILURE() << "opened without LibreOffice";
    } catch (const EngineError& e) {
        EXPECT_NE(e.description().find("libreoffice-calc-nogui"), std::string::npos) << e.description();
    }
    ::unsetenv("LORVANE_SOFFICE");
}

}  // namespace
