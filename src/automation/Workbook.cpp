/*
 * Implements the workbook side of the object model: the Sheets collection, a single Workbook and
 * the application's Workbooks collection. A Workbook owns its sheet::BookData and hands out one
 * Worksheet facade per sheet, found through facadeOf_ and owned by facades_. Sheet inserts and
 * removals go through insertSheet and removeSheet, so the active-sheet index, the calculation
 * engine and the application's observer stay in step. Saving checks another program's lock and the
 * file stamp before writing, in the foreground or in the background. Closing detaches every facade
 * and hands the data away. Workbooks opens files, reuses an already open one, and can read a list
 * of inputs ahead of use.
 */
#include "automation/Workbook.h"

#include <algorithm>
#include <filesystem>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "automation/EngineErrors.h"
#include "automation/Constants.h"
#include "automation/SheetNames.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/SafeSave.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/WorkbookPrefetch.h"
#include "spreadsheet/calc/Calculation.h"
#include "base/Utf8.h"

namespace lorvane {

namespace {

// An absolute path with nothing for lexically_normal to fold: a folder run's listing gives only these.
bool isPlainAbsolutePath(std::string_view p) {
    // "/d/a.xlsx" qualifies; "/", "/d/", "/d//a" and "/d/../a" do not, and go through
    // std::filesystem instead.
    return p.size() > 1 && p.front() == '/' && p.back() != '/' && p.find("//") == std::string_view::npos &&
           p.find("/./") == std::string_view::npos && p.find("/../") == std::string_view::npos && !p.ends_with("/.") &&
           !p.ends_with("/..");
}

// A full path without throwing the file system's own error: a path that cannot be made absolute
// (empty, no current folder) is worded as every other failure.
std::string absolutePathOf(const std::string& path) {
    if (path.empty()) throw AutomationError(errc::kInvalidCall, "没有给出文件名。");
    // Plain absolute paths skip the filesystem call and come back unchanged.
    if (isPlainAbsolutePath(path)) return path;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    if (ec) throw AutomationError(errc::kPathNotFound, "无法使用路径“" + path + "”。");
    // The current folder is prefixed and relative parts are folded: from /w, "data/../x.xlsx"
    // gives "/w/x.xlsx".
    return full.lexically_normal().string();
}

}  // namespace

namespace fs = std::filesystem;

// ---- Sheets ---------------------------------------------------------------------------------

int Sheets::Count() const { return static_cast<int>(book_->data().sheets.size()); }

// Walks a snapshot of the facades taken by begin, so sheets added during a loop are not visited.
// skipDeleted passes over any sheet that is no longer alive, including the first.
SheetIterator::SheetIterator(std::shared_ptr<const std::vector<Worksheet*>> sheets) : sheets_(std::move(sheets)) {
    skipDeleted();
}

SheetIterator& SheetIterator::operator++() {
    ++at_;
    skipDeleted();
    return *this;
}

void SheetIterator::skipDeleted() {
    while (at_ < sheets_->size() && !(*sheets_)[at_]->alive()) ++at_;
}

// The snapshot is held through a shared pointer, so copies of the iterator walk the same list.
SheetIterator Sheets::begin() const { return SheetIterator(std::make_shared<const std::vector<Worksheet*>>(all())); }

std::vector<Worksheet*> Sheets::all() const {
    std::vector<Worksheet*> out;
    // facadeFor makes a facade for any sheet that has none yet, so every listed sheet has one.
    for (auto& s : book_->data().sheets) out.push_back(book_->facadeFor(s.get()));
    return out;
}

// Positions count from 1; 0 and Count() + 1 are refused with a subscript error.
Worksheet* Sheets::Item(int index) const {
    auto& sheets = book_->data().sheets;
    if (index < 1 || index > static_cast<int>(sheets.size()))
        throw AutomationError(errc::kSubscript, "下标越界：工作簿“" + book_->Name() + "”没有第 " + std::to_string(index) + " 个工作表。");
    return book_->facadeFor(sheets[index - 1].get());
}

// Returns null where Item throws; the naming helpers also use it to test whether a name is taken.
Worksheet* Sheets::Find(const std::string& name) const {
    for (auto& s : book_->data().sheets)
        if (sheetNamesEqual(s->name, name)) return book_->facadeFor(s.get());
    return nullptr;
}

Worksheet* Sheets::Item(const std::string& name) const {
    if (Worksheet* ws = Find(name)) return ws;
    throw AutomationError(errc::kSubscript, "下标越界：工作簿“" + book_->Name() + "”中没有名为“" + echoedText(name) + "”的工作表。");
}

Worksheet* Sheets::Add() {
    Worksheet* active = book_->ActiveSheet();
    // The new sheet takes the active sheet's position, just before it; in a workbook without
    // sheets it goes first.
    int at = active ? active->Index() - 1 : 0;
    auto s = std::make_unique<sheet::SheetData>();
    s->name = book_->nextSheetName();
    Worksheet* ws = book_->insertSheet(std::move(s), at);
    // Activating the new sheet overrides the shift insertSheet made to keep the old sheet active.
    ws->Activate();
    return ws;
}

Worksheet* Sheets::AddAfter(Worksheet* after) {
    if (!after || after->Parent() != book_) throw AutomationError(errc::kInvalidCall, "无效的参数：新工作表要放在同一工作簿的工作表之后。");
    auto s = std::make_unique<sheet::SheetData>();
    s->name = book_->nextSheetName();
    // Index() counts from 1, so it is already the 0-based position just after the given sheet.
    Worksheet* ws = book_->insertSheet(std::move(s), after->Index());
    ws->Activate();
    return ws;
}

Worksheet* Sheets::AddBefore(Worksheet* before) {
    if (!before || before->Parent() != book_) throw AutomationError(errc::kInvalidCall, "无效的参数：新工作表要放在同一工作簿的工作表之前。");
    auto s = std::make_unique<sheet::SheetData>();
    s->name = book_->nextSheetName();
    // Index() - 1 is the given sheet's own position, so inserting there pushes that sheet one
    // place on.
    Worksheet* ws = book_->insertSheet(std::move(s), before->Index() - 1);
    ws->Activate();
    return ws;
}

// ---- Workbook -------------------------------------------------------------------------------

Workbook::Workbook(Application* app, std::unique_ptr<sheet::BookData> data, std::string fullName)
    : app_(app), data_(std::move(data)), sheets_(this) {
    setFile(fullName);
    // Facades are made up front, in sheet order.
    for (auto& s : data_->sheets) facadeFor(s.get());
    // Default names continue after the sheets already present: a book read with three sheets names
    // its next sheet Sheet4, unless that name is taken.
    sheetCounter_ = static_cast<int>(data_->sheets.size());
}

Workbook::~Workbook() = default;

void Workbook::setFile(const std::string& fullName) {
    fullName_ = fullName;
    fs::path p(fullName);
    name_ = p.filename().string();
    // "/d/book.xlsx" gives name book.xlsx and path /d. A name with no folder, as Workbooks::Add
    // gives, leaves path_ empty, which Save takes as never saved.
    path_ = p.has_parent_path() ? p.parent_path().string() : std::string();
}

sheet::BookData& Workbook::data() const {
    // Any use of the data after Close ends here as an AutomationError instead of reaching a
    // released book; several methods call data() only for this check.
    if (!open_) throw AutomationError(errc::kObjectGone, "工作簿“" + name_ + "”已关闭，无法再使用。");
    return *data_;
}

// The data keeps the active sheet as a 0-based index.
void Workbook::rememberActiveSheet(const Worksheet& sheet) { data().activeSheet = sheet.Index() - 1; }

// One facade per sheet storage, either found in facadeOf_ or made once and owned by facades_.
// Nothing here removes entries from facades_, so facade pointers handed out stay valid after their
// sheet is deleted.
Worksheet* Workbook::facadeFor(sheet::SheetData* s) {
    auto it = facadeOf_.find(s);
    if (it != facadeOf_.end()) return it->second;
    facades_.push_back(std::make_unique<Worksheet>(this, s));
    facadeOf_.emplace(s, facades_.back().get());
    return facades_.back().get();
}

Worksheet* Workbook::ActiveSheet() {
    auto& d = data();
    if (d.sheets.empty()) return nullptr;
    // The stored index is clamped before use, so an out-of-range index kept in the data still
    // names a sheet.
    d.activeSheet = std::clamp(d.activeSheet, 0, static_cast<int>(d.sheets.size()) - 1);
    return facadeFor(d.sheets[d.activeSheet].get());
}

void Workbook::Activate() {
    data();
    app_->setActiveWorkbook(this);
}

Worksheet* Workbook::insertSheet(std::unique_ptr<sheet::SheetData> s, int index) {
    auto& d = data();
    // Positions past the end append, and negative positions insert first.
    index = std::clamp(index, 0, static_cast<int>(d.sheets.size()));
    sheet::SheetData* raw = s.get();
    d.sheets.insert(d.sheets.begin() + index, std::move(s));
    // Inserting at or before the active sheet moves its index so the same sheet stays active: with
    // 2 active, inserting at 1 makes it 3. A book that was empty keeps index 0.
    if (index <= d.activeSheet && d.sheets.size() > 1) ++d.activeSheet;
    touch();
    // The engine learns of the new sheet order before the observer sees the sheet.
    sheet::calc::noteStructureChanged(d);
    Worksheet* ws = facadeFor(raw);
    if (auto* o = app_->observer()) o->sheetAdded(ws);
    return ws;
}

void Workbook::removeSheet(Worksheet* ws) {
    auto& d = data();
    int index = d.indexOf(ws->dataOrNull());
    // A sheet not found in this book, such as one already removed, is left alone.
    if (index < 0) return;
    std::unique_ptr<sheet::SheetData> gone = std::move(d.sheets[index]);
    d.sheets.erase(d.sheets.begin() + index);
    facadeOf_.erase(gone.get());
    // Removing a sheet before the active one, or removing the active last sheet, moves the index
    // back one: with 3 active, removing 1 gives 2. Removing the active sheet elsewhere leaves the
    // index on the sheet that moved into its place.
    if (d.activeSheet > index || d.activeSheet >= static_cast<int>(d.sheets.size())) d.activeSheet = std::max(0, d.activeSheet - 1);
    touch();
    sheet::calc::noteStructureChanged(d);
    // Told while the storage still exists, so that windows let go of it before it is freed;
    // the object is cut loose from it whatever the observer does.
    struct Detach {
        Worksheet* ws;
        ~Detach() { ws->detach(); }
    } detach{ws};
    if (auto* o = app_->observer()) o->sheetDeleted(ws);
}

void Workbook::changed(Worksheet* sheet, const CellRect& area, SheetChange what) {
    touch();
    // After letGo data_ is null, and a detached sheet is not alive; the engine is then skipped,
    // but the observer is still told.
    if (data_ && sheet && sheet->alive()) {
        // A layout change marks the whole structure; other changes mark only the rectangle, at the
        // sheet's 0-based position.
        if (what == SheetChange::Layout) sheet::calc::noteStructureChanged(*data_);
        else sheet::calc::noteCellsChanged(*data_, data_->indexOf(sheet->dataOrNull()), area);
    }
    if (auto* o = app_->observer()) o->sheetChanged(sheet, area, what);
}

void Workbook::sheetListChanged() {
    touch();
    if (data_) sheet::calc::noteStructureChanged(*data_);
    if (auto* o = app_->observer()) o->sheetsChanged(this);
}

std::string Workbook::nextSheetName() const {
    // Counts up from the last number used and records it through const_cast, so the counter only
    // grows: after Sheet4 is deleted, the next new sheet is Sheet5.
    for (int n = sheetCounter_ + 1;; ++n) {
        std::string name = "Sheet" + std::to_string(n);
        if (!sheets_.Find(name)) {
            const_cast<Workbook*>(this)->sheetCounter_ = n;
            return name;
        }
    }
}

std::string Workbook::nextCopyName(const std::string& base) const {
    // "name (2)", "name (3)", ...; the base is shortened so the result keeps within 31 characters.
    for (int n = 2;; ++n) {
        std::string suffix = " (" + std::to_string(n) + ")";
        // With a 31-character base and the suffix " (2)", the base is cut to 27 characters; the
        // loop ends at the first name not yet taken.
        std::string name = truncateToChars(base, kMaxSheetNameChars - static_cast<int>(suffix.size())) + suffix;
        if (!sheets_.Find(name)) return name;
    }
}

void Workbook::Calculate() {
    engineCall([&] { sheet::calc::calculate(data()); });
}

void Workbook::Save() {
    data();
    if (path_.empty()) {
        std::string target = app_->alerts().askSaveAsPath(name_);
        if (target.empty()) throw AutomationError(errc::kMethodFailed, "工作簿“" + name_ + "”尚未保存过，需要先选择保存位置。");
        SaveAs(target);
        // SaveAs asks nothing more, and gives the workbook its new name and path.
        return;
    }
    const auto format = sheet::formatForPath(fullName_);
    if (format == sheet::FileFormat::Ods || format == sheet::FileFormat::Csv) {
        // Read-only formats: the workbook goes beside its source as .xlsx, the source stays as it is.
        SaveAs((fs::path(fullName_).parent_path() / fs::path(fullName_).stem()).string() + ".xlsx");
        return;
    }
    // The checks run before calculating and writing, so a refused save leaves the file on disk as
    // it was.
    checkNoOneElsesWork(fullName_);
    Calculate();
    writeFile(fullName_);
    // Stays set if writing throws, because this line is then not reached.
    modified_ = false;
}

void Workbook::writeFile(const std::string& path) {
    if (app_->SaveInBackground()) {
        engineCall([&] { sheet::saveWorkbookFileInBackground(*data_, path, sheet::formatForPath(path)); });
        // A background write has not reached the disk yet, so its stamp is taken later, in
        // checkNoOneElsesWork.
        stampPending_ = true;
    } else {
        engineCall([&] { sheet::writeWorkbookFile(*data_, path, sheet::formatForPath(path)); });
        // Taking the stamp right after this write keeps the write from looking like another
        // program's on the next save.
        stamp_ = sheet::stampOf(path);
        stampPending_ = false;
    }
}

void Workbook::checkNoOneElsesWork(const std::string& target) {
    // The lock check applies to any target, including a file this workbook is not saved under.
    if (auto holder = sheet::otherLockHolder(target))
        throw AutomationError(errc::kPermission, "文件“" + target + "”正被" + *holder +
                                                     "打开，为了不覆盖那里的修改，没有保存。\n\n请在那边关闭它后再保存，或者用“另存为”保存到另一个文件。");
    // The stamp comparison applies only to the workbook's own file.
    if (target != fullName_) return;
    if (stampPending_) {
        // The pending background write must finish first; otherwise its own change to the file
        // would count as foreign.
        sheet::waitForBackgroundSaves();
        stamp_ = sheet::stampOf(fullName_);
        stampPending_ = false;
    }
    const sheet::FileStamp now = sheet::stampOf(fullName_);
    // When either stamp is unknown, the comparison is skipped.
    if (stamp_.known() && now.known() && now != stamp_)
        throw AutomationError(errc::kPermission, "文件“" + fullName_ +
                                                     "”在这里打开之后已被其他程序修改并保存，为了不覆盖那些修改，没有保存。\n\n请用“另存为”保存到另一个文件，或者重新打开它后再操作。");
}

void Workbook::lockFile() {
    // The old lock is released first, so a workbook moved by SaveAs lets go of its previous file.
    // No lock is taken when the application does not lock files or there is no path yet.
    lock_.reset();
    if (app_->LocksFiles() && !path_.empty()) lock_ = sheet::FileLock::take(fullName_);
}

std::string Workbook::saveTarget(const std::string& fileName, int format) {
    data();
    if (fileName.empty()) throw AutomationError(errc::kInvalidCall, "保存失败：没有给出文件名。");
    std::string target = fileName;
    std::string ext = fs::path(target).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    bool knownExt = ext == ".xlsx" || ext == ".xlsm" || ext == ".xls";
    // The extension is added, not replaced: xlOpenXMLWorkbook with "a.xls" gives "a.xls.xlsx".
    // Format 0 adds .xlsx only when none of the three known extensions is present, so "report"
    // becomes "report.xlsx" while "r.XLSX" stays. Other formats leave the name as given.
    if (format == xlOpenXMLWorkbook && ext != ".xlsx") target += ".xlsx";
    else if (format == xlWorkbookNormal && ext != ".xls") target += ".xls";
    else if (format == 0 && !knownExt) target += ".xlsx";
    target = absolutePathOf(target);
    std::error_code ec;
    // Replacing is asked about only with alerts on and for a file other than the current one; a
    // failed existence check counts as no file.
    if (app_->DisplayAlerts() && target != fullName_ && fs::exists(target, ec) && !app_->alerts().confirmReplaceFile(target))
        throw AutomationError(errc::kMethodFailed, "已取消保存：文件“" + target + "”已存在。");
    checkNoOneElsesWork(target);
    return target;
}

void Workbook::SaveAs(const std::string& fileName, int format, int /*accessMode*/) {
    // accessMode is ignored.
    const std::string target = saveTarget(fileName, format);
    Calculate();
    writeFile(target);
    const bool moved = target != fullName_;
    // setFile runs before lockFile, which locks fullName_; saving over the current file keeps the
    // lock it already holds.
    setFile(target);
    if (moved) lockFile();
    modified_ = false;
}

void Workbook::SaveAsAndClose(const std::string& fileName, int format) {
    if (!app_->SaveInBackground()) {
        SaveAs(fileName, format);
        Close(false);
        return;
    }
    const std::string target = saveTarget(fileName, format);
    Calculate();
    engineCall([&] { sheet::checkSaveTarget(target); });  // refused with the workbook still open
    // The name and the clean state are set before letGo tells the observer of the close. The data
    // is then handed to the background save, and this object keeps none of it.
    setFile(target);
    modified_ = false;
    std::unique_ptr<sheet::BookData> book = letGo();
    engineCall([&] { sheet::saveClosedWorkbookInBackground(std::move(book), target, sheet::formatForPath(target)); });
}

void Workbook::SaveCopyAs(const std::string& fileName) {
    // A copy leaves the name, modified state, lock and stamp untouched. It is always written in
    // the foreground, without the lock and stamp checks.
    data();
    if (fileName.empty()) throw AutomationError(errc::kInvalidCall, "保存失败：没有给出文件名。");
    const std::string target = absolutePathOf(fileName);
    Calculate();
    engineCall([&] { sheet::writeWorkbookFile(*data_, target, sheet::formatForPath(target)); });
}

bool Workbook::Close(std::optional<bool> saveChanges) {
    // Closing a closed workbook again succeeds and does nothing.
    if (!open_) return true;
    if (saveChanges.value_or(false)) {
        if (modified_ || path_.empty()) Save();  // an unchanged saved file needs no second write
    } else if (!saveChanges && modified_ && app_->DisplayAlerts()) {
        switch (app_->alerts().askSaveChanges(name_)) {
        // Cancel leaves the workbook open and reports false.
        case AlertService::Answer::Cancel: return false;
        case AlertService::Answer::Yes: Save(); break;
        case AlertService::Answer::No: break;
        }
    }
    // A Save that throws leaves the workbook open, because letGo is not reached.
    letGo();
    return true;
}

std::unique_ptr<sheet::BookData> Workbook::letGo() {
    // The observer is told while the workbook and its sheets are still usable.
    if (auto* o = app_->observer()) o->workbookClosed(this);
    // A clipboard copied from this workbook is cleared, since its sheet is about to be detached.
    if (app_->clipboard() && app_->clipboard()->sheet && app_->clipboard()->sheet->Parent() == this) app_->clearClipboard();
    open_ = false;
    lock_.reset();
    for (auto& f : facades_) f->detach();
    facadeOf_.clear();
    // After the move data_ is null, which changed and sheetListChanged check for.
    std::unique_ptr<sheet::BookData> data = std::move(data_);
    // By now open_ is false, so the closing book is already missing from all() when the next
    // active one is chosen.
    app_->Workbooks().closed(this);
    return data;
}

// ---- Workbooks ------------------------------------------------------------------------------

std::vector<Workbook*> Workbooks::all() const {
    std::vector<Workbook*> out;
    // Closed workbooks stay in books_, so their pointers stay valid, but they are left out here;
    // counts and positions cover open books only.
    for (auto& b : books_)
        if (b->isOpen()) out.push_back(b.get());
    return out;
}

int Workbooks::Count() const { return static_cast<int>(all().size()); }

// Positions count from 1 among the open workbooks only.
Workbook* Workbooks::Item(int index) const {
    auto open = all();
    if (index < 1 || index > static_cast<int>(open.size()))
        throw AutomationError(errc::kSubscript, "下标越界：没有第 " + std::to_string(index) + " 个打开的工作簿。");
    return open[index - 1];
}

Workbook* Workbooks::Item(const std::string& name) const {
    for (Workbook* b : all()) {
        std::string stem = fs::path(b->Name()).stem().string();
        // A book answers to its file name or to that name without the extension: "q1.xlsx" is
        // found by "q1.xlsx" and by "q1".
        if (sheetNamesEqual(b->Name(), name) || sheetNamesEqual(stem, name)) return b;
    }
    throw AutomationError(errc::kSubscript, "下标越界：没有打开名为“" + echoedText(name) + "”的工作簿。");
}

Workbook* Workbooks::adopt(std::unique_ptr<Workbook> book) {
    app_->ensureRunning();
    books_.push_back(std::move(book));
    Workbook* b = books_.back().get();
    // A new or opened workbook becomes active before the observer hears of it.
    app_->setActiveWorkbook(b);
    if (auto* o = app_->observer()) o->workbookOpened(b);
    return b;
}

Workbook* Workbooks::Add() {
    auto data = std::make_unique<sheet::BookData>();
    auto first = std::make_unique<sheet::SheetData>();
    first->name = "Sheet1";
    data->sheets.push_back(std::move(first));
    // New books are numbered from 1 for the life of this collection; with no folder in the name,
    // their first Save asks where to save.
    std::string name = "工作簿" + std::to_string(++newCounter_);
    return adopt(std::make_unique<Workbook>(app_, std::move(data), name));
}

Workbooks::Workbooks(Application* app) : app_(app) {}
Workbooks::~Workbooks() = default;

namespace {
std::string fullPathOf(const std::string& path) { return absolutePathOf(path); }
}  // namespace

Workbook* Workbooks::Open(const std::string& path) { return open(path, false); }
Workbook* Workbooks::OpenInput(const std::string& path) { return open(path, true); }

Workbook* Workbooks::open(const std::string& path, bool asInput) {
    app_->ensureRunning();
    if (path.empty()) throw automationErrorOf(*sheet::unreadableWorkbookPath(path));
    sheet::waitForBackgroundSaves();  // the file may be one still on its way to the disk
    std::string full = fullPathOf(path);
    // A path already open, compared as a full normalised path, activates that workbook instead of
    // reading the file again.
    for (Workbook* b : all())
        if (b->FullName() == full) {
            b->Activate();
            return b;
        }
    std::unique_ptr<sheet::BookData> data;
    const sheet::FileStamp stamp = sheet::stampOf(full);  // before reading: a change while it is read counts too
    engineCall([&] {
        // A ReadAhead for this path may have read the input already. When it has not, the input is
        // read now, with its sheets parsed on first use.
        if (asInput && ahead_) data = ahead_->take(full);
        // Workbooks opened for the user have all sheets parsed at once.
        if (!data) data = sheet::readWorkbookFile(full, asInput ? sheet::SheetParsing::OnFirstUse : sheet::SheetParsing::AllNow);
    });
    auto book = std::make_unique<Workbook>(app_, std::move(data), full);
    // Keeps the stamp taken before reading for the save checks.
    book->stamp_ = stamp;
    // Inputs a run only reads are not held; workbooks opened for the user are.
    if (!asInput) book->lockFile();
    return adopt(std::move(book));
}

namespace {
std::vector<std::string> fullPathsOf(const std::vector<std::string>& paths) {
    std::vector<std::string> full;
    full.reserve(paths.size());
    for (const std::string& p : paths) full.push_back(fullPathOf(p));
    return full;
}
}  // namespace

namespace {
std::string readingKey(const std::vector<std::string>& full, const std::string& sheet) {
    std::string key = sheet;
    for (const std::string& p : full) {
        // Each full path is preceded by a NUL, so different path lists cannot run together: sheet
        // 1 with /a and /b gives "#1", NUL, "/a", NUL, "/b".
        key += '\0';
        key += p;
    }
    return key;
}
}  // namespace

template <typename Sheet>
Workbooks::ReadingAhead Workbooks::readAhead(const std::vector<std::string>& paths, const Sheet& sheet, std::string key) {
    std::vector<std::string> full = fullPathsOf(paths);
    key = readingKey(full, key);
    // The same request while its read-ahead is still held returns an empty handle whose destructor
    // does nothing, so the first holder keeps the prefetch.
    if (ahead_ && aheadOf_ == key) return ReadingAhead(nullptr);
    ahead_.reset();
    // A different request drops the previous prefetch and, like open, waits for background saves
    // before reading.
    sheet::waitForBackgroundSaves();
    ahead_ = std::make_unique<sheet::WorkbookPrefetch>(std::move(full), sheet::SheetParsing::OnFirstUse, sheet);
    aheadOf_ = std::move(key);
    return ReadingAhead(this);
}

Workbooks::ReadingAhead Workbooks::ReadAhead(const std::vector<std::string>& paths, int sheetNumber) {
    // The "#" and "=" markers keep sheet number 1 and a sheet named "1" apart in the key.
    return readAhead(paths, sheetNumber, "#" + std::to_string(sheetNumber));
}

Workbooks::ReadingAhead Workbooks::ReadAhead(const std::vector<std::string>& paths, const std::string& sheetName) {
    return readAhead(paths, sheetName, "=" + sheetName);
}

Workbooks::ReadingAhead::~ReadingAhead() {
    // Only the handle that started the prefetch drops it, and clearing the key makes the next
    // request start afresh.
    if (!books_) return;
    books_->ahead_.reset();
    books_->aheadOf_.clear();
}

void Workbooks::closed(Workbook* book) {
    // When the closing workbook was active, the most recently added open workbook takes over, or
    // none when all are closed.
    if (app_->ActiveWorkbook() == book) {
        auto open = all();
        app_->setActiveWorkbook(open.empty() ? nullptr : open.back());
    }
}

}  // namespace lorvane
