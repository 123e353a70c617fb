/*
 * Holds what the windows share and drives the life of the spreadsheet applications. Each
 * application made by createApplication is kept in created_ until the session ends. Workbooks are
 * opened through the replaceable open_ and openInput_ functions, and every failure to open is
 * shown to the user through ui and comes back as nullopt or false. current_ records the workbook
 * of the running operation; the open, close and end-of-run methods replace or clear it. Windows
 * are kept by name in windows_ as QPointers, so a window deleted elsewhere reads as null, and each
 * window removes its own entry when it goes.
 */
#include "shell/Session.h"

#include <exception>
#include <filesystem>

#include "automation/Application.h"
#include "base/AutomationError.h"
#include "automation/CreateObject.h"
#include "shell/FileDialog.h"
#include "shell/Form.h"
#include "shell/ProcessEnd.h"
#include "shell/RunServices.h"
#include "runs/RunOutcome.h"
#include "spreadsheet/WorkbookFile.h"

namespace lorvane::shell {

// The default openers call the application's Workbooks directly until a setter replaces them. Form
// failures are reported through this session's ui until the destructor clears the reporter.
Session::Session(UiService& ui_, ProcessTable& processes) : ui(ui_), processes_(processes) {
    open_ = [](Application& app, const std::string& path) { return app.Workbooks().Open(path); };
    openInput_ = [](Application& app, const std::string& path) { return app.Workbooks().OpenInput(path); };
    Form::setFailureReporter([this](const std::string& text) { ui.inform(text); });
}

// The reporter is cleared first because its lambda captures this; windows still alive are then
// deleted, while QPointer has already nulled those gone.
Session::~Session() {
    Form::setFailureReporter({});
    for (auto& [name, w] : windows_)
        if (w) delete w.data();
}

void Session::setWorkbookOpener(WorkbookOpener open) { open_ = std::move(open); }
void Session::setInputOpener(WorkbookOpener open) { openInput_ = std::move(open); }

void Session::wireApplications(ApplicationObserver* observer, std::shared_ptr<AlertService> alerts) {
    workbookObserver_ = observer;
    alerts_ = std::move(alerts);
}

void Session::detectEngine() { DetectEngine(current_.app, engine_, ui); }

// The identifier comes from engine_ as detectEngine left it. The alert service and observer are
// attached only when wired, and the new application locks its files and is kept in created_.
std::shared_ptr<Application> Session::createApplication() {
    auto app = CreateObjectAs<Application>(engineIdentifier(engine_));
    if (alerts_) app->setAlertService(alerts_);
    if (workbookObserver_) app->setObserver(workbookObserver_);
    app->SetLocksFiles(true);
    created_.push_back(app);
    return app;
}

void Session::endSpreadsheetPrograms() {
    KillProcessByName("EXCEL", processes_);
    KillProcessByName("ET", processes_);
    // The applications of this program end as their processes would: nothing is saved.
    // The one of the start-up detection is among them.
    std::vector<std::shared_ptr<Application>> apps = created_;
    // The detection's application is added because it need not be in created_. Applications that
    // already quit are skipped, and an exception while closing one is swallowed so the rest still
    // end.
    if (current_.app) apps.push_back(current_.app);
    for (auto& app : apps) {
        if (app->quit()) continue;
        try {
            app->SetDisplayAlerts(false);
            for (Workbook* b : app->Workbooks().all()) b->Close(false);
            app->Quit();
        } catch (const std::exception&) {
        }
    }
}

void Session::reportError(const std::string& description) {
    ui.message(Message{description, "错误", Buttons::Ok, Icon::Critical, Answer::Ok});
}

static std::vector<std::string> sheetNamesOf(Workbook* book) {
    std::vector<std::string> names;
    // Sheets are numbered from 1, as Item takes them: three sheets are read as Item(1), Item(2)
    // and Item(3).
    int count = book->GetSheets().Count();  // every sheet, however many
    names.reserve(count);
    for (int i = 1; i <= count; ++i) names.push_back(book->GetSheets().Item(i)->Name());
    return names;
}

std::optional<Session::Opened> Session::openInApplication(const std::shared_ptr<Application>& app,
                                                          const std::string& path, bool asInput) {
    // LibreOffice takes seconds to convert a legacy or OpenDocument file: the notice says the
    // program is at work meanwhile, unless the caller shows it already.
    const auto format = sheet::formatForPath(path);
    // The notice shows only for Xls and Ods files, and only when none is up yet. The guard then
    // hides it on every way out, whether by return or by exception, and leaves a caller's own
    // notice alone.
    const bool notice = (format == sheet::FileFormat::Xls || format == sheet::FileFormat::Ods) && !ui.runningNoticeShown();
    struct NoticeWhileConverting {
        UiService* ui;
        ~NoticeWhileConverting() {
            if (ui) ui->hideRunningNotice();
        }
    } converting{notice ? &ui : nullptr};
    if (notice) {
        ui.showRunningNotice();
        ui.showProgress("正在转换“" + std::filesystem::path(path).filename().string() + "”，请稍候……");
    }
    try {
        // A missing application is thrown as an AutomationError, so it is reported like any other
        // failure below.
        if (!app) throw AutomationError(errc::kObjectGone, "电子表格程序尚未启动，请先选择第一个表格。");
        Opened o;
        o.app = app;
        o.book = (asInput ? openInput_ : open_)(*app, path);
        if (!o.book) throw AutomationError(errc::kBadFile, "无法打开文件“" + path + "”。");
        // The book is made visible with screen updating on, so the user sees it.
        app->SetVisible(true);
        app->SetScreenUpdating(true);
        o.sheetNames = sheetNamesOf(o.book);
        return o;
    } catch (const AutomationError& e) {
        reportError(e.description());
    } catch (const std::exception& e) {
        reportError(std::string("无法打开文件“") + path + "”：" + e.what());
    }
    return std::nullopt;
}

std::optional<Session::Opened> Session::openInNewApplication(const std::string& path) {
    std::shared_ptr<Application> app;
    try {
        app = createApplication();
    } catch (const AutomationError& e) {
        reportError(e.description());
        return std::nullopt;
    }
    // A failed open quits the new application quietly, though it stays in created_.
    auto o = openInApplication(app, path);
    if (!o) quitQuietly(app);
    return o;
}

bool Session::openChosenWorkbook(const std::string& path) {
    auto o = openInNewApplication(path);
    if (!o) return false;
    // current_ is replaced only on success, so a failure leaves it as it was.
    current_ = CurrentWorkbook{o->app, o->book, path, std::move(o->sheetNames)};
    return true;
}

bool Session::openResult(const std::string& saved) {
    auto o = openInNewApplication(saved);
    if (!o) return false;
    // The path stays the one the user chose rather than the saved result's, and the exit countdown
    // starts.
    current_ = CurrentWorkbook{o->app, o->book, current_.path, std::move(o->sheetNames)};
    ScheduleExit();
    return true;
}

void Session::closeCurrentBook() {
    // A book that is already closed is not closed again; the pointer is cleared either way.
    if (current_.book && current_.book->isOpen()) current_.book->Close(false);
    current_.book = nullptr;
}

void Session::closeCurrent(bool release) {
    // The book is closed before its application quits. Without release, current_.app still holds
    // the quit application.
    closeQuietly(current_.book);
    current_.book = nullptr;
    quitQuietly(current_.app);
    if (release) current_.app.reset();
}

void Session::endRunOverFolder(const std::shared_ptr<Application>& app, const runs::RunOutcome& out, bool resultOpened) {
    // The folder of the first file made is remembered; an empty list keeps the old path.
    if (!out.made.empty()) current_.path = folderPart(out.made.front());
    // Returning early keeps app running with the opened result.
    if (resultOpened) return;
    app->Quit();
    // The application is forgotten only if it is the current one.
    if (current_.app == app) current_.app.reset();
    showMain();
}

void Session::setMainWindow(Form* m, std::function<void()> scheduleExit) {
    main_ = m;
    scheduleExit_ = std::move(scheduleExit);
}
Form* Session::mainWindow() const { return main_; }

void Session::showMain() {
    if (main_) {
        main_->show();
        main_->raise();
    }
}

void Session::hideMain() {
    if (main_) main_->hide();
}

void Session::ScheduleExit() {
    // Does nothing until setMainWindow has given both a window and a countdown, or once the main
    // window is gone and its QPointer reads null.
    if (main_ && scheduleExit_) scheduleExit_();
}

bool Session::workbooksOpen() const {
    // Applications that have quit are skipped before Workbooks is asked.
    for (const auto& app : created_)
        if (app && !app->quit() && app->Workbooks().Count() > 0) return true;
    // current_.app is checked as well, to cover the detection's application.
    return current_.app && !current_.app->quit() && current_.app->Workbooks().Count() > 0;
}

// Exceptions are swallowed so that a close sequence goes on.
void closeQuietly(Workbook* book) {
    if (!book) return;
    try {
        book->Close();
    } catch (const std::exception&) {
    }
}

void quitQuietly(const std::shared_ptr<Application>& app) {
    if (!app) return;
    try {
        app->Quit();
    } catch (const std::exception&) {
    }
}

void Session::closeOptionsWindow(Form* window, bool release) {
    if (window) window->unload();
    showMain();
    closeCurrent(release);
}

void Session::closeConfirmWindow(Form* window, Form* optionsWindow) {
    if (window) window->unload();
    if (optionsWindow) optionsWindow->unload();
    closeCurrent();
    showMain();
}

// An existing window is returned as is, so make runs at most once per live window of a name. The
// gone handler erases the entry only while it still holds this window, so an older window's end
// cannot drop a newer one of the same name.
Form* Session::loadNamed(const std::string& name, const std::function<Form*()>& make) {
    if (Form* w = findByName(name)) return w;
    Form* w = make();
    windows_[name] = w;
    w->setGoneHandler([this, name, w] {
        auto it = windows_.find(name);
        if (it != windows_.end() && it->second == w) windows_.erase(it);
    });
    return w;
}

// A deleted window still in the map reads as null through QPointer.
Form* Session::findByName(const std::string& name) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : it->second.data();
}

}  // namespace lorvane::shell
