/*
 * Both boxes check a function-local static test hook first: when one is set, it is called instead
 * of building a QMessageBox, and assigning an empty std::function brings back the real box.
 */
#include "message_box.h"

#include <QMessageBox>
#include <QPushButton>

namespace zema {

namespace {
std::function<bool(const QString&)>& confirmOverride() {
    static std::function<bool(const QString&)> answer;
    return answer;
}
std::function<void(const QString&)>& informOverride() {
    static std::function<void(const QString&)> sink;
    return sink;
}
} // namespace

bool confirmDialog(const QString& message, QWidget* parent) {
    // The hook's return value stands in for the user's choice, and the message is its only input.
    if (confirmOverride()) return confirmOverride()(message);
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZEMA"), message, QMessageBox::Yes | QMessageBox::Cancel,
                    parent);
    // Every other word of the till is Indonesian; the platform's buttons would say "Yes"/"Cancel".
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Ya"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Batal"));
    // With Batal as the escape button, Escape answers false just as clicking Batal does.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

void setConfirmAnswerForTesting(std::function<bool(const QString&)> answer) { confirmOverride() = std::move(answer); }

void informUser(const QString& message, QWidget* parent) {
    if (informOverride()) {
        informOverride()(message);
        return;
    }
    // The parent only places the box; exec() blocks until OK or close.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZEMA"), message, QMessageBox::Ok, parent);
    box.exec();
}

void setInformUserForTesting(std::function<void(const QString&)> sink) { informOverride() = std::move(sink); }

} // namespace zema
