/*
 * Reads a list of workbooks ahead on worker threads while the caller takes them one at a time in
 * list order. Each worker first joins one shared conversion of the legacy files, then claims the
 * next index under the mutex, reads that file outside the lock and stores the book or error in its
 * slot, marking it ready. take() skips forward to the requested path, drops the skipped results
 * and waits on readyChanged_. Workers wait on room_ until the next index falls within window_ of
 * taken_, which bounds how far reading runs ahead of the caller.
 */
#include "spreadsheet/WorkbookPrefetch.h"

#include <algorithm>

#include "base/Interruption.h"
#include "base/NameFolding.h"
#include "spreadsheet/BookData.h"

namespace lorvane::sheet {

WorkbookPrefetch::WorkbookPrefetch(std::vector<std::string> paths, SheetParsing parsing, int sheetAhead, unsigned threads,
                                   std::size_t window)
    : paths_(std::move(paths)), results_(paths_.size()), ready_(paths_.size(), false), parsing_(parsing), sheetAhead_(sheetAhead) {
    start(threads, window);
}

WorkbookPrefetch::WorkbookPrefetch(std::vector<std::string> paths, SheetParsing parsing, std::string sheetNameAhead,
                                   unsigned threads, std::size_t window)
    : paths_(std::move(paths)), results_(paths_.size()), ready_(paths_.size(), false), parsing_(parsing), sheetAhead_(0),
      sheetNameAhead_(std::move(sheetNameAhead)) {
    start(threads, window);
}

void WorkbookPrefetch::start(unsigned threads, std::size_t window) {
    // Zero asks for one per core; hardware_concurrency may report 0, so the clamp keeps at least
    // one thread and at most eight.
    if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // Never more threads than files, so an empty list starts none.
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, paths_.size()));
    // The default window is twice the thread count, e.g. 3 threads give 6, and 2 when no thread
    // runs.
    window_ = window ? window : 2 * static_cast<std::size_t>(std::max(threads, 1u));
    // A lone reader hands inflating to a helper; several readers already occupy the cores and
    // inflate themselves.
    inflateAside_ = threads < 2;
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkbookPrefetch::~WorkbookPrefetch() {
    // Ends a conversion under way, which holds no lock, so workers blocked in call_once can reach
    // their loop and see stop_.
    abandon_ = true;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    readyChanged_.notify_all();
    // Joining relies on every worker returning from the wait in work(), which stop_ satisfies.
    for (std::thread& t : threads_) t.join();
}

void WorkbookPrefetch::parseSheetAhead(const BookData& book) const {
    const SheetData* sheet = nullptr;
    // The position wins; the name is searched only when sheetAhead_ is 0 or past the sheet count,
    // and the first case-insensitive match is used.
    if (sheetAhead_ >= 1 && static_cast<std::size_t>(sheetAhead_) <= book.sheets.size())
        sheet = book.sheets[static_cast<std::size_t>(sheetAhead_) - 1].get();
    for (std::size_t i = 0; !sheet && !sheetNameAhead_.empty() && i < book.sheets.size(); ++i)
        if (namesEqualIgnoringCase(book.sheets[i]->name, sheetNameAhead_)) sheet = book.sheets[i].get();
    if (!sheet) return;
    try {
        ensureSheetParsed(book, *sheet, inflateAside_);
    } catch (const std::exception&) {
        // Left pending: the run parses it again when it gets there and reports the error then,
        // as it would for a workbook it read itself.
    }
}

void WorkbookPrefetch::convertLegacyFilesOnce() {
    // The first worker converts; the others block in call_once until it finishes, so none reads a
    // file before the shared conversion exists.
    std::call_once(converting_, [this] {
        try {
            converted_ = std::make_unique<ConvertedLegacyFiles>(paths_, &abandon_);
        } catch (const StopRequested&) {
            // Recorded for take(), which then throws StopRequested; from here on workers store
            // empty results.
            stopped_ = true;
        } catch (const std::exception&) {
            // each legacy file is then converted when it is read, and reports its own error
        }
    });
}

void WorkbookPrefetch::work() {
    convertLegacyFilesOnce();
    for (;;) {
        std::size_t i;
        {
            std::unique_lock lock(mutex_);
            // Room means the next index lies within window_ of taken_: with window_ 4 and taken_
            // 2, indexes 2 to 5 may start and 6 waits.
            room_.wait(lock, [&] { return stop_ || next_ >= paths_.size() || next_ < taken_ + window_; });
            if (stop_ || next_ >= paths_.size()) return;
            i = next_++;
        }
        WorkbookReadResult result;
        try {
            if (!stopped_) {
                // converted_ is null when the conversion failed, and then readWorkbookFiles
                // converts each legacy file itself.
                auto read = readWorkbookFiles({paths_[i]}, parsing_, converted_.get());
                result = std::move(read.front());
                if (result.book) parseSheetAhead(*result.book);
            }
        } catch (const StopRequested&) {
            stopped_ = true;
        } catch (const EngineError& e) {
            result.error = e;
        } catch (const std::exception&) {
            result.error = EngineError(Failure::Failed, "读取文件“" + paths_[i] + "”时内存不足或出现意外错误。");
        }
        bool awaited = false;
        {
            std::lock_guard lock(mutex_);
            if (i >= taken_) results_[i] = std::move(result);  // else passed over meanwhile
            ready_[i] = true;
            awaited = i == taken_;  // the one the run waits for, or takes next
        }
        // Only the slot at taken_ can end the wait in take(), so other completions wake nobody.
        if (awaited) readyChanged_.notify_all();
    }
}

std::unique_ptr<BookData> WorkbookPrefetch::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    // Only files not yet handed over are searched; with a repeated path the first remaining one is
    // chosen.
    auto at = std::find(paths_.begin() + static_cast<std::ptrdiff_t>(taken_), paths_.end(), path);
    if (at == paths_.end()) return nullptr;
    const auto i = static_cast<std::size_t>(at - paths_.begin());
    // Dropping skipped results frees their books; a worker still reading one discards it on
    // finishing, since its index is then below taken_.
    for (std::size_t k = taken_; k < i; ++k) results_[k] = {};  // passed over: not wanted any more
    if (i > taken_) {
        // Moving taken_ forward widens the window, so waiting readers may start further files.
        taken_ = i;
        room_.notify_all();
    }
    readyChanged_.wait(lock, [&] { return ready_[i]; });
    WorkbookReadResult result = std::move(results_[i]);
    taken_ = i + 1;
    lock.unlock();
    // One more index now fits in the window.
    room_.notify_one();
    // A stop takes precedence over any stored error.
    if (stopped_) throw StopRequested();
    if (result.error) throw *result.error;
    return std::move(result.book);
}

}  // namespace lorvane::sheet
