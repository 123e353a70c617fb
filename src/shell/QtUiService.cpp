/*
 * Puts the program's UiService on Qt: message boxes whose Chinese button texts map to and from
 * Answer values, non-native file dialogs, the running notice window reached through the Session,
 * and opening of files or URLs through xdg-open when it is installed. The notice, progress, cancel
 * and exit methods all go through session_, and they do nothing or return false while no session
 * is set. UiAlertService turns the spreadsheet applications' questions into message() calls and
 * maps runs::Answer back to AlertService::Answer. Boxes and dialogs are kept on top so they stay
 * in front of the options windows.
 */
#include "shell/QtUiService.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include "shell/FileDialog.h"
#include "shell/InfoWindows.h"
#include "shell/Session.h"

namespace lorvane::shell {

// Builds a modal box from m, runs it, and maps the clicked button back to an Answer.
Answer QtUiService::message(const Message& m) {
    QMessageBox box;
    box.setWindowTitle(qs(m.title));
    box.setText(qs(m.text));
    switch (m.icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    // addButton returns the new button, so Qt's own text can be replaced with the Chinese one; &Y
    // and &N give Alt+Y and Alt+N.
    auto add = [&](QMessageBox::StandardButton b, const char* text) {
        box.addButton(b)->setText(QString::fromUtf8(text));
    };
    switch (m.buttons) {
    case Buttons::Ok: add(QMessageBox::Ok, "确定"); break;
    case Buttons::YesNo:
        add(QMessageBox::Yes, "是(&Y)");
        add(QMessageBox::No, "否(&N)");
        break;
    case Buttons::YesNoCancel:
        add(QMessageBox::Yes, "是(&Y)");
        add(QMessageBox::No, "否(&N)");
        add(QMessageBox::Cancel, "取消");
        break;
    }
    switch (m.defaultButton) {
    case Answer::Ok: box.setDefaultButton(QMessageBox::Ok); break;
    case Answer::Yes: box.setDefaultButton(QMessageBox::Yes); break;
    case Answer::No: box.setDefaultButton(QMessageBox::No); break;
    case Answer::Cancel: box.setDefaultButton(QMessageBox::Cancel); break;
    }
    // Escape answers Cancel on a three-button box and No on a yes/no box; an OK-only box keeps
    // Qt's own Escape handling.
    if (m.buttons != Buttons::Ok) box.setEscapeButton(m.buttons == Buttons::YesNoCancel ? QMessageBox::Cancel : QMessageBox::No);
    // Options windows stay on top; so must their messages.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // Ok, and any result other than Yes, No or Cancel, maps to what dismissing the box would mean:
    // Ok for Buttons::Ok, Cancel for YesNoCancel, No for YesNo.
    default: return m.buttons == Buttons::Ok ? Answer::Ok : (m.buttons == Buttons::YesNoCancel ? Answer::Cancel : Answer::No);
    }
}

// qtFileFilter turns the "description (*.xlsx)|..." filter into Qt's form. AcceptOpen with
// ExistingFile lets the user pick only an existing file, while AcceptSave with AnyFile also takes
// a new name.
std::unique_ptr<QFileDialog> makeFileDialog(bool saveMode, const std::string& title, const std::string& filter) {
    auto dialog = std::make_unique<QFileDialog>(nullptr, qs(title), QString(), qs(qtFileFilter(filter)));
    dialog->setAcceptMode(saveMode ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saveMode ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt's own dialog speaks the program's Chinese; a desktop's native one follows the system.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return dialog;
}

std::string QtUiService::fileDialog(bool saveMode, const std::string& title, const std::string& filter,
                                    const std::string& start) {
    auto dialog = makeFileDialog(saveMode, title, filter);
    // A start that is a folder opens in that folder. Any other start, including a file that does
    // not exist yet, opens its folder with its file name preselected.
    if (!start.empty()) {
        const QFileInfo at(qs(start));
        if (at.isDir()) {
            dialog->setDirectory(at.absoluteFilePath());
        } else {
            dialog->setDirectory(at.absolutePath());
            dialog->selectFile(at.fileName());
        }
    }
    // Cancelling, or accepting with nothing selected, gives an empty string.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
    return ss(dialog->selectedFiles().front());
}

// repaint and processEvents draw the notice at once, before the caller's work blocks the event
// loop; user input stays queued during this call.
void QtUiService::showRunningNotice() {
    if (!session_) return;
    auto* w = session_->load<RunningNoticeWindow>();
    w->show();
    w->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtUiService::hideRunningNotice() {
    if (session_) session_->unload<RunningNoticeWindow>();
}

// A notice that exists but is hidden counts as not shown.
bool QtUiService::runningNoticeShown() {
    auto* notice = session_ ? session_->find<RunningNoticeWindow>() : nullptr;
    return notice && notice->isVisible();
}

void QtUiService::scheduleExit() {
    if (session_) session_->ScheduleExit();
}

// A target containing :// is taken as a URL and anything else as a local path; local files reach
// xdg-open as plain paths.
bool QtUiService::openWithShell(const std::string& target) {
    const QString t = qs(target);
    const QUrl url = t.contains("://") ? QUrl(t) : QUrl::fromLocalFile(t);
    // xdg-open tells whether a program took the file; QDesktopServices only whether xdg-open started.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) return QDesktopServices::openUrl(url);
    // No parent: the program it starts must outlive this one, and a QProcess kills its child when deleted.
    auto* process = new QProcess;
    process->start(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
    // The opener gets three seconds to start and three more to finish; if it fails to start, the
    // process is deleted and false is returned.
    if (!process->waitForStarted(3000)) {
        delete process;
        return false;
    }
    if (process->waitForFinished(3000)) {
        // Only a normal exit with code 0 counts as opened.
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return opened;
    }
    // Still running: on some desktops xdg-open waits for the program it started.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}

long long QtUiService::nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// Does nothing unless the notice window already exists, so showRunningNotice must come first.
void QtUiService::showProgress(const std::string& text) {
    auto* notice = session_ ? session_->find<RunningNoticeWindow>() : nullptr;
    if (!notice) return;
    notice->setProgress(qs(text));
    // The notice is modal: of the user's input only its 取消 is taken here.
    QApplication::processEvents();
}

// Events are pumped first, so a pending click on 取消 reaches the notice before its flag is read.
bool QtUiService::cancelRequested() {
    auto* notice = session_ ? session_->find<RunningNoticeWindow>() : nullptr;
    if (!notice) return false;
    QApplication::processEvents();
    return notice->cancelRequested();
}

// Yes is the default; No stays No, and anything else, including closing the box, counts as Cancel.
AlertService::Answer UiAlertService::askSaveChanges(const std::string& workbookName) {
    switch (ui_.message(Message{"是否保存对“" + workbookName + "”的更改？", kProgramTitle, Buttons::YesNoCancel,
                                Icon::Exclamation, runs::Answer::Yes})) {
    case runs::Answer::Yes: return Answer::Yes;
    case runs::Answer::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

// No is the default, so Enter keeps the sheet; only Yes confirms the deletion.
bool UiAlertService::confirmDeleteSheet(const std::string& sheetName) {
    return ui_.message(Message{"将永久删除工作表“" + sheetName + "”，是否继续？", kProgramTitle, Buttons::YesNo,
                               Icon::Exclamation, runs::Answer::No}) == runs::Answer::Yes;
}

// No is the default; only Yes lets the file be replaced.
bool UiAlertService::confirmReplaceFile(const std::string& path) {
    return ui_.message(Message{"文件“" + path + "”已存在，是否替换？", kProgramTitle, Buttons::YesNo,
                               Icon::Exclamation, runs::Answer::No}) == runs::Answer::Yes;
}

// The suggested name is not passed on, so the save dialog starts with no file preselected.
std::string UiAlertService::askSaveAsPath(const std::string&) {
    return ui_.fileDialog(true, "另存为", kWorkbookFilter);
}

}  // namespace lorvane::shell
