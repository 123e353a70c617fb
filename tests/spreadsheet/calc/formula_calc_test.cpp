// Formulas calculated by the engine: one table of formula texts and their results over a small
// sheet, then recalculation, cycles, what cannot be calculated, and number formats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "spreadsheet/BookData.h"
#include "spreadsheet/NumberFormat.h"
#include "spreadsheet/calc/Calculation.h"
#include "spreadsheet/calc/CellIndex.h"
#include "spreadsheet/calc/Evaluator.h"

using namespace lorvane;
using namespace lorvane::sheet;

namespace {

class Book {
public:
    Book() {
        add("Sheet1");
        add("b c");
    }
    // Unchecked index: only 0 ("Sheet1") and 1 ("b c", whose space forces quoting as in 'b c'!A1)
    // exist, both added by the constructor.
    SheetData& sheet(int i = 0) { return *book.sheets[static_cast<std::size_t>(i)]; }
    void number(const char* a1, double v, int s = 0) {
        Cell& c = at(a1, s);
        c.kind = CellKind::Number;
        c.number = v;
    }
    void text(const char* a1, const char* t, int s = 0) {
        Cell& c = at(a1, s);
        c.kind = CellKind::Text;
        // Texts are stored as an id into the book's shared string table, and result() turns the id
        // back into the string through book.strings.at.
        c.text = book.strings.intern(t);
    }
    // Booleans and errors are written only to sheet 0; a boolean goes into the number field as 1
    // or 0, which result() tests to print TRUE or FALSE.
    void boolean(const char* a1, bool b) {
        Cell& c = at(a1, 0);
        c.kind = CellKind::Boolean;
        c.number = b;
    }
    void error(const char* a1, std::uint16_t e) {
        Cell& c = at(a1, 0);
        c.kind = CellKind::Error;
        c.error = e;
    }
    // Registers the text with the book and sets the flags to exactly FormulaStale, replacing any
    // earlier flags, so calculation picks the cell up; the kind and value already in the cell are
    // left alone.
    void formula(const char* a1, const char* f, int s = 0) {
        Cell& c = at(a1, s);
        c.formula = book.addFormula(f);
        c.flags = FormulaStale;
    }
    // The shown result of a cell: numbers with 15 digits, texts quoted, errors by name.
    std::string result(const char* a1, int s = 0) {
        // Only the top-left corner of the parsed rectangle is used, so "A20" and "A20:B30" name
        // the same cell here.
        CellRect r;
        parseReference(a1, r);
        // find, unlike touch, does not create the cell, so a cell never written reports "(none)".
        const Cell* c = sheet(s).find(r.row1, r.col1);
        if (!c) return "(none)";
        // The uncalculated flag is checked before the kind, so a cell whose formula could not be
        // computed shows "(uncalculated)" whatever value it still holds.
        if (c->flags & FormulaUncalculated) return "(uncalculated)";
        switch (c->kind) {
        case CellKind::Number: {
            char b[40];
            // %.15g keeps at most 15 significant digits and drops trailing zeros: 1/3 prints as
            // 0.333333333333333 and 45413 prints without a decimal point.
            std::snprintf(b, sizeof b, "%.15g", c->number);
            return b;
        }
        case CellKind::Text: return "\"" + book.strings.at(c->text) + "\"";
        case CellKind::Boolean: return c->number ? "TRUE" : "FALSE";
        case CellKind::Error: return std::string(calc::errorName(c->error));
        default: return "(blank)";
        }
    }
    BookData book;

private:
    void add(const char* name) {
        auto s = std::make_unique<SheetData>();
        s->name = name;
        book.sheets.push_back(std::move(s));
    }
    // touch creates the cell when it is missing and returns a reference into the sheet, which each
    // setter writes through at once.
    Cell& at(const char* a1, int s) {
        CellRect r;
        parseReference(a1, r);
        Cell& c = sheet(s).touch(r.row1, r.col1);
        return c;
    }
};

// A1:A3 1 2 3, A4 "4", A5 TRUE, A7 "abc", B1:B3 "x" "y" "x", C1 #DIV/0!, D1 2024-05-01,
// E1:E3 10 20 30, F1:F4 "b" "a" "d" "c"; 'b c'!A1 5.
void fill(Book& b) {
    // A6 is left empty on purpose, for cases such as A6+1, A6=0 and ISBLANK(A6); A20 is left free
    // for the formula under test.
    b.number("A1", 1);
    b.number("A2", 2);
    b.number("A3", 3);
    b.text("A4", "4");
    b.boolean("A5", true);
    b.text("A7", "abc");
    b.text("B1", "x");
    b.text("B2", "y");
    b.text("B3", "x");
    // C1 holds the error as a value, so any formula reading it gets #DIV/0!, as in C1+1 and
    // SUM(1:1).
    b.error("C1", calc::kDiv0);
    b.number("D1", 45413);
    b.number("E1", 10);
    b.number("E2", 20);
    b.number("E3", 30);
    b.text("F1", "b");
    b.text("F2", "a");
    b.text("F3", "d");
    b.text("F4", "c");
    // The last argument 1 writes into the second sheet, "b c".
    b.number("A1", 5, 1);
}

// A formula text without its leading '=' and the string that result() must return for it.
struct Case {
    const char* formula;
    const char* expected;
};

// Worked examples: "A1:A3 A2:E2" intersects in A2 alone, giving 2; "(A1,A3)" is a union, 1+3=4;
// row 1 includes C1, so SUM(1:1) is #DIV/0!; ROW() is 20 because every case sits in A20;
// SUMIF(B1:B3,"x",E1:E3) adds E1 and E3, 10+30=40; COUNTIF(A1:A7,"*b*") matches only "abc" in A7.
const Case kCases[] = {
    // operators, precedence, coercion
    {"1+2*3", "7"}, {"-2^2", "4"}, {"2^3^2", "64"}, {"50%", "0.5"}, {"\"1\"+1", "2"}, {"\" 1 \"+1", "2"},
    {"\"1,000\"+1", "1001"}, {"\"abc\"+1", "#VALUE!"}, {"TRUE+1", "2"}, {"A4*2", "8"}, {"A6+1", "1"},
    {"\"a\"&1&TRUE", "\"a1TRUE\""}, {"1/0", "#DIV/0!"}, {"C1+1", "#DIV/0!"}, {"0^0", "#NUM!"}, {"+A7", "\"abc\""},
    // comparisons: case ignored, number < text < boolean, empty as 0 or ""
    {"\"A\"=\"a\"", "TRUE"}, {"1<\"a\"", "TRUE"}, {"\"z\"<TRUE", "TRUE"}, {"A6=0", "TRUE"}, {"A6=\"\"", "TRUE"},
    {"\"b\">\"a\"", "TRUE"},
    // references, ranges, sheets, intersection, union
    {"SUM(A1:A3)", "6"}, {"SUM('b c'!A1,A1)", "6"}, {"SUM(A1:A3 A2:E2)", "2"}, {"SUM((A1,A3))", "4"},
    {"SUM(E:E)", "60"}, {"SUM(1:1)", "#DIV/0!"}, {"ROWS(A1:C5)", "5"}, {"COLUMNS(A:C)", "3"},
    {"SUM({1,2;3,4})", "10"}, {"INDEX({1,2;3,4},2,1)", "3"},
    // SUM over ranges skips texts and booleans; direct arguments count
    {"SUM(A1:A5)", "6"}, {"SUM(\"1\",TRUE)", "2"}, {"SUM(\"x\")", "#VALUE!"}, {"COUNT(A1:A7)", "3"},
    {"COUNTA(A1:A7)", "6"}, {"COUNTBLANK(A1:A7)", "1"}, {"AVERAGE(A1:A3)", "2"}, {"MAX(E1:E3,4)", "30"},
    {"MIN(A1:A5)", "1"}, {"PRODUCT(A1:A3)", "6"}, {"MEDIAN(1,3,2,4)", "2.5"}, {"LARGE(E1:E3,1)", "30"},
    {"SMALL(E1:E3,2)", "20"}, {"RANK(20,E1:E3)", "2"}, {"STDEV(E1:E3)", "10"}, {"VAR(E1:E3)", "100"},
    // criteria
    {"COUNTIF(B1:B3,\"x\")", "2"}, {"COUNTIF(E1:E3,\">=20\")", "2"}, {"COUNTIF(B1:B3,\"<>x\")", "1"},
    {"COUNTIF(F1:F4,\"?\")", "4"}, {"COUNTIF(A1:A7,\"*b*\")", "1"}, {"SUMIF(B1:B3,\"x\",E1:E3)", "40"},
    {"SUMIFS(E1:E3,B1:B3,\"x\",E1:E3,\">15\")", "30"}, {"AVERAGEIF(B1:B3,\"x\",E1:E3)", "20"},
    {"COUNTIFS(B1:B3,\"x\",A1:A3,\">1\")", "1"}, {"MAXIFS(E1:E3,B1:B3,\"x\")", "30"}, {"SUMPRODUCT((B1:B3=\"x\")*E1:E3)", "40"},
    {"SUMPRODUCT(A1:A3,E1:E3)", "140"},
    // rounding and arithmetic
    {"ROUND(2.675,2)", "2.68"}, {"ROUND(-1.5,0)", "-2"}, {"ROUND(1234,-2)", "1200"}, {"ROUNDUP(1.01,1)", "1.1"},
    {"ROUNDDOWN(-1.99,0)", "-1"}, {"INT(-1.5)", "-2"}, {"TRUNC(-1.5)", "-1"}, {"MOD(-3,2)", "1"}, {"MOD(1,0)", "#DIV/0!"},
    {"CEILING(2.1,0.5)", "2.5"}, {"FLOOR(-2.1,-1)", "-2"}, {"SQRT(-1)", "#NUM!"}, {"POWER(2,10)", "1024"},
    {"ABS(-3)", "3"}, {"SIGN(-0.1)", "-1"},
    // logic and information
    {"IF(A1>0,\"pos\",\"neg\")", "\"pos\""}, {"IF(FALSE,1)", "FALSE"}, {"IF(TRUE,,2)", "0"}, {"IFERROR(1/0,\"z\")", "\"z\""},
    {"IFNA(NA(),1)", "1"}, {"IFS(A1>5,1,A1>0,2)", "2"}, {"AND(A1:A3)", "TRUE"}, {"OR(0,FALSE)", "FALSE"},
    {"NOT(1)", "FALSE"}, {"ISBLANK(A6)", "TRUE"}, {"ISNUMBER(A4)", "FALSE"}, {"ISTEXT(A4)", "TRUE"},
    {"ISERR(NA())", "FALSE"}, {"ISERROR(C1)", "TRUE"}, {"ISNA(NA())", "TRUE"}, {"ISLOGICAL(A5)", "TRUE"},
    {"N(A5)", "1"}, {"T(A1)", "\"\""}, {"CHOOSE(2,\"a\",\"b\")", "\"b\""},
    // lookups
    {"VLOOKUP(\"y\",B1:E3,4,FALSE)", "20"}, {"VLOOKUP(2.5,A1:E3,5)", "20"}, {"VLOOKUP(\"q\",B1:E3,2,FALSE)", "#N/A"},
    {"HLOOKUP(10,E1:E3,2,FALSE)", "20"}, {"MATCH(\"d\",F1:F4,0)", "3"}, {"MATCH(25,E1:E3)", "2"},
    {"INDEX(E1:E3,2)", "20"}, {"SUM(INDEX(A1:E3,0,5))", "60"}, {"LOOKUP(2,A1:A3,E1:E3)", "20"},
    {"MODE(2,2,3)", "2"}, {"MODE(A6,2,2)", "#VALUE!"},  // a lone empty cell is no number to MODE
    // Binary search modes search as if sorted, unsorted values included.
    {"XLOOKUP(46523,{9700,\"xyz\",\"xyz\",160726,204100},{1,2,3,4,5},0,1,2)", "2"},
    {"XLOOKUP(6,{9,7,5,3},{1,2,3,4},0,-1,-2)", "3"}, {"XLOOKUP(6,{9,7,5,3},{1,2,3,4},0,1,-2)", "2"},
    {"XLOOKUP(\"y\",B1:B3,E1:E3)", "20"}, {"XLOOKUP(\"q\",B1:B3,E1:E3,\"none\")", "\"none\""},
    {"ROW()", "20"}, {"ROW(E7)", "7"}, {"COLUMN(C1)", "3"}, {"SUM(OFFSET(A1,1,0,2,1))", "5"},
    {"INDIRECT(\"E\"&2)", "20"}, {"INDIRECT(\"'b c'!A1\")", "5"}, {"INDIRECT(\"R3C5\",FALSE)", "30"},
    {"ADDRESS(2,3)", "\"$C$2\""},
    // texts
    {"LEFT(\"中文abc\",2)", "\"中文\""}, {"RIGHT(\"abc\")", "\"c\""}, {"MID(\"abcdef\",2,3)", "\"bcd\""},
    {"LEN(\"中文ab\")", "4"}, {"LENB(\"中文ab\")", "6"}, {"FIND(\"b\",\"abcb\",3)", "4"}, {"SEARCH(\"B?\",\"abcb\")", "2"},
    {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "\"a-b+c\""}, {"REPLACE(\"abcdef\",2,3,\"X\")", "\"aXef\""},
    {"TRIM(\"  a   b \")", "\"a b\""}, {"UPPER(\"abc\")", "\"ABC\""}, {"PROPER(\"hello world\")", "\"Hello World\""},
    {"CONCATENATE(\"a\",1,TRUE)", "\"a1TRUE\""}, {"CONCAT(B1:B3)", "\"xyx\""}, {"TEXTJOIN(\",\",TRUE,B1:B3,A6)", "\"x,y,x\""},
    {"REPT(\"ab\",3)", "\"ababab\""}, {"EXACT(\"a\",\"A\")", "FALSE"}, {"CHAR(65)", "\"A\""}, {"CODE(\"A\")", "65"},
    {"VALUE(\"1.5e2\")", "150"}, {"VALUE(\"x\")", "#VALUE!"}, {"1/3&\"\"", "\"0.333333333333333\""},
    {"TEXT(1234.5,\"#,##0.00\")", "\"1,234.50\""}, {"TEXT(0.256,\"0.0%\")", "\"25.6%\""},
    {"TEXT(D1,\"yyyy-mm-dd\")", "\"2024-05-01\""}, {"TEXT(D1,\"yyyy\"\"年\"\"m\"\"月\"\"d\"\"日\"\"\")", "\"2024年5月1日\""},
    {"TEXT(123,\"[DBNum1]General\")", "\"一百二十三\""}, {"TEXT(123,\"[DBNum2]General\")", "\"壹佰贰拾叁\""},
    {"TEXT(D1,\"[DBNum1]yyyy\"\"年\"\"m\"\"月\"\"d\"\"日\"\"\")", "\"二〇二四年五月一日\""}, {"TEXT(D1,\"aaaa\")", "\"星期三\""},
    // dates: the 1900 system and its 1900-02-29
    {"DATE(2024,5,1)", "45413"}, {"DATE(1900,2,29)", "60"}, {"DATE(1900,3,1)", "61"}, {"DATE(2024,14,1)", "45689"},
    {"YEAR(D1)", "2024"}, {"MONTH(60)", "2"}, {"DAY(60)", "29"}, {"WEEKDAY(D1)", "4"}, {"WEEKDAY(D1,2)", "3"},
    {"EDATE(DATE(2024,1,31),1)", "45351"}, {"EOMONTH(D1,1)", "45473"}, {"DATEDIF(DATE(2020,2,15),D1,\"Y\")", "4"},
    {"DATEDIF(DATE(2020,2,15),D1,\"YM\")", "2"}, {"NETWORKDAYS(D1,D1+6)", "5"}, {"WORKDAY(D1,3)", "45418"},
    {"HOUR(0.75)", "18"}, {"MINUTE(TIME(1,30,0))", "30"}, {"SECOND(\"12:00:05\")", "5"}, {"TIME(25,0,0)", "0.0416666666666667"},
    {"DATEVALUE(\"2024/5/1\")", "45413"}, {"WEEKNUM(D1)", "18"},
    {"SUBTOTAL(9,E1:E3)", "60"}, {"SUBTOTAL(2,A1:A7)", "3"},
    // what cannot be calculated is never given a value
    {"NOSUCHFUNCTION(1)", "(uncalculated)"}, {"[1]Sheet1!A1", "(uncalculated)"},
};

}  // namespace

// Each case gets a fresh book filled by fill(), so no case can affect another; the "=" plus the
// formula streamed with a failure names the failing case.
TEST(FormulaCalc, FormulasGiveTheApplicationsResults) {
    for (const Case& c : kCases) {
        Book b;
        fill(b);
        b.formula("A20", c.formula);
        // calculateAll computes every formula of the book; here that is the single formula in A20.
        calc::calculationOf(b.book).calculateAll();
        EXPECT_EQ(b.result("A20"), c.expected) << "=" << c.formula;
    }
}

TEST(FormulaCalc, DatabaseFunctionsReadCriteriaRowsAsTheApplicationDoes) {
    Book b;
    // The table H1:I5 and criteria in K..M: a bare text matches the cells beginning with it,
    // the columns of a row must all hold, any row may.
    const char* names[] = {"Name", "Smith", "Smithson", "smith", "Jones"};
    // qty[0] belongs to the label row and is never written, because of the r > 1 guard below.
    const double qty[] = {0, 10, 20, 30, 40};
    for (int r = 1; r <= 5; ++r) {
        b.text(("H" + std::to_string(r)).c_str(), names[r - 1]);
        if (r > 1) b.number(("I" + std::to_string(r)).c_str(), qty[r - 1]);
    }
    b.text("I1", "Qty");
    // The lowercase label "name" still finds the table's "Name" column, so labels compare without
    // regard to case.
    b.text("K1", "name");
    b.text("L1", "Qty");
    b.text("K2", "Smith");
    b.text("L2", ">15");
    // "=Jones" asks for an exact match, while the bare "Smith" in K2 matches Smith, Smithson and
    // smith.
    b.text("K3", "=Jones");
    b.text("M1", "Other");  // no column of the table: a computed criterion
    b.text("M2", "x");
    // Worked numbers: K1:L3 means (name begins with Smith and Qty > 15) or name = Jones, which
    // gives Smithson 20, smith 30 and Jones 40, a sum of 90 and an average of 30; K1:K2 alone
    // gives 10+20+30=60; K1:L2 alone gives Smithson and smith, so the max is 30 and the min is 20.
    const std::pair<const char*, const char*> cases[] = {
        {"DSUM(H1:I5,\"Qty\",K1:L3)", "90"},   // Smithson, smith, Jones
        {"DSUM(H1:I5,2,K1:K2)", "60"},         // every name beginning with Smith
        {"DCOUNT(H1:I5,,K1:L2)", "2"},         // records, no field
        {"DCOUNTA(H1:I5,\"name\",K1:L2)", "2"},
        {"DAVERAGE(H1:I5,\"Qty\",K1:L3)", "30"},
        {"DMAX(H1:I5,\"Qty\",K1:L2)", "30"}, {"DMIN(H1:I5,\"Qty\",K1:L2)", "20"},
        {"DGET(H1:I5,\"Qty\",K1:K3)", "#NUM!"},  // several records
        {"DGET(H1:I5,\"Qty\",L1:L2)", "#NUM!"},
        {"DGET(H1:I5,\"Name\",K3:L3)", "#VALUE!"},  // no criteria rows under the labels
        {"DSUM(H1:I5,\"Nope\",K1:L2)", "#VALUE!"},
        {"DSUM(H1:I5,\"Qty\",K1:M2)", "(uncalculated)"},
    };
    // The formulas go in from A10 down, clear of the table and the criteria, and the row counter
    // restarts at 10 so the second loop pairs each case with its cell.
    int row = 10;
    for (const auto& [formula, expected] : cases) b.formula(("A" + std::to_string(row++)).c_str(), formula);
    calc::calculationOf(b.book).calculateAll();
    row = 10;
    for (const auto& [formula, expected] : cases) EXPECT_EQ(b.result(("A" + std::to_string(row++)).c_str()), expected) << formula;
}

// There are 100 B formulas reading column A, 100 C formulas reading the empty column D, and the
// total: 201 calculations at first, and the total is 2 × (1+…+100) = 10100. Setting A5 from 5 to
// 1000 adds 2 × 995 = 1990, giving 12090.
TEST(FormulaCalc, OnlyTheDependentsOfAChangeAreCalculatedAgain) {
    Book b;
    for (int r = 1; r <= 100; ++r) {
        std::string row = std::to_string(r);
        b.number(("A" + row).c_str(), r);
        b.formula(("B" + row).c_str(), ("A" + row + "*2").c_str());
        b.formula(("C" + row).c_str(), ("D" + row + "+1").c_str());
    }
    b.formula("B101", "SUM(B1:B100)");
    auto& calc = calc::calculationOf(b.book);
    EXPECT_EQ(calc.calculate().calculated, 201u);
    EXPECT_EQ(b.result("B101"), "10100");
    b.number("A5", 1000);
    // The change is reported as sheet 0 with the rectangle row 5, column 1 to row 5, column 1 (the
    // order is row, column, row, column, as {1, 4, 1, 4} for D1 below).
    calc.cellsChanged(0, {5, 1, 5, 1});
    const auto figures = calc.calculate();
    EXPECT_EQ(figures.calculated, 2u);  // B5 and the total, not column C
    EXPECT_EQ(b.result("B101"), "12090");
    // With nothing reported since the last pass, a further calculate must compute nothing.
    EXPECT_EQ(calc.calculate().calculated, 0u);
}

// B1 is computed once in the first pass and is not counted again; the second pass covers only the
// new D1 (2 × 3 + 1 = 7) and C1, whose TODAY() makes it volatile.
TEST(FormulaCalc, NewFormulasAndVolatileOnesAreCalculated) {
    Book b;
    b.number("A1", 2);
    b.formula("B1", "A1*3");
    b.formula("C1", "TODAY()>0");
    auto& calc = calc::calculationOf(b.book);
    calc.calculate();
    b.formula("D1", "B1+1");
    // D1 is row 1, column 4.
    calc.cellsChanged(0, {1, 4, 1, 4});
    EXPECT_EQ(calc.calculate().calculated, 2u);  // D1 and the volatile C1
    EXPECT_EQ(b.result("D1"), "7");
}

// The column mixes formulas that are one formula moved down a row (A1*2, A2*2) with ones that are
// not, such as identical texts in C3 and C4, a changed absolute $A$2, lowercase a8 and ranges that
// change shape; only the results are checked. SUM(A$1:A9) is 36 because A9 is empty.
TEST(FormulaCalc, FormulasFilledDownShareOnlyWhatIsTheSameFormulaMoved) {
    Book b;
    for (int r = 1; r <= 8; ++r) b.number(("A" + std::to_string(r)).c_str(), r);
    const std::pair<const char*, const char*> column[] = {
        {"A1*2", "2"}, {"A2*2", "4"}, {"A3*3", "9"}, {"A3*3", "9"}, {"$A$1+A5", "6"}, {"$A$1+A6", "7"},
        {"$A$2+A7", "9"}, {"a8*2", "16"}, {"SUM(A$1:A9)", "36"}, {"SUM(A$1:A10)", "36"}, {"SUM(A1:A11)", "36"},
    };
    int row = 1;
    for (const auto& [formula, expected] : column) b.formula(("C" + std::to_string(row++)).c_str(), formula);
    calc::calculationOf(b.book).calculateAll();
    row = 1;
    for (const auto& [formula, expected] : column) EXPECT_EQ(b.result(("C" + std::to_string(row++)).c_str()), expected) << formula;
}

// The stored value is derived from the key through the row number, so even the kMaxRows entries
// can be checked against value(sheet, 3000, col).
TEST(FormulaCalc, TheCellIndexFindsWhatRemainsAfterErasing) {
    calc::CellIndex index;
    auto value = [](int sheet, int row, int col) { return static_cast<std::uint32_t>(sheet * 7 + row * 3 + col); };
    // Columns of rows and the sheet's last row and column, enough to grow the table and collide.
    for (int sheet = 0; sheet < 2; ++sheet)
        for (int row = 1; row <= 3000; ++row)
            for (int col : {1, 2, 17, kMaxColumns}) index.set(sheet, row == 3000 ? kMaxRows : row, col, value(sheet, row, col));
    // Erases rows 1, 4, …, 2998 in columns 1 and 17: that is 1000 rows on each sheet.
    for (int sheet = 0; sheet < 2; ++sheet)
        for (int row = 1; row <= 3000; row += 3)
            for (int col : {1, 17}) index.erase(sheet, row == 3000 ? kMaxRows : row, col);
    index.erase(0, 5000, 1);  // never there
    for (int sheet = 0; sheet < 2; ++sheet)
        for (int row = 1; row <= 3000; ++row)
            for (int col : {1, 2, 17, kMaxColumns}) {
                const std::uint32_t* found = index.find(sheet, row == 3000 ? kMaxRows : row, col);
                // The same rule as the erase loop: rows with remainder 1 modulo 3 in columns 1 and
                // 17.
                const bool erased = row % 3 == 1 && (col == 1 || col == 17);
                ASSERT_EQ(found == nullptr, erased) << sheet << " " << row << " " << col;
                if (found) {
                    EXPECT_EQ(*found, value(sheet, row, col));
                }
            }
    // Worked numbers: 2 sheets × 3000 rows × 4 columns = 24000 entries set, less 2 × 1000 × 2 =
    // 4000 erased, leaves 20000; the erase of a key that was never set must not change this count.
    EXPECT_EQ(index.size(), 2u * 3000 * 4 - 2u * 1000 * 2);
}

// A1 and B1 read each other and C1 reads itself, so all three count as circular; the flag is
// checked on C1, row 1, column 3.
TEST(FormulaCalc, ACircularReferenceGivesZeroAndIsFlagged) {
    Book b;
    b.formula("A1", "B1+1");
    b.formula("B1", "A1+1");
    b.formula("C1", "C1");
    const auto figures = calc::calculationOf(b.book).calculateAll();
    EXPECT_EQ(figures.circular, 3u);
    EXPECT_TRUE(b.sheet().find(1, 3)->flags & FormulaCircular);
}

// Worked numbers: with n = 50000, A50000 is 0 and each cell above adds 1, so A1 = 49999; an
// evaluation that used one nested call per link would need 49999 nested calls.
TEST(FormulaCalc, ALongChainIsCalculatedWithoutDeepRecursion) {
    Book b;
    const int n = 50000;
    // Each cell reads the one below it, so the first cell needs the whole chain first.
    for (int r = 1; r < n; ++r) b.formula(("A" + std::to_string(r)).c_str(), ("A" + std::to_string(r + 1) + "+1").c_str());
    b.number(("A" + std::to_string(n)).c_str(), 0);
    calc::calculationOf(b.book).calculateAll();
    EXPECT_EQ(b.result("A1"), std::to_string(n - 1));
}

// A1 calls a function the engine does not have and A2 reads A1, so both are uncalculable; A3
// depends on neither and is still computed; the book stays marked as needing recalculation.
TEST(FormulaCalc, ReadersOfAnUncalculableCellAreNotCalculatedEither) {
    Book b;
    b.formula("A1", "MYADDIN(1)");
    b.formula("A2", "A1+1");
    b.formula("A3", "1+1");
    const auto figures = calc::calculationOf(b.book).calculateAll();
    EXPECT_EQ(figures.uncalculable, 2u);
    EXPECT_EQ(b.result("A2"), "(uncalculated)");
    EXPECT_EQ(b.result("A3"), "2");
    EXPECT_TRUE(b.book.needsRecalc);
}

TEST(NumberFormat, CodesAsTheGridShowsThem) {
    const std::pair<std::pair<double, const char*>, const char*> cases[] = {
        {{1234567.891, "#,##0.00"}, "1,234,567.89"}, {{-5, "0.00;(0.00)"}, "(5.00)"}, {{0, "0;-0;\"zero\""}, "zero"},
        {{0.5, "0%"}, "50%"}, {{1234567, "0,"}, "1235"}, {{1.1, "|??.??|"}, "| 1.1 |"}, {{12345, "0.00E+00"}, "1.23E+04"},
        {{45413.75, "yyyy/m/d h:mm"}, "2024/5/1 18:00"}, {{45413.75, "h:mm AM/PM"}, "6:00 PM"}, {{1.5, "[h]:mm"}, "36:00"},
        {{45413, "mmm d, yyyy"}, "May 1, 2024"}, {{1e12, "General"}, "1E+12"}, {{0.1 + 0.2, "General"}, "0.3"},
        {{10010, "[DBNum1]General"}, "一万〇一十"}, {{45413, "[DBNum2]yyyy\"年\""}, "贰零贰肆年"},
        {{45413, "yyyy--mm  dd"}, "2024--05  01"}, {{12345678.9, "##0.0E+0"}, "12.3E+6"}, {{0.5, "##0.0E+0"}, "500.0E-3"}, {{0.5, "00.00\"%\""}, "00.50%"},
        // Fractions: the nearest within the denominator's places, aligned by '?', or over a fixed denominator.
        {{1.5, "# ?/?"}, "1 1/2"}, {{0.5, "# ?\?/??"}, "  1/2 "}, {{2, "# ?/?"}, "2    "}, {{-1.25, "# ?/?"}, "-1 1/4"},
        {{3.14159, "# ?\?/??"}, "3 14/99"}, {{3.14159, "?/?"}, "22/7"}, {{0, "?/?"}, "0/1"}, {{0.999, "# ?/?"}, "1    "},
        {{1.5, "#/8"}, "12/8"}, {{0.25, "# ?\?/100"}, " 25/100"}, {{2, "# ?/8"}, "2   "}, {{23.75, "#\\:? ?0#/000"}, "2:3  03/004"},
        {{0, "#\\:0=/=#"}, "0=/=1"}, {{0, "?\\:0/#"}, "0:0/1"}, {{0.75, "?\\:?/#"}, "  3/4"}, {{1e20, "# ?/?"}, "100000000000000000000    "},
    };
    // in.first is the value and in.second the format code; the code is streamed with any failure.
    for (const auto& [in, expected] : cases) EXPECT_EQ(formatNumber(in.first, in.second), expected) << in.second;
}
