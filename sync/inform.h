#pragma once
// The message box of the sync dialogs: title "ZEMA", one OK button.
#include <QString>
#include <functional>

class QWidget;

namespace zema {

void informUser(const QString& message, QWidget* parent = nullptr);
// Tests collect the messages instead of showing a box; unset shows the real box.
void setInformUserForTesting(std::function<void(const QString&)> sink);

} // namespace zema
