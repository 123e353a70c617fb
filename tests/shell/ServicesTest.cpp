// Process ending, engine detection, the file dialog's filter and the output folder.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "DesktopFixture.h"
#include "shell/EngineDetection.h"
#include "shell/FileDialog.h"
#include "shell/InfoWindows.h"
#include "shell/QtUiService.h"
#include "shell/Form.h"
#include "base/AutomationError.h"
#include "support/ScratchDir.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>
#include <QLabel>

namespace lorvane::shell::testing {
namespace {

// An executable path or name, the name searched for, and whether processNameMatches must accept
// the pair.
struct NameRow {
    const char* executable;
    const char* name;
    bool matches;
};

// The rows require the whole base name to match, case-insensitively, with an optional ".exe" in
// any case. Leading directories are dropped whether separated by / or \. Prefixes like "etcd",
// other extensions, a second extension, dotfile names and an empty searched name do not match.
TEST(ProcessNames, MatchWholeNameWithoutExtensionIgnoringCase) {
    const NameRow rows[] = {
        {"et", "ET", true},          {"et.exe", "ET", true},          {"EXCEL.EXE", "EXCEL", true},
        {"excel", "EXCEL", true},    {"etcd", "ET", false},           {"ethtool", "ET", false},
        {"wps", "ET", false},        {"wps.exe", "EXCEL", false},     {"excelsior", "EXCEL", false},
        {"/opt/kingsoft/et", "ET", true}, {"C:\\Program Files\\Office\\EXCEL.EXE", "EXCEL", true},
        {"et.exe", "", false},       {".et", "ET", false},            {"et.sh", "ET", false},
        {"excel.py", "EXCEL", false}, {"ET.Exe", "ET", true},         {"et.exe.bak", "ET", false},
        {"/home/u/bin/excel.py", "EXCEL", false}, {".exe", "", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(processNameMatches(r.executable, r.name), r.matches) << r.executable << " / " << r.name;
}

// KillProcessByName ends only processes of uid 1000, never pid 100, and returns how many it ended.
// Entry 207 matches through its second name, so every name of a process is tried. Entry 206
// belongs to another user and is skipped.
TEST(ProcessEnd, EndsOnlyTheUsersMatchingProcessesAndNeverItself) {
    FakeProcessTable t;
    t.entries = {
        {201, 1000, {"EXCEL.EXE"}}, {202, 1000, {"excel.exe"}}, {203, 1000, {"wps"}},
        {204, 1000, {"etcd"}},      {205, 1000, {"ethtool"}},   {206, 0, {"EXCEL.EXE"}},  // another user
        {100, 1000, {"excel"}},                                                            // this program
        {207, 1000, {"wine-preloader", "C:\\WPS\\et.exe"}},
    };
    EXPECT_EQ(KillProcessByName("EXCEL", t), 2);
    EXPECT_EQ(t.terminated, (std::vector<pid_t>{201, 202}));
    t.terminated.clear();
    EXPECT_EQ(KillProcessByName("ET", t), 1);
    EXPECT_EQ(t.terminated, (std::vector<pid_t>{207}));
}

// An empty table ends nothing and returns 0. A ProcProcessTable rooted at a missing directory
// lists nothing instead of failing.
TEST(ProcessEnd, EmptyTableDoesNothing) {
    FakeProcessTable t;
    EXPECT_EQ(KillProcessByName("ET", t), 0);
    ProcProcessTable missing("/nonexistent-proc");
    EXPECT_TRUE(missing.list().empty());
}

// A real child whose program is called "et" ends; one called "etcd" does not.
TEST(ProcessEnd, EndsARealChildProcessByItsProgramName) {
    namespace fs = std::filesystem;
    // The directory name includes this test's pid, so concurrent runs do not share it.
    fs::path dir = fs::temp_directory_path() / ("lorvane-kill-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Two copies of the same program, so the processes differ only in the name they run under.
    fs::copy_file("/bin/sleep", dir / "et", fs::copy_options::overwrite_existing);
    fs::copy_file("/bin/sleep", dir / "etcd", fs::copy_options::overwrite_existing);
    // Forks and execs the copy with argv[0] set to its file name, sleeping 30 seconds. _exit(127)
    // keeps a child whose exec failed from running on into the test.
    auto spawn = [](const fs::path& program) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.filename().c_str(), "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return pid;
    };
    pid_t et = spawn(dir / "et");
    pid_t etcd = spawn(dir / "etcd");
    ASSERT_GT(et, 0);
    ASSERT_GT(etcd, 0);
    // The child is ours once its program is running under its own name.
    ProcProcessTable table;
    // Polls up to 1000 times, 1 ms apart, until pid `et` is listed under a name matching "ET".
    // Right after fork the child still runs under the test's own name.
    for (int i = 0; i < 1000; ++i) {
        bool seen = false;
        for (const auto& p : table.list())
            if (p.pid == et)
                for (const auto& n : p.names) seen = seen || processNameMatches(n, "ET");
        if (seen) break;
        ::usleep(1000);
    }
    EXPECT_GE(KillProcessByName("ET", table), 1);
    int status = 0;
    // Reaping `et` must show it was ended by a signal.
    ASSERT_EQ(::waitpid(et, &status, 0), et);
    EXPECT_TRUE(WIFSIGNALED(status));
    // WNOHANG returning 0 means "etcd" was not ended; it is then killed and reaped so no child
    // outlives the test.
    EXPECT_EQ(::waitpid(etcd, &status, WNOHANG), 0);  // still running
    ::kill(etcd, SIGKILL);
    ::waitpid(etcd, &status, 0);
    fs::remove_all(dir);
}

// One detection scenario: ids to refuse, an optional id whose factory throws, the three expected
// flags, the engine identifier that must be chosen, and the exact message texts.
struct DetectionRow {
    const char* name;
    std::vector<const char*> refused;
    const char* failing;  // fails with another error than 429
    EngineInfo::Flag et, ket, excel;
    const char* engine;
    std::vector<std::string> messages;
};

// Detection tries kEtId, then kKetId, then kExcelId, and stops at the first that starts, leaving
// later flags Unset. A refused id gives No and moves on. A factory that throws another error
// leaves that flag Unset, shows a critical error with code and description, and also moves on.
// With nothing found, the identifier is still kEtId and the not-installed text is shown.
TEST(EngineDetection, ProbesInTheFixedOrder) {
    const std::string none = "本机未安装Excel或WPS，无法运行此程序，请先安装相应的程序！";
    const DetectionRow rows[] = {
        {"only Excel", {kEtId, kKetId}, nullptr, EngineInfo::No, EngineInfo::No, EngineInfo::Yes, kExcelId, {}},
        {"only KET", {kEtId, kExcelId}, nullptr, EngineInfo::No, EngineInfo::Yes, EngineInfo::Unset, kKetId, {}},
        {"WPS and Excel", {}, nullptr, EngineInfo::Yes, EngineInfo::Unset, EngineInfo::Unset, kEtId, {}},
        {"nothing", {kEtId, kKetId, kExcelId}, nullptr, EngineInfo::No, EngineInfo::No, EngineInfo::No, kEtId, {none}},
        {"ET broken", {}, kEtId, EngineInfo::Unset, EngineInfo::Yes, EngineInfo::Unset, kKetId,
         {"错误代码：1004\r\n错误描述：无法启动"}},
        {"all but Excel broken", {kEtId}, kKetId, EngineInfo::No, EngineInfo::Unset, EngineInfo::Yes, kExcelId,
         {"错误代码：1004\r\n错误描述：无法启动"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The registry is reset for every row so refusals and factories do not carry over. It is
        // reset again after the loop for later tests.
        ObjectRegistry::instance().reset();
        for (const char* id : r.refused) ObjectRegistry::instance().refuse(id);
        if (r.failing)
            ObjectRegistry::instance().setFactory(r.failing, []() -> std::shared_ptr<AutomationObject> {
                throw AutomationError(errc::kMethodFailed, "无法启动");
            });
        runs::ScriptedUi ui;
        EngineInfo info;
        std::shared_ptr<Application> app;
        DetectEngine(app, info, ui);
        EXPECT_EQ(info.et, r.et);
        EXPECT_EQ(info.ket, r.ket);
        EXPECT_EQ(info.excel, r.excel);
        EXPECT_EQ(engineIdentifier(info), r.engine);
        EXPECT_EQ(ui.texts(), r.messages);
        if (!r.messages.empty() && r.messages.front().starts_with("错误代码")) {
            EXPECT_EQ(ui.messages.front().title, "错误");
            EXPECT_EQ(ui.messages.front().icon, Icon::Critical);
        }
        // Whenever an engine was found, the application object must exist and start hidden.
        if (r.et == EngineInfo::Yes || r.ket == EngineInfo::Yes || r.excel == EngineInfo::Yes) {
            ASSERT_TRUE(app);
            EXPECT_FALSE(app->Visible());
        }
    }
    ObjectRegistry::instance().reset();
}

// Beyond the text checked above, the not-installed notice is a single message with its own title
// and an information icon.
TEST(EngineDetection, NothingInstalledTellsOnceWithItsTitle) {
    for (const char* id : {kEtId, kKetId, kExcelId}) ObjectRegistry::instance().refuse(id);
    runs::ScriptedUi ui;
    EngineInfo info;
    std::shared_ptr<Application> app;
    DetectEngine(app, info, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "温馨提示");
    EXPECT_EQ(ui.messages[0].icon, Icon::Information);
    ObjectRegistry::instance().reset();
}

// Sections separated by "|" are read as description and pattern pairs. The semicolons between
// patterns become spaces, and pairs are joined with ";;". A trailing "|" is optional. A
// description that already carries its patterns in parentheses does not get them again, and a lone
// description is kept as it is.
TEST(FileDialogFilter, TranslatesToTheQtForm) {
    const std::pair<const char*, const char*> rows[] = {
        {"Excel (*.xls;*.xlsx)|*.xls;*.xlsx|", "Excel (*.xls *.xlsx)"},
        {"Excel (*.xls;*.xlsx)|*.xls;*.xlsx", "Excel (*.xls *.xlsx)"},  // no trailing "|"
        {"Excel|*.xlsx|All|*.*|", "Excel (*.xlsx);;All (*.*)"},
        {"Excel (*.xls;*.xlsx)", "Excel (*.xls *.xlsx)"},
    };
    for (const auto& [in, out] : rows) EXPECT_EQ(qtFileFilter(in), out) << in;
}

// Qt's standard texts are translated like the program's own: no "Look in", "Open", "Cancel".
TEST(FileDialogTexts, LabelsAndButtonsAreChinese) {
    // Both the open and the save form of the dialog are checked.
    for (bool saveMode : {false, true}) {
        auto dialog = makeFileDialog(saveMode, "请选择表格文件", "Excel 文件(*.xls;*.xlsx)|*.xls;*.xlsx");
        dialog->show();
        QCoreApplication::processEvents();
        // True if any character falls in the CJK Unified Ideographs block, U+4E00 to U+9FFF.
        auto chinese = [](const QString& s) {
            for (QChar c : s)
                if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
            return false;
        };
        int checked = 0;
        for (auto* label : dialog->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty() && !label->text().contains('/')) {
                EXPECT_TRUE(chinese(label->text())) << label->text().toStdString();
                ++checked;
            }
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->isVisible() && !button->text().isEmpty()) {
                EXPECT_TRUE(chinese(button->text())) << button->text().toStdString();
                ++checked;
            }
        // The count guards against passing because no visible label or button was found at all.
        EXPECT_GE(checked, 4);  // 查看、文件名称、文件类型, 打开/保存, 取消
        dialog->close();
    }
}

// Dates and file types in the file dialog are Chinese whatever the system's locale (the tests
// start as the program does).
TEST(FileDialogTexts, DatesAndTypesAreChinese) {
    lorvane::testing::ScratchDir dir("dialog-locale");
    // One byte is written so that the dialog lists a real file.
    std::ofstream(dir.path("名单.xlsx")) << "x";
    auto dialog = makeFileDialog(false, "请选择表格文件", "Excel 文件(*.xls;*.xlsx)|*.xls;*.xlsx");
    dialog->setDirectory(QString::fromStdString(dir.dir().string()));
    dialog->show();
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QString file = QString::fromStdString(dir.path("名单.xlsx"));
    // QFileSystemModel fills itself in asynchronously. This waits until the file's row exists and
    // its column 3, the modification date, has text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(file).isValid() && !model->index(file, 3).data().toString().isEmpty(); }));
    const QDateTime modified = QFileInfo(file).lastModified();
    // The date must be in the Chinese/China short format, whatever the system locale is. Column 2,
    // the file type, must contain at least one Chinese character.
    EXPECT_EQ(model->index(file, 3).data().toString(), QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat));
    const QString type = model->index(file, 2).data().toString();
    EXPECT_TRUE(std::any_of(type.begin(), type.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }))
        << type.toStdString();
    dialog->close();
}

// A failure inside a window's handler is a Chinese message through the session's UI, and the
// window goes on working; an exception never leaves the Qt slot.
TEST_F(DesktopTest, AHandlerThatThrowsIsReportedAndTheWindowStaysUsable) {
    // The handler throws an AutomationError on the first click, std::bad_alloc on the second, and
    // nothing on the third. All three real clicks must reach it, and exactly two messages must
    // appear.
    auto* form = new Form("试验", QStringLiteral("试验"), 300, 200);
    auto* button = form->button("确定", QStringLiteral("确  定"), 10, 10, 100, 30);
    int clicks = 0;
    form->onClick(button, [&] {
        if (++clicks == 1) throw AutomationError(errc::kMethodFailed, "工作表已被删除。");
        if (clicks == 2) throw std::bad_alloc();
    });
    form->show();
    for (int i = 0; i < 3; ++i) QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 3);
    ASSERT_EQ(ui.messages.size(), 2u);
    // rfind with position 0 returning 0 is a starts-with test: the automation error's text follows
    // a fixed prefix.
    EXPECT_EQ(ui.messages[0].text.rfind("操作没有完成：工作表已被删除。", 0), 0u) << ui.messages[0].text;
    EXPECT_NE(ui.messages[1].text.find("内存不足"), std::string::npos);
    delete form;
}

// The running notice shows what the run reports, and its 取消 (clicked as a user does, while the
// run asks between two steps) is what the run sees as a stop; the notice then says it is stopping
// and takes no further progress text.
TEST_F(DesktopTest, RunningNoticeShowsProgressAndTakesACancelClick) {
    // The service is bound to the fixture's session, so the notice it shows can be found through
    // session->find.
    QtUiService qtUi;
    qtUi.setSession(session.get());
    qtUi.showRunningNotice();
    auto* notice = session->find<RunningNoticeWindow>();
    ASSERT_NE(notice, nullptr);
    auto* progress = child<QLabel>(notice, "进度");
    auto* cancel = child<QPushButton>(notice, "取消");
    qtUi.showProgress("正在读取 3/120：第03分公司.xlsx");
    EXPECT_EQ(progress->text(), QStringLiteral("正在读取 3/120：第03分公司.xlsx"));
    EXPECT_EQ(child<QLabel>(notice, "Label1")->text(), QStringLiteral("正在运行中，请稍等……"));
    EXPECT_FALSE(qtUi.cancelRequested());

    // After a real click on 取消, a stop is requested and the button is disabled. Later progress
    // text is replaced by the stopping text, and hiding the notice removes the window and clears
    // the request.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(qtUi.cancelRequested());
    EXPECT_FALSE(cancel->isEnabled());
    qtUi.showProgress("正在读取 4/120：第04分公司.xlsx");
    EXPECT_EQ(progress->text(), QStringLiteral("正在停止，请稍等……"));
    qtUi.hideRunningNotice();
    EXPECT_EQ(session->find<RunningNoticeWindow>(), nullptr);
    EXPECT_FALSE(qtUi.cancelRequested());  // no notice, no stop
}

// Opening with the desktop's program answers whether a program took the file (xdg-open's exit
// status), and a refusal reaches the user with the path, from any road that opens something.
TEST_F(DesktopTest, OpeningWithTheDesktopSaysWhenNothingCouldOpen) {
    // A fake xdg-open goes into a per-pid directory that becomes the whole PATH. Its exit status
    // is rewritten for each run, and openWithShell must return true only for status 0. PATH is
    // restored before the window part of the test.
    const std::filesystem::path bin = std::filesystem::temp_directory_path() / ("fake-opener-" + std::to_string(::getpid()));
    std::filesystem::create_directories(bin);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    QtUiService qtUi;
    for (int status : {0, 3, 4}) {
        {
            // The script is written inside a block so the stream is closed before it is made
            // executable and run.
            std::ofstream script(bin / "xdg-open");
            script << "#!/bin/sh\nexit " << status << "\n";
        }
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        EXPECT_EQ(qtUi.openWithShell("/tmp/分表/"), status == 0) << status;
    }
    ::setenv("PATH", oldPath.c_str(), 1);
    std::filesystem::remove_all(bin);

    // With the scripted UI told that opening fails, a real click on jiaocheng records one opened
    // path. It also shows one message that starts with the refusal naming that path and points the
    // user to the file manager.
    ui.openFails = true;
    QTest::mouseClick(child<QPushButton>(main, "jiaocheng"), Qt::LeftButton);
    ASSERT_EQ(ui.opened.size(), 1u);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.rfind("无法打开“" + ui.opened[0] + "”", 0), 0u) << ui.messages[0].text;
    EXPECT_NE(ui.messages[0].text.find("请在文件管理器中找到它"), std::string::npos);
}

// folderPart keeps everything up to and including the last separator, "\" or "/". A bare file name
// gives an empty string.
TEST(OutputLocation, KeepsTheFolderWithItsSeparator) {
    EXPECT_EQ(folderPart("D:\\out\\result.xlsx"), "D:\\out\\");
    EXPECT_EQ(folderPart("/home/wang/out/result.xlsx"), "/home/wang/out/");
    EXPECT_EQ(folderPart("result.xlsx"), "");
}

}  // namespace
}  // namespace lorvane::shell::testing
