#pragma once
// A worksheet part read streaming into the model.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "spreadsheet/Package.h"
#include "spreadsheet/ZipArchive.h"

namespace lorvane::sheet {

struct BookData;
class SheetData;

struct SheetReadContext {
    BookData& book;
    const std::vector<std::uint32_t>& sharedStrings;
    std::string displayName;
    std::unordered_map<std::uint32_t, std::uint32_t>& plainTwins;
};
void readWorksheet(ZipReader& zip, const std::string& partName, SheetReadContext& ctx, SheetData& sheet, SheetPackage& kept);
// The same from any source that feeds the part's bytes to a sink.
using XmlChunkSink = std::function<void(const char*, std::size_t)>;
using XmlChunkSource = std::function<void(const XmlChunkSink&)>;
void readWorksheetFrom(const XmlChunkSource& source, const std::string& partName, SheetReadContext& ctx, SheetData& sheet,
                       SheetPackage& kept);

// What the worksheets of one workbook left for later need when they are read: the shared
// strings as read, and the file's name for messages.
struct DeferredContext {
    std::vector<std::uint32_t> sharedStrings;
    std::unordered_map<std::uint32_t, std::uint32_t> plainTwins;
    std::string displayName;
    std::uint64_t cap = 0;  // inflated size one part may have
};
struct DeferredWorksheet {
    StoredEntry part;
    std::shared_ptr<DeferredContext> context;
};

}  // namespace lorvane::sheet
