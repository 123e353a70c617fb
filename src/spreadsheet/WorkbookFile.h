#pragma once
// Reading and writing workbook files. Everything else sees only BookData.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/EngineError.h"

#include "spreadsheet/BookData.h"

namespace lorvane::sheet {

// Ods and Csv are read only: a workbook from such a file is written as .xlsx.
enum class FileFormat { Xlsx, Xlsm, Xls, Ods, Csv };

// The format a path names by its extension (".xlsx" when it has none we know).
FileFormat formatForPath(const std::string& path);

// When the worksheets of a workbook are parsed: all while reading, or each when something first
// looks at it (a workbook read as the input of a run, which uses one or two of its sheets).
enum class SheetParsing { AllNow, OnFirstUse };

// Why a path cannot be read as a workbook, told before anything opens it: no name, missing, a
// folder, or no regular file (a FIFO or a device would block a reader or never end). Nullopt for
// a regular file or a symbolic link to one.
std::optional<EngineError> unreadableWorkbookPath(const std::string& path);

// Reads a workbook; failures are EngineErrors with a Chinese description.
std::unique_ptr<BookData> readWorkbookFile(const std::string& path, SheetParsing parsing = SheetParsing::AllNow);

// Parses a sheet left for first use (nothing to do for others). Reading is no change of the
// workbook, so this takes it as it is; a damaged part gives an EngineError naming the file.
// `inflateAside`: a big part is inflated on a helper thread while it is parsed; threads that
// already keep every core busy (reading ahead) do both themselves.
void ensureSheetParsed(const BookData& book, const SheetData& sheet, bool inflateAside = true);
void ensureAllSheetsParsed(const BookData& book);

// Writes a workbook safely: a temporary file beside the target, renamed over it when complete.
void writeWorkbookFile(const BookData& book, const std::string& path, FileFormat format);

// Builds the package now and leaves putting it on disk (temporary file, flush, rename) to a
// helper thread, so that the caller goes on meanwhile; a few packages wait at most. What can be
// checked before writing (the folder, a read-only target) fails here; the rest is collected for
// takeBackgroundSaveFailures(). .xls files are saved at once.
void saveWorkbookFileInBackground(const BookData& book, const std::string& path, FileFormat format);
// The same for a workbook the caller lets go of (a closed one, sharing nothing the caller still
// changes): the package is built on the helper thread too, while the caller makes the next one.
// Failures past the checks of the target come from takeBackgroundSaveFailures().
void saveClosedWorkbookInBackground(std::unique_ptr<BookData> book, const std::string& path, FileFormat format);
// Waits until every file handed over is on disk (or failed).
void waitForBackgroundSaves();
struct SaveFailure {
    std::string path, message;
};
// Waits as above and returns the saves that failed since the last call.
std::vector<SaveFailure> takeBackgroundSaveFailures();

// Reads several workbooks; legacy .xls files among them are converted in one LibreOffice start.
// Each result holds the workbook or the error that file gave.
struct WorkbookReadResult {
    std::unique_ptr<BookData> book;
    std::optional<EngineError> error;
};
class ConvertedLegacyFiles;
std::vector<WorkbookReadResult> readWorkbookFiles(const std::vector<std::string>& paths,
                                                 SheetParsing parsing = SheetParsing::AllNow,
                                                 const ConvertedLegacyFiles* ahead = nullptr);

class TempFolder;
// The files of a list that are read through LibreOffice (.xls, .ods), converted ahead in one
// start into a private folder, so that reading them one by one later starts LibreOffice no
// more. Other files of the list are left alone. Throws StopRequested when the user stops the
// program or `abandon` is set meanwhile.
class ConvertedLegacyFiles {
public:
    explicit ConvertedLegacyFiles(const std::vector<std::string>& paths, const std::atomic<bool>* abandon = nullptr);
    ~ConvertedLegacyFiles();
    ConvertedLegacyFiles(const ConvertedLegacyFiles&) = delete;
    ConvertedLegacyFiles& operator=(const ConvertedLegacyFiles&) = delete;

    // Whether `path` was among the converted ones; then `converted` is its file (empty when
    // LibreOffice made none) or `error` why the conversion failed.
    bool covers(const std::string& path, std::string& converted, std::optional<EngineError>& error) const;

private:
    std::unique_ptr<TempFolder> folder_;
    std::map<std::string, std::string> converted_;
    std::optional<EngineError> failed_;
};

// False for a chartsheet (or dialog/macro sheet) kept from the file: it has no cells of its own.
bool isWorksheet(const SheetData& sheet);

// What a copy of `source` (from workbook `from`, going into workbook `to`) keeps of the parts
// the engine does not model: a copy of them, or nothing; never a second pointer to the same part.
std::shared_ptr<SheetPackage> copiedSheetPackage(const SheetData& source, const BookData& from, BookData& to);

}  // namespace lorvane::sheet
