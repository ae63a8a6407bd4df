// The sales window and the pole display on a pseudo-terminal linked as COM3: start-up greeting,
// scans, selections and the amount to pay as bytes on the device; errors in the error box.
#include "register_fixture.h"

#include "register/ui/form_main.h"
#include "register/ui/windows.h"

#include "checkout/ui/frm_pay_cash.h"
#include "devices/display_text.h"
#include "devices/pole_display.h"
#include "register/ui/frm_cart_edit.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"
#include "tests/support/till_window.h"

#include "devices/com_port.h"

#include "storage/settings.h"
#include "widgets/error_app.h"
#include "widgets/money_edit.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;

namespace {

QStringList g_errors;
constexpr int kWait = 20000;

QByteArray frameOf(const QString& first, const QString& second) {
    return displayFrame(composeDisplayText(first, second, 40));
}

struct Till : TillWindow {
    explicit Till(bool displayOn) {
        fx.settings().setMany({{key::customerDisplay, displayOn ? "1" : "0"}, {key::comportNumber, "3"}});
        pty.linkAs(fx.file("COM3"));
        {
            Database db = fx.data();
            insertProduct(db, "PRD-KOPI", "KOPI01", "Kopi Kapal Api Special Mix 165 gram", 12500);
            insertProduct(db, "PRD-GULA", "GULA", "Gula Pasir", 15000);
        }
        g_errors.clear();
        open(Dialogs::Hidden);
        // The start-up timers are driven by hand; a slow machine must not fire them early.
        form->tmrDelayOpenServices->blockSignals(true);
    }
    // The window lets go of the port before the terminal goes.
    ~Till() { form.reset(); }
    int lines() {
        Database db = fx.data();
        return countRows(db, "table_cart");
    }

    PseudoTerminal pty;
};

} // namespace

class TestDisplayFlow : public QObject {
    Q_OBJECT
private slots:
    void init() { g_errors.clear(); }
    void startGreetsThenSaleShows();
    void displayOffSendsNothing();
    void scanWithMissingDevice();
    void settingsDialogFromTheMenu();
    void chargedPriceThenCashAndChange();
};

// Two seconds after the first show the port opens, a second later the greeting; then each
// scan, a selected line and the pay key.
void TestDisplayFlow::startGreetsThenSaleShows() {
    Till t(true);
    QVERIFY(t.start());
    QVERIFY(!t.form->poleDisplay().portOpen());
    QVERIFY(t.form->tmrDelayOpenServices->isActive());
    t.form->tmrDelayOpenServicesTimer();
    QVERIFY(t.form->poleDisplay().portOpen());
    QVERIFY(t.form->tmrDelayShowDisplay->isActive());
    t.form->tmrDelayShowDisplayTimer();
    QTRY_COMPARE_WITH_TIMEOUT(t.pty.received(), QByteArray("\x0C Selamat Berbelanja "), kWait);

    t.pty.clear();
    t.scan("KOPI01");
    t.scan("GULA");
    t.scan("KOPI01");
    QByteArray expected = frameOf("Kopi Kapal Api Special Mix 165 gram", "Rp 12.500,-") +
                          frameOf("Gula Pasir", "Rp 15.000,-") +
                          frameOf("Kopi Kapal Api Special Mix 165 gram", "Rp 12.500,-");
    QCOMPARE(expected.mid(1, 41), QByteArray("Kopi Kapal Api Special       Rp 12.500,-\x0C"));
    QTRY_COMPARE_WITH_TIMEOUT(t.pty.received(), expected, kWait);

    // A line picked in the list shows as listed.
    t.form->ui.lvCart->setCurrentItem(t.form->ui.lvCart->topLevelItem(1));
    expected += frameOf("Gula Pasir", "Rp 15.000,-");
    QTRY_COMPARE_WITH_TIMEOUT(t.pty.received(), expected, kWait);

    // F9: the grand total, then the payment dialog.
    QCOMPARE(t.form->ui.pnlTransactionTotal->text(), QString("40.000"));
    QTest::keyPress(t.form.get(), Qt::Key_F9);
    t.form->tmrKeyboardTimer();
    QTest::keyRelease(t.form.get(), Qt::Key_F9);
    QTRY_COMPARE_WITH_TIMEOUT(t.opened, QStringList{"frmPayCash"}, kWait);
    expected += frameOf("Total Belanja", "Rp 40.000,-");
    QTRY_COMPARE_WITH_TIMEOUT(t.pty.received(), expected, kWait);
    QVERIFY(g_errors.isEmpty());
}

void TestDisplayFlow::displayOffSendsNothing() {
    Till t(false);
    QVERIFY(t.start());
    t.form->tmrDelayOpenServicesTimer();
    QVERIFY(!t.form->tmrDelayShowDisplay->isActive());
    t.scan("KOPI01");
    t.scan("GULA");
    t.form->ui.lvCart->setCurrentItem(t.form->ui.lvCart->topLevelItem(0));
    t.form->btnPayClick();
    QCOMPARE(t.opened, QStringList{"frmPayCash"});
    QCOMPARE(t.lines(), 2);
    QVERIFY(!t.form->poleDisplay().portOpen());

    // Switched on now: the device gets the greeting and nothing from before.
    t.fx.settings().setText(key::customerDisplay, "1");
    t.form->displayInit();
    t.form->tmrDelayShowDisplayTimer();
    QTRY_COMPARE_WITH_TIMEOUT(t.pty.received(), QByteArray("\x0C Selamat Berbelanja "), kWait);
    QVERIFY(g_errors.isEmpty());
}

// The port cannot be opened: the error box names the device and the scan is undone whole, so
// no line is stored without its recompute. Once the device is back, scanning works again.
void TestDisplayFlow::scanWithMissingDevice() {
    Till t(true);
    QVERIFY(QFile::remove(t.fx.file("COM3")));
    QVERIFY(QFile::link(t.fx.file("ttyUSB0"), t.fx.file("COM3"))); // unplugged adapter
    QVERIFY(t.start());
    const QString error = "Port COM3 (" + t.fx.file("ttyUSB0") + ") tidak dapat dibuka: ";
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (attempt == 1) t.scan("KOPI01");
        else QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
        QCOMPARE(g_errors.size(), attempt);
        QVERIFY2(g_errors.last().startsWith(error), qPrintable(g_errors.last()));
        QCOMPARE(t.lines(), 0);
        QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 0);
        QCOMPARE(t.form->ui.pnlTransactionTotal->text(), QString("0"));
        QCOMPARE(t.form->ui.edtBarcode->text(), QString("KOPI01")); // the scan stopped before the entry was emptied
    }
    // Nothing to pay: the pay button opens nothing and touches no device.
    t.form->btnPayClick();
    QCOMPARE(t.opened, QStringList());

    // The device is back: the next scan opens the port and is stored, the one after it shows.
    t.form->ui.edtBarcode->clear();
    QVERIFY(t.pty.linkAs(t.fx.file("COM3")));
    t.scan("GULA");
    QVERIFY(t.form->poleDisplay().portOpen());
    QCOMPARE(t.lines(), 1);
    QCOMPARE(t.form->ui.edtBarcode->text(), QString());
    t.scan("KOPI01");
    QCOMPARE(t.lines(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(t.pty.received(), frameOf("Kopi Kapal Api Special Mix 165 gram", "Rp 12.500,-"), kWait);
    QCOMPARE(g_errors.size(), 2);
}

void TestDisplayFlow::settingsDialogFromTheMenu() {
    Till t(false);
    QVERIFY(t.start());
    t.form->setDialogRunnerForTesting([](QDialog* d) { d->show(); });
    t.form->ui.mnuDisplaySetting->trigger();
    QDialog* dlg = t.form->dialogs().frmDisplaySetting;
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->windowTitle(), QString("Pengaturan Customer Display"));
}

// The cashier's keys: a line whose price was changed shows at that price when scanned again; the
// payment shows the cash and the change; a minute later (the handler is called) the greeting.
void TestDisplayFlow::chargedPriceThenCashAndChange() {
    Till t(true);
    t.form->setDialogRunnerForTesting([&](QDialog* d) {
        t.opened << d->objectName();
        d->show();
    });
    QVERIFY(t.start());
    t.form->tmrDelayOpenServicesTimer();
    t.form->tmrDelayShowDisplayTimer();
    QByteArray seen;
    const auto shows = [&](const QByteArray& frame) { return (seen += t.pty.received()).endsWith(frame); };
    QTRY_VERIFY_WITH_TIMEOUT(shows("\x0C Selamat Berbelanja "), kWait);

    t.scan("GULA");
    QTRY_VERIFY_WITH_TIMEOUT(shows(frameOf("Gula Pasir", "Rp 15.000,-")), kWait);
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return); // the empty entry opens the line
    auto* editor = qobject_cast<frmCartEdit*>(t.form->dialogs().frmCartEdit);
    QVERIFY(editor->isVisible());
    editor->edtCartProductSalePrice->setFocus();
    editor->edtCartProductSalePrice->selectAll();
    QTest::keyClicks(editor->edtCartProductSalePrice, "14000");
    QTest::keyClick(editor->edtCartProductSalePrice, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    t.scan("GULA");
    QCOMPARE(t.form->ui.pnlTransactionTotal->text(), QString("28.000"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(frameOf("Gula Pasir", "Rp 14.000,-")), kWait);

    QTest::keyPress(t.form.get(), Qt::Key_F9);
    t.form->tmrKeyboardTimer();
    QTest::keyRelease(t.form.get(), Qt::Key_F9);
    QTRY_VERIFY_WITH_TIMEOUT(t.opened.contains("frmPayCash"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(shows(frameOf("Total Belanja", "Rp 28.000,-")), kWait);
    auto* pay = qobject_cast<frmPayCash*>(t.form->dialogs().frmPayCash);
    QTRY_VERIFY_WITH_TIMEOUT(pay->isVisible(), kWait);
    pay->edtTransactionCashPay->selectAll();
    QTest::keyClicks(pay->edtTransactionCashPay, "50000");
    QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
    QVERIFY(t.opened.contains("frmPayBack"));
    QTRY_VERIFY_WITH_TIMEOUT(shows("\x0CTunai    Rp 50.000,-Kembali  Rp 22.000,-"), kWait);

    PoleDisplay& display = t.form->poleDisplay();
    QVERIFY(display.tmrGreetAfterSale->isActive());
    display.tmrGreetAfterSaleTimer();
    QTRY_VERIFY_WITH_TIMEOUT(shows("\x0C Selamat Berbelanja "), kWait);
    QVERIFY(g_errors.isEmpty());
}

int main(int argc, char** argv) {
    zema::ErrorApplication app(argc, argv);
    zema::ErrorApplication::setErrorSinkForTesting([](const QString& text) { g_errors << text; });
    TestDisplayFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_display_flow.moc"
