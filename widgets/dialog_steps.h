#pragma once
// What the program's dialogs share, once: the show step and Enter on a field pressing a button.
#include <QList>
#include <functional>

class QAbstractButton;
class QDialog;
class QWidget;

namespace zema {

// Runs `step` (the dialog's FormShow) each time the program shows the dialog, not when the window
// system shows it again after a minimise.
void runOnShow(QDialog* dialog, std::function<void()> step);

// Return or keypad Enter in any of the fields clicks the button (SIMPAN, LOGIN, ...); the key does
// nothing else. Other keys reach the field as before.
void clickOnEnter(const QList<QWidget*>& fields, QAbstractButton* button);

} // namespace zema
