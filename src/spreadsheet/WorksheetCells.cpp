// The values of a worksheet's cells as the part writes them, and its shared formulas.
#include "spreadsheet/EngineError.h"
#include "spreadsheet/FormulaRefs.h"
#include "spreadsheet/StringPool.h"
#include "spreadsheet/WorksheetReading.h"
#include "spreadsheet/CellValueTexts.h"
#include "spreadsheet/SharedStringsXml.h"

namespace lorvane::sheet {

namespace {

// Adding it turns a 1904-system serial into a 1900-system one, e.g. serial 0 becomes 1462.
constexpr double k1904Offset = 1462.0;  // days from 1900-01-00 to 1904-01-01 in serial terms

[[noreturn]] void throwMissingSharedString(const SheetData& sheet, int row, const SheetReadContext& ctx) {
    throw EngineError(Failure::BadFile, "工作表“" + sheet.name + "”第 " + std::to_string(row) +
                                            " 行有单元格引用了不存在的共享文字（文件“" + ctx.displayName + "”已损坏）。");
}

void setText(Cell& cell, std::string_view value, SheetReadContext& ctx) {
    cell.kind = CellKind::Text;
    cell.text = internPlainText(ctx.book.strings, value, ctx.plainTwins);
}

void setSharedText(Cell& cell, const std::string& value, int row, SheetReadContext& ctx, const SheetData& sheet) {
    if (value.empty()) return;  // <v/>: no value, as for numbers
    // Oversized indexes come back as UINT32_MAX, which the size check refuses like any other
    // missing entry.
    auto index = wholeNumber(value, UINT32_MAX - 1);
    if (!index || *index >= ctx.sharedStrings.size()) throwMissingSharedString(sheet, row, ctx);
    cell.kind = CellKind::Text;
    cell.text = ctx.sharedStrings[*index];
}

void setDate(Cell& cell, const std::string& value, SheetReadContext& ctx) {
    double serial = 0;
    // An ISO date that does not convert is kept as its text.
    if (isoDateToSerial(value, serial)) {
        cell.kind = CellKind::Number;
        cell.number = serial;
    } else {
        setText(cell, value, ctx);
    }
}

void setNumber(Cell& cell, const std::string& value, std::uint32_t style, SheetReadContext& ctx) {
    if (value.empty()) return;
    bool ok = false;
    double d = parseDouble(value, ok);
    if (ok) {
        cell.kind = CellKind::Number;
        cell.number = d;
        // Only date-styled numbers are shifted, so dates of a 1904 workbook land on 1900-system
        // serials while plain numbers stay as written.
        if (ctx.book.date1904 && ctx.book.styles.isDate(style)) cell.number += k1904Offset;
    } else {
        // Not a number after all: keep what the file says rather than lose it.
        setText(cell, value, ctx);
    }
}

}  // namespace

char cellTypeCode(const char* t) {
    // Every cell has one: a switch on the first letter, not six string compares.
    switch (t[0]) {
    case 's': return t[1] == 0 ? 's' : std::strcmp(t + 1, "tr") == 0 ? 'f' : 'n';
    case 'i': return std::strcmp(t + 1, "nlineStr") == 0 ? 'i' : 'n';
    case 'b':
    case 'e':
    case 'd': return t[1] == 0 ? t[0] : 'n';
    default: return 'n';
    }
}

void setCellValue(Cell& cell, char type, const std::string& value, std::uint32_t style, int row, SheetReadContext& ctx,
                  const SheetData& sheet) {
    switch (type) {
    case 's': setSharedText(cell, value, row, ctx, sheet); break;
    case 'f':
    // Formula strings and inline strings both take the value text as plain text.
    case 'i': setText(cell, value, ctx); break;
    case 'b':
        cell.kind = CellKind::Boolean;
        // Any other text, including an empty one, reads as false.
        cell.number = (value == "1" || value == "true" || value == "TRUE") ? 1.0 : 0.0;
        break;
    case 'e':
        cell.kind = CellKind::Error;
        cell.error = errorCodeFromText(value);
        break;
    case 'd': setDate(cell, value, ctx); break;
    default: setNumber(cell, value, style, ctx); break;
    }
}

bool SharedFormulas::resolve(int sharedIndex, int row, int col, const std::string& written, std::string& text) {
    // A negative index gives no formula.
    if (sharedIndex < 0) return false;
    auto index = static_cast<std::size_t>(sharedIndex);
    if (!written.empty()) {
        if (index >= masters_.size()) {
            // Indexes above a million are refused, so a damaged file cannot make the table huge.
            if (index > 1000000) return false;
            masters_.resize(index + 1);
        }
        // A cell that writes its formula becomes the master of that index, replacing any earlier
        // one.
        masters_[index] = {row, col, written};
        text = written;
        return true;
    }
    // A dependent seen before its master, or with an unknown index, gets nothing.
    if (index >= masters_.size() || masters_[index].text.empty()) return false;
    const Master& m = masters_[index];
    text = m.text;
    // References shift by the distance from the master: a master at row 2, column 3 and a cell at
    // row 5, column 3 give offsets 3 and 0.
    offsetReferences(text, row - m.row, col - m.col);
    return true;
}

}  // namespace lorvane::sheet
