/*
 * Shows sync messages in a modal box, unless a function set for tests receives them instead.
 */
#include "inform.h"

#include <QMessageBox>

namespace zema {

namespace {
std::function<void(const QString&)>& sink() {
    // One function for the whole process; while it is empty the real box is shown.
    static std::function<void(const QString&)> s;
    return s;
}
} // namespace

void informUser(const QString& message, QWidget* parent) {
    if (sink()) {
        sink()(message);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("ZEMA"), message, QMessageBox::Ok, parent);
    box.exec();
}

void setInformUserForTesting(std::function<void(const QString&)> s) { sink() = std::move(s); }

} // namespace zema
