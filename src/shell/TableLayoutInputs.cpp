/*
 * Wires a window's table-layout controls, looked up by name through the Form, to checks that run
 * when a box changes or loses focus. The checks tell the user through ui_ and move the focus on.
 * LayoutConfig decides which controls exist, which checks run and where the focus goes; a null
 * name, or a control the form lacks, skips its handlers. The footer choice shows or hides the
 * footer group, and the constructor applies it once without moving the focus. The free functions
 * read the controls' texts for the runs and bind the 举例 button.
 */
#include "shell/TableLayoutInputs.h"

#include <QComboBox>
#include <QLineEdit>

#include "automation/Conversions.h"
#include "runs/ColumnRef.h"
#include "shell/RunServices.h"

namespace lorvane::shell {

// The widget's text is converted to std::string, and convert::isNumeric decides.
static bool numeric(QWidget* w) { return convert::isNumeric(ss(textOf(w))); }

TableLayoutInputs::TableLayoutInputs(Form& form, UiService& ui, LayoutConfig config)
    : form_(form), ui_(ui), config_(std::move(config)) {
    if (auto* w = get(config_.titleRows)) {
        form_.onChange(w, [this] { titleRowsChanged(); });
        form_.onLostFocus(w, [this] { titleRowsLeft(); });
    }
    if (auto* w = get(config_.keyColumn)) form_.onLostFocus(w, [this] { keyColumnLeft(); });
    // A maximum box is checked only when the window gives a message for it.
    if (auto* w = get(config_.maxColumns); w && !config_.maxColumnsMessage.empty())
        form_.onLostFocus(w, [this] { maxLeft(config_.maxColumns, config_.maxColumnsMessage, config_.maxColumnsRefocus); });
    if (auto* w = get(config_.maxRows); w && !config_.maxRowsMessage.empty())
        form_.onLostFocus(w, [this] { maxLeft(config_.maxRows, config_.maxRowsMessage, config_.maxRowsRefocus); });
    if (auto* w = get(config_.footer)) {
        // A click always moves the focus on; a change does so only when footerChangeMovesFocus is
        // set.
        form_.onClick(w, [this] { applyFooterChoice(true); });
        form_.onChange(w, [this] { applyFooterChoice(config_.footerChangeMovesFocus); });
    }
    if (auto* w = get(config_.footerRows)) {
        form_.onChange(w, [this] { footerRowsChanged(); });
        form_.onLostFocus(w, [this] { footerRowsLeft(); });
    }
    if (auto* w = get(config_.keep)) form_.onClick(w, [this] { Form::focusTo(get(config_.ok)); });
    applyFooterChoice(false);
}

void TableLayoutInputs::titleRowsChanged() {
    QWidget* box = get(config_.titleRows);
    // An empty box is reported and focused, but the focus is then still moved to afterTitleRows,
    // so that later call decides where it ends.
    if (textOf(box).isEmpty()) {
        ui_.inform(config_.titleEmptyMessage);
        Form::focusTo(box);
    }
    Form::focusTo(get(config_.afterTitleRows));
}

void TableLayoutInputs::titleRowsLeft() {
    if (!numeric(get(config_.titleRows))) ui_.inform(config_.titleNotNumberMessage);
}

std::string TableLayoutInputs::keyColumnText() const {
    QWidget* box = get(config_.keyColumn);
    if (!box) return {};
    const QString text = textOf(box);
    return ss(config_.keyColumnTrimUpper ? text.trimmed().toUpper() : text);
}

void TableLayoutInputs::keyColumnLeft() {
    const std::string text = keyColumnText();
    std::vector<std::string> entries = runs::listEntries(text);
    // With keyColumnList set and two or more entries (such as "C,E"), each entry is checked;
    // otherwise the whole text is checked as one entry. Only the first failing entry is reported.
    if (!config_.keyColumnList || entries.size() < 2) entries = {text};
    for (const std::string& entry : entries)
        if (std::string message = runs::keyColumnMessage(entry, config_.keyColumnField); !message.empty()) {
            ui_.inform(message);
            return;
        }
}

void TableLayoutInputs::maxLeft(const char* name, const std::string& message, bool refocus) {
    QWidget* box = get(name);
    if (numeric(box)) return;
    ui_.inform(message);
    if (refocus) Form::focusTo(box);
}

void TableLayoutInputs::applyFooterChoice(bool moveFocus) {
    QWidget* footer = get(config_.footer);
    if (!footer) return;
    // Only the text "否" means no footer; any other text shows the group.
    const bool none = textOf(footer) == QStringLiteral("否");
    QWidget* rows = get(config_.footerRows);
    if (none && config_.footerNoClears && rows) setTextOf(rows, QString());
    for (const char* name : {config_.footerRowsLabel, config_.footerRows, config_.keepLabel, config_.keep})
        if (auto* w = get(name)) w->setVisible(!none);
    if (!moveFocus) return;
    // With no footer, the focus goes to afterFooterNo when it is set, else to OK; otherwise it
    // goes to the footer rows box.
    if (none) Form::focusTo(config_.afterFooterNo ? config_.afterFooterNo() : get(config_.ok));
    else Form::focusTo(rows);
}

void TableLayoutInputs::footerRowsChanged() {
    QWidget* footer = get(config_.footer);
    // When the footer is "否", the focus goes to OK unless footerRowsChangeAlwaysMoves is set;
    // otherwise it goes to afterFooterRows when that is set, else to the keep box.
    if (!config_.footerRowsChangeAlwaysMoves && footer && textOf(footer) == QStringLiteral("否")) {
        Form::focusTo(get(config_.ok));
        return;
    }
    Form::focusTo(config_.afterFooterRows ? config_.afterFooterRows() : get(config_.keep));
}

void TableLayoutInputs::footerRowsLeft() {
    if (!numeric(get(config_.footerRows))) ui_.inform(config_.footerRowsNotNumberMessage);
}

void bindExampleButton(Form& form, std::function<void()> show, std::function<void()> unload) {
    QWidget* button = form.control("举例");
    // Nothing is bound when the window has no 举例 control.
    if (!button) return;
    form.onClick(button, show);
    form.onMouseMove(button, show);
    form.onMouseMove(&form, std::move(unload));
}

runs::TableLayoutTexts layoutTextsOf(const Form& form) {
    auto t = [&](const char* name) {
        QWidget* w = form.control(name);
        // Texts are taken as typed, without trimming.
        return w ? ss(textOf(w)) : std::string();
    };
    runs::TableLayoutTexts r;
    r.keyColumn = t("依据列");
    r.titleRows = t("标题行数");
    r.maxRows = t("最大行数");
    r.maxColumns = t("最大列数");
    r.footerFlag = t("表底文字");
    r.footerRows = t("表底文字行数");
    r.keep = t("是否保留");
    return r;
}

}  // namespace lorvane::shell
