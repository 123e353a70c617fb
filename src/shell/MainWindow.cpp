/*
 * Builds the main window from the OperationTable: one button per registered operation, stacked in
 * place order, then the description area, the tutorial picture, and the about, tutorial and exit
 * buttons. Hover texts are bound as MouseMove handlers, so moving over a button rewrites the
 * description area, and moving over the free surface restores the idle text and hides the picture.
 * Leaving always goes through scheduleExit, which the Session also holds. The window hides, Timer1
 * counts down, and then the farewell popup shows and the window unloads.
 */
#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>

#include "shell/EngineDetection.h"
#include "shell/InfoWindows.h"
#include "shell/Operations.h"
#include "shell/RunServices.h"
#include "shell/Session.h"

namespace lorvane::shell {

namespace {

const char* const kIdleText = "     请将鼠标移动到按钮上查看功能说明！";

// The description area's texts of the program's own buttons (the operations bring theirs).
struct Hover {
    const char* button;
    const char* text;
    int points;
};

const Hover kHovers[] = {
    {"exit", "     点击【关闭】按钮，退出程序！", 25},
    {"关于", "     点击【关于】按钮，了解相关信息！", 25},
};

}  // namespace

MainWindow::MainWindow(Session& session)
    : Form(kName, QStringLiteral("Lorvane公办助手 V2.1"), 900, 640), session_(session) {
    buildControls();
    session_.setMainWindow(this, [this] { scheduleExit(); });
}

void MainWindow::buildControls() {
    auto* heading = label("Label1", QStringLiteral("常用办公助手合集"), 0, 14, 900, 50, 24);
    heading->setAlignment(Qt::AlignCenter);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);

    // One button per registered operation, in its place.
    const std::vector<OperationEntry> operations = OperationTable::instance().operations();
    // Buttons start at y 84 and step by 62 (52 high plus a gap of 10), so the fifth operation sits
    // at 84 + 4×62 = 332.
    int y = 84;
    for (const OperationEntry& op : operations) {
        button(op.button, QString::fromUtf8(op.caption), 40, y, 300, 52, 14);
        y += 62;
    }

    description_ = label("说明", QString(), 370, 84, 490, 362, 28);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description_->setFrameShape(QFrame::StyledPanel);
    description_->setMargin(8);

    picture_ = new QFrame(this);
    picture_->setObjectName("Picture1");
    picture_->setGeometry(40, 462, 150, 150);
    image_ = new QLabel(picture_);
    image_->setObjectName("Image1");
    image_->setGeometry(0, 0, 150, 150);
    image_->setPixmap(tutorialPicture(150));
    picture_->setVisible(false);

    label("查看", QStringLiteral("查看说明"), 200, 470, 260, 30, 14);
    label("Label5", QStringLiteral("1、请点击按钮进入相应的教程链接。"), 200, 510, 300, 28, 11);
    label("Label6", QStringLiteral("2、扫一扫左侧二维码进入教程链接。"), 200, 545, 300, 28, 11);
    button("jiaocheng", QStringLiteral("使用教程"), 520, 500, 110, 50, 13);
    button("关于", QStringLiteral("关  于"), 640, 500, 100, 50, 13);
    button("exit", QStringLiteral("关  闭"), 750, 500, 110, 50, 13);

    timer_ = new QTimer(this);
    timer_->setObjectName("Timer1");
    connect(timer_, &QTimer::timeout, this, [this] { tick(); });

    auto describedBy = [this](const char* button, const char* text, int points) {
        // Each hover text is converted to a QString once, when it is bound. describe later applies
        // it at the button's own point size.
        onMouseMove(control(button), [this, text = QString::fromUtf8(text), points] { describe(text, points); });
    };
    for (const OperationEntry& op : operations) describedBy(op.button, op.hover, op.hoverPoints);
    for (const auto& h : kHovers) describedBy(h.button, h.text, h.points);
    onMouseMove(control("jiaocheng"), [this] {
        picture_->setVisible(true);
        image_->setVisible(true);
    });
    onMouseMove(this, [this] {
        picture_->setVisible(false);
        describe(QString::fromUtf8(kIdleText), 28);
    });

    // Each click handler captures its own copy of the entry's open function. The operations vector
    // is a local copy and is gone once buildControls returns.
    for (const OperationEntry& op : operations) onClick(control(op.button), [this, open = op.open] { open(session_); });
    onClick(control("关于"), [this] { about(); });
    onClick(control("jiaocheng"), [this] { tutorial(); });
    onClick(control("exit"), [this] { scheduleExit(); });
}

void MainWindow::describe(const QString& text, int points) {
    description_->setVisible(true);
    description_->setText("\n" + text);
    QFont f = description_->font();
    f.setPointSize(points);
    description_->setFont(f);
}

void MainWindow::load() {
    auto* splash = session_.load<SplashWindow>();
    splash->show();
    // repaint paints the splash now rather than at the next pass of the event loop, so it is
    // already drawn when the engine detection starts.
    splash->repaint();
    picture_->setVisible(false);
    describe(QString::fromUtf8(kIdleText), 28);
    session_.detectEngine();
    session_.unload<SplashWindow>();
}

void MainWindow::about() { session_.load<WelcomeWindow>()->show(); }

QString MainWindow::tutorialPage() {
    // The page ships inside the program; the browser needs it as a file.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Without a cache location, a lorvane folder under the temp path is used, and mkpath creates
    // it when missing.
    if (dir.isEmpty()) dir = QDir::tempPath() + "/lorvane";
    QDir().mkpath(dir);
    QString target = dir + "/jiaocheng.html";
    QFile source(":/tutorial/jiaocheng.html");
    // If either file fails to open, the result is an empty string, which tutorial reports instead
    // of opening anything. Truncating on each call makes the copy match the embedded page.
    if (!source.open(QIODevice::ReadOnly)) return {};
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    out.write(source.readAll());
    return target;
}

void MainWindow::tutorial() {
    QString page = tutorialPage();
    if (page.isEmpty()) {
        session_.ui.inform("无法打开使用教程。");
        return;
    }
    session_.ui.openOrSay(ss(page));
}

void MainWindow::scheduleExit() {
    // The window hides at once. The countdown then runs 60 one-second ticks, so the popup appears
    // and the window unloads about a minute later.
    hide();
    exitCountdown_ = 60;
    timer_->setInterval(1000);
    timer_->start();
}

void MainWindow::tick() {
    // The first check keeps the countdown from going below zero. The timer stops, and the popup
    // and unload happen, only on the tick that reaches zero, which is the 60th after scheduleExit.
    if (exitCountdown_ > 0) --exitCountdown_;
    if (exitCountdown_ > 0) return;
    timer_->stop();
    session_.load<PopupWindow>()->show();
    unload();
}

QPixmap tutorialPicture(int size) {
    // Draws the card in proportion to size: a rounded border, an open book whose two halves have
    // three lines each, and two captions. At size 150 the book spans 30 to 120 across and 27 to 84
    // down.
    QPixmap pm(size, size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 90, 160), 3));
    p.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 10, 10);
    // An open book.
    QRectF book(size * 0.2, size * 0.18, size * 0.6, size * 0.38);
    p.setBrush(QColor(220, 235, 250));
    p.drawRect(QRectF(book.left(), book.top(), book.width() / 2, book.height()));
    p.drawRect(QRectF(book.center().x(), book.top(), book.width() / 2, book.height()));
    p.setPen(QPen(QColor(30, 90, 160), 2));
    for (int i = 1; i <= 3; ++i) {
        qreal y = book.top() + book.height() * i / 4.0;
        p.drawLine(QPointF(book.left() + 6, y), QPointF(book.center().x() - 6, y));
        p.drawLine(QPointF(book.center().x() + 6, y), QPointF(book.right() - 6, y));
    }
    QFont f = p.font();
    f.setPixelSize(size / 7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 90, 160));
    p.drawText(QRectF(0, size * 0.62, size, size * 0.18), Qt::AlignCenter, QStringLiteral("使用教程"));
    f.setPixelSize(size / 12);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRectF(0, size * 0.8, size, size * 0.12), Qt::AlignCenter, QStringLiteral("点击按钮打开"));
    return pm;
}

}  // namespace lorvane::shell
