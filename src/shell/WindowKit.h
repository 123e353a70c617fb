#pragma once
// Small pieces the options windows share.
#include <QComboBox>
#include <QLabel>
#include <initializer_list>
#include <memory>
#include <vector>

#include "shell/InfoWindows.h"
#include "shell/Operations.h"
#include "shell/Session.h"
#include "shell/TableLayoutInputs.h"

namespace lorvane::shell {

// 举例 shows the registered example `name` beside the form; the form's surface unloads it.
inline void bindExample(Form& form, Session& session, const char* name) {
    bindExampleButton(
        form,
        [&form, &session, name] {
            if (session.findByName(name)) return;
            auto* w = static_cast<ExampleWindow*>(session.loadNamed(name, [&session, name] { return new ExampleWindow(name, session); }));
            w->showBeside(&form);
        },
        [&session, name] {
            if (Form* w = session.findByName(name)) w->unload();
        });
}

// An example's entries: the texts of boxes, the items and text of a list.
struct ExampleText {
    const char* control;
    const char* text;
};
inline void setExampleTexts(Form& w, std::initializer_list<ExampleText> texts) {
    for (const ExampleText& t : texts)
        if (QWidget* c = w.control(t.control)) setTextOf(c, QString::fromUtf8(t.text));
}
inline void setExampleList(Form& w, const char* name, const QStringList& items, const char* text) {
    if (auto* c = w.control<QComboBox>(name)) {
        c->addItems(items);
        c->setEditText(QString::fromUtf8(text));
    }
}

// A bold heading label.
inline QLabel* heading(Form& form, const char* name, const QString& text, int x, int y, int w, int h, int points = 14) {
    QLabel* l = form.label(name, text, x, y, w, h, points);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The sheet names as items, the prompt as the box's text (not an item).
inline void fillSheetList(QComboBox* list, const QString& prompt, const std::vector<std::string>& names) {
    for (const auto& n : names) list->addItem(qs(n));
    list->setEditText(prompt);
}

// The options window W filled in as its example shows it (W::fillExample), for an ExampleEntry.
template <class W>
std::unique_ptr<Form> filledExample(Session& session) {
    auto w = std::make_unique<W>(session);
    w->fillExample();
    return w;
}

// How a road brings up its options window around opening the chosen workbook.
enum class OpenOrder { ShowThenFill, FillThenShow, OpenFirst };

// Opens `path` as the session's workbook and shows the options window W with its sheet list
// filled (`prompt` as the list's text); while a notice shows, main is hidden first. A failed
// open has told the user why and brings main back.
template <class W>
void openIntoOptions(Session& session, const std::string& path, OpenOrder order, const char* prompt) {
    UiService& ui = session.ui;
    const bool notice = order != OpenOrder::OpenFirst;
    if (notice) {
        session.hideMain();
        ui.showRunningNotice();
    }
    if (!session.openChosenWorkbook(path)) {
        if (notice) ui.hideRunningNotice();
        session.showMain();
        return;
    }
    if (!notice) session.hideMain();
    W* w = session.load<W>();
    if (order != OpenOrder::FillThenShow) w->show();
    fillSheetList(w->sheetList(), QString::fromUtf8(prompt), session.current().sheetNames);
    if (notice) ui.hideRunningNotice();
    if (order == OpenOrder::FillThenShow) w->show();
}

// A road that works on one workbook the user chooses: chooseWorkbook, then openIntoOptions.
template <class W>
void openWorkbookRoad(Session& session, const WorkbookRoad& road, OpenOrder order, const char* prompt) {
    auto path = chooseWorkbook(session, road);
    if (!path) return;
    openIntoOptions<W>(session, *path, order, prompt);
}

// The window's own close button and the window system's close do the same.
inline void bindClose(Form& form, std::function<void()> close) {
    if (QWidget* b = form.control("关闭")) form.onClick(b, close);
    form.setCloseHandler(std::move(close));
}

}  // namespace lorvane::shell
