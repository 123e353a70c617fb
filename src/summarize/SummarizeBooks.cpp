/*
 * Summarizes one sheet of every workbook in a folder into a new workbook. summarizeBooks reads the
 * files in order through readWorkbook, which measures the chosen sheet. When that sheet has data,
 * readWorkbook appends its rows as HeldRows, together with its row formats and source range, to
 * Collected. The first workbook with data keeps its titles and stays open, because writeResult
 * copies that workbook's formats, footer and merges before pasting the blocks in order. With
 * byHeader, columnsByHeader maps each workbook's columns onto one growing header list, and
 * headerNote reports the differences. checkSummarizeBooks turns a request into settings before a
 * run.
 */
#include "summarize/SummarizeBooks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/Conversions.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/AutomationError.h"
#include "summarize/HeldRows.h"
#include "base/CellAddress.h"
#include "base/NameFolding.h"
#include "runs/ResultRows.h"
#include "runs/FolderListing.h"
#include "runs/RunFrame.h"
#include "runs/UiService.h"
#include "summarize/SummaryTable.h"
#include "base/Utf8.h"
#include "runs/MemoryBudget.h"

namespace lorvane::summarize {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNothingWritten = "没有写入任何文件。";

// blocks and looks get one entry per data workbook at the same index, and writeResult pairs them
// by that index. columns starts at 1 and only grows.
struct Collected {
    std::vector<HeldRows> blocks;  // each data workbook's rows, as wide as the table was then
    std::vector<RowFormats> looks;      // and their formats, taken before the workbook closed
    std::vector<RowSource> sources;     // where each block came from, when source columns are asked for
    // Aligned by header: the result's header texts, and each data workbook's own.
    std::vector<std::string> headers;
    std::vector<std::pair<std::string, std::vector<std::string>>> headersOf;  // file name, its headers
    int firstWidth = 0;  // the first data workbook's columns
    long long rows = 0;
    int columns = 1;
    Workbook* first = nullptr;  // the first workbook with data, open until its formats are taken
    Worksheet* firstSheet = nullptr;
    int firstUsedRows = 0;
    int firstRows = 0;  // its rows in the summary, titles included
};

std::string fileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// For each column 1..width of `ws` (index 0 unused), the result column of the same header: the
// k-th column of a header text goes to the k-th result column of that text, a new one to the end.
std::vector<int> columnsByHeader(Worksheet& ws, int headerRow, int width, const std::string& file, Collected& c) {
    std::vector<std::string> texts;
    for (int j = 1; j <= width; ++j) texts.emplace_back(trimBlanks(convert::toText(ws.Cells(headerRow, j).Value())));
    std::vector<int> target(static_cast<std::size_t>(width) + 1);
    if (c.headers.empty()) {
        c.headers = texts;
        c.firstWidth = width;
        for (int j = 1; j <= width; ++j) target[static_cast<std::size_t>(j)] = j;
    } else {
        for (int j = 1; j <= width; ++j) {
            const std::string& h = texts[static_cast<std::size_t>(j - 1)];
            const long long seen = std::count(texts.begin(), texts.begin() + (j - 1), h);
            int at = 0;
            for (long long k = 0, n = 0; k < static_cast<long long>(c.headers.size()) && at == 0; ++k)
                if (c.headers[static_cast<std::size_t>(k)] == h && n++ == seen) at = static_cast<int>(k) + 1;
            if (at == 0) {
                c.headers.push_back(h);
                at = static_cast<int>(c.headers.size());
            }
            target[static_cast<std::size_t>(j)] = at;
        }
    }
    c.headersOf.emplace_back(file, std::move(texts));
    return target;
}

// An empty header is shown by a placeholder, and any other header is quoted.
std::string headerText(const std::string& h) { return h.empty() ? "（空标题）" : "“" + h + "”"; }

// The note of a run aligned by header: per workbook, the result's columns it lacked and those it
// brought first. Empty when every workbook had the same headers.
std::string headerNote(const Collected& c) {
    std::vector<std::string> lines;
    std::vector<std::string> known = {c.headers.begin(), c.headers.begin() + c.firstWidth};
    for (const auto& [file, own] : c.headersOf) {
        std::string lacked, added;
        for (const std::string& h : c.headers)
            if (std::find(own.begin(), own.end(), h) == own.end() && lacked.find(headerText(h)) == std::string::npos)
                lacked += (lacked.empty() ? "" : "、") + headerText(h);
        for (const std::string& h : own)
            if (std::find(known.begin(), known.end(), h) == known.end()) {
                added += (added.empty() ? "" : "、") + headerText(h);
                known.push_back(h);
            }
        if (lacked.empty() && added.empty()) continue;
        std::string line = "“" + file + "”";
        if (!lacked.empty()) line += "缺少" + lacked;
        if (!added.empty()) line += std::string(lacked.empty() ? "" : "，") + "新增" + added;
        lines.push_back(line + "。");
    }
    if (lines.empty()) return {};
    constexpr std::size_t kMostLines = 30;
    std::string note = "按标题对齐列：";
    for (std::size_t i = 0; i < lines.size() && i < kMostLines; ++i) note += "\n" + lines[i];
    if (lines.size() > kMostLines) note += "\n……等共 " + std::to_string(lines.size()) + " 个工作薄的列与第一个不同。";
    return note;
}

// Opens, measures and reads one workbook; closes it unless it is the first with data.
void readWorkbook(const std::string& path, const SummarizeBooksSettings& s, Application& app, Collected& c) {
    // Any failure closes the workbook before rethrowing. On success, the workbook is closed unless
    // it is kept as the first.
    Workbook* wb = app.Workbooks().OpenInput(path);
    bool keep = false;
    try {
        Sheets& sheets = wb->Worksheets();
        if (sheets.Count() < s.sheetNumber)
            throw AutomationError(errc::kSubscript, "工作薄只有 " + std::to_string(sheets.Count()) + " 个工作表，没有第 " +
                                                        std::to_string(s.sheetNumber) + " 个工作表。");
        Worksheet* ws = sheets(s.sheetNumber);
        const SheetMeasure m = measureSourceSheet(*ws, s.layout);
        if (m.hasData(s.layout)) {
            // The first data workbook is read from row 1 so its titles come along, and later ones
            // start below their title rows.
            const int firstRow = c.first ? s.layout.titleRows + 1 : 1;
            std::vector<int> target;
            // Without byHeader, target stays empty, so inPlace stays true and the columns are read
            // unmoved.
            if (s.byHeader) target = columnsByHeader(*ws, s.layout.titleRows, m.lastColumn, fileNameOf(path), c);
            // The width grows to the widest sheet or header list seen so far. Blocks already taken
            // keep their narrower width, and checkBlockFits runs before the block is allocated.
            c.columns = std::max({c.columns, m.lastColumn, static_cast<int>(c.headers.size())});
            runs::checkBlockFits(m.lastRow - firstRow + 1, c.columns);
            VariantArray block(m.lastRow - firstRow + 1, c.columns);
            bool inPlace = true;
            for (std::size_t j = 1; j < target.size(); ++j) inPlace = inPlace && target[j] == static_cast<int>(j);
            if (inPlace) readRows(*ws, firstRow, m.lastRow, c.columns, block, 1);
            else readRowsInto(*ws, firstRow, m.lastRow, target, block);
            // Rows whose columns moved keep the look of the rows they land on.
            c.looks.push_back(inPlace ? ws->FormatsOfRows(runs::rowRange(firstRow, m.lastRow), c.columns) : RowFormats());
            // Source ranges are rows of the summary. For example, a first block of 10 rows spans
            // 1..10 and a next block of 5 rows spans 11..15.
            if (s.source.count() > 0)
                c.sources.push_back({static_cast<int>(c.rows) + 1, static_cast<int>(c.rows + block.rows()),
                                     fs::path(path).stem().string(), ws->Name()});
            c.rows += block.rows();
            c.blocks.emplace_back(block);
            // The total is checked after each block, so the read stops at the first workbook that
            // pushes it over kMaxRows.
            if (c.rows > kMaxRows)
                throw AutomationError(errc::kMethodFailed, "汇总后的行数超过了工作表最多能容纳的 " + std::to_string(kMaxRows) + " 行。");
            if (!c.first) {
                c.first = wb;
                c.firstSheet = ws;
                c.firstUsedRows = m.usedRows;
                // The first workbook is read from row 1, so its last row is also its row count in
                // the summary.
                c.firstRows = m.lastRow;
                keep = true;
            }
        }
    } catch (...) {
        wb->Close(false);
        throw;
    }
    if (!keep) wb->Close(false);
}

// The header texts of the columns no earlier workbook had, right of the first workbook's, in
// the look of its last header cell.
void writeNewHeaders(Worksheet& summary, int headerRow, const Collected& c) {
    const int added = static_cast<int>(c.headers.size()) - c.firstWidth;
    if (added <= 0 || headerRow < 1) return;
    summary.Cells(headerRow, c.firstWidth).Copy();
    VariantArray texts(1, added);
    for (int k = 1; k <= added; ++k) {
        summary.Cells(headerRow, c.firstWidth + k).PasteSpecial(xlPasteFormats);
        texts(1, k) = Variant(c.headers[static_cast<std::size_t>(c.firstWidth + k - 1)]);
    }
    summary.Cells(headerRow, c.firstWidth + 1).PasteValues(texts);
}

// n counts the first workbook's title rows plus all data rows. The column check includes the
// source columns. The first sheet's formats are laid before any values. The footer, merges, new
// headers and source columns follow the pasted blocks.
Workbook* writeResult(const SummarizeBooksSettings& s, Application& app, Collected& c) {
    const runs::TableLayout& layout = s.layout;
    const int n = static_cast<int>(c.rows);
    if (c.columns + s.source.count() > kMaxColumns)
        throw AutomationError(errc::kMethodFailed, "加上来源列后汇总表超过了工作表最多能容纳的 " + std::to_string(kMaxColumns) + " 列。");
    Workbook* out = app.Workbooks().Add();
    Worksheet* summary = out->Worksheets()(1);
    summary->SetName("汇总表");
    pasteFormatsFor(*c.firstSheet, *summary, layout, c.firstUsedRows, n);
    // Each workbook's block goes to its place and is freed: the rows are never held twice.
    int at = 1;
    for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        summary->Cells(at, 1).PasteValues(c.blocks[i].values());
        // Each workbook's rows keep their own look, not that of the first's row they land on.
        summary->LayRowFormats(c.looks[i], at);
        at += c.blocks[i].rows();
        c.blocks[i] = HeldRows();
        c.looks[i] = RowFormats();
    }
    summary->Cells().SetHorizontalAlignment(xlCenter);
    summary->Cells().SetVerticalAlignment(xlCenter);
    placeFooter(*c.firstSheet, *summary, layout, c.firstUsedRows, n);
    carryFirstSheetMerges(*c.firstSheet, *summary, layout, c.firstUsedRows, c.firstRows, n);
    writeNewHeaders(*summary, layout.titleRows, c);
    addSourceColumns(*summary, s.source, layout.titleRows, c.sources);
    const CellRect used = summary->UsedRange().rect();
    // Wrapping covers the used range below the titles, footer included.
    if (used.row2 > layout.titleRows)
        summary->Cells(layout.titleRows + 1, 1).Resize(used.row2 - layout.titleRows, used.col2).SetWrapText(true);
    // The data rows get borders whether or not the footer stayed below them.
    if (n > layout.titleRows)
        summary->Cells(layout.titleRows + 1, 1).Resize(n - layout.titleRows, used.col2).Borders().SetLineStyle(xlContinuous);
    summary->Activate();
    summary->GetRange("a1").Select();
    return out;
}

}  // namespace

// out is reset first, and every refusal ends with the note that nothing was written. Footer rows
// are dropped unless footerFlag is "是". A non-numeric sheet number reads as 0 and fails, and so
// does a fraction such as "2.5". With an unknown sheet count, any whole number from 1 is accepted.
// Aligning by header needs title rows, because the last title row holds the headers.
std::optional<std::string> checkSummarizeBooks(const SummarizeBooksRequest& request, int sheetsOfChosen,
                                               SummarizeBooksSettings& out) {
    out = SummarizeBooksSettings{};
    runs::TableLayoutTexts texts = request;
    if (request.footerFlag != "是") texts.footerRows.clear(), texts.keep = "否";
    if (auto m = runs::convertLayout(texts, "依据列", out.layout, {.keyRequired = false, .wholeCounts = true}))
        return *m + kNothingWritten;
    const std::string& number = request.sheetNumber;
    double v = convert::isNumeric(number) ? convert::leadingValue(number) : 0;
    const double most = sheetsOfChosen > 0 ? sheetsOfChosen : 1e6;  // no workbook holds a million sheets
    if (number.empty() || v != std::floor(v) || v < 1 || v > most)
        return "您选择的工作表号“" + echoedText(number) + "”不对：请选择" +
               (sheetsOfChosen > 0 ? "1 到 " + std::to_string(sheetsOfChosen) + " 之间的工作表号！" : std::string("从 1 起的整数！")) +
               kNothingWritten;
    out.sheetNumber = static_cast<int>(v);
    if (auto m = sourceColumnsOf(request.addSource, true, out.source)) return *m + kNothingWritten;
    out.byHeader = request.byHeader == "是";
    if (out.byHeader && out.layout.titleRows == 0)
        return std::string("按标题对齐列要用标题行的最后一行作为列标题：请输入标题行数！") + kNothingWritten;
    return std::nullopt;
}

// result stays null unless the summary is written. step names the phase for the error message, and
// read counts finished workbooks for the cancellation message. On failure, the kept first workbook
// and any result are closed. The first workbook is closed only after writeResult, because writing
// reads its sheet.
runs::RunOutcome summarizeBooks(const SummarizeBooksSettings& s, Application& app, const std::vector<std::string>& files,
                                Workbook*& result, runs::RunProgress* progress) {
    result = nullptr;
    if (files.empty()) return runs::RunOutcome::refused(std::string("文件夹中没有表格文件。") + kNothingWritten);
    Collected c;
    runs::RunOutcome out;
    std::string step;
    std::size_t read = 0;
    try {
        runs::QuietSwitches quiet(app);
        auto ahead = app.Workbooks().ReadAhead(files, s.sheetNumber);
        for (const std::string& path : files) {
            if (progress) progress->reading(static_cast<int>(read) + 1, static_cast<int>(files.size()), path);
            step = "读取“" + fileNameOf(path) + "”";
            readWorkbook(path, s, app, c);
            ++read;
        }
        if (!c.first)
            return runs::RunOutcome::refused(
                std::string("文件夹中没有找到有数据的工作薄：各工作薄的这个工作表在标题行以下都没有数据。请核对工作表号、标题行数、最大列数和依据列！") +
                kNothingWritten);
        step = "写汇总表";
        result = writeResult(s, app, c);
        if (s.byHeader) out.note = headerNote(c);
        c.first->Close(false);
        c.first = nullptr;
    } catch (const std::exception& e) {
        if (c.first && c.first->isOpen()) c.first->Close(false);
        if (result && result->isOpen()) result->Close(false);
        result = nullptr;
        out.status = runs::stopStatus(e);
        out.message = out.status == runs::RunOutcome::Status::Cancelled
                          ? "已取消汇总：已读取 " + std::to_string(read) + " 个工作薄（共 " + std::to_string(files.size()) + " 个）。\n\n" +
                                kNothingWritten
                          : "汇总没有完成：" + step + "时出错：" + runs::errorText(e) + "\n\n" + kNothingWritten;
    }
    return out;
}

// The folder run covers the directory holding the chosen file.
runs::RunOutcome runSummarizeBooks(const SummarizeBooksSettings& settings, Application& app, const std::string& chosenPath,
                                   runs::UiService& ui, const std::function<void(const std::string&)>& openResult) {
    return runs::runOverFolder(
        fs::path(chosenPath).parent_path().string(), "汇总", ui,
        [&](const std::vector<std::string>& files, Workbook*& result, runs::RunProgress& progress) {
            return summarizeBooks(settings, app, files, result, &progress);
        },
        openResult);
}

}  // namespace lorvane::summarize
