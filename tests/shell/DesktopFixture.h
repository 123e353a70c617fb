/*
 * Builds the environment every window test runs in: a scripted UI, a fake process table, a Session
 * wired to both, and a shown MainWindow. Workbooks come from memory: a path registered in `files`
 * opens as a new workbook whose sheets carry the listed names in order, and any other path throws
 * the bad-file error. SetUp resets the object registry before building the session. TearDown
 * deletes the main window only while the session still has one, then flushes deferred deletes and
 * resets the registry again for the next test.
 */
#pragma once
// A session with scripted answers, a fake process table and workbooks made in memory.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

#include "automation/Application.h"
#include "automation/CreateObject.h"
#include "shell/MainWindow.h"
#include "shell/ProcessEnd.h"
#include "support/ScriptedUi.h"
#include "shell/Session.h"

namespace lorvane::shell::testing {

// Records terminations instead of sending signals. It lists exactly what the test put in
// `entries`, and reports `me` and `uid` as this program's pid and user, so an entry with pid 100
// stands for this program and one with a uid other than 1000 for another user.
class FakeProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> entries;
    std::vector<pid_t> terminated;
    pid_t me = 100;
    uid_t uid = 1000;
    std::vector<ProcessEntry> list() override { return entries; }
    void terminate(pid_t pid) override { terminated.push_back(pid); }
    pid_t self() override { return me; }
    uid_t user() override { return uid; }
};

class DesktopTest : public ::testing::Test {
protected:
    runs::ScriptedUi ui;
    FakeProcessTable processes;
    std::unique_ptr<Session> session;
    MainWindow* main = nullptr;
    // Files the tests "open": path -> sheet names; other paths fail as a bad file would.
    std::map<std::string, std::vector<std::string>> files;

    void SetUp() override {
        ObjectRegistry::instance().reset();
        session = std::make_unique<Session>(ui, processes);
        // The opener renames the sheet the new workbook starts with, then adds each further sheet
        // after the previous one. For example {"总表","一部","二部"} yields sheets 1 to 3 in that order.
        // Every registered path needs at least one name, because the first one is read with
        // front().
        session->setWorkbookOpener([this](Application& app, const std::string& path) -> Workbook* {
            auto it = files.find(path);
            if (it == files.end()) throw AutomationError(errc::kBadFile, "文件“" + path + "”不是有效的工作簿文件。");
            Workbook* b = app.Workbooks().Add();
            b->GetSheets().Item(1)->SetName(it->second.front());
            for (std::size_t i = 1; i < it->second.size(); ++i)
                b->GetSheets().AddAfter(b->GetSheets().Item(static_cast<int>(i)))->SetName(it->second[i]);
            b->SetSaved(true);
            return b;
        });
        main = new MainWindow(*session);
        main->show();
    }
    void TearDown() override {
        // Tests in which the main window unloads itself also set `main` to null, so it is never
        // deleted twice.
        if (main && session->mainWindow()) delete main;
        session.reset();
        // Flushing deferred deletes after the session is gone destroys windows closed with
        // deleteLater before the registry reset and the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ObjectRegistry::instance().reset();
    }

    // Looks a widget up by its UTF-8 object name. If it is absent, this records a non-fatal
    // failure naming it and returns null, so the caller's own assertion decides whether to stop.
    template <class T = QWidget>
    static T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void activate(QWidget* w) {
        w->show();
        QApplication::setActiveWindow(w);
        w->activateWindow();
    }
    static QString focusName(QWidget* w) {
        QWidget* f = w->focusWidget();
        return f ? f->objectName() : QString();
    }
    // Text of the newest scripted message, or an empty string when none was shown.
    std::string lastMessage() const { return ui.messages.empty() ? std::string() : ui.messages.back().text; }
};

}  // namespace lorvane::shell::testing
