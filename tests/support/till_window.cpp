/*
 * Drives the sales window in tests: the fixture and fixed clock are built first as members, open()
 * makes the window with its service hooks replaced, and the helpers feed keys and scans through
 * QTest.
 */
#include "tests/support/till_window.h"

#include "register/ui/windows.h"

#include "widgets/message_box.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>

namespace zema::test {

const QDateTime TillWindow::kNow(QDate(2024, 3, 5), QTime(9, 7, 3));

TillWindow::TillWindow(int files, bool loggedIn, const QString& updateTimestamp) : fx(files), clock(kNow) {
    if (loggedIn) fx.logIn(demoLoginRecord(), QStringLiteral("TOKEN-1"), updateTimestamp);
}

TillWindow::~TillWindow() {
    // Clears any confirm answer a test set, then destroys the window while the fixture and clock
    // members are still alive.
    setConfirmAnswerForTesting({});
    form.reset();
}

void TillWindow::open(Dialogs dialogs) {
    form = std::make_unique<Form_Main>();
    createWindows(*form);
    // With startServiceProgram empty the service program never starts, and each message meant for
    // it lands in sent.
    form->seams().startServiceProgram = {};
    form->seams().sendMessage = [this](const QString& c) { sent << c; };
    const bool show = dialogs == Dialogs::Shown;
    // Dialogs go through this runner instead of a modal loop; each one's name is kept, and it is
    // shown only in Shown mode.
    form->setDialogRunnerForTesting([this, show](QDialog* d) {
        opened << d->objectName();
        if (show) d->show();
    });
}

bool TillWindow::start() {
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form.get());
}

void TillWindow::press(int key, QWidget* to) { QTest::keyPress(to ? to : form.get(), Qt::Key(key)); }

void TillWindow::release(int key, QWidget* to) { QTest::keyRelease(to ? to : form.get(), Qt::Key(key)); }

void TillWindow::tick() {
    form->tmrKeyboardTimer();
    QCoreApplication::processEvents();
}

void TillWindow::scan(const QString& code) {
    QTest::keyClicks(form->ui.edtBarcode, code);
    QTest::keyClick(form->ui.edtBarcode, Qt::Key_Return);
}

QStringList TillWindow::column(int c) const {
    QStringList out;
    for (int i = 0; i < form->ui.lvCart->topLevelItemCount(); ++i)
        out << form->ui.lvCart->topLevelItem(i)->text(c);
    return out;
}

} // namespace zema::test
