// Files put on disk by helper threads while the caller builds the next one: writing, flushing
// and renaming a file is mostly waiting for the disk, so two helpers take turns: one builds and
// writes a file while the other waits for the disk. Saves of one file keep their order.
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "spreadsheet/EngineError.h"
#include "base/SystemErrorText.h"
#include "spreadsheet/XlsxWriter.h"
#include "spreadsheet/SafeSave.h"
#include "spreadsheet/WorkbookFile.h"

namespace lorvane::sheet {

namespace {

std::string packageOf(const BookData& book, const std::string& path, FileFormat format) {
    try {
        return buildXlsxPackage(book, format);
    } catch (const std::bad_alloc&) {
        throw EngineError(Failure::Failed, "内存不足，无法保存“" + std::filesystem::path(path).filename().string() +
                                                       "”。原文件未被改动。");
    }
}

class BackgroundSaver {
public:
    ~BackgroundSaver() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& w : workers_) w.join();  // what is queued still reaches the disk
    }

    void add(std::string path, std::string target, std::string bytes, std::unique_ptr<BookData> book = nullptr,
             FileFormat format = FileFormat::Xlsx) {
        std::unique_lock lock(mutex_);
        // Started before anything is queued: a thread that cannot start fails this save here.
        if (workers_.empty()) {
            try {
                for (int i = 0; i < kWorkers; ++i) workers_.emplace_back(&BackgroundSaver::run, this);
            } catch (const std::system_error& e) {
                if (workers_.empty())  // with one helper started, the saves go on
                    throw EngineError(Failure::Failed, "无法启动保存文件的线程（" + systemErrorText(e.code()) + "），文件“" +
                                                               std::filesystem::path(target).filename().string() + "”没有保存。");
            }
        }
        changed_.wait(lock, [&] { return queue_.size() < kMaxWaiting; });
        queue_.push_back({std::move(path), std::move(target), std::move(bytes), std::move(book), format});
        ++pending_;
        changed_.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return pending_ == 0; });
    }

    std::vector<SaveFailure> takeFailures() {
        wait();
        std::lock_guard lock(mutex_);
        return std::exchange(failures_, {});
    }

private:
    static constexpr std::size_t kMaxWaiting = 4;
    static constexpr int kWorkers = 2;
    struct Job {
        std::string path, target, bytes;  // as asked for, the file written, its contents
        std::unique_ptr<BookData> book;   // a closed workbook whose contents are built here
        FileFormat format;
    };

    // The first queued job whose file no helper is writing: a later save of a file never
    // overtakes an earlier one.
    std::deque<Job>::iterator nextFree() {
        return std::find_if(queue_.begin(), queue_.end(), [&](const Job& j) { return !active_.count(j.target); });
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return (stop_ && queue_.empty()) || nextFree() != queue_.end(); });
            if (queue_.empty()) return;
            auto next = nextFree();
            Job job = std::move(*next);
            queue_.erase(next);
            active_.insert(job.target);
            changed_.notify_all();
            lock.unlock();
            std::optional<SaveFailure> failed;
            try {
                if (job.book) {
                    job.bytes = packageOf(*job.book, job.path, job.format);
                    job.book.reset();
                }
                saveFileAtomically(job.target, job.bytes);
            } catch (const EngineError& e) {
                failed = SaveFailure{job.path, e.description()};
            } catch (const std::exception& e) {
                failed = SaveFailure{job.path, "无法保存“" + job.path + "”：" + e.what()};
            }
            const std::string target = std::move(job.target);
            job = {};
            lock.lock();
            active_.erase(target);
            if (failed) failures_.push_back(std::move(*failed));
            --pending_;
            changed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::size_t pending_ = 0;  // queued or being written
    std::vector<SaveFailure> failures_;
    std::set<std::string> active_;  // files being written now
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

BackgroundSaver& saver() {
    static BackgroundSaver instance;
    return instance;
}

}  // namespace

void saveWorkbookFileInBackground(const BookData& book, const std::string& path, FileFormat format) {
    if (format == FileFormat::Xls) return writeWorkbookFile(book, path, format);
    const std::string target = checkSaveTarget(path);
    saver().add(path, target, packageOf(book, path, format));
}

void saveClosedWorkbookInBackground(std::unique_ptr<BookData> book, const std::string& path, FileFormat format) {
    if (format == FileFormat::Xls) return writeWorkbookFile(*book, path, format);
    const std::string target = checkSaveTarget(path);
    saver().add(path, target, {}, std::move(book), format);
}

void waitForBackgroundSaves() { saver().wait(); }

std::vector<SaveFailure> takeBackgroundSaveFailures() { return saver().takeFailures(); }

}  // namespace lorvane::sheet
