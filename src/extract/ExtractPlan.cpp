/*
 * Checks an extraction request against an open workbook and fills an ExtractPlan before anything
 * is changed. It also holds the column deletion and the column-list parsing the runs and the
 * command use. planExtract wraps planOrRefuse, which returns the first failed check as its
 * message; an exception while reading the sheet becomes a message too. deleteOtherColumns expects
 * the ascending, repeat-free column list that planning produces.
 */
#include "extract/ExtractPlan.h"

#include <algorithm>
#include <filesystem>

#include "automation/Conversions.h"
#include "automation/SheetNames.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/CellAddress.h"
#include "runs/ColumnRef.h"
#include "runs/RunOutcome.h"
#include "runs/TableLayout.h"
#include "base/Utf8.h"

namespace lorvane::extract {

namespace fs = std::filesystem;

// col2 and row2 are absolute sheet positions, so a used range of B2:F9 gives last column 6 and
// last row 9.
SheetExtent extentOf(Worksheet& ws) {
    const CellRect used = ws.UsedRange().rect();
    return {used.col2, used.row2};
}

std::optional<std::string> titleRowsFrom(std::string_view text, int& out) {
    if (text.empty()) return std::string(kTitleRowsEmpty);
    if (!convert::isNumeric(text)) return std::string(kTitleRowsNotNumber);
    // The top of kMaxRows - 1 leaves at least one sheet row below the titles.
    return runs::countFrom(text, "标题行数", 0, kMaxRows - 1, out, true);
}

// A workbook never saved has no folder, and it gets an empty path, which checkOutputFile refuses.
std::string resultFileBeside(const Workbook& source) {
    if (source.Path().empty()) return {};
    std::string base = source.Name();
    // Only the part after the last dot is cut, so "a.b.xlsm" gives "a.b提取表.xlsx"; a name with no
    // dot is kept whole.
    if (auto dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    return (fs::path(source.Path()) / (base + kResultSuffix + ".xlsx")).string();
}

namespace {

std::string columnName(int c) { return columnLetters(c) + "（第" + std::to_string(c) + "列）"; }

std::optional<std::string> checkOutputFile(const ExtractRequest& request, const Workbook& source, ExtractPlan& plan) {
    std::string path = request.outputPath.empty() ? resultFileBeside(source) : request.outputPath;
    if (path.empty())
        return std::string("源工作薄还没有保存到文件夹中，无法在它旁边保存提取结果，请先保存源工作薄或选择“提取到本工作薄”。");
    fs::path p = fs::absolute(path).lexically_normal();
    std::string ext = p.extension().string();
    // The extension is compared in lower case, so "out.XLSX" is kept while "out.csv" becomes
    // "out.csv.xlsx".
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".xlsx") p += ".xlsx";
    std::error_code ec;
    if (fs::is_directory(p, ec)) return "“" + p.string() + "”是一个文件夹，无法用这个名称保存提取结果。没有做任何改动。";
    // When either file is missing, equivalent sets `ec` and returns false, so a path not yet
    // written is never refused here.
    if (!source.FullName().empty() && fs::equivalent(p, fs::path(source.FullName()), ec))
        return "提取结果不能保存在源文件“" + p.string() + "”上：源文件不会被改写。";
    plan.outputPath = p.string();
    return std::nullopt;
}

std::optional<std::string> planOrRefuse(const ExtractRequest& request, Workbook& source, ExtractPlan& plan) {
    // Starting from an empty plan means no field from an earlier call survives into this one.
    plan = ExtractPlan{};
    plan.method = request.method;
    plan.target = request.target;
    if (request.sheetName.empty() || request.sheetName == kSheetListPrompt)
        return std::string("您还未选择需要提取的工作表，请先选择要提取的工作表名！");
    Worksheet* ws = source.Worksheets().Find(request.sheetName);
    if (!ws) return "工作簿中没有名为“" + echoedText(request.sheetName) + "”的工作表，请从列表中选择要提取的工作表！";
    plan.sheet = ws;
    if (auto m = titleRowsFrom(request.titleRows, plan.titleRows)) return m;

    SheetExtent extent = extentOf(*ws);
    plan.lastColumn = extent.lastColumn;
    plan.lastRow = extent.lastRow;
    // A limit of 42 or less picks the name-form message, and a larger one picks the number-form
    // message. A limit of 0 skips this check.
    if (request.boxLimit > 0 && plan.lastColumn > request.boxLimit)
        return std::string(request.boxLimit <= kNameBoxes ? kNameFormLimit : kNumberFormLimit);

    plan.columns = request.columns;
    // The ticked list "F,B,F" (6,2,6) becomes 2,6, the ascending order deleteOtherColumns relies
    // on.
    std::sort(plan.columns.begin(), plan.columns.end());
    plan.columns.erase(std::unique(plan.columns.begin(), plan.columns.end()), plan.columns.end());
    if (plan.columns.empty()) return std::string("您还未勾选需要提取的列，请先勾选要提取的列！");
    // A column is named with its letters only when it is a real sheet column; beyond kMaxColumns
    // just its number is shown.
    for (int c : plan.columns)
        if (c < 1 || c > plan.lastColumn)
            return (c >= 1 && c <= kMaxColumns ? columnName(c) : "第" + std::to_string(c) + "列") + "不在工作表“" +
                   ws->Name() + "”的已用区域内（最后一列是" + columnName(plan.lastColumn) + "），请重新选择要提取的列！";

    // A used range ending at row 3 with 3 title rows leaves no data row and is refused.
    if (plan.lastRow <= plan.titleRows)
        return "工作表“" + ws->Name() + "”在标题行以下没有数据行（已用区域到第" + std::to_string(plan.lastRow) +
               "行，标题行数为" + std::to_string(plan.titleRows) + "），无法提取！请核对标题行数。";

    plan.resultName = ws->Name() + kResultSuffix;
    // The allowed length of the sheet name is the sheet-name maximum less the characters of the
    // 提取表 suffix.
    if (std::string p = sheetNameProblem(plan.resultName); !p.empty())
        return "提取结果的工作表名称“" + plan.resultName + "”不能使用：" + p + "\n\n请先把工作表“" + ws->Name() +
               "”改成较短的名称（最多" + std::to_string(kMaxSheetNameChars - charCount(kResultSuffix)) + "个字符）再提取。";
    if (request.target == ExtractTarget::NewWorkbook)
        if (auto m = checkOutputFile(request, source, plan)) return m;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> planExtract(const ExtractRequest& request, Workbook& source, ExtractPlan& plan) {
    try {
        return planOrRefuse(request, source, plan);
    } catch (const std::exception& e) {
        // A partly filled plan is cleared, so a caller never runs on it after the message.
        plan = ExtractPlan{};
        return "读取工作表时出错：" + runs::errorText(e) + "\n\n提取已停止，没有做任何改动。";
    }
}

// Example with lastColumn 6 and kept {2,5}: column 6 is deleted, 5 is kept, then 3..4 go in one
// deletion, 2 is kept, and finally 1 is deleted.
void deleteOtherColumns(Worksheet& ws, int lastColumn, const std::vector<int>& kept) {
    auto k = kept.rbegin();
    int c = lastColumn;
    while (c >= 1) {
        while (k != kept.rend() && *k > c) ++k;
        if (k != kept.rend() && *k == c) {
            --c;
            continue;
        }
        // Columns from the next kept one (exclusive) up to c go together.
        int first = k == kept.rend() ? 1 : *k + 1;
        ws.Cells(1, first).Resize(1, c - first + 1).EntireColumn().Delete();
        c = first - 1;
    }
}

std::optional<std::string> parseColumnList(std::string_view text, std::vector<int>& out) {
    out.clear();
    // Numbers and letters may mix here; blanks around an entry do not count.
    for (const std::string& entry : runs::listEntries(text, false)) {
        std::string_view part = entry;
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        const int c = runs::columnIndex(part);
        if (c == 0)
            return "“" + echoedText(part) + "”不是列：请用大写列字母（如 B）或列号（如 2），多个列用逗号分隔，如 B,C,F 或 2,3,6。";
        out.push_back(c);
    }
    return std::nullopt;
}

}  // namespace lorvane::extract
