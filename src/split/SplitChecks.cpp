/*
 * Checks what the user typed before a split: the options are tested in a fixed order and the first
 * problem found is returned with its message and title, and a key value is checked as a sheet name
 * or, for a split into workbooks, also as a file name.
 */
#include "split/SplitChecks.h"

#include "automation/Conversions.h"
#include "automation/SheetNames.h"
#include "runs/ColumnRef.h"
#include "runs/FolderListing.h"
#include "runs/UiService.h"

namespace lorvane::split {

// Appends .xlsx unless the last five characters already match it regardless of ASCII case:
// "Report.XLSX" stays as it is, "北京" becomes "北京.xlsx" and "a.xls" becomes "a.xls.xlsx".
std::string workbookFileName(std::string_view keyText) {
    std::string name(keyText);
    if (name.size() >= 5) {
        std::string ext = name.substr(name.size() - 5);
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (ext == ".xlsx") return name;
    }
    return name + ".xlsx";
}

std::optional<OptionsProblem> checkSplitOptions(std::string_view sheetListText, std::string_view keyColumn,
                                                std::string_view titleRows) {
    if (sheetListText == kSheetListPrompt) return OptionsProblem{"您还未选择总表名称，请先选择总表名称！", "提示"};
    if (keyColumn.empty()) return OptionsProblem{"您未输入【拆分依据列】，请先输入！", runs::kProgramTitle};
    if (std::string m = runs::keyColumnMessage(keyColumn, kKeyField); !m.empty())
        return OptionsProblem{m, runs::kProgramTitle};
    if (std::string m = runs::columnRangeMessage(keyColumn, kKeyField); !m.empty()) return OptionsProblem{m, runs::kProgramTitle};
    if (titleRows.empty() || !convert::isNumeric(titleRows))
        return OptionsProblem{"您未输入标题行数或输入的标题行数不是数字，请重新输入！\n\n如果没有标题行，请输入“0”！", "提示", true};
    return std::nullopt;
}

// A file name must first pass every sheet name rule; NameUse::Sheet stops after those.
std::string keyNameProblem(std::string_view text, NameUse use) {
    if (std::string p = sheetNameProblem(text); !p.empty()) return p;
    if (use == NameUse::Sheet) return {};
    // Bytes are tested one at a time, so the bytes of multi-byte UTF-8 characters (0x80 and up)
    // always pass.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return "文件名不能包含控制字符。";
        switch (c) {
        case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
            return "文件名不能包含下列字符： \\ / : * ? \" < > |";
        default: break;
        }
    }
    if (text.find_first_not_of('.') == std::string_view::npos) return "文件名不能只由点组成。";
    // Such a file would be skipped when the folder is summarized, as hidden or a lock file.
    if (runs::isHiddenOrLockFileName(text))
        return "文件名不能以“.”或“~$”开头：这样的文件是隐藏文件或锁定文件，汇总文件夹时不会被读入。";
    return {};
}

}  // namespace lorvane::split
