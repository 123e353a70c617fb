#pragma once
// What all windows of the program share, owned by the desktop's start (or a test): the workbook
// of the current operation, the engine found at start-up, the applications made for the
// operations, and the windows themselves (each loaded at most once).
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/EngineDetection.h"
#include "shell/Form.h"
#include "shell/RunServices.h"

namespace lorvane::runs {
struct RunOutcome;
}

namespace lorvane {
class Application;
class ApplicationObserver;
class AlertService;
class Workbook;
}  // namespace lorvane

namespace lorvane::shell {

class ProcessTable;

// The workbook the current operation works on, set and cleared together: the application it is
// open in, the book, the file the user chose (after a run over a folder, that folder) and the
// book's sheet names.
struct CurrentWorkbook {
    std::shared_ptr<Application> app;
    Workbook* book = nullptr;
    std::string path;
    std::vector<std::string> sheetNames;
};

// Opens a workbook file in an application.
using WorkbookOpener = std::function<Workbook*(Application&, const std::string&)>;

class Session {
public:
    Session(UiService& ui, ProcessTable& processes);
    ~Session();

    // How every window speaks to the user; fixed for the session's life.
    UiService& ui;

    // Set once by the owner (the desktop, or a test): how workbook files are opened for an
    // operation (Workbooks.Open) and for a run that only reads them (Workbooks.OpenInput).
    void setWorkbookOpener(WorkbookOpener open);
    void setInputOpener(WorkbookOpener open);
    const WorkbookOpener& workbookOpener() const { return open_; }
    // Set once by the owner: who shows the workbooks of every application made here (the
    // workbook windows) and who answers the applications' questions (save changes, replace file).
    void wireApplications(ApplicationObserver* observer, std::shared_ptr<AlertService> alerts);

    // Probes which spreadsheet application can be created; the probe's application is current.
    void detectEngine();

    const CurrentWorkbook& current() const { return current_; }
    void setCurrent(CurrentWorkbook current) { current_ = std::move(current); }
    // A new application with `path` opened in it becomes the current workbook; false after
    // telling the user why not (the current workbook is then left as it was).
    bool openChosenWorkbook(const std::string& path);
    // A run's saved result opens as the current workbook and the program counts down to its end;
    // false after telling the user why not.
    bool openResult(const std::string& saved);
    // Closes the current book without saving; its application stays.
    void closeCurrentBook();
    // Closes the current book and quits its application, failures ignored; `release` forgets
    // the application too.
    void closeCurrent(bool release = false);
    // The end of a run over a folder in `app`: the folder of its result is remembered; unless the
    // result was opened, `app` is quit and main comes back.
    void endRunOverFolder(const std::shared_ptr<Application>& app, const runs::RunOutcome& out, bool resultOpened);

    // Ends the spreadsheet programs: processes named EXCEL or ET, and every application this
    // program created (closed without saving).
    void endSpreadsheetPrograms();

    // A workbook opened in an application, visible, and its sheet names.
    struct Opened {
        std::shared_ptr<Application> app;
        Workbook* book = nullptr;
        std::vector<std::string> sheetNames;
    };
    // Opens a further workbook in `app` (no new application), as a run's input when `asInput`;
    // nullopt after telling the user.
    std::optional<Opened> openInApplication(const std::shared_ptr<Application>& app, const std::string& path,
                                            bool asInput = false);

    // The main window and the hand-over at the end of a run (`scheduleExit` its countdown).
    void setMainWindow(Form* m, std::function<void()> scheduleExit);
    Form* mainWindow() const;
    void showMain();
    void hideMain();
    void ScheduleExit();
    // Whether any workbook is still open in a window of this program (results the user may save).
    bool workbooksOpen() const;

    // The close buttons: unload the options window, show main, close the current book, quit the
    // application (and forget it when `release`). Failures are ignored.
    void closeOptionsWindow(Form* window, bool release = false);
    // The close button of a confirmation window: itself, its options window, the workbook,
    // the application, then main.
    void closeConfirmWindow(Form* window, Form* optionsWindow);

    // Windows, one of each kind, by class: loaded on first use.
    template <class T>
    T* load() {
        return static_cast<T*>(loadNamed(T::kName, [this] { return new T(*this); }));
    }
    // The window of `name`, made by `make` on first use.
    Form* loadNamed(const std::string& name, const std::function<Form*()>& make);
    template <class T>
    T* find() const {
        auto it = windows_.find(T::kName);
        return it == windows_.end() || !it->second ? nullptr : static_cast<T*>(it->second.data());
    }
    template <class T>
    void unload() {
        if (auto* w = find<T>()) w->unload();
    }
    Form* findByName(const std::string& name) const;

private:
    // A new application by the engine rule (Excel, else KET, else ET), wired to the windows.
    std::shared_ptr<Application> createApplication();
    // A new application with the workbook at `path` opened in it. On failure the user is told
    // why, the half-opened application is quit, and nullopt comes back.
    std::optional<Opened> openInNewApplication(const std::string& path);
    void reportError(const std::string& description);

    ProcessTable& processes_;
    EngineInfo engine_;
    CurrentWorkbook current_;
    WorkbookOpener open_, openInput_;
    ApplicationObserver* workbookObserver_ = nullptr;
    std::shared_ptr<AlertService> alerts_;
    std::map<std::string, QPointer<Form>> windows_;
    // Every application made here lives as long as the session, so workbook pointers held by
    // windows never dangle after an application has quit.
    std::vector<std::shared_ptr<Application>> created_;
    QPointer<Form> main_;
    std::function<void()> scheduleExit_;
};

// Safe calls for the close sequences.
void closeQuietly(Workbook* book);
void quitQuietly(const std::shared_ptr<Application>& app);

}  // namespace lorvane::shell
