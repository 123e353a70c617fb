#pragma once
// Reading an .xlsx/.xlsm package into the model.
#include <memory>
#include <string>

#include "spreadsheet/WorkbookFile.h"

namespace lorvane::sheet {

// Reads an .xlsx/.xlsm package. `displayName` names the file in messages (the .xls a
// converted package came from).
std::unique_ptr<BookData> readXlsxPackage(const std::string& path, const std::string& displayName, FileFormat format,
                                          SheetParsing parsing = SheetParsing::AllNow);

}  // namespace lorvane::sheet
