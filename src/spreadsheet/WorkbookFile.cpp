/*
 * Opens and saves workbook files. howToRead sorts each path by extension and first bytes into CSV,
 * a zip package, or a file LibreOffice must first convert to .xlsx. readWorkbookFiles gives every
 * path a book or an error, never stopping at one failure, and converts all LibreOffice paths it
 * has to handle in one batch. ConvertedLegacyFiles can do that conversion earlier and keeps the
 * converted files for as long as it exists. Errors raised deep inside a reader are rethrown with
 * the file's name, saves go through saveFileAtomically, and ensureSheetParsed parses a deferred
 * sheet on first use, restoring its pending state if parsing fails.
 */
#include "spreadsheet/WorkbookFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "spreadsheet/EngineError.h"
#include "base/SystemErrorText.h"
#include "spreadsheet/BadFileChecks.h"
#include "spreadsheet/CopiedFeatures.h"
#include "spreadsheet/CsvFile.h"
#include "spreadsheet/LegacyXls.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SheetXmlReader.h"
#include "spreadsheet/XlsxReader.h"
#include "spreadsheet/XlsxWriter.h"
#include "spreadsheet/SafeSave.h"

namespace lorvane::sheet {

namespace fs = std::filesystem;

namespace {

// Only the last component, used in messages: "/data/b.xlsx" gives "b.xlsx".
std::string displayNameOf(const std::string& path) { return fs::path(path).filename().string(); }

// What a path that is no regular file names, in words.
std::string fileTypeWords(fs::file_type type) {
    switch (type) {
    case fs::file_type::directory: return "一个文件夹";
    case fs::file_type::fifo: return "一个命名管道（FIFO）";
    case fs::file_type::character: return "一个字符设备";
    case fs::file_type::block: return "一个块设备";
    case fs::file_type::socket: return "一个套接字（socket）";
    default: return "一个特殊文件";
    }
}

// Rethrows the exception being handled as an EngineError that names the file: messages
// from deep inside (one part's XML) name the part, and the user needs the file too.
[[noreturn]] void rethrowNamingFile(const std::string& display) {
    // `throw;` rethrows the exception being handled, so this must only be called from inside a
    // catch handler; exceptions of other types leave unchanged.
    try {
        throw;
    } catch (const EngineError& e) {
        // A message that already names the file is passed on as it is, so nested guards do not
        // prefix it twice.
        if (e.description().find(display) != std::string::npos) throw;
        // The failure kind is kept; only the text gains the file name.
        throw EngineError(e.failure(), "文件“" + display + "”无法打开：" + e.description());
    } catch (const std::bad_alloc&) {
        throw EngineError(Failure::BadFile, "文件“" + display + "”太大，内存不足，无法打开。");
    } catch (const std::length_error&) {
        throw EngineError(Failure::BadFile, "文件“" + display + "”太大，内存不足，无法打开。");
    }
}

// rethrowNamingFile never returns, so the catch needs no return.
std::unique_ptr<BookData> readPackageGuarded(const std::string& path, const std::string& display, FileFormat format,
                                             SheetParsing parsing = SheetParsing::AllNow) {
    try {
        return readXlsxPackage(path, display, format, parsing);
    } catch (...) {
        rethrowNamingFile(display);
    }
}

// Errors the CSV reader throws as EngineError pass through unchanged; only memory exhaustion is
// turned into a message naming the file.
std::unique_ptr<BookData> readCsvGuarded(const std::string& path, const std::string& display) {
    try {
        return readCsvFile(path, display);
    } catch (const std::bad_alloc&) {
        throw EngineError(Failure::BadFile, "文件“" + display + "”太大，内存不足，无法打开。");
    } catch (const std::length_error&) {
        throw EngineError(Failure::BadFile, "文件“" + display + "”太大，内存不足，无法打开。");
    }
}

// Compound and bare BIFF files always count; HTML counts only under an .xls name.
bool isLegacyKind(FileKind kind, const std::string& path) {
    if (kind == FileKind::Compound || kind == FileKind::BareBiff) return true;
    // Many systems export an HTML table under an .xls name; LibreOffice reads those too.
    return kind == FileKind::Html && formatForPath(path) == FileFormat::Xls;
}

}  // namespace

// Returns nothing only when the path, followed through links, is a regular file.
std::optional<EngineError> unreadableWorkbookPath(const std::string& path) {
    if (path.empty()) return EngineError(Failure::FileNotFound, "没有给出要打开的文件名。");
    std::error_code ec;
    const fs::path p(path);
    const fs::file_status status = fs::status(p, ec);  // through symbolic links
    // Checked before `ec`, because status also sets `ec` for a missing path and that case needs
    // its own message.
    if (status.type() == fs::file_type::not_found) {
        // A missing parent folder is reported as PathNotFound; a bare file name has an empty
        // parent and falls to FileNotFound.
        fs::path folder = p.parent_path();
        if (!folder.empty() && !fs::is_directory(folder, ec))
            return EngineError(Failure::PathNotFound, "找不到文件夹“" + folder.string() + "”。");
        return EngineError(Failure::FileNotFound, "找不到文件“" + path + "”。");
    }
    if (ec) {
        // Permission errors become NoPermission; any other status error becomes FileNotFound.
        const bool denied = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
        return EngineError(denied ? Failure::NoPermission : Failure::FileNotFound,
                               "无法打开“" + path + "”：" + systemErrorText(ec) + "。");
    }
    if (status.type() == fs::file_type::regular) return std::nullopt;
    return EngineError(Failure::BadFile, "“" + path + "”是" + fileTypeWords(status.type()) + "，不是工作簿文件，无法打开。");
}

FileFormat formatForPath(const std::string& path) {
    // Lower-cased, so "BOOK.XLS" gives Xls; an unknown or missing extension gives Xlsx.
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".xls") return FileFormat::Xls;
    if (ext == ".xlsm") return FileFormat::Xlsm;
    if (ext == ".ods") return FileFormat::Ods;
    if (ext == ".csv") return FileFormat::Csv;
    return FileFormat::Xlsx;
}

namespace {

enum class Reading { Package, Csv, LibreOffice };

// How a file is read, by its name and first bytes; throws the EngineError of a file that
// cannot be read at all.
Reading howToRead(const std::string& path, const std::string& display) {
    // A path that cannot be opened throws before any byte is read.
    if (auto error = unreadableWorkbookPath(path)) throw *error;
    const FileFormat format = formatForPath(path);
    // CSV is chosen by name alone, without sniffing the bytes.
    if (format == FileFormat::Csv) return Reading::Csv;
    FileKind kind = sniffFile(path, display);
    switch (kind) {
    case FileKind::Zip:
        // an OpenDocument spreadsheet: LibreOffice reads it
        return format == FileFormat::Ods ? Reading::LibreOffice : Reading::Package;
    case FileKind::EncryptedOoxml:
        throw EngineError(Failure::BadFile, "文件“" + display +
                                                  "”设有打开密码（已加密），无法读取。请先在电子表格程序中取消密码后再处理。");
    case FileKind::Empty:
        throw EngineError(Failure::BadFile, "文件“" + display + "”是空文件，不是有效的工作簿。");
    default:
        // Kinds other than zip, encrypted and empty are read only if isLegacyKind accepts them.
        if (isLegacyKind(kind, path)) return Reading::LibreOffice;
        throw EngineError(Failure::BadFile, "文件“" + display + "”不是工作簿文件（无法识别的文件格式）。");
    }
}

// The workbook LibreOffice converted `path` into (`converted`, empty when it made nothing).
std::unique_ptr<BookData> readConverted(const std::string& path, const std::string& converted, SheetParsing parsing) {
    const std::string display = displayNameOf(path);
    // An empty `converted` means LibreOffice produced no file for this input.
    if (converted.empty())
        throw EngineError(Failure::BadFile, "文件“" + display +
                                                  "”无法读取：LibreOffice 不能转换它（文件可能已损坏、设有密码或不是工作簿）。");
    // A converted .ods is saved as .xlsx; a .xls goes back through LibreOffice.
    const FileFormat source = formatForPath(path) == FileFormat::Ods ? FileFormat::Xlsx : FileFormat::Xls;
    return readPackageGuarded(converted, display, source, parsing);
}

}  // namespace

// Paths that fail howToRead are skipped here without error.
ConvertedLegacyFiles::ConvertedLegacyFiles(const std::vector<std::string>& paths, const std::atomic<bool>* abandon) {
    std::vector<std::string> legacy;
    for (const std::string& path : paths) {
        try {
            if (howToRead(path, displayNameOf(path)) == Reading::LibreOffice) legacy.push_back(path);
        } catch (const EngineError&) {
            // read later like any other file, which reports it then
        }
    }
    if (legacy.empty()) return;
    // With no LibreOffice, failed_ names the first legacy file; covers rebuilds the message for
    // each path it is asked about.
    if (findLibreOffice().empty()) {
        failed_ = EngineError(Failure::NotSupported, libreOfficeMissingMessage(displayNameOf(legacy.front())));
    } else {
        try {
            folder_ = std::make_unique<TempFolder>();
            // Results are indexed in step with `legacy`, and folder_ is a member so the converted
            // files last as long as this object.
            std::vector<std::string> files = convertWithLibreOffice(legacy, folder_->path(), "xlsx", abandon);
            for (std::size_t k = 0; k < legacy.size(); ++k) converted_[legacy[k]] = files[k];
            return;
        } catch (const EngineError& e) {
            failed_ = e;
        }
    }
    // After a failure each legacy path still gets an empty entry, so covers reports it together
    // with failed_.
    for (const std::string& path : legacy) converted_[path];
}

ConvertedLegacyFiles::~ConvertedLegacyFiles() = default;

// False for a path not converted ahead; the caller then converts it itself.
bool ConvertedLegacyFiles::covers(const std::string& path, std::string& converted, std::optional<EngineError>& error) const {
    auto it = converted_.find(path);
    if (it == converted_.end()) return false;
    converted = it->second;
    error = failed_;
    // Rebuilt so the message names this path rather than the first legacy file.
    if (error && error->failure() == Failure::NotSupported)
        error = EngineError(Failure::NotSupported, libreOfficeMissingMessage(displayNameOf(path)));
    return true;
}

std::vector<WorkbookReadResult> readWorkbookFiles(const std::vector<std::string>& paths, SheetParsing parsing,
                                                 const ConvertedLegacyFiles* ahead) {
    // One result per path, in the same order; each ends with a book or an error.
    std::vector<WorkbookReadResult> results(paths.size());
    std::vector<std::size_t> legacy;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        std::string display = displayNameOf(path);
        try {
            switch (howToRead(path, display)) {
            case Reading::Csv: results[i].book = readCsvGuarded(path, display); break;
            case Reading::Package: results[i].book = readPackageGuarded(path, display, formatForPath(path), parsing); break;
            case Reading::LibreOffice: {
                std::string converted;
                std::optional<EngineError> failed;
                // Paths not converted ahead are batched for a single conversion below.
                if (!ahead || !ahead->covers(path, converted, failed)) {
                    legacy.push_back(i);
                    break;
                }
                // A failure from the earlier conversion becomes this path's error.
                if (failed) throw *failed;
                results[i].book = readConverted(path, converted, parsing);
                break;
            }
            }
        } catch (const EngineError& e) {
            results[i].error = e;
        }
    }
    if (legacy.empty()) return results;
    // Every batched path gets a NotSupported error naming that path.
    if (findLibreOffice().empty()) {
        for (std::size_t i : legacy) results[i].error = EngineError(Failure::NotSupported, libreOfficeMissingMessage(displayNameOf(paths[i])));
        return results;
    }
    try {
        TempFolder out;
        std::vector<std::string> inputs;
        for (std::size_t i : legacy) inputs.push_back(paths[i]);
        // `out` lives only in this try block, which reads every converted file before the block
        // ends.
        std::vector<std::string> converted = convertWithLibreOffice(inputs, out.path(), "xlsx");
        for (std::size_t k = 0; k < legacy.size(); ++k) {
            std::size_t i = legacy[k];
            // A file that fails to read records its own error and does not stop the others.
            try {
                results[i].book = readConverted(paths[i], converted[k], parsing);
            } catch (const EngineError& e) {
                results[i].error = e;
            }
        }
    } catch (const EngineError& e) {
        // A failure of the whole conversion goes to each batched path that has neither a book nor
        // an error yet.
        for (std::size_t i : legacy)
            if (!results[i].book && !results[i].error) results[i].error = e;
    }
    return results;
}

// Single-path form without earlier conversion; the error is thrown rather than returned.
std::unique_ptr<BookData> readWorkbookFile(const std::string& path, SheetParsing parsing) {
    auto results = readWorkbookFiles({path}, parsing);
    if (results[0].error) throw *results[0].error;
    return std::move(results[0].book);
}

void writeWorkbookFile(const BookData& book, const std::string& path, FileFormat format) {
    std::string display = displayNameOf(path);
    // Rejected before any file is touched.
    if (format == FileFormat::Ods || format == FileFormat::Csv)
        throw EngineError(Failure::InvalidArgument, "不能保存为“" + display + "”：.ods 和 .csv 文件只能读取，请保存为 .xlsx。");
    fs::path folder = fs::path(path).parent_path();
    std::error_code ec;
    // A missing target folder is reported as ENOENT through throwSaveError.
    if (!folder.empty() && !fs::is_directory(folder, ec)) throwSaveError(path, ENOENT);
    auto outOfMemory = [&] {
        return EngineError(Failure::Failed, "内存不足，无法保存“" + display + "”。原文件未被改动。");
    };
    // Xlsx and Xlsm are written directly; only .xls goes through LibreOffice.
    if (format != FileFormat::Xls) {
        // The package streams into the temporary file as it is built.
        saveFileAtomically(path, [&](const ByteSink& write) {
            try {
                writeXlsxPackage(book, format, write);
            } catch (const std::bad_alloc&) {
                throw outOfMemory();
            }
        });
        return;
    }
    // For .xls the whole package is built in memory as plain .xlsx first.
    std::string bytes;
    try {
        bytes = buildXlsxPackage(book, FileFormat::Xlsx);
    } catch (const std::bad_alloc&) {
        throw outOfMemory();
    }
    // .xls: LibreOffice turns the package into the legacy format; the result then replaces the
    // target like any other save.
    if (findLibreOffice().empty()) throw EngineError(Failure::NotSupported, libreOfficeMissingMessage(display));
    TempFolder work;
    std::string xlsxPath = (fs::path(work.path()) / "book.xlsx").string();
    {
        std::ofstream out(xlsxPath, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // A failed write is reported here, before LibreOffice runs on a partial file.
        if (!out.flush()) throw EngineError(Failure::Failed, "无法保存“" + display + "”：临时文件写入失败。原文件未被改动。");
    }
    std::string outDir = (fs::path(work.path()) / "out").string();
    auto converted = convertWithLibreOffice({xlsxPath}, outDir, "xls");
    // An empty entry means LibreOffice wrote no output.
    if (converted[0].empty())
        throw EngineError(Failure::Failed, "无法保存“" + display + "”：LibreOffice 未能生成 .xls 文件。原文件未被改动。");
    std::ifstream in(converted[0], std::ios::binary);
    std::string xls((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The converted bytes replace the target through the same atomic save as the other formats.
    saveFileAtomically(path, xls);
}

// A sheet without a package counts as a worksheet.
bool isWorksheet(const SheetData& sheet) { return !sheet.package || sheet.package->kind == SheetPackage::Kind::Worksheet; }

std::shared_ptr<SheetPackage> copiedSheetPackage(const SheetData& source, const BookData& from, BookData& to) {
    if (!source.package) return nullptr;
    auto copy = std::make_shared<SheetPackage>(*source.package);
    // A copy is a new sheet: it gets its own part, relationship id and sheet id when written, and
    // copies of the parts the original points at (drawings, tables, comments).
    copy->owner = 0;
    copy->partName.clear();
    copy->relId.clear();
    copy->sheetId = 0;
    copy->hasRels = false;
    copy->relsData.clear();
    copy->kind = SheetPackage::Kind::Worksheet;
    copy->rawPart.clear();
    // Its tables come along as tables of its own; conditional formats keep their looks.
    carryTables(source, from, to, *copy);
    carryDrawingsAndComments(source, from, *copy);
    // Only between different books are conditional formats remapped and the cell attributes
    // dropped; within one book they are kept.
    if (&from != &to) {
        remapConditionalFormats(*copy, from, to);
        for (auto& [key, extra] : copy->cellExtras) extra.cellAttrs.clear();
    }
    return copy;
}

void ensureSheetParsed(const BookData& constBook, const SheetData& constSheet, bool inflateAside) {
    // Does nothing for a sheet already parsed, so repeated calls are cheap.
    if (!constSheet.parsePending) return;
    // Parsing fills in what the workbook already holds in its bytes; nothing a caller sees as
    // a change.
    auto& book = const_cast<BookData&>(constBook);
    auto& sheet = const_cast<SheetData&>(constSheet);
    std::shared_ptr<SheetPackage> kept = sheet.package;
    // Moved out of the package; on failure it is handed back below.
    std::shared_ptr<DeferredWorksheet> deferred = std::move(kept->deferred);
    sheet.parsePending = false;
    DeferredContext& shared = *deferred->context;
    SheetReadContext ctx{book, shared.sharedStrings, shared.displayName, shared.plainTwins};
    // Snapshot of the package, used to restore it if reading fails.
    const SheetPackage before = *kept;
    try {
        readWorksheetFrom(
            [&](const XmlChunkSink& sink) {
                // inflateAside selects streamStoredEntry; otherwise inflateStoredEntry is used.
                if (inflateAside) streamStoredEntry(deferred->part, shared.cap, kept->partName, shared.displayName, sink);
                else inflateStoredEntry(deferred->part, shared.cap, kept->partName, shared.displayName, sink);
            },
            kept->partName, ctx, sheet, *kept);
    } catch (...) {
        // Left as it was, so that nothing half-read is ever taken for the sheet.
        SheetData fresh;
        fresh.name = std::move(sheet.name);
        fresh.visibility = sheet.visibility;
        fresh.package = kept;
        fresh.parsePending = true;
        sheet = std::move(fresh);
        *kept = before;
        kept->deferred = std::move(deferred);
        rethrowNamingFile(shared.displayName);
    }
}

void ensureAllSheetsParsed(const BookData& book) {
    // Parses the sheets in order; the first failure propagates and leaves the later sheets
    // pending.
    for (const auto& s : book.sheets) ensureSheetParsed(book, *s);
}

}  // namespace lorvane::sheet
