#pragma once
// The collapsed "更多选项" part of an options window: a button that opens a frame below the
// window's own controls (the window grows by the frame's height) and closes it again. The
// controls of the part are made after the window's own, so the tab order of those is kept.
#include <QString>

class QGroupBox;
class QPushButton;

namespace lorvane::shell {

class Form;

// The button "更多选项" at (x, y) and the hidden frame "更多选项区" of `height` under the form's
// current bottom edge; returns the frame, the parent of the part's controls.
QGroupBox* moreOptions(Form& form, int x, int y, int height);

// Whether the part is open.
bool moreOptionsOpen(const Form& form);

}  // namespace lorvane::shell
