#pragma once
// The program's message boxes (title "ZEMA"), with seams for tests that answer without a person.
#include <QString>
#include <functional>

class QWidget;

namespace zema {

// Question with the buttons "Ya" and "Batal" and the application's title; true only for "Ya".
bool confirmDialog(const QString& message, QWidget* parent = nullptr);
// Tests answer questions without a person; unset shows the real box.
void setConfirmAnswerForTesting(std::function<bool(const QString&)> answer);

// A message for the user: title "ZEMA", one OK button.
void informUser(const QString& message, QWidget* parent = nullptr);
// Tests collect the messages instead of showing a box; unset shows the real box.
void setInformUserForTesting(std::function<void(const QString&)> sink);

} // namespace zema
