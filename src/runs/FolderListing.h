#pragma once
// The workbooks of a folder, as the folder operations go through them.
#include <string>
#include <string_view>
#include <vector>

namespace lorvane::runs {

// Whether a file name matches a pattern of `*` (any run) and `?` (one character), ignoring the
// letter case of ASCII letters: "*.xls*" matches "表.XLSX" and "a.xlsm".
bool fileNameMatches(std::string_view name, std::string_view pattern);

// Whether listFolder leaves a file of this name out: a lock file of a spreadsheet program
// ("~$名单.xlsx", ".~lock.名单.xlsx#") or a hidden file (".名单.xlsx").
bool isHiddenOrLockFileName(std::string_view name);

// The workbooks a folder operation reads: Excel files, OpenDocument spreadsheets and CSV text.
inline constexpr std::string_view kWorkbookPatterns = "*.xls*;*.ods;*.csv";

// File names in the order a file manager shows them: runs of digits by their value ("第2" before
// "第10"), ASCII letters without regard to case, other characters by code point.
bool naturalLess(std::string_view a, std::string_view b);

// The regular files of `folder` whose names match `pattern` (several separated by ';'), as full paths in
// natural name order (naturalLess), without lock and hidden files (isHiddenOrLockFileName). Throws
// AutomationError when the folder cannot be read.
std::vector<std::string> listFolder(const std::string& folder, std::string_view pattern = kWorkbookPatterns);

}  // namespace lorvane::runs
