#pragma once
// What the summarize windows (and the command line) hand to a summarize run: the texts of
// their controls, unconverted.
#include <string>

#include "runs/TableLayout.h"

namespace lorvane::summarize {

// The items of 添加来源列, in their order.
inline constexpr const char* kNoSource = "不添加";
inline constexpr const char* kSourceBook = "来源工作簿";
inline constexpr const char* kSourceSheet = "来源工作表";
inline constexpr const char* kSourceBoth = "来源工作簿和来源工作表";

// The sheets of one workbook collected into one summary sheet of the same workbook.
struct SummarizeSheetsRequest : runs::TableLayoutTexts {
    std::string summaryName;  // 汇总表名
    std::string exists;       // 是否存在: "是" replaces a sheet of that name, anything else adds a new one
    std::string addSource;    // 添加来源列: empty or "不添加", or "来源工作表"
};

// One sheet position over every workbook of a folder collected into a new workbook.
struct SummarizeBooksRequest : runs::TableLayoutTexts {
    std::string sheetNumber;  // 工作表号: which sheet of each workbook, counted from 1
    std::string addSource;    // 添加来源列: empty or "不添加", "来源工作簿", "来源工作表" or "来源工作簿和来源工作表"
    std::string byHeader;     // 按标题对齐列: "是" places each column by its header text, not its position
};

}  // namespace lorvane::summarize
