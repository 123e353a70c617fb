#pragma once
// The small windows: the splash, the running notice, the welcome and farewell windows, and
// the example windows that show an options window filled in.
#include <QPixmap>
#include <string>

#include "shell/Form.h"

namespace lorvane::shell {

class Session;

class SplashWindow : public Form {
    Q_OBJECT
public:
    static constexpr const char* kName = "正在启动";
    explicit SplashWindow(Session&);
};

// Shown while a run works: its own text, what the run is doing now, and 取消, which asks the
// run to stop at its next safe point. Modal, so that nothing else takes input meanwhile.
class RunningNoticeWindow : public Form {
    Q_OBJECT
public:
    static constexpr const char* kName = "运行提示";
    explicit RunningNoticeWindow(Session&);
    void setProgress(const QString& text);
    bool cancelRequested() const { return cancelRequested_; }

private:
    bool cancelRequested_ = false;
};

class WelcomeWindow : public Form {
    Q_OBJECT
public:
    static constexpr const char* kName = "欢迎页面";
    explicit WelcomeWindow(Session&);
};

class PopupWindow : public Form {
    Q_OBJECT
public:
    static constexpr const char* kName = "弹窗";
    explicit PopupWindow(Session&);
};

// The picture of the options window of the registered example `name`, filled in.
QPixmap renderExample(Session& session, const std::string& name);

// A picture of an options window filled in with a realistic example, and notes.
class ExampleWindow : public Form {
    Q_OBJECT
public:
    ExampleWindow(const char* name, const QString& caption, const QPixmap& picture, const QStringList& notes);
    // The registered example `name` with its caption and notes.
    ExampleWindow(const std::string& name, Session& session);
    // Beside `owner`, where the screen has room, without taking the focus.
    void showBeside(QWidget* owner);
};

}  // namespace lorvane::shell
