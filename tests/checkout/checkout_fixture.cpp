/*
 * Polls every 20 ms for a modal QMessageBox, records its text and closes it with Ok, so a test
 * never blocks on a message box.
 */
#include "checkout_fixture.h"

#include <QApplication>
#include <QMessageBox>

namespace zema::test {

MessageBoxWatcher::MessageBoxWatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        texts << box->text();
        box->done(QMessageBox::Ok);
    });
    timer_.start();
}

} // namespace zema::test
