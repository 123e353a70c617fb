/*
 * Collects a workbook's tables and resolves structured references against them. tablesOf visits
 * each sheet's kept package and follows its non-external table relationships. Each table part
 * comes from the sheet's carried copy keyed by relationship id, or else from the book package's
 * raw parts, and addTable turns it into a TableInfo. resolveStructured picks a table by name, or
 * by the formula cell when no name is given. It splits the bracket text into items, sets section
 * flags and a column span, and cuts the table's ref into header rows at the top, totals rows at
 * the bottom and data rows between.
 */
#include "spreadsheet/calc/Tables.h"

#include <cstdlib>

#include "base/NameFolding.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet::calc {

namespace {

// A part that fails to parse, has neither displayName nor name, has no ref, or has a ref that does
// not parse adds nothing. headerRows keeps its default of 1 when the attribute is absent, and atoi
// gives 0 for non-numeric text.
void addTable(std::vector<TableInfo>& out, const std::string& xml, int sheet) {
    XmlNode root;
    try {
        root = parseXmlTree(xml, "table");
    } catch (const std::exception&) {
        return;
    }
    TableInfo t;
    const char* name = root.attr("displayName");
    if (!name) name = root.attr("name");
    const char* ref = root.attr("ref");
    if (!name || !ref || !parseReference(ref, t.ref)) return;
    t.name = name;
    t.sheet = sheet;
    if (const char* h = root.attr("headerRowCount")) t.headerRows = std::atoi(h);
    if (const char* n = root.attr("totalsRowCount")) t.totalsRows = std::atoi(n);
    // The table counts as filtered as soon as its autoFilter holds any filterColumn child.
    if (const XmlNode* filter = root.child("autoFilter"))
        for (const XmlNode& c : filter->children)
            if (c.local() == "filterColumn") t.filtered = true;
    // A column without a name still gets an empty entry, so position i in columns stays the i-th
    // column of ref.
    if (const XmlNode* cols = root.child("tableColumns"))
        for (const XmlNode& c : cols->children)
            if (c.local() == "tableColumn") t.columns.emplace_back(c.attr("name") ? c.attr("name") : "");
    out.push_back(std::move(t));
}

// "Col", "'#Col", with the escapes of structured references undone.
std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'' && i + 1 < s.size()) ++i;
        out += s[i];
    }
    // Blanks around an item are not part of it.
    while (!out.empty() && out.front() == ' ') out.erase(out.begin());
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Splits "[#This Row],[A]:[B]" into top-level bracket items and ':' / ',' separators.
std::vector<std::string> items(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '[') {
            int depth = 0;
            std::size_t j = i;
            for (; j < s.size(); ++j) {
                if (s[j] == '\'' && j + 1 < s.size()) { ++j; continue; }
                if (s[j] == '[') ++depth;
                else if (s[j] == ']' && --depth == 0) break;
            }
            out.emplace_back(s.substr(i + 1, j - i - 1));
            i = j + 1;
        } else if (s[i] == ':') {
            out.emplace_back(":");
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

// Names compare without case, and with duplicate names the first column wins. The result is -1
// when no column matches.
int columnIndex(const TableInfo& t, const std::string& name) {
    for (std::size_t i = 0; i < t.columns.size(); ++i)
        if (namesEqualIgnoringCase(t.columns[i], name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

// The sheet index of each table is its position in book.sheets. A carried copy is used in
// preference to the package's raw part. The raw part is used only when the sheet belongs to the
// current package and has a part name that the relative target can resolve against.
std::vector<TableInfo> tablesOf(const BookData& book) {
    std::vector<TableInfo> out;
    const BookPackage* pkg = book.package.get();
    for (std::size_t s = 0; s < book.sheets.size(); ++s) {
        const SheetPackage* kept = book.sheets[s]->package.get();
        if (!kept) continue;
        for (const Relationship& rel : kept->rels) {
            if (rel.external || !relTypeIs(rel.type, "table")) continue;
            if (auto it = kept->carriedTables.find(rel.id); it != kept->carriedTables.end()) {
                addTable(out, it->second, static_cast<int>(s));
            } else if (pkg && kept->owner == pkg->id && !kept->partName.empty()) {
                auto raw = pkg->raw.find(resolveTarget(kept->partName, rel.target));
                if (raw != pkg->raw.end()) addTable(out, raw->second, static_cast<int>(s));
            }
        }
    }
    return out;
}

bool resolveStructured(const std::vector<TableInfo>& tables, std::string_view table, std::string_view brackets,
                       int sheet, int row, int col, Area& out) {
    const TableInfo* t = nullptr;
    for (const TableInfo& x : tables) {
        // With no table name, the first table on the formula's sheet whose ref contains the
        // formula cell is taken. Otherwise the first table whose name matches without case is
        // taken.
        if (table.empty() ? (x.sheet == sheet && x.ref.contains(row, col)) : namesEqualIgnoringCase(x.name, std::string(table))) {
            t = &x;
            break;
        }
    }
    // brackets must hold at least its outer pair, and the first and last characters are dropped as
    // that pair.
    if (!t || brackets.size() < 2) return false;
    std::string_view inner = brackets.substr(1, brackets.size() - 2);
    // For example, ref rows 5..20 with 1 header row and 1 totals row give data rows 6..19.
    const int dataFirst = t->ref.row1 + t->headerRows, dataLast = t->ref.row2 - t->totalsRows;
    bool all = false, headers = false, data = false, totals = false, thisRow = false;
    int colFirst = -1, colLast = -1;
    // An unknown column fails the whole reference. A name right after ':' sets only the end of the
    // span, and any other name sets both ends.
    auto takeColumn = [&](const std::string& name, bool rangeEnd) {
        int idx = columnIndex(*t, name);
        if (idx < 0) return false;
        if (rangeEnd) colLast = idx;
        else colFirst = colLast = idx;
        return true;
    };
    std::vector<std::string> parts;
    // "[@Qty]" has the inner text "@Qty", which sets thisRow with the single part "Qty". "[@[Unit
    // Price]]" splits "[Unit Price]" into items.
    if (!inner.empty() && inner.front() == '@') {
        thisRow = true;
        std::string_view rest = inner.substr(1);
        if (!rest.empty() && rest.front() == '[') parts = items(rest);
        else if (!rest.empty()) parts.emplace_back(rest);
    } else if (inner.find('[') != std::string_view::npos) {
        parts = items(inner);
    } else if (!inner.empty()) {
        parts.emplace_back(inner);
    }
    // A ':' marks only the item that follows it as a range end.
    bool nextIsEnd = false;
    for (const std::string& raw : parts) {
        if (raw == ":") {
            nextIsEnd = true;
            continue;
        }
        std::string item = unescape(raw);
        if (!item.empty() && item[0] == '#') {
            if (namesEqualIgnoringCase(item, "#All")) all = true;
            else if (namesEqualIgnoringCase(item, "#Headers")) headers = true;
            else if (namesEqualIgnoringCase(item, "#Data")) data = true;
            else if (namesEqualIgnoringCase(item, "#Totals")) totals = true;
            else if (namesEqualIgnoringCase(item, "#This Row")) thisRow = true;
            else return false;
        } else if (!takeColumn(item, nextIsEnd)) {
            return false;
        }
        nextIsEnd = false;
    }
    CellRect r = t->ref;
    // Taking min and max keeps the columns ascending even for a reversed range such as [C]:[A].
    if (colFirst >= 0) {
        r.col1 = t->ref.col1 + std::min(colFirst, colLast);
        r.col2 = t->ref.col1 + std::max(colFirst, colLast);
    }
    // This Row wins over every section flag. The formula's row must lie within the data rows, or
    // nothing is named.
    if (thisRow) {
        if (row < dataFirst || row > dataLast) return false;
        r.row1 = r.row2 = row;
    } else if (all) {
        r.row1 = t->ref.row1;
        r.row2 = t->ref.row2;
    } else {
        // No section item means #Data. The span lambda widens lo..hi to cover each chosen band and
        // skips an empty band (a > b). For example, #Headers with #Data on rows 5..20 gives 5..19.
        // #Headers on a table with no header rows leaves hi < lo, which returns false.
        if (!headers && !totals) data = true;
        int lo = 0, hi = -1;
        auto span = [&](int a, int b) {
            if (a > b) return;
            if (hi < lo) { lo = a; hi = b; }
            else { lo = std::min(lo, a); hi = std::max(hi, b); }
        };
        if (headers && t->headerRows) span(t->ref.row1, t->ref.row1 + t->headerRows - 1);
        if (data) span(dataFirst, dataLast);
        if (totals && t->totalsRows) span(dataLast + 1, t->ref.row2);
        if (hi < lo) return false;
        r.row1 = lo;
        r.row2 = hi;
    }
    // The area lies on the table's sheet, which can differ from the formula's sheet when the table
    // is named.
    out.sheet = t->sheet;
    out.rect = r;
    return true;
}

}  // namespace lorvane::sheet::calc
