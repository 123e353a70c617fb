/*
 * Reads a CSV file into a workbook of one sheet. readWholeFile loads the bytes under a size limit,
 * csvTextAsUtf8 turns them into UTF-8, and csvSeparator picks a comma or a tab from the first
 * record. CsvCells then walks the text once and places each non-empty field as a number or an
 * interned string. The sheet is named after the file's stem through sheetNameFor, which falls back
 * to Sheet1. Every failure is an EngineError whose message carries the display name.
 */
#include "spreadsheet/CsvFile.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "spreadsheet/EngineError.h"
#include "base/SheetNameRules.h"
#include "base/Utf8.h"
#include "spreadsheet/ZipArchive.h"

namespace lorvane::sheet {

namespace fs = std::filesystem;

namespace {

// Sheet limits; put checks each field's row and column against them.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

// Converts with iconv; a byte sequence the encoding does not know becomes U+FFFD.
std::string convertToUtf8(std::string_view bytes, const char* from) {
    iconv_t cd = iconv_open("UTF-8", from);
    // When iconv cannot open this conversion, the bytes come back unchanged rather than failing.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(bytes);
    std::string out;
    // Room starts at twice the input plus 16 (10 bytes give 36) and doubles on E2BIG; done is
    // recomputed from outLeft after each call because iconv moves dst itself.
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t done = 0;
    while (inLeft > 0) {
        char* dst = out.data() + done;
        std::size_t outLeft = out.size() - done;
        std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
        done = out.size() - outLeft;
        // A result other than -1 means the rest of the input was converted, so the loop ends.
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else {  // EILSEQ or EINVAL (cut short at the end): skip one byte
            // replace with a count of 3 only overwrites spare room past done, so out must have at
            // least three unused bytes there first.
            if (out.size() - done < 3) out.resize(out.size() * 2);
            out.replace(done, 3, "\xEF\xBF\xBD");
            done += 3;
            // Skipping a single input byte and retrying means one bad sequence of several bytes
            // may give several replacement characters.
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    // Trims the spare room so the string ends at the last byte written.
    out.resize(done);
    return out;
}

// A field that reads as a number and keeps every digit it shows when it is one.
bool numberOf(std::string_view field, double& out) {
    // Only spaces are trimmed; a tab or any other character outside the number makes the field
    // text.
    std::size_t b = 0, e = field.size();
    while (b < e && field[b] == ' ') ++b;
    while (e > b && field[e - 1] == ' ') --e;
    std::string_view t = field.substr(b, e - b);
    // A text longer than 40 characters is never read as a number.
    if (t.empty() || t.size() > 40) return false;
    // One sign is allowed; intStart marks the first character after it, which the leading-zero
    // check needs.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    int digits = 0, significant = 0;
    bool point = false, leading = true;
    const std::size_t intStart = i;
    // Zeros before the first other digit, even after a point as in 0.005, are not significant. The
    // exponent is not checked here: strtod must consume the whole text later, so 1e or 1e5x still
    // fail.
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            if (c != '0') leading = false;
            if (!leading) ++significant;
        } else if (c == '.' && !point) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits > 0) {
            break;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    // "007", "0123": codes, not amounts.
    if (t.size() > intStart + 1 && t[intStart] == '0' && t[intStart + 1] != '.' && t[intStart + 1] != 'e' && t[intStart + 1] != 'E')
        return false;
    // Fifteen significant digits is the most a double keeps exactly for any digits, so an 18-digit
    // identity number stays text.
    if (significant > 15) return false;
    // strtod needs a terminated string, hence the copy; it must consume the whole text, and values
    // out of range (ERANGE) are refused.
    std::string copy(t);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
    out = v;
    return true;
}

// The file's name as a sheet name: names written by a Chinese Windows may be GBK, and what a
// sheet name cannot hold (control characters, []:*?/\, more than 31 characters) is left out.
std::string sheetNameFor(const std::string& path) {
    // stem drops only the last extension: a.b.csv gives a.b.
    std::string stem = fs::path(path).stem().string();
    if (!isValidUtf8(stem)) stem = convertToUtf8(stem, "GB18030");
    std::string name;
    std::size_t i = 0;
    int count = 0;
    // A code point isSheetNameCharacter refuses is skipped and does not count toward
    // kMaxSheetNameChars; nextCodePoint has already advanced i, so the continue cannot loop
    // forever.
    while (i < stem.size() && count < kMaxSheetNameChars) {
        std::size_t start = i;
        char32_t cp = nextCodePoint(stem, i);
        if (!isSheetNameCharacter(cp)) continue;
        name.append(stem, start, i - start);
        ++count;
    }
    while (!name.empty() && name.front() == '\'') name.erase(0, 1);
    while (!name.empty() && name.back() == '\'') name.pop_back();
    // If sheetNameProblem reports anything about the result, Sheet1 is used instead.
    return sheetNameProblem(name).empty() ? name : "Sheet1";
}

}  // namespace

// Byte-order marks are checked before validity, so a UTF-8 mark is dropped and a UTF-16 text is
// converted after its mark; only unmarked text that is not valid UTF-8 goes to GB18030.
std::string csvTextAsUtf8(std::string bytes) {
    // compare with a length beyond the string's end compares fewer characters, so a short input
    // gives false instead of throwing.
    auto starts = [&](std::string_view p) { return bytes.compare(0, p.size(), p) == 0; };
    if (starts("\xEF\xBB\xBF")) return bytes.substr(3);
    if (starts("\xFF\xFE")) return convertToUtf8(std::string_view(bytes).substr(2), "UTF-16LE");
    if (starts("\xFE\xFF")) return convertToUtf8(std::string_view(bytes).substr(2), "UTF-16BE");
    if (isValidUtf8(bytes)) return bytes;
    return convertToUtf8(bytes, "GB18030");
}

// Counts unquoted commas and tabs up to the first line break outside quotes, so a quoted field
// holding line breaks does not end the first record early. A tie, including none of either, gives
// a comma: a<TAB>b,c gives a comma.
char csvSeparator(std::string_view text) {
    std::size_t commas = 0, tabs = 0;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == '\n' || c == '\r')) break;
        else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == '\t') ++tabs;
    }
    return tabs > commas ? '\t' : ',';
}

namespace {

std::string readWholeFile(const std::string& path, const std::string& displayName) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Any file_size error is reported as the file not being found.
    if (ec) throw EngineError(Failure::FileNotFound, "找不到文件“" + displayName + "”。");
    // A file above the process's total inflate limit is refused before any memory is taken for it.
    if (size > InflateLimits::forThisProcess().total)
        throw EngineError(Failure::BadFile, "文件“" + displayName + "”太大，内存不足，无法打开。");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    // A failed or short read is reported as missing permission.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw EngineError(Failure::NoPermission, "无法读取文件“" + displayName + "”。");
    return bytes;
}

// The fields of a CSV text laid into a sheet, row by row.
class CsvCells {
public:
    // display_ keeps a reference to displayName, so the object must not outlive it; readCsvFile
    // uses it as a temporary.
    CsvCells(const std::string& displayName, BookData& book, SheetData& sheet) : display_(displayName), book_(book), sheet_(sheet) {}

    // field_ gathers the current field, row_ and col_ name its cell, and put places it and moves
    // one column on. A quote opens a quoted field only at a field's start and before any quoted
    // part, so quotes elsewhere stay text. Example: a,"b,c" CR LF 1 gives A1 a, B1 b,c and A2 the
    // number 1.
    void read(const std::string& text, char sep) {
        std::size_t i = 0;
        const std::size_t n = text.size();
        // any tells whether the last line holds anything, so a text ending in a line break adds no
        // extra empty put after it.
        bool any = false;
        while (i < n) {
            char c = text[i];
            if (c == '"' && field_.empty() && !wasQuoted_) {
                i = quotedField(text, i + 1);
                any = true;
            } else if (c == sep) {
                put();
                ++i;
                any = true;
            } else if (c == '\r' || c == '\n') {
                put();
                // A CR LF pair is one break, and a lone CR or LF also ends a row, so a blank line
                // leaves its row empty.
                i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
                ++row_;
                col_ = 1;
                any = false;
            } else {
                field_ += c;
                ++i;
                any = true;
            }
        }
        if (any || !field_.empty()) put();
    }

private:
    // A quoted field from just after its opening quote: doubled quotes stand for one; separators
    // and line breaks are text. Returns where reading goes on.
    std::size_t quotedField(const std::string& text, std::size_t i) {
        wasQuoted_ = true;
        while (i < text.size()) {
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field_ += '"';
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            field_ += text[i++];
        }
        // An unclosed quote takes the rest of the text into the field.
        return i;
    }

    void put() {
        // Checked even for empty fields, so a row of 16385 fields fails although its last ones
        // place nothing.
        if (col_ > kMaxColumns)
            throw EngineError(Failure::BadFile, "文件“" + display_ + "”第 " + std::to_string(row_) + " 行超过 16384 列，无法打开。");
        // Empty fields place no cell but still take a column; the row limit is only checked when a
        // cell would be placed, so blank lines past it are allowed.
        if (!field_.empty()) {
            if (row_ > kMaxRows)
                throw EngineError(Failure::BadFile, "文件“" + display_ + "”超过 1048576 行，无法作为工作表打开。");
            Cell& c = sheet_.appendCell(row_, col_);
            double v;
            if (numberOf(field_, v)) {  // quoted or not, as spreadsheet programs read CSV
                c.kind = CellKind::Number;
                c.number = v;
            } else {
                c.kind = CellKind::Text;
                c.text = book_.strings.intern(field_);
            }
        }
        // Clearing wasQuoted_ lets the next field open with a quote again.
        field_.clear();
        wasQuoted_ = false;
        ++col_;
    }

    const std::string& display_;
    BookData& book_;
    SheetData& sheet_;
    std::string field_;
    // One-based row and column of the field being gathered.
    int row_ = 1, col_ = 1;
    bool wasQuoted_ = false;
};

}  // namespace

// The sheet is filled before it joins the book; if reading throws, both unique_ptrs free what was
// built.
std::unique_ptr<BookData> readCsvFile(const std::string& path, const std::string& displayName) {
    std::string text = csvTextAsUtf8(readWholeFile(path, displayName));
    const char sep = csvSeparator(text);
    auto book = std::make_unique<BookData>();
    auto sheet = std::make_unique<SheetData>();
    // Named from path, not from displayName.
    sheet->name = sheetNameFor(path);
    CsvCells(displayName, *book, *sheet).read(text, sep);
    book->sheets.push_back(std::move(sheet));
    return book;
}

}  // namespace lorvane::sheet
