/*
 * Adds up the same region of one sheet position across every workbook of a folder and writes the
 * totals into a copy of the first workbook's sheet. checkTotals turns the window's texts into a
 * TotalsRequest, and measureTotals then fixes how many data rows the chosen sheet has. totalBooks
 * runs only after both: it refuses a request whose dataRows is still 0. It reads each file through
 * readWorkbook and addSheet into one flat array of sums, and keeps the first workbook open as the
 * template until writeResult copies its sheet and puts the totals in place of the region.
 * runTotalBooks runs totalBooks over a folder with the user interface.
 */
#include "summarize/TotalBooks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>

#include "automation/Application.h"
#include "automation/Conversions.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/AutomationError.h"
#include "base/CellAddress.h"
#include "runs/ColumnRef.h"
#include "runs/FolderListing.h"
#include "runs/MemoryBudget.h"
#include "runs/RunFrame.h"
#include "runs/SheetScans.h"
#include "runs/TableLayout.h"
#include "runs/UiService.h"
#include "base/Utf8.h"

namespace lorvane::summarize {

namespace fs = std::filesystem;

namespace {

// Ends the refusals and failures of totalBooks, which leave no result behind. kNothingChanged ends
// the refusals of measureTotals, which come before any run starts.
constexpr const char* kNothingWritten = "没有写入任何文件。";
constexpr const char* kNothingChanged = "没有做任何改动。";

// What one cell of the totals costs while the run holds it: the sum, the value written in the
// block, and the cell of the result sheet.
constexpr std::uint64_t kBytesPerTotal = sizeof(double) + sizeof(Variant) + 32;

// Covers only ASCII blanks. parseCellList handles the full-width blank on its own.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips blanks at both ends only, so "  3 " gives "3" and an all-blank entry gives "".
std::string trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// The product is taken in 64 bits so that rows times columns cannot overflow, for example 1048576
// rows × 16384 columns = 2^34 cells. runs::fitsInMemory then weighs that count at kBytesPerTotal
// bytes each.
bool fitsInMemory(long long rows, int columns) {
    return runs::fitsInMemory(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns), kBytesPerTotal);
}

// Gives only the last component of the path, for the step named in progress and error messages.
std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// `part` is the 1-based position of the faulty entry in the comma list, so "D3,X,D6" reports 2.
std::string cellsMessage(std::size_t part) {
    return "您输入的第{" + std::to_string(part) +
           "}个【指定单元格】错误，“指定单元格”形式为EXCEL表格中的形式，如第3行第4个单元格为:D3，请重新输入！";
}

// The words of the column entries: `field` is 开始列号 or 结束列号. The OK check says
// "不是数字或字母" where leaving the box says "不是数字或大字字母".
runs::ColumnWords columnWords(const std::string& field, bool onOk) {
    const std::string wrong = "您输入的【" + field + "】错误，请重新输入！";
    const std::string notLetters = "您输入的【" + field + (onOk ? "】不是数字或字母，请重新输入！" : "】不是数字或大字字母，请重新输入！");
    // The five texts go to runs::ColumnWords in this order. `notLetters` fills two slots and
    // `wrong` fills two, so those faults share one wording.
    return {"您未输入的【" + field + "】，请先输入！", wrong, notLetters, notLetters, wrong};
}

// The OK check of one column entry and its column number.
std::optional<TotalsRefusal> columnAtOk(const std::string& text, const char* field, const char* control, int& column) {
    // On success runs::checkColumn writes the column number into `column`. On failure its message
    // is paired with the control's name, so the window can point at the box.
    if (auto m = runs::checkColumn(runs::typedColumn(text), columnWords(field, true), column)) return TotalsRefusal{*m, control};
    return std::nullopt;
}

// The workbooks read so far and what the run keeps of them.
struct Reading {
    // In Cells mode addSheet indexes this by position in r.cells instead, one slot per listed
    // cell, duplicates included.
    std::vector<double> sums;  // dataRows x columns, row by row
    // readWorkbook also uses this pointer as a flag: while it is null, nothing has been read yet.
    Workbook* first = nullptr;  // the first listed workbook, open until its sheet is copied
    // This is a sheet of `first`, so it can be used only while `first` is open. writeResult clears
    // both together.
    Worksheet* template_ = nullptr;
};

// Adds the region of `ws` to the sums. Cells past the used range are empty and add nothing.
void addSheet(Worksheet& ws, const TotalsRequest& r, std::vector<double>& sums) {
    // Each listed cell is read whatever the used range. An empty cell adds 0 through totalValueOf.
    if (r.kind == TotalKind::Cells) {
        for (std::size_t i = 0; i < r.cells.size(); ++i) sums[i] += totalValueOf(ws.Cells(r.cells[i].row, r.cells[i].column).Value());
        return;
    }
    // The region is clamped to the used range so that cells past it are never visited. Example:
    // titleRows 2, dataRows 10, startColumn 3, columnCount 3 and used A1:D8 give top 3, bottom
    // min(12,8)=8, left max(3,1)=3 and right min(5,4)=4, so rows 3..8 of columns C..D are read.
    const CellRect used = ws.UsedRange().rect();
    const int columns = r.columnCount;
    const int top = r.titleRows + 1;
    const int bottom = std::min(r.titleRows + r.dataRows, used.row2);
    const int left = std::max(r.startColumn, used.col1);
    const int right = std::min(r.startColumn + columns - 1, used.col2);
    for (int row = std::max(top, used.row1); row <= bottom; ++row) {
        double* line = sums.data() + static_cast<std::size_t>(row - top) * static_cast<std::size_t>(columns);
        for (int col = left; col <= right; ++col) {
            const Variant v = ws.Cells(row, col).Value();
            // The column slot counts from startColumn, not from `left`, for the same reason.
            if (!v.isEmpty()) line[col - r.startColumn] += totalValueOf(v);
        }
    }
}

// Opens, checks and reads one workbook; closes it unless it is the first.
void readWorkbook(const std::string& path, const TotalsRequest& r, Application& app, Reading& reading) {
    Workbook* wb = app.Workbooks().OpenInput(path);
    // This is decided before reading. If the first workbook fails, reading.first is still null, so
    // only the catch below closes it.
    const bool first = reading.first == nullptr;
    try {
        Sheets& sheets = wb->Worksheets();
        // A workbook with too few sheets raises a subscript error. Like any failure here, it ends
        // the whole run.
        if (sheets.Count() < r.sheetNumber)
            throw AutomationError(errc::kSubscript, "工作薄只有 " + std::to_string(sheets.Count()) + " 个工作表，没有第 " +
                                                        std::to_string(r.sheetNumber) + " 个工作表。");
        Worksheet* ws = sheets(r.sheetNumber);
        addSheet(*ws, r, reading.sums);
        // Only the first workbook stays open, so its sheet can be copied later. Its values are
        // already in the sums.
        if (first) {
            reading.first = wb;
            reading.template_ = ws;
        }
    } catch (...) {
        // The workbook is closed unsaved before the error goes on, so a failing file is never left
        // open.
        wb->Close(false);
        throw;
    }
    // Later workbooks are closed as soon as they are read, so at most two are open at once.
    if (!first) wb->Close(false);
}

// The copy of the first workbook's sheet with the totals in place of the region.
Workbook* writeResult(const TotalsRequest& r, Reading& reading) {
    // The copy is a new workbook holding only this sheet. checkTotals has already tested that
    // resultName is a usable sheet name, since SetName rejects bad names.
    Workbook* out = reading.template_->Copy();
    Worksheet* sheet = out->Worksheets()(1);
    sheet->SetName(r.resultName);
    // The first workbook is no longer needed once copied. Nulling both pointers keeps the error
    // handler in totalBooks from closing it again.
    reading.first->Close(false);
    reading.first = nullptr;
    reading.template_ = nullptr;
    if (r.kind == TotalKind::Cells) {
        for (std::size_t i = 0; i < r.cells.size(); ++i) {
            Range cell = sheet->Cells(r.cells[i].row, r.cells[i].column);
            cell.ClearContents();
            cell.SetValue(Variant(reading.sums[i]));
        }
    } else {
        Range block = sheet->Cells(r.titleRows + 1, r.startColumn).Resize(r.dataRows, r.columnCount);
        block.ClearContents();
        // VariantArray is 1-based, so the loops start at 1 and the sums are indexed with i-1 and
        // j-1. With 3 columns, values(2,1) takes sums[3].
        VariantArray values(r.dataRows, r.columnCount);
        for (int i = 1; i <= r.dataRows; ++i)
            for (int j = 1; j <= r.columnCount; ++j)
                values(i, j) = Variant(reading.sums[static_cast<std::size_t>(i - 1) * r.columnCount + (j - 1)]);
        // Releasing the doubles before the block is filled keeps the sums and the written cells
        // from being held at the same time.
        reading.sums = std::vector<double>();  // the block holds them now
        block.SetValue(values);
    }
    // The result opens on its own sheet with A1 selected.
    sheet->Activate();
    sheet->GetRange("a1").Select();
    return out;
}

}  // namespace

// This is the wording used when leaving the box, as opposed to the OK check in columnAtOk. "end"
// picks the 结束列号 texts.
std::string columnEntryMessage(std::string_view text, bool end) {
    return runs::shapeMessage(runs::typedColumn(text), columnWords(end ? "结束列号" : "开始列号", false));
}

// The first pass normalises the text: full-width commas become ',' and full-width and ASCII blanks
// are dropped, so "D3， D6" becomes "D3,D6". The second pass splits on commas and accepts each
// piece only if it names exactly one cell.
std::optional<std::string> parseCellList(std::string_view text, std::vector<TotalCell>& out) {
    // `out` is cleared first. On a refusal it still holds the cells accepted before the faulty
    // one.
    out.clear();
    std::string s;
    const std::string_view fullWidthComma = "，", fullWidthBlank = "　";
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, fullWidthComma.size()) == fullWidthComma) {
            s += ',';
            i += fullWidthComma.size();
        } else if (text.substr(i, fullWidthBlank.size()) == fullWidthBlank) {
            i += fullWidthBlank.size();
        } else {
            if (!blank(text[i])) s += text[i];
            ++i;
        }
    }
    // An empty piece is refused, so "" fails at part 1 and "D3," or "D3,,D6" fail at part 2.
    std::size_t part = 1, from = 0;
    while (true) {
        const std::size_t comma = s.find(',', from);
        const std::string piece = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        CellRect rect;
        // One cell, written as one: "D3" or "$D$3"; not "D3:D5", "D:D" or "D3:D3".
        if (piece.empty() || piece.find(':') != std::string::npos || !parseReference(piece, rect) || rect.rows() != 1 ||
            rect.cols() != 1)
            return cellsMessage(part);
        // The piece is kept as written, after blanks are removed, alongside its row and column.
        out.push_back(TotalCell{piece, rect.row1, rect.col1});
        if (comma == std::string::npos) return std::nullopt;
        from = comma + 1;
        ++part;
    }
}

// Checks run in the window's order and stop at the first fault, naming the control to return to.
// `out` is reset first so that nothing from an earlier request survives.
std::optional<TotalsRefusal> checkTotals(const TotalsTexts& t, int sheetsOfChosen, TotalsRequest& out) {
    out = TotalsRequest{};
    // The sheet position: read in every workbook, so it must exist in the chosen one.
    {
        const std::string number = trimmed(t.sheetNumber);
        // The entry must be numeric and whole. "2.5" and "abc" (read as 0) are refused. With 0
        // sheets in the chosen workbook, the range is still 1 to 1.
        const double v = convert::isNumeric(number) ? convert::leadingValue(number) : 0;
        if (number.empty() || v != std::floor(v) || v < 1 || v > std::max(sheetsOfChosen, 1))
            return TotalsRefusal{"您选择的工作表号“" + echoedText(t.sheetNumber) + "”不对：请选择1 到 " + std::to_string(std::max(sheetsOfChosen, 1)) +
                                     " 之间的工作表号！",
                                 "工作表号"};
        out.sheetNumber = static_cast<int>(v);
    }
    // A non-number gets its own message before countFrom checks the range, which is 0 to
    // kMaxRows-1 so at least one row remains below the titles.
    if (!convert::isNumeric(t.titleRows)) return TotalsRefusal{"您输入的标题行数不是数字，请重新输入！", "标题行数"};
    if (auto m = runs::countFrom(t.titleRows, "标题行数", 0, kMaxRows - 1, out.titleRows)) return TotalsRefusal{*m, "标题行数"};

    // The type is matched against the exact label texts. The command line sets the same texts.
    if (t.totalType == "单元格区域") out.kind = TotalKind::Range;
    else if (t.totalType == "指定某一列") out.kind = TotalKind::Column;
    else if (t.totalType == "指定单元格") out.kind = TotalKind::Cells;
    else return TotalsRefusal{"请在“选择想要合计的类型”中选择“单元格区域”、“指定某一列”或“指定单元格”！", "合计类型"};

    // `end` is read only for a range, to work out columnCount.
    int end = 0;
    if (out.kind != TotalKind::Cells) {
        if (auto m = columnAtOk(t.position1, "开始列号", "位置1", out.startColumn)) return m;
        if (out.kind == TotalKind::Range)
            if (auto m = columnAtOk(t.position2, "结束列号", "位置2", end)) return m;
    } else {
        if (trimmed(t.position1).empty())
            return TotalsRefusal{"您未输入的【指定单元格】，“指定单元格”形式为EXCEL表格中的形式，如第3行第4个单元格为:D3，请重新输入！", "位置1"};
        if (auto m = parseCellList(t.position1, out.cells)) return TotalsRefusal{*m, "位置1"};
    }
    // The footer only counts where it is shown: the given cells have no table below them.
    const bool footer = out.kind != TotalKind::Cells && t.footer == "是";
    // Only an empty entry is caught here. countFrom below checks the number itself.
    if (footer && t.footerRows.empty())
        return TotalsRefusal{"请正确输入表底行数，如没有表底文字，请将“表格是否有表底文字”选为“否”！", "表底文字行数"};
    // Example: C:E gives start 3 and end 5, so columnCount is 3. A single column gives 1, and
    // given cells give 0.
    if (out.kind == TotalKind::Range && end < out.startColumn)
        return TotalsRefusal{"您输入的【结束列号】小于【开始列号】，请重新输入！", "位置2"};
    out.columnCount = out.kind == TotalKind::Range ? end - out.startColumn + 1 : out.kind == TotalKind::Column ? 1 : 0;
    if (footer)
        if (auto m = runs::countFrom(t.footerRows, "表底文字行数", 0, kMaxRows - 1, out.footerRows))
            return TotalsRefusal{*m, "表底文字行数"};
    // maxRows is read only when it is numeric. Blank or other text leaves it at 0, which tells
    // measureTotals to find the last row itself.
    if (out.kind != TotalKind::Cells && convert::isNumeric(t.maxRows))
        if (auto m = runs::countFrom(t.maxRows, "最大行数", 0, kMaxRows, out.maxRows)) return TotalsRefusal{*m, "最大行数"};

    out.sheetName = t.sheetName;
    // The suffix can push a legal sheet name past the length limit, so the combined name is
    // checked here, before any workbook is read.
    out.resultName = t.sheetName + "(汇总表)";
    if (std::string problem = sheetNameProblem(out.resultName); !problem.empty())
        return TotalsRefusal{"合计结果的工作表要命名为“" + echoedText(out.resultName) + "”，但这个名称不能使用：" + problem +
                                 "\n\n请把“工作表名称”改短或改掉不能用的字符（加上“(汇总表)”后最多31个字符），再按“确  定”。",
                             "工作表名"};
    return std::nullopt;
}

// dataRows is reset first, so every refusal leaves it at 0, which totalBooks refuses too. For
// given cells, it becomes the number of cells.
std::optional<std::string> measureTotals(Worksheet& chosen, TotalsRequest& r) {
    r.dataRows = 0;
    if (r.kind == TotalKind::Cells) {
        r.dataRows = static_cast<int>(r.cells.size());
        if (r.dataRows < 1) return std::string("没有要合计的单元格，请在【指定单元格】中输入，如：D3。") + kNothingChanged;
        return std::nullopt;
    }
    int lastRow = 0;
    std::string how;
    if (r.maxRows != 0) {
        // maxRows counts the footer rows, so maxRows 50 with 2 footer rows ends the data at row
        // 48.
        lastRow = r.maxRows - r.footerRows;
        how = "按最大行数 " + std::to_string(r.maxRows) + "、表底文字行数 " + std::to_string(r.footerRows) + " 算，数据到第 " +
              std::to_string(lastRow) + " 行为止";
    } else {
        const CellRect used = chosen.UsedRange().rect();
        // At least the first 5 columns are scanned, or up to the start column if it lies further
        // right, but never past the used range. startColumn 3 gives 5, startColumn 8 gives 8, and
        // a used range ending in column D gives 4.
        const int scanned = std::min(r.startColumn < 5 ? 5 : r.startColumn, used.col2);
        lastRow = runs::lastFilledRow(chosen, used.row2 - r.footerRows, r.titleRows, scanned);
        how = lastRow > 0 ? "工作表“" + chosen.Name() + "”的数据到第 " + std::to_string(lastRow) + " 行为止"
                          : "工作表“" + chosen.Name() + "”在标题行和表底文字之间没有数据";
    }
    // Example: data to row 48 with 2 title rows gives 46 data rows. A last row at or above the
    // titles gives a count below 1 and a refusal that explains how the last row was found.
    const long long rows = static_cast<long long>(lastRow) - r.titleRows;
    if (rows < 1)
        return "没有要合计的数据行：" + how + "，标题行数为 " + std::to_string(r.titleRows) +
               "。请核对标题行数、表底文字行数和最大行数！" + kNothingChanged;
    // Checking here refuses an oversized region before any other workbook is opened.
    if (!fitsInMemory(rows, r.columnCount))
        return "要合计的区域有 " + std::to_string(rows) + " 行 × " + std::to_string(r.columnCount) +
               " 列，内存容纳不下这么大的合计表。请用“最大行数”或列号缩小要合计的区域！" + kNothingChanged;
    r.dataRows = static_cast<int>(rows);
    return std::nullopt;
}

// A number counts as it is. Text counts by what convert::leadingValue reads from it, and a date is
// first turned into text.
double totalValueOf(const Variant& v) {
    switch (v.type()) {
    case Variant::Type::Number: return v.number();
    case Variant::Type::Text: return convert::leadingValue(v.text());
    case Variant::Type::Date: return convert::leadingValue(convert::toText(v));
    default: return 0;  // empty, error values, truth values ("True" begins with no number)
    }
}

// The request is checked again because the caller may skip checkTotals or measureTotals. `result`
// is nulled first and set only when writing succeeds. Any exception closes what is still open and
// becomes a status and message in the returned outcome.
runs::RunOutcome totalBooks(const TotalsRequest& r, Application& app, const std::vector<std::string>& files,
                            Workbook*& result, runs::RunProgress* progress) {
    result = nullptr;
    if (r.dataRows < 1 || r.columns() < 1 || r.sheetNumber < 1)
        return runs::RunOutcome::refused(std::string("没有要合计的数据行或单元格。") + kNothingWritten);
    if (!fitsInMemory(r.dataRows, r.columns()))
        return runs::RunOutcome::refused(std::string("内存容纳不下这么大的合计表。请用“最大行数”或列号缩小要合计的区域！") + kNothingWritten);
    if (files.empty()) return runs::RunOutcome::refused(std::string("文件夹中没有表格文件。") + kNothingWritten);
    Reading reading;
    runs::RunOutcome out;
    // `step` names the phase for the failure message and is renamed before each file.
    std::string step = "准备合计表";
    std::size_t read = 0;
    try {
        runs::QuietSwitches quiet(app);
        // The sums are allocated inside the try block, so a std::bad_alloc here gets the
        // out-of-memory message.
        reading.sums.assign(static_cast<std::size_t>(r.dataRows) * static_cast<std::size_t>(r.columns()), 0.0);
        // The read-ahead object is kept alive for the whole loop over the same files and sheet
        // number.
        auto ahead = app.Workbooks().ReadAhead(files, r.sheetNumber);
        for (const std::string& path : files) {
            // Progress reports the 1-based number of the file about to be read.
            if (progress) progress->reading(static_cast<int>(read) + 1, static_cast<int>(files.size()), path);
            step = "读取“" + fileNameOf(path) + "”";
            readWorkbook(path, r, app, reading);
            // `read` counts only workbooks read completely, as reported in the cancel message.
            ++read;
        }
        step = "写合计表";
        result = writeResult(r, reading);
    } catch (const std::exception& e) {
        if (reading.first && reading.first->isOpen()) reading.first->Close(false);
        if (result && result->isOpen()) result->Close(false);
        result = nullptr;
        // runs::stopStatus decides whether the exception was a cancel. Other failures are told
        // apart by dynamic_cast, so only std::bad_alloc gets the memory advice.
        out.status = runs::stopStatus(e);
        if (out.status == runs::RunOutcome::Status::Cancelled)
            out.message = "已取消合计：已读取 " + std::to_string(read) + " 个工作薄（共 " + std::to_string(files.size()) + " 个）。\n\n" +
                          kNothingWritten;
        else if (dynamic_cast<const std::bad_alloc*>(&e))
            out.message = "合计没有完成：" + step + "时内存不足，合计表太大。请用“最大行数”或列号缩小要合计的区域！\n\n" + kNothingWritten;
        else
            out.message = "合计没有完成：" + step + "时出错：" + runs::errorText(e) + "\n\n" + kNothingWritten;
    }
    return out;
}

runs::RunOutcome runTotalBooks(const TotalsRequest& request, Application& app, const std::string& folder,
                               runs::UiService& ui, const std::function<void(const std::string&)>& openResult) {
    // The lambda holds `request` and `app` by reference, so both must outlive the runOverFolder
    // call.
    return runs::runOverFolder(
        folder, "合计", ui,
        [&](const std::vector<std::string>& files, Workbook*& result, runs::RunProgress& progress) {
            return totalBooks(request, app, files, result, &progress);
        },
        openResult);
}

}  // namespace lorvane::summarize
