// Every operation over every table of the corpus and of the messy workbooks in books/, with what
// a user takes for granted checked on each result: merged areas that neither overlap nor hide a
// value, every data row once with values of the same type, the moved cells' number formats and
// fonts, the source file untouched, comments, pictures and rules kept in copies. LibreOffice
// opens every result afterwards, in one start (InvariantResults, run last by ctest).
//
// LORVANE_INVARIANT_MAX_ROWS (sheets with more rows are left out), LORVANE_INVARIANT_TABLES_PER_BOOK
// and LORVANE_INVARIANT_LO_FILES bound the run; the sanitizer build takes less by default.
#include <gtest/gtest.h>

#include <iostream>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "automation/Application.h"
#include "automation/CreateObject.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "compare/CompareCommand.h"
#include "compare/TwoTables.h"
#include "extract/ExtractCommand.h"
#include "split/SplitChecks.h"
#include "split/SplitCommand.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"
#include "summarize/SummarizeCommand.h"
#include "summarize/TotalCommand.h"
#include "support/CommandCapture.h"
#include "support/Corpus.h"

namespace lorvane::invariants {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultMaxRows = 300, kDefaultTablesPerBook = 1;
#else
constexpr int kDefaultMaxRows = 12000, kDefaultTablesPerBook = 3;
#endif

int knob(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

fs::path resultsRoot() {
    const char* v = std::getenv("LORVANE_INVARIANT_RESULTS");
    return v ? fs::path(v) : fs::path(LORVANE_INVARIANT_RESULTS);
}

// ---- reading cells ----

struct OpenBook {
    std::shared_ptr<Application> app = CreateObjectAs<Application>("Excel.Application");
    Workbook* book = nullptr;
    explicit OpenBook(const fs::path& p) { book = app->Workbooks().Open(p.string()); }
    Worksheet* sheet(const std::string& name) const { return book->Worksheets().Find(name); }
};

// A cell's value; an empty text counts as empty, as the runs count it.
Variant valueAt(Worksheet& ws, int r, int c) {
    Variant v = ws.Cells(r, c).Value();
    return v.isText() && v.text().empty() ? Variant() : v;
}

std::vector<int> columnsUpTo(int n) {
    std::vector<int> cols(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) cols[static_cast<std::size_t>(i)] = i + 1;
    return cols;
}

std::string show(const Variant& v) {
    std::ostringstream s;
    s.precision(17);
    switch (v.type()) {
    case Variant::Type::Empty: return "(empty)";
    case Variant::Type::Number: s << "number " << v.number(); break;
    case Variant::Type::Text: s << "text \"" << v.text() << "\""; break;
    case Variant::Type::Boolean: s << (v.boolean() ? "TRUE" : "FALSE"); break;
    case Variant::Type::Date: s << "date " << v.number(); break;
    case Variant::Type::Error: s << "error " << static_cast<int>(v.error()); break;
    }
    return s.str();
}

// The same stored value: a date is a number the format shows as a date, so that difference is
// the number format's business (checked apart).
bool sameValue(const Variant& a, const Variant& b) {
    auto numeric = [](const Variant& v) { return v.isNumber() || v.isDate(); };
    return numeric(a) && numeric(b) ? a.number() == b.number() : a == b;
}

bool isFormula(Worksheet& ws, int r, int c) { return ws.Cells(r, c).HasFormula(); }

// What a user sees of a cell's format that a move must keep: the number format (0) and the font (1).
std::string formatOf(Worksheet& ws, int r, int c, int part) {
    const sheet::CellFormat& f = ws.Parent()->data().styles.at(ws.data().styleAt(r, c));
    if (part == 0) return f.numberFormat;
    std::ostringstream s;
    s << f.font.name << " " << f.font.size << (f.font.bold ? " bold" : "") << (f.font.italic ? " italic" : "");
    return s.str();
}
const char* const kFormatParts[] = {"number formats of moved cells kept", "fonts of moved cells kept"};

int lastFilledRow(Worksheet& ws, int top, int floor, int cols) {
    for (int r = top; r > floor; --r)
        for (int c = 1; c <= cols; ++c)
            if (!valueAt(ws, r, c).isEmpty()) return r;
    return 0;
}

int lastColumnInRow(Worksheet& ws, int r, int upTo) {
    for (int c = upTo; c >= 1; --c)
        if (!valueAt(ws, r, c).isEmpty()) return c;
    return 0;
}

// What the sheet's package carries that copies must keep.
struct Features {
    bool comments = false, drawing = false, rules = false, validations = false;
    void add(const Features& o) {
        comments |= o.comments, drawing |= o.drawing, rules |= o.rules, validations |= o.validations;
    }
};

Features featuresOf(Worksheet& ws) {
    Features f;
    const auto& pkg = ws.data().package;
    if (!pkg) return f;
    for (const auto& rel : pkg->rels) {
        f.comments |= sheet::relTypeIs(rel.type, "comments");
        f.drawing |= sheet::relTypeIs(rel.type, "drawing");
    }
    for (const auto& e : pkg->elements) {
        f.rules |= e.name == "conditionalFormatting";
        f.validations |= e.name == "dataValidations";
    }
    return f;
}

// ---- the sheet's own state, so that a source's fault is not blamed on a run ----

std::vector<CellRect> mergesOf(Worksheet& ws) {
    std::vector<CellRect> m = ws.data().merges;
    std::sort(m.begin(), m.end(), [](const CellRect& a, const CellRect& b) { return a.row1 < b.row1; });
    return m;
}

std::string rectText(const CellRect& r) {
    return columnLetters(r.col1) + std::to_string(r.row1) + ":" + columnLetters(r.col2) + std::to_string(r.row2);
}

// The first two merged areas that overlap, as text; empty when none do.
std::string overlappingMerges(Worksheet& ws) {
    const auto m = mergesOf(ws);
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = i + 1; j < m.size() && m[j].row1 <= m[i].row2; ++j)
            if (m[j].col1 <= m[i].col2 && m[i].col1 <= m[j].col2) return rectText(m[i]) + " and " + rectText(m[j]);
    return {};
}

// The first cell other than a merged area's first that holds a value, as text; empty when none.
std::string valueUnderMerge(Worksheet& ws) {
    const sheet::SheetData& d = ws.data();
    for (const CellRect& m : d.merges)
        for (int r = m.row1; r <= std::min(m.row2, d.rowCount()); ++r)
            for (const sheet::Cell& cell : d.row(r)->cells)
                if (cell.col >= m.col1 && cell.col <= m.col2 && !(r == m.row1 && cell.col == m.col1) && cell.holdsValue() &&
                    !valueAt(ws, r, cell.col).isEmpty())
                    return columnLetters(cell.col) + std::to_string(r) + " under " + rectText(m) + " holds " +
                           show(valueAt(ws, r, cell.col));
    return {};
}

// ---- a table found in a sheet, and the options a user would give for it ----

struct Table {
    fs::path file;
    int sheetNumber = 0;  // 1-based among all sheets, as --sheet-number counts
    std::string sheet;
    int titleRows = 0, footerRows = 0, width = 0, lastRow = 0;
    int splitKey = 0;           // a text column with a few distinct values that can name sheets and files
    int uniqueKey = 0;          // a column whose values are all there and all different
    int totalFrom = 0, totalTo = 0;  // columns of numbers only
    bool overlaps = false, hides = false;
    Features features;
    std::vector<std::set<std::string>> columnFormats[2];  // number formats and fonts met in each column's data rows
    int dataRows() const { return lastRow - titleRows; }
};

bool looksLikeFooter(Worksheet& ws, int r, int width) {
    static const char* const kWords[] = {"合计", "总计", "小计", "制表", "审核", "备注", "Total", "TOTAL"};
    for (int c = 1; c <= width; ++c) {
        Variant v = valueAt(ws, r, c);
        if (v.isText())
            for (const char* w : kWords)
                if (v.text().rfind(w, 0) == 0) return true;
        if (isFormula(ws, r, c) && ws.Cells(r, c).Formula().find("SUM(") != std::string::npos) return true;
    }
    return false;
}

// The column with the fewest distinct texts (2 to 12) that can name sheets and files; 0 when none.
int splitKeyOf(Worksheet& ws, const Table& t) {
    int best = 0;
    std::size_t fewest = 13;
    for (int c = 1; c <= t.width; ++c) {
        std::vector<std::string> keys;
        int filled = 0;
        bool ok = true;
        for (int r = t.titleRows + 1; r <= t.lastRow && ok; ++r) {
            Variant v = valueAt(ws, r, c);
            if (v.isEmpty()) continue;
            ++filled;
            ok = v.isText() && split::keyNameProblem(v.text(), split::NameUse::File).empty() && v.text() != "空" &&
                 v.text().find_first_of(" .") != 0 && v.text().back() != ' ' && v.text().back() != '.' &&
                 !ws.Parent()->Worksheets().Find(v.text());  // the split would first delete such a sheet
            if (ok && std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return k == v.text(); })) {
                ok = std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return sheetNamesEqual(k, v.text()); });
                keys.push_back(v.text());
            }
        }
        if (ok && keys.size() >= 2 && keys.size() < fewest && filled * 2 >= t.dataRows()) best = c, fewest = keys.size();
    }
    return best;
}

int uniqueKeyOf(Worksheet& ws, const Table& t) {
    for (int c = 1; c <= t.width; ++c) {
        std::set<std::string> seen;
        bool ok = true;
        for (int r = t.titleRows + 1; r <= t.lastRow && ok; ++r) {
            Variant v = valueAt(ws, r, c);
            const bool whole = v.isNumber() && v.number() == std::floor(v.number()) && std::fabs(v.number()) < 1e15;
            ok = (v.isText() || whole) &&
                 seen.insert(whole ? std::to_string(static_cast<long long>(v.number())) : v.text()).second;
        }
        if (ok) return c;
    }
    return 0;
}

void findNumberColumns(Worksheet& ws, Table& t) {
    int runFrom = 0;
    for (int c = 1; c <= t.width + 1; ++c) {
        bool numbers = c <= t.width;
        for (int r = t.titleRows + 1; r <= t.lastRow && numbers; ++r) numbers = valueAt(ws, r, c).isNumber();
        if (numbers && !runFrom) runFrom = c;
        if (!numbers && runFrom) {
            if (c - runFrom > t.totalTo - t.totalFrom + (t.totalFrom ? 1 : 0)) t.totalFrom = runFrom, t.totalTo = c - 1;
            runFrom = 0;
        }
    }
}

// A table as a user describes it: the title rows down to the first full row of texts (the
// column headings), the columns of the widest title row, footer rows that read like one.
std::optional<Table> findTable(const fs::path& file, Workbook& book, int number, int maxRows) {
    Worksheet* ws = book.Worksheets()(number);
    if (!sheet::isWorksheet(ws->data())) return std::nullopt;
    Table t;
    t.file = file;
    t.sheetNumber = number;
    t.sheet = ws->Name();
    const CellRect used = ws->UsedRange().rect();
    if (used.row2 > maxRows || used.col2 > 60 || used.row2 < 3) return std::nullopt;
    std::vector<int> counts;
    for (int r = 1; r <= std::min(used.row2, 8); ++r) {
        int n = 0;
        for (int c = 1; c <= used.col2; ++c) n += !valueAt(*ws, r, c).isEmpty();
        counts.push_back(n);
    }
    const int widest = *std::max_element(counts.begin(), counts.end());
    for (int r = 1; r <= static_cast<int>(counts.size()) && !t.titleRows; ++r) {
        bool texts = counts[static_cast<std::size_t>(r - 1)] >= std::max(2, (widest * 3 + 3) / 4);
        for (int c = 1; c <= used.col2 && texts; ++c) {
            Variant v = valueAt(*ws, r, c);
            texts = v.isEmpty() || v.isText();
        }
        if (texts) t.titleRows = r;
    }
    // Without headings a table of values starting in row 1 has no title rows; its width is then
    // that of the widest of rows 1-10, as the split measures it.
    if (!t.titleRows && counts.front() < 2) return std::nullopt;
    for (int r = 1; r <= (t.titleRows ? t.titleRows : std::min(used.row2, 10)); ++r)
        t.width = std::max(t.width, lastColumnInRow(*ws, r, used.col2));
    for (int r = used.row2; r > used.row2 - 3 && r > t.titleRows + 2; --r)
        if (looksLikeFooter(*ws, r, t.width)) t.footerRows = used.row2 - r + 1;
    t.lastRow = lastFilledRow(*ws, used.row2 - t.footerRows, t.titleRows, t.width);
    if (t.dataRows() < 2) return std::nullopt;
    t.splitKey = splitKeyOf(*ws, t);
    t.uniqueKey = uniqueKeyOf(*ws, t);
    findNumberColumns(*ws, t);
    t.overlaps = !overlappingMerges(*ws).empty();
    t.hides = !valueUnderMerge(*ws).empty();
    t.features = featuresOf(*ws);
    for (int part : {0, 1}) {
        t.columnFormats[part].resize(static_cast<std::size_t>(t.width) + 1);
        for (int r = t.titleRows + 1; r <= std::min(t.lastRow, t.titleRows + 200); ++r)
            for (int c = 1; c <= t.width; ++c) t.columnFormats[part][static_cast<std::size_t>(c)].insert(formatOf(*ws, r, c, part));
    }
    return t;
}

// ---- the checks on a result ----

// What these checks flag but the runs do on purpose: reported as KNOWN lines, so that the test
// still fails on anything new. Each has its reason.
struct KnownFault {
    const char* file;  // "*": any
    const char* op;    // "*": any
    const char* invariant;
    const char* why;
};
const KnownFault kKnownFaults[] = {
    {"tealeg_v3.xlsx", "total-books", "data row once with typed values", "as the application does, a number written into a cell formatted as text is stored as text"},
    {"sheetjs_number_format.xlsm", "fill", "data row once with typed values", "as the application does, a number written into a cell formatted as text is stored as text"},
};

const KnownFault* knownFault(const std::string& file, const std::string& op, const std::string& invariant) {
    for (const KnownFault& k : kKnownFaults)
        if ((std::string(k.file) == "*" || file == k.file) && (std::string(k.op) == "*" || op == k.op) && invariant == k.invariant)
            return &k;
    return nullptr;
}

// Where a failure is reported: the file, the sheet and the operation, then the invariant.
struct Check {
    Check(const Table& t, std::string operation) : table(t), op(std::move(operation)) {}
    const Table& table;
    std::string op;
    int failures = 0;
    std::set<std::string> reported;  // one report of each invariant a run breaks

    void fail(const std::string& invariant, const std::string& detail) {
        if (const KnownFault* known = knownFault(table.file.filename().string(), op, invariant)) {
            if (reported.insert(invariant).second)
                std::cout << "KNOWN\t" << table.file.filename().string() << "\t" << op << "\t" << invariant << "\t" << known->why << "\n";
            return;
        }
        ++failures;
        if (!reported.insert(invariant).second) return;
        ADD_FAILURE() << "INVARIANT\t" << table.file.filename().string() << "\t" << table.sheet << "\t" << op << "\t"
                      << invariant << "\t" << detail;
    }

    // Merged areas of a sheet the run wrote; a fault the source sheet has already is its own.
    void merges(Worksheet& ws) {
        if (std::string o = overlappingMerges(ws); !o.empty() && !table.overlaps)
            fail("no overlapping merged areas", ws.Name() + ": " + o);
        if (std::string h = valueUnderMerge(ws); !h.empty() && !table.hides)
            fail("no value under a merged area", ws.Name() + ": " + h);
    }

    // Result row `got` of `ws` against the source row it came from, cell by cell: the same value
    // of the same type, and a format the source shows in that column (the runs lay formats row
    // for row, so the moved cell's own or one of its column's).
    void sameRow(Worksheet& ws, int got, Worksheet& src, int from, const std::vector<int>& srcCols, bool skipFormulas,
                 bool checkFormats = true) {
        for (std::size_t j = 0; j < srcCols.size(); ++j) {
            const int c = static_cast<int>(j) + 1, sc = srcCols[j];
            if (skipFormulas && isFormula(src, from, sc)) continue;
            Variant want = valueAt(src, from, sc), have = valueAt(ws, got, c);
            if (!sameValue(want, have)) {
                fail("data row once with typed values", ws.Name() + "!" + columnLetters(c) + std::to_string(got) + " holds " +
                     show(have) + ", source " + columnLetters(sc) + std::to_string(from) + " holds " + show(want) + " [" +
                     formatOf(src, from, sc, 0) + "]");
                continue;
            }
            if (!checkFormats || want.isEmpty() || sc > table.width) continue;
            for (int part : {0, 1}) {
                const std::string f = formatOf(ws, got, c, part), own = formatOf(src, from, sc, part);
                if (f != own && !table.columnFormats[part][static_cast<std::size_t>(sc)].count(f))
                    fail(kFormatParts[part], ws.Name() + "!" + columnLetters(c) + std::to_string(got) + " shows [" + f +
                         "], source " + columnLetters(sc) + std::to_string(from) + " shows [" + own + "]");
            }
        }
    }

    // Rows firstRow.. of `ws` are exactly the source rows `rows`, and (when `last`) no data row follows.
    void rowsAre(Worksheet& ws, int firstRow, Worksheet& src, const std::vector<int>& rows, const std::vector<int>& cols,
                 bool skipFormulas = false, bool last = true) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            sameRow(ws, firstRow + static_cast<int>(i), src, rows[i], cols, skipFormulas);
        const int after = firstRow + static_cast<int>(rows.size());
        if (last && after <= ws.UsedRange().rect().row2 - table.footerRows)
            for (int c = 1; c <= static_cast<int>(cols.size()); ++c)
                if (!valueAt(ws, after, c).isEmpty() && !looksLikeFooter(ws, after, static_cast<int>(cols.size()))) {
                    fail("data row once with typed values", ws.Name() + ": an extra row " + std::to_string(after) +
                         " after the " + std::to_string(rows.size()) + " expected");
                    break;
                }
    }

    // A copy keeps what the source sheet carries; `f` is what the copy (or, for the pieces of a
    // split, any of them) carries.
    void keeps(const Features& f, bool drawings, const std::string& where) {
        if (drawings && table.features.comments && !f.comments) fail("copy keeps comments", where);
        if (drawings && table.features.drawing && !f.drawing) fail("copy keeps pictures and charts", where);
        if (table.features.rules && !f.rules) fail("copy keeps conditional formats", where);
        if (table.features.validations && !f.validations) fail("copy keeps data validations", where);
    }
};

// ---- one workbook's run ----

struct Stamp {
    std::string bytes;
    fs::file_time_type mtime;
    static Stamp of(const fs::path& p) { return {lorvane::testing::fileBytes(p.string()), fs::last_write_time(p)}; }
    bool operator==(const Stamp& o) const { return bytes == o.bytes && mtime == o.mtime; }
};

std::vector<int> rangeOf(int from, int to) {
    std::vector<int> r;
    for (int i = from; i <= to; ++i) r.push_back(i);
    return r;
}

class Workspace {
public:
    Workspace(const fs::path& source, const std::string& caseName) : dir_(resultsRoot() / caseName) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "input");
        fs::create_directories(dir_ / "books");
        input_ = dir_ / "input" / source.filename();
        fs::copy_file(source, input_);
        fs::permissions(input_, fs::perms::owner_write, fs::perm_options::add);
        for (const char* n : {"1", "2"}) fs::copy_file(input_, dir_ / "books" / (n + source.extension().string()));
        stamps_ = stampAll();
    }
    const fs::path& input() const { return input_; }
    fs::path books() const { return dir_ / "books"; }
    fs::path out(const std::string& name) const {
        fs::create_directories(dir_ / "out");
        return dir_ / "out" / name;
    }
    // Moves what a run wrote beside the source (split-books' folder) among the results.
    void collect(const std::string& folder, const std::string& as) {
        if (fs::exists(dir_ / "input" / folder)) fs::rename(dir_ / "input" / folder, out(as));
    }
    bool sourcesUnchanged() const { return stampAll() == stamps_; }

private:
    std::vector<Stamp> stampAll() const {
        std::vector<Stamp> s{Stamp::of(input_)};
        for (const auto& e : fs::directory_iterator(dir_ / "books")) s.push_back(Stamp::of(e.path()));
        return s;
    }
    fs::path dir_, input_;
    std::vector<Stamp> stamps_;
};

using Entry = int (*)(int, char**);

struct Runner {
    const Table& t;
    Workspace& ws;
    OpenBook& source;

    Worksheet& src() const { return *source.book->Worksheets()(t.sheetNumber); }
    fs::path out(const std::string& name) const { return ws.out(std::to_string(t.sheetNumber) + "-" + name); }

    // Runs a command; false (with the failure reported) when it did not succeed or touched a source.
    bool run(Check& check, Entry entry, std::vector<std::string> args) {
        auto c = lorvane::testing::runCommand(entry, args);
        if (!ws.sourcesUnchanged()) check.fail("source unchanged", "a source file's bytes or time changed");
        if (c.status != 0) check.fail("run succeeds", "status " + std::to_string(c.status) + ": " + c.err);
        return c.status == 0;
    }

    std::string n(int v) const { return std::to_string(v); }
    std::vector<std::string> footer(const char* option) const {
        return t.footerRows ? std::vector<std::string>{option, n(t.footerRows)} : std::vector<std::string>{};
    }
    static std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // A key sheet (or book) holds the titles, then the key's rows in order, and nothing more.
    void checkKeySheet(Check& check, Worksheet& got, const std::string& key) {
        std::vector<int> rows;
        for (int r = t.titleRows + 1; r <= t.lastRow; ++r) {
            Variant v = valueAt(src(), r, t.splitKey);
            if ((v.isEmpty() ? std::string("空") : v.text()) == key) rows.push_back(r);
        }
        check.merges(got);
        if (rows.empty()) return check.fail("data row once with typed values", got.Name() + ": a sheet for no key");
        check.rowsAre(got, 1, src(), rangeOf(1, t.titleRows), columnsUpTo(t.width), false, false);
        check.rowsAre(got, t.titleRows + 1, src(), rows, columnsUpTo(t.width));
    }

    std::vector<std::string> splitArgs(const char* command) const {
        return plus({command, ws.input().string(), "--sheet", t.sheet, "--key", n(t.splitKey), "--title-rows", n(t.titleRows)},
                    footer("--footer-rows"));
    }

    void splitSheets() {
        Check check{t, "split-sheets"};
        const fs::path out = this->out("split-sheets.xlsx");
        if (!run(check, &split::runSplitCommand, plus(splitArgs("split-sheets"), {"--output", out.string()}))) return;
        OpenBook result(out);
        int keySheets = 0;
        Features any;
        for (Worksheet* s : result.book->Worksheets().all())
            if (!source.sheet(s->Name())) checkKeySheet(check, *s, s->Name()), any.add(featuresOf(*s)), ++keySheets;
        if (!keySheets) check.fail("data row once with typed values", "no key sheet written");
        check.keeps(any, false, "no key sheet has one");
    }

    void splitBooks() {
        Check check{t, "split-books"};
        if (!run(check, &split::runSplitCommand, splitArgs("split-books"))) return;
        ws.collect("分表", out("split-books").filename().string());
        Features any;
        for (const auto& e : fs::directory_iterator(out("split-books"))) {
            OpenBook result(e.path());
            Worksheet& got = *result.book->Worksheets()(1);
            checkKeySheet(check, got, e.path().stem().string());
            any.add(featuresOf(got));
        }
        // Each piece keeps what is anchored to its rows, so some piece has each kind.
        check.keeps(any, true, "no split workbook has one");
    }

    // Every column of the table, or all but the second (a column deleted between kept ones).
    std::vector<int> extractColumns(bool all) const {
        std::vector<int> cols;
        for (int c = 1; c <= t.width; ++c)
            if (all || c != 2 || t.width < 3) cols.push_back(c);
        return cols;
    }

    void extract(const std::string& method, bool allColumns) {
        const std::string label = method + (allColumns ? "-all" : "");
        Check check{t, "extract " + label};
        const std::string name = t.sheet + "提取表";
        if (t.width > 88 || !sheetNameProblem(name).empty()) return;
        const fs::path out = this->out("extract-" + label + ".xlsx");
        const std::vector<int> cols = extractColumns(allColumns);
        std::string list;
        for (int c : cols) list += (list.empty() ? "" : ",") + n(c);
        if (!run(check, &extract::runExtractCommand,
                 {"extract", ws.input().string(), "--sheet", t.sheet, "--title-rows", n(t.titleRows), "--columns", list,
                  "--method", method, "--to", "book", "--output", out.string()}))
            return;
        OpenBook result(out);
        Worksheet* got = result.sheet(name);
        if (!got) return check.fail("run succeeds", "no sheet " + name);
        check.merges(*got);
        const bool keepsFormulas = method == "delete";
        check.rowsAre(*got, 1, src(), rangeOf(1, t.lastRow), cols, keepsFormulas);
        // What is anchored to a deleted column may go with it; a copy of every column keeps all.
        if (keepsFormulas && allColumns) check.keeps(featuresOf(*got), true, name);
    }

    void compare(const char* mode) {
        Check check{t, std::string("compare ") + mode};
        const int half = t.dataRows() / 2;
        const fs::path out = this->out(std::string("compare-") + mode + ".xlsx");
        // Table two is the lower half of the same table: its rows are found, the upper half's not.
        auto args = plus(plus({"compare", ws.input().string(), "--sheet1", t.sheet, "--title-rows1", n(t.titleRows), "--key1",
                               n(t.uniqueKey)},
                              footer("--footer-rows1")),
                         plus({"--sheet2", t.sheet, "--title-rows2", n(t.titleRows + half), "--key2", n(t.uniqueKey)},
                              footer("--footer-rows2")));
        if (!run(check, &compare::runCompareCommand, plus(args, {"--mode", mode, "--output", out.string()}))) return;
        OpenBook result(out);
        const std::vector<int> cols = columnsUpTo(t.width);
        if (std::string(mode) == "mark") {
            Worksheet& got = *result.sheet(t.sheet);
            check.merges(got);
            for (int r = t.titleRows + 1; r <= t.lastRow; ++r) check.sameRow(got, r, src(), r, cols, true);
            return;
        }
        auto extracted = [&](const char* name, int from, int to) {
            Worksheet* got = result.sheet(name);
            if (!got) return check.fail("run succeeds", std::string("no sheet ") + name);
            check.merges(*got);
            check.rowsAre(*got, 1, src(), rangeOf(1, t.titleRows), cols, false, false);
            check.rowsAre(*got, t.titleRows + 1, src(), rangeOf(from, to), cols);
        };
        if (std::string(mode) != "found") extracted(compare::kNotFoundSheet, t.titleRows + 1, t.titleRows + half);
        if (std::string(mode) != "not-found") extracted(compare::kFoundSheet, t.titleRows + half + 1, t.lastRow);
    }

    void fill() {
        Check check{t, "fill"};
        const std::string name = t.sheet + compare::kFillSuffix;
        if (!sheetNameProblem(name).empty()) return;
        const int column = t.uniqueKey == t.width ? 1 : t.width;
        const fs::path out = this->out("fill.xlsx");
        auto args = plus(plus({"fill", ws.input().string(), "--sheet1", t.sheet, "--title-rows1", n(t.titleRows), "--key1",
                               n(t.uniqueKey), "--fill-columns", n(column)},
                              footer("--footer-rows1")),
                         plus({"--sheet2", t.sheet, "--title-rows2", n(t.titleRows), "--key2", n(t.uniqueKey), "--source-columns",
                               n(column), "--output", out.string()},
                              footer("--footer-rows2")));
        if (!run(check, &compare::runCompareCommand, args)) return;
        OpenBook result(out);
        Worksheet* got = result.sheet(name);
        if (!got) return check.fail("run succeeds", "no sheet " + name);
        check.merges(*got);
        // Every key is its own: each row is filled with its own value. Formulas stay formulas and
        // are calculated anew (their values are the calculation test's business).
        for (int r = t.titleRows + 1; r <= t.lastRow; ++r) check.sameRow(*got, r, src(), r, columnsUpTo(t.width), true);
    }

    void totalBooks() {
        Check check{t, "total-books"};
        const std::string name = t.sheet + "(汇总表)";
        if (!sheetNameProblem(name).empty()) return;
        const fs::path out = this->out("total-books.xlsx");
        auto args = plus({"total-books", ws.books().string(), "--sheet-number", n(t.sheetNumber), "--title-rows", n(t.titleRows),
                          "--columns", n(t.totalFrom) + ":" + n(t.totalTo), "--max-rows", n(t.lastRow + t.footerRows),
                          "--output", out.string()},
                         footer("--footer-rows"));
        if (!run(check, &summarize::runTotalCommand, args)) return;
        OpenBook result(out);
        Worksheet* got = result.sheet(name);
        if (!got) return check.fail("run succeeds", "no sheet " + name);
        check.merges(*got);
        check.keeps(featuresOf(*got), true, name);
        for (int r = t.titleRows + 1; r <= t.lastRow; ++r)
            for (int c = 1; c <= t.width; ++c) {
                const bool totalled = c >= t.totalFrom && c <= t.totalTo;
                if (!totalled && isFormula(src(), r, c)) continue;
                Variant want = valueAt(src(), r, c), have = valueAt(*got, r, c);
                if (totalled) want = Variant(2 * want.number());
                if (!sameValue(want, have))
                    return check.fail("data row once with typed values", name + "!" + columnLetters(c) + std::to_string(r) +
                                      " holds " + show(have) + ", expected " + show(want) + " [" +
                                      formatOf(src(), r, c, 0) + "]");
            }
    }

    // The summary of the folder's two copies: titles, the rows of the first, the rows of the second.
    void summarizeBooks() {
        Check check{t, "summarize-books"};
        const fs::path out = this->out("summarize-books.xlsx");
        if (!run(check, &summarize::runSummarizeCommand,
                 plus({"summarize-books", ws.books().string(), "--sheet-number", n(t.sheetNumber), "--title-rows",
                       n(t.titleRows), "--max-columns", n(t.width), "--output", out.string()},
                      footer("--footer-rows"))))
            return;
        OpenBook result(out);
        Worksheet* got = result.sheet("汇总表");
        if (!got) return check.fail("run succeeds", "no sheet 汇总表");
        check.merges(*got);
        std::vector<int> rows = rangeOf(1, t.lastRow);
        for (int r = t.titleRows + 1; r <= t.lastRow; ++r) rows.push_back(r);
        check.rowsAre(*got, 1, src(), rows, columnsUpTo(t.width));
    }

    // The sheets summary of the whole workbook with the first table's layout: each sheet measured
    // as the run measures it, the first from row 1 and the others below their titles.
    void summarizeSheets() {
        if (source.sheet("汇总表")) return;
        Table whole = t;  // a fault of any source sheet is the source's own
        struct Part {
            Worksheet* sheet;
            int first, last, columns;
        };
        std::vector<Part> parts;
        int columns = 0;
        for (Worksheet* s : source.book->Worksheets().all()) {
            const CellRect used = s->UsedRange().rect();
            const int lastColumn = std::min(t.width, used.col2);
            const int last = lastFilledRow(*s, used.row2 - t.footerRows, t.titleRows, lastColumn);
            if (last <= t.titleRows) continue;
            columns = std::max(columns, lastColumn);
            parts.push_back({s, parts.empty() ? 1 : t.titleRows + 1, last, columns});
            whole.overlaps |= !overlappingMerges(*s).empty();
            whole.hides |= !valueUnderMerge(*s).empty();
        }
        Check check{whole, "summarize-sheets"};
        const fs::path out = ws.out("summarize-sheets.xlsx");
        if (!run(check, &summarize::runSummarizeCommand,
                 plus({"summarize-sheets", ws.input().string(), "--title-rows", n(t.titleRows), "--max-columns", n(t.width),
                       "--output", out.string()},
                      footer("--footer-rows"))))
            return;
        OpenBook result(out);
        Worksheet* got = result.sheet("汇总表");
        if (!got) return check.fail("run succeeds", "no sheet 汇总表");
        check.merges(*got);
        int at = 1;
        for (const Part& p : parts) {
            for (int r = p.first; r <= p.last; ++r, ++at)
                check.sameRow(*got, at, *p.sheet, r, columnsUpTo(p.columns), false, &p == &parts.front() && p.sheet == &src());
        }
    }
};

// ---- the workbooks ----

std::vector<fs::path> workbooks() {
    std::vector<fs::path> files = lorvane::testing::corpusFilesIn("xlsx");  // a placeholder when it is missing
    for (const auto& e : fs::directory_iterator(LORVANE_MESSY_BOOKS)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string asciiStem(const fs::path& file) {
    std::string name;
    for (char ch : file.stem().string())
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name.empty() ? "book" : name;
}

// Runs one operation; what it throws is a failure of that operation, and the others still run.
void attempt(const Table& t, const std::string& op, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        Check{t, op}.fail("run succeeds", std::string("threw: ") + e.what());
    }
}

class Invariants : public ::testing::TestWithParam<fs::path> {};

TEST_P(Invariants, EveryOperationOverEveryTable) {
    const fs::path file = GetParam();
    if (file == "corpus-missing") LORVANE_SKIP_WITHOUT_CORPUS();
    const bool messy = file.parent_path() == fs::path(LORVANE_MESSY_BOOKS);
    Workspace ws(file, std::string(messy ? "messy-" : "corpus-") + asciiStem(file) + "-" +
                           std::to_string(std::hash<std::string>{}(file.string()) % 100000));
    OpenBook source(ws.input());
    const int maxRows = knob("LORVANE_INVARIANT_MAX_ROWS", kDefaultMaxRows);
    const int maxTables = knob("LORVANE_INVARIANT_TABLES_PER_BOOK", kDefaultTablesPerBook);
    std::vector<Table> tables;
    for (int i = 1; i <= source.book->Worksheets().Count() && static_cast<int>(tables.size()) < maxTables; ++i)
        if (auto t = findTable(ws.input(), *source.book, i, maxRows)) tables.push_back(*t);
    if (tables.empty()) GTEST_SKIP() << file.filename() << ": no sheet holds a table of at most " << maxRows << " rows";
    attempt(tables.front(), "summarize-sheets", [&] { Runner{tables.front(), ws, source}.summarizeSheets(); });
    for (const Table& t : tables) {
        Runner run{t, ws, source};
        attempt(t, "summarize-books", [&] { run.summarizeBooks(); });
        attempt(t, "extract values", [&] { run.extract("values", false); });
        attempt(t, "extract delete", [&] { run.extract("delete", false); });
        attempt(t, "extract delete-all", [&] { run.extract("delete", true); });
        if (t.splitKey) {
            attempt(t, "split-sheets", [&] { run.splitSheets(); });
            attempt(t, "split-books", [&] { run.splitBooks(); });
        }
        if (t.uniqueKey) {
            for (const char* mode : {"mark", "not-found", "found", "both"})
                attempt(t, std::string("compare ") + mode, [&] { run.compare(mode); });
            if (t.width > 1) attempt(t, "fill", [&] { run.fill(); });
        }
        if (t.totalFrom) attempt(t, "total-books", [&] { run.totalBooks(); });
    }
}

INSTANTIATE_TEST_SUITE_P(Workbooks, Invariants, ::testing::ValuesIn(workbooks()),
                         [](const ::testing::TestParamInfo<fs::path>& info) {
                             return std::to_string(info.index) + "_" + asciiStem(info.param);
                         });

// "2-split-books/甲.xlsx" -> "split-books": the operation that wrote a result.
std::string kindOf(const std::string& underOut) {
    const auto digits = underOut.find_first_not_of("0123456789");
    const std::string name = digits > 0 && underOut[digits] == '-' ? underOut.substr(digits + 1) : underOut;
    return name.substr(0, name.find_first_of("/."));
}

// The results LibreOffice is to open: every result of the messy workbooks, then the corpus's
// taken in turn from each kind of result, up to `cap` (one LibreOffice start converted no more
// than 247 files here, each costing a fraction of a second).
std::vector<fs::path> resultsToOpen(std::size_t cap) {
    std::vector<fs::path> chosen;
    std::map<std::string, std::vector<fs::path>> byKind;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(resultsRoot(), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string text = p.string();
        const auto out = text.find("/out/");
        if (!it->is_regular_file() || p.extension() != ".xlsx" || out == std::string::npos) continue;
        if (text.find("/messy-") != std::string::npos) chosen.push_back(p);
        else byKind[kindOf(text.substr(out + 5))].push_back(p);
    }
    for (auto& [kind, files] : byKind) std::sort(files.begin(), files.end());
    for (std::size_t i = 0; chosen.size() < cap; ++i) {
        bool any = false;
        for (auto& [kind, files] : byKind)
            if (i < files.size() && chosen.size() < cap) chosen.push_back(files[i]), any = true;
        if (!any) break;
    }
    return chosen;
}

// The results the runs above wrote open in LibreOffice: all converted in one start.
TEST(InvariantResults, OpenInLibreOffice) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed: skipped";
    const std::vector<fs::path> results = resultsToOpen(static_cast<std::size_t>(knob("LORVANE_INVARIANT_LO_FILES", 150)));
    if (results.empty()) GTEST_SKIP() << "no results in " << resultsRoot() << " (the invariant tests run first)";
    const fs::path tmp = fs::temp_directory_path() / ("lorvane-invariants-lo-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp / "in");
    std::string command = "cd '" + tmp.string() + "' && soffice --headless -env:UserInstallation=file://" + tmp.string() +
                          "/profile --convert-to csv --outdir out";
    for (std::size_t i = 0; i < results.size(); ++i) {
        fs::copy_file(results[i], tmp / "in" / (std::to_string(i) + ".xlsx"));
        command += " in/" + std::to_string(i) + ".xlsx";
    }
    ASSERT_EQ(std::system((command + " >lo.log 2>&1").c_str()), 0) << lorvane::testing::fileBytes((tmp / "lo.log").string());
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_TRUE(fs::exists(tmp / "out" / (std::to_string(i) + ".csv")))
            << "INVARIANT\t" << results[i].string() << "\tLibreOffice could not open it";
    fs::remove_all(tmp);
}

}  // namespace
}  // namespace lorvane::invariants
