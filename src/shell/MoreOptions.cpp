/*
 * Adds a collapsible part to a Form: a toggle button and a hidden group box at the form's bottom
 * edge. Each click shows or hides the box and resizes the form to match, and moreOptionsOpen finds
 * the box by its name.
 */
#include "shell/MoreOptions.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>

#include "shell/Form.h"

namespace lorvane::shell {

namespace {
constexpr const char* kButton = "更多选项";
constexpr const char* kFrame = "更多选项区";
}  // namespace

QGroupBox* moreOptions(Form& form, int x, int y, int height) {
    QPushButton* toggle = form.button(kButton, QStringLiteral("更多选项 ▸"), x, y, 120, 40);
    // The closed height is taken once, when the part is made. With a closed height of 300 and a
    // part height of 120, the form toggles between 300 and 420.
    const int closedHeight = form.height();
    QGroupBox* part = form.frame(kFrame, QString(), 20, closedHeight, form.width() - 40, height - 10);
    part->hide();
    form.onClick(toggle, [&form, toggle, part, closedHeight, height] {
        const bool open = !part->isVisible();
        // The focus leaves a control about to hide, so that it does not wander down the tab chain.
        if (!open && part->isAncestorOf(QApplication::focusWidget())) Form::focusTo(toggle);
        form.setFixedSize(form.width(), open ? closedHeight + height : closedHeight);
        part->setVisible(open);
        toggle->setText(open ? QStringLiteral("更多选项 ▾") : QStringLiteral("更多选项 ▸"));
    });
    return part;
}

bool moreOptionsOpen(const Form& form) {
    const QGroupBox* part = form.control<QGroupBox>(kFrame);
    // A form without the part counts as closed.
    return part && !part->isHidden();
}

}  // namespace lorvane::shell
