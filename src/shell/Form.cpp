/*
 * Builds fixed-size windows out of placed controls and sends their events to lists of handlers
 * kept per control. The on* methods connect the Qt signal or install the event filter only on a
 * control's first registration, and run calls the whole list under runGuarded. runGuarded catches
 * every exception from handler code and shows it through a replaceable reporter or a critical
 * message box. unload and closeEvent share the unloading_ and gone_ flags: the gone handler runs
 * once, and the close handler can veto a close by the user.
 */
#include "shell/Form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <new>

#include "base/AutomationError.h"
#include "shell/RunServices.h"

namespace lorvane::shell {

Form::Form(const char* name, const QString& caption, int width, int height, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QString::fromUtf8(name));
    setWindowTitle(caption);
    setFixedSize(width, height);
    // Closing deletes the form, so a raw pointer kept to it dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // Mouse tracking makes mouseMoveEvent arrive without a button pressed.
    setMouseTracking(true);
}

static void place(QWidget* w, const char* name, int x, int y, int width, int height) {
    w->setObjectName(QString::fromUtf8(name));
    w->setGeometry(x, y, width, height);
}

QLabel* Form::label(const char* name, const QString& text, int x, int y, int w, int h, int points, QWidget* parent) {
    // With no parent given, the form is the parent; a group box from frame can be passed instead,
    // and x, y are then relative to it.
    auto* l = new QLabel(text, parent ? parent : this);
    place(l, name, x, y, w, h);
    QFont f = l->font();
    f.setPointSize(points);
    l->setFont(f);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

QPushButton* Form::button(const char* name, const QString& text, int x, int y, int w, int h, int points,
                          QWidget* parent) {
    auto* b = new QPushButton(text, parent ? parent : this);
    place(b, name, x, y, w, h);
    QFont f = b->font();
    f.setPointSize(points);
    b->setFont(f);
    // With autoDefault off, a button does not become the default button when it takes the focus.
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Form::textBox(const char* name, int x, int y, int w, int h, QWidget* parent) {
    auto* e = new QLineEdit(parent ? parent : this);
    place(e, name, x, y, w, h);
    return e;
}

QComboBox* Form::combo(const char* name, const QStringList& items, const QString& text, int x, int y, int w, int h,
                       QWidget* parent) {
    auto* c = new QComboBox(parent ? parent : this);
    place(c, name, x, y, w, h);
    // The user may type any text, but typed text is never added to the list of items.
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setEditText(text);
    return c;
}

QCheckBox* Form::check(const char* name, const QString& text, int x, int y, int w, int h, QWidget* parent) {
    auto* c = new QCheckBox(text, parent ? parent : this);
    place(c, name, x, y, w, h);
    return c;
}

QGroupBox* Form::frame(const char* name, const QString& text, int x, int y, int w, int h) {
    auto* g = new QGroupBox(text, this);
    place(g, name, x, y, w, h);
    return g;
}

namespace {

std::function<void(const std::string&)>& failureReporter() {
    // A function-local static: one reporter for all forms, empty until setFailureReporter sets it.
    static std::function<void(const std::string&)> report;
    return report;
}

void reportFailure(const std::string& text) {
    if (failureReporter()) failureReporter()(text);
    else QMessageBox::critical(nullptr, QString::fromUtf8(kProgramTitle), QString::fromStdString(text));
}

std::string failureText(const std::exception* e) {
    // A null exception, as passed from catch (...), keeps this text.
    std::string what = "未知错误。";
    if (auto* automation = dynamic_cast<const AutomationError*>(e)) what = automation->description();
    else if (dynamic_cast<const std::bad_alloc*>(e)) what = "内存不足。";
    else if (e) what = e->what();
    return "操作没有完成：" + what + "\n\n程序可以继续使用，请检查输入后重试。";
}

}  // namespace

// Affects every form; an empty function brings back the message box.
void Form::setFailureReporter(std::function<void(const std::string&)> report) { failureReporter() = std::move(report); }

// An exception must not leave a Qt slot or event handler: it would end the program, and with
// it whatever is unsaved.
void runGuarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        reportFailure(failureText(&e));
    } catch (...) {
        // Exceptions not derived from std::exception are caught too, with the unknown-error text.
        reportFailure(failureText(nullptr));
    }
}

// The controls are deleted after the window's own members: an editable combo box that loses the
// focus then still reports its text, and no handler may run on what is left of the window.
Form::~Form() { destroying_ = true; }

void Form::run(std::map<QObject*, std::vector<std::function<void()>>>& table, QObject* w) {
    if (destroying_) return;
    auto it = table.find(w);
    // A control with no handlers registered in this table does nothing.
    if (it == table.end()) return;
    auto handlers = it->second;  // a handler may unload the window
    // All handlers run in one guarded call, so an exception in one skips the rest of the list but
    // the program goes on.
    runGuarded([&] {
        for (auto& f : handlers) f();
    });
}

void Form::onClick(QWidget* w, std::function<void()> f) {
    bool first = click_.find(w) == click_.end();
    click_[w].push_back(std::move(f));
    // Later registrations only add to the list: two onClick calls on one button make one
    // connection, and both handlers run on each click.
    if (!first) return;
    // Other widget types get no connection, but their handlers are still kept and fireClick can
    // run them.
    if (auto* b = qobject_cast<QPushButton*>(w)) connect(b, &QPushButton::clicked, this, [this, w] { run(click_, w); });
    else if (auto* c = qobject_cast<QComboBox*>(w))
        connect(c, &QComboBox::activated, this, [this, w] { run(click_, w); });
    else if (auto* x = qobject_cast<QCheckBox*>(w))
        connect(x, &QCheckBox::clicked, this, [this, w] { run(click_, w); });
}

void Form::onChange(QWidget* w, std::function<void()> f) {
    bool first = change_.find(w) == change_.end();
    change_[w].push_back(std::move(f));
    if (!first) return;
    // textChanged is emitted for setText as well, so setTextOf also runs change handlers.
    if (auto* e = qobject_cast<QLineEdit*>(w)) connect(e, &QLineEdit::textChanged, this, [this, w] { run(change_, w); });
    else if (auto* c = qobject_cast<QComboBox*>(w))
        connect(c, &QComboBox::editTextChanged, this, [this, w] { run(change_, w); });
}

void Form::onLostFocus(QWidget* w, std::function<void()> f) {
    // The form's eventFilter receives this control's FocusOut events.
    if (lostFocus_.find(w) == lostFocus_.end()) w->installEventFilter(this);
    lostFocus_[w].push_back(std::move(f));
}

void Form::onMouseMove(QWidget* w, std::function<void()> f) {
    // The form itself gets its moves through mouseMoveEvent, so it needs no filter.
    if (w != this && mouseMove_.find(w) == mouseMove_.end()) {
        w->installEventFilter(this);
        w->setMouseTracking(true);
    }
    mouseMove_[w].push_back(std::move(f));
}

// Runs the handlers as if the event had happened, with the same guard and the same check for a
// form being destroyed.
void Form::fireClick(QWidget* w) { run(click_, w); }
void Form::fireMouseMove(QWidget* w) { run(mouseMove_, w); }
void Form::fireLostFocus(QWidget* w) { run(lostFocus_, w); }

namespace {
// Shared by all forms; a counter rather than a flag keeps nested LostFocus handlers counted
// correctly.
int leavingDepth = 0;  // LostFocus handlers running: the focus is still on its way elsewhere
}  // namespace

void Form::focusTo(QWidget* w) {
    if (!w || !w->isEnabled()) return;
    // Inside a LostFocus handler Qt has not finished moving the focus away yet; setting it now
    // would be undone by that move, so it is set once the move is over.
    if (leavingDepth > 0) {
        QPointer<QWidget> target = w;
        // With w as the timer's context, the call is dropped if w is deleted first; the check also
        // skips a target disabled in the meantime.
        QTimer::singleShot(0, w, [target] {
            if (target && target->isEnabled()) target->setFocus(Qt::OtherFocusReason);
        });
        return;
    }
    w->setFocus(Qt::OtherFocusReason);
}

// In Qt, changing a window flag on a shown window hides it until show() is called again.
void Form::makeTopMost() { setWindowFlag(Qt::WindowStaysOnTopHint, true); }

bool Form::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusOut: {
        // Focus going to a message box or another program is no LostFocus.
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Other reasons, such as a tab or a click on another control, count as leaving the
        // control.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            ++leavingDepth;
            run(lostFocus_, watched);
            --leavingDepth;
        }
        break;
    }
    case QEvent::MouseMove:
        run(mouseMove_, watched);
        // A move over a control is not also a move over the window behind it.
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) return true;
        break;
    case QEvent::Enter:
        // Entering a control also runs its mouse-move handlers, before any move inside it.
        run(mouseMove_, watched);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void Form::mouseMoveEvent(QMouseEvent* event) {
    run(mouseMove_, this);
    QWidget::mouseMoveEvent(event);
}

void Form::unload() {
    // Guards against re-entry: the close() below leads to closeEvent, which then skips the close
    // handler because unloading_ is set.
    if (unloading_) return;
    unloading_ = true;
    if (!gone_) {
        gone_ = true;
        if (goneHandler_) goneHandler_();
    }
    close();
}

void Form::closeEvent(QCloseEvent* event) {
    // A close by the user runs closeHandler_ first; unless that handler unloads the window, the
    // close is ignored and the window stays open.
    if (!unloading_ && closeHandler_) {
        closeHandler_();  // may unload this window
        if (!unloading_) {
            event->ignore();
            return;
        }
    }
    // gone_ is shared with unload, so goneHandler_ runs once however the window ends.
    if (!gone_) {
        gone_ = true;
        if (goneHandler_) goneHandler_();
    }
    event->accept();
}

QString textOf(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    // For an editable combo box this is the typed text; any other widget type gives an empty
    // string.
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

void setTextOf(QWidget* w, const QString& text) {
    // A combo box gets its edit text set without any item being selected; other widget types are
    // left unchanged.
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
}

}  // namespace lorvane::shell
