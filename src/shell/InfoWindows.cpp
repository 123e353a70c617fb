/*
 * Builds the program's small fixed-layout windows on Form: the start-up splash, the modal running
 * notice with its cancel flag, the welcome text, the farewell popup, and the example windows that
 * show a picture of a filled-in options window. Each constructor places its controls at fixed
 * coordinates and binds its clicks through Form. An example window's picture, caption and notes
 * all come from the ExampleEntry that the OperationTable holds under its name.
 */
#include "shell/InfoWindows.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "shell/Operations.h"
#include "shell/Session.h"

namespace lorvane::shell {

namespace {

// Makes the label through Form::label, so it gets the form's naming and point size, and then
// centres its text.
QLabel* centered(Form& f, const char* name, const QString& text, int x, int y, int w, int h, int points) {
    QLabel* l = f.label(name, text, x, y, w, h, points);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

SplashWindow::SplashWindow(Session&) : Form(kName, QStringLiteral("正在启动……"), 420, 140) {
    centered(*this, "Label1", QStringLiteral("正在启动中，请稍等……"), 0, 0, 420, 140, 16);
    makeTopMost();
}

RunningNoticeWindow::RunningNoticeWindow(Session&) : Form(kName, QStringLiteral("运行提示"), 420, 190) {
    centered(*this, "Label1", QStringLiteral("正在运行中，请稍等……"), 0, 10, 420, 80, 16);
    QLabel* progress = centered(*this, "进度", QString(), 10, 90, 400, 40, 10);
    progress->setWordWrap(true);
    QPushButton* cancel = button("取消", QStringLiteral("取  消"), 160, 140, 100, 36);
    // Cancel only raises a flag that the run reads through cancelRequested(). The button is
    // disabled so it cannot be pressed twice, and the progress line shows the stopping text.
    onClick(cancel, [this, cancel, progress] {
        cancelRequested_ = true;
        cancel->setEnabled(false);
        progress->setText(QStringLiteral("正在停止，请稍等……"));
    });
    setWindowModality(Qt::ApplicationModal);
    makeTopMost();
}

void RunningNoticeWindow::setProgress(const QString& text) {
    // After a cancel, the label keeps its stopping text: later progress reports from the run are
    // dropped rather than written over it.
    if (!cancelRequested_) control<QLabel>("进度")->setText(text);
}

WelcomeWindow::WelcomeWindow(Session&) : Form(kName, QStringLiteral("欢迎使用"), 560, 420) {
    QLabel* h = centered(*this, "Label1", QStringLiteral("欢迎使用Lorvane办公助手 V2.1"), 0, 20, 560, 40, 18);
    QFont f = h->font();
    f.setBold(true);
    h->setFont(f);
    QLabel* body = label("Label2",
                         QStringLiteral("本程序为常用办公助手合集，可一键完成以下表格操作：\n"
                                        "· 汇总本工作薄各分表到总表；\n"
                                        "· 汇总或合计一个文件夹内各工作薄的数据；\n"
                                        "· 根据名称将总表拆分成分表或单个工作薄；\n"
                                        "· 提取指定列的数据到新表；\n"
                                        "· 对比两个表格的数据，或从另一个表格查询并填充数据。\n\n"
                                        "使用前请保存好正在编辑的表格，运行时程序会关闭表格程序。"),
                         40, 80, 480, 250, 12);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    button("确定", QStringLiteral("确  定"), 210, 350, 140, 44, 12);
    onClick(control("确定"), [this] { unload(); });
}

PopupWindow::PopupWindow(Session& session) : Form(kName, QStringLiteral("温馨提示"), 460, 220) {
    centered(*this, "Label1", QStringLiteral("感谢使用Lorvane办公助手！"), 0, 30, 460, 40, 18);
    // The reminder to save only while a workbook is left open in a window.
    centered(*this, "Label2",
             session.workbooksOpen() ? QStringLiteral("处理结果已留在表格窗口中，请记得保存。") : QStringLiteral("欢迎下次使用！"),
             0, 80, 460, 40, 12);
    button("确定", QStringLiteral("确  定"), 160, 150, 140, 44, 12);
    onClick(control("确定"), [this] { unload(); });
    makeTopMost();
}

// ---- example windows ----

ExampleWindow::ExampleWindow(const char* name, const QString& caption, const QPixmap& picture, const QStringList& notes)
    : Form(name, caption, 10, 10) {
    // The pixmap's size is in device pixels, and dividing by its ratio gives layout units; a
    // picture 1240 pixels wide at ratio 2 takes 620 units.
    const int w = picture.width() / picture.devicePixelRatio();
    const int h = picture.height() / picture.devicePixelRatio();
    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setPixmap(picture);
    image->setGeometry(10, 10, w, h);
    image->setFrameShape(QFrame::Box);
    // The notes start 10 units below the picture, and each takes a 44-high label plus a 2-unit
    // gap. Two notes under a 300-high picture end at 320 + 92 = 412, so the window is 420 high.
    int y = h + 20;
    int i = 0;
    for (const QString& n : notes) {
        QLabel* l = label(QStringLiteral("Label%1").arg(++i).toUtf8().constData(), n, 14, y, w - 8, 44, 11);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        y += 46;
    }
    setFixedSize(w + 20, y + 8);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ExampleWindow::showBeside(QWidget* owner) {
    QRect screen = owner->screen() ? owner->screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    QRect o = owner->frameGeometry();
    int x = o.right() + 8;
    if (x + width() > screen.right()) x = std::max(screen.left(), o.left() - width() - 8);
    // The top follows the owner's top but stays inside the screen. The max keeps the upper bound
    // at least the screen top when the window is taller than the screen, so clamp's bounds stay in
    // order.
    int y = std::clamp(o.top(), screen.top(), std::max(screen.top(), screen.bottom() - height()));
    move(x, y);
    show();
}

QPixmap renderExample(Session& session, const std::string& name) {
    const ExampleEntry* example = OperationTable::instance().example(name);
    if (!example) return {};
    std::unique_ptr<Form> w = example->filledWindow(session);
    // The unique_ptr owns the window, so delete-on-close is turned off and only the unique_ptr
    // frees it.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    QPixmap full = w->grab();
    return full.scaledToWidth(std::min(full.width(), 620), Qt::SmoothTransformation);
}

namespace {

QString captionOf(const std::string& name) {
    const ExampleEntry* e = OperationTable::instance().example(name);
    // When no example is registered under the name, the name itself becomes the caption.
    return QString::fromUtf8(e ? e->caption : name.c_str());
}

QStringList notesOf(const ExampleEntry* e) {
    QStringList notes;
    if (e)
        for (const char* n : e->notes)
            if (n) notes << QString::fromUtf8(n);
    return notes;
}

}  // namespace

ExampleWindow::ExampleWindow(const std::string& name, Session& session)
    : ExampleWindow(name.c_str(), captionOf(name), renderExample(session, name), notesOf(OperationTable::instance().example(name))) {}

}  // namespace lorvane::shell
