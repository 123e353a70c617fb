#pragma once
// Writing the model as an .xlsx/.xlsm package.
#include <functional>
#include <string>
#include <string_view>

#include "spreadsheet/WorkbookFile.h"

namespace lorvane::sheet {

// Builds the package of a workbook and hands its bytes to `sink` in order.
void writeXlsxPackage(const BookData& book, FileFormat format, const std::function<void(std::string_view)>& sink);
std::string buildXlsxPackage(const BookData& book, FileFormat format);

}  // namespace lorvane::sheet
