// The cash drawer, the printer choice and the test slip through a real CUPS scheduler: the pulse
// as a raw job of its own after a paid cash sale and from Print > "Buka Laci", a drawer that
// cannot be reached, receipts on the printer the settings name, and TES CETAK byte for byte.
#include "checkout/ui/frm_pay_back.h"
#include "checkout/ui/frm_pay_cash.h"
#include "devices/ui/frm_print_setting.h"
#include "register/ui/form_main.h"
#include "register/ui/windows.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/sale_rows.h"
#include "tests/support/test_support.h"
#include "tests/support/till_window.h"

#include "storage/db.h"
#include "storage/settings.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
// Drives a real till window against a CUPS fixture and checks the raw bytes each queue receives.
// The receipt queue feeds the fixture's receiver, and a second job receiver serves the kitchen
// queue. init gives every case a fresh till. Its open sale TRS-DRAWER holds one line of two Kopi
// at 4000, the clock is fixed at 10:15 and the receipt is 32 columns wide. cleanup destroys the
// till and removes the kitchen queue, so each case starts with only the receipt printer. Texts
// meant for the cashier land in messages_ through the hook set once in initTestCase, so a case can
// assert what the cashier would be told.
const QString kReceipt = QStringLiteral("receipt");
const QString kKitchen = QStringLiteral("kitchen");
const QString kSale = QStringLiteral("TRS-DRAWER");
// The two expected pulses differ only in their third byte. The explicit length 5 keeps the
// embedded zero byte, which the plain C-string QByteArray constructor would stop at.
const QByteArray kPulsePin2("\x1bp\x00\x19\xfa", 5);
const QByteArray kPulsePin5("\x1bp\x01\x19\xfa", 5);
} // namespace

// Qt Test runs each private slot as a case in declaration order, with init before and cleanup
// after every one. A slot ending in _data feeds rows to the slot of the same name without the
// suffix.
class TestCashDrawer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void paidSaleOpensDrawer_data();
    void paidSaleOpensDrawer();
    void drawerNotReachedSaleStaysPaid();
    void openDrawerFromMenu();
    void printerChoiceAndTestSlip();

private:
    // Pays the open sale in cash through the pay dialog, as the cashier would.
    void pay();

    CupsFixture print_; // the receipt printer
    // Listener for the kitchen queue, which only printerChoiceAndTestSlip registers. Its received
    // list is cleared in init so a case sees only its own jobs.
    std::unique_ptr<JobReceiver> kitchen_;
    std::unique_ptr<TillWindow> till_;
    // Every text passed to the inform-user hook, in order. init empties it, so a size of 1 means
    // exactly one message in this case.
    QStringList messages_;
};

// start returns an empty string on success and the reason otherwise, which QVERIFY2 prints. A
// kitchen port of 0 would leave nothing for addPrinter to point at later.
void TestCashDrawer::initTestCase() {
    const QString why = print_.start();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    kitchen_ = std::make_unique<JobReceiver>();
    QVERIFY(kitchen_->port() != 0);
    setInformUserForTesting([this](const QString& m) { messages_ << m; });
}

// Undoes initTestCase: the hook is cleared first, then the scheduler is stopped.
void TestCashDrawer::cleanupTestCase() {
    setInformUserForTesting({});
    print_.stop();
}

// beginCase must succeed for the receipt queue before anything prints. The receivers and messages
// are emptied so counts in each case start at zero.
void TestCashDrawer::init() {
    QVERIFY(print_.beginCase(kReceipt));
    kitchen_->received.clear();
    messages_.clear();
    till_ = std::make_unique<TillWindow>();
    till_->clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 15)));
    // Width 32 fixes the layout of the test slip that printerChoiceAndTestSlip compares byte for
    // byte.
    till_->fx.settings().setInteger(key::receiptMaxLine, 32);
    {
        // The block ends the database handle's scope before the till window opens on the same
        // data.
        Database db = till_->fx.data();
        insertSale(db, {.uxid = kSale});
        insertLine(db,
                   {.saleUxid = kSale, .cartUxid = "C1", .code = "KOPI", .name = "Kopi", .amount = 2, .price = 4000});
    }
    // Naming TRS-DRAWER as the open transaction is what lets pay() find a sale to pay.
    till_->fx.settings().setText(key::transactionUxidOpen, kSale);
    till_->open();
    till_->form->settingsRead();
}

void TestCashDrawer::cleanup() {
    // The till is destroyed before the queues change. The kitchen queue is removed whether or not
    // the case added it, and the result is not checked.
    till_.reset();
    print_.cups.removePrinter(kKitchen);
    print_.endCase();
}

void TestCashDrawer::pay() {
    till_->form->btnPayClick();
    // The cash dialog exists once btnPayClick has shown it. Return is pressed without typing, so
    // the amount paid is whatever the field already holds.
    auto* pay = qobject_cast<frmPayCash*>(till_->form->dialogs().frmPayCash);
    QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
}

// Rows pair the openDrawer and drawerPin texts with the expected pulse. A null QString leaves that
// setting unwritten. So the first row checks a till never set up for a drawer, and "pin not set"
// checks the fallback to pin 2.
void TestCashDrawer::paidSaleOpensDrawer_data() {
    QTest::addColumn<QString>("openDrawer");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("autoPrint");
    QTest::addColumn<QByteArray>("pulse"); // empty: no job at all
    QTest::newRow("drawer not set: as before") << QString() << QString() << false << QByteArray();
    QTest::newRow("drawer off") << "0"
                                << "5" << false << QByteArray();
    QTest::newRow("pin 2, receipt not printed by itself") << "1"
                                                          << "2" << false << kPulsePin2;
    QTest::newRow("pin 5") << "1"
                           << "5" << false << kPulsePin5;
    QTest::newRow("pin not set: pin 2") << "1" << QString() << false << kPulsePin2;
    // With autoPrint on, the pulse must still be its own job, printed before the receipt and
    // separate from it.
    QTest::newRow("before the receipt printed by itself") << "1"
                                                          << "2" << true << kPulsePin2;
}

void TestCashDrawer::paidSaleOpensDrawer() {
    QFETCH(QString, openDrawer);
    QFETCH(QString, pin);
    QFETCH(bool, autoPrint);
    QFETCH(QByteArray, pulse);
    // isNull rather than isEmpty separates "never written" from "written empty".
    if (!openDrawer.isNull()) till_->fx.settings().setText(key::openDrawer, openDrawer);
    if (!pin.isNull()) till_->fx.settings().setText(key::drawerPin, pin);
    till_->fx.settings().setBoolean(key::autoPrint, autoPrint);
    // The job count is taken before paying, so the check holds whatever earlier rows left on the
    // same queue.
    const int jobsBefore = int(print_.cups.jobs(kReceipt).size());
    pay();
    QCOMPARE(till_->form->state().edtTransactionStatus, QStringLiteral("OK"));
    QVERIFY(messages_.isEmpty());
    // The pulse's job is made before the dialog returns; without the drawer none is.
    QCOMPARE(int(print_.cups.jobs(kReceipt).size()), jobsBefore + (pulse.isEmpty() ? 0 : 1));
    if (pulse.isEmpty()) return;
    // Comparing the whole job with the pulse proves nothing else was sent in the same job.
    QCOMPARE(print_.nextJob(), pulse);
    if (autoPrint) {
        auto* back = qobject_cast<frmPayBack*>(till_->form->dialogs().frmPayBack);
        QVERIFY(back->isVisible());
        // The receipt is printed from the change dialog's delay timer. Calling the timer's slot
        // directly prints now instead of waiting.
        back->tmrDelayPrintTimer();
        const QByteArray receipt = print_.nextJob();
        QVERIFY(receipt.contains("GRAND TOTAL"));
        // The receipt must not carry the pulse again, since the drawer already had its own job.
        QVERIFY(!receipt.contains(kPulsePin2));
    }
}

// The receipt queue rejects jobs, so the pulse fails. The cashier gets exactly one message with
// the drawer prefix, yet table_transaction still holds the sale as OK.
void TestCashDrawer::drawerNotReachedSaleStaysPaid() {
    till_->fx.settings().setBoolean(key::openDrawer, true);
    QVERIFY(print_.cups.rejectJobs(kReceipt));
    pay();
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_.at(0).startsWith(QStringLiteral("Laci tidak dapat dibuka: ")), qPrintable(messages_.at(0)));
    QCOMPARE(till_->form->state().edtTransactionStatus, QStringLiteral("OK"));
    Database db = till_->fx.data();
    QCOMPARE(countRows(db, "table_transaction", "transaction_uxid = 'TRS-DRAWER' AND transaction_status = 'OK'"), 1);
    // The change dialog follows as after any payment.
    QVERIFY(till_->form->dialogs().frmPayBack->isVisible());
}

void TestCashDrawer::openDrawerFromMenu() {
    // Off: the entry is not offered and does nothing.
    QVERIFY(!till_->form->ui.mnuOpenDrawer->isVisible());
    const int jobsBefore = int(print_.cups.jobs(kReceipt).size());
    // trigger still fires on a hidden action, so this checks that the handler itself does nothing
    // while the drawer is off.
    till_->form->ui.mnuOpenDrawer->trigger();
    QCOMPARE(int(print_.cups.jobs(kReceipt).size()), jobsBefore);

    till_->fx.settings().setMany({{key::openDrawer, "1"}, {key::drawerPin, "5"}});
    // Offered from the next opening of the menu on.
    auto* printMenu = qobject_cast<QMenu*>(till_->form->ui.mnuOpenDrawer->parent());
    QVERIFY(printMenu);
    // Emitting aboutToShow by hand runs the menu's pre-show step, which is where the entry's
    // visibility follows the new settings.
    emit printMenu->aboutToShow();
    QVERIFY(till_->form->ui.mnuOpenDrawer->isVisible());
    QCOMPARE(till_->form->ui.mnuOpenDrawer->text(), QStringLiteral("Buka Laci"));
    till_->form->ui.mnuOpenDrawer->trigger();
    QCOMPARE(print_.nextJob(), kPulsePin5);
    till_->form->ui.mnuOpenDrawer->trigger();
    QCOMPARE(print_.nextJob(), kPulsePin5);
    // Two pulses on one day: the stored date is the clock's day and the count is 2.
    QCOMPARE(till_->fx.settings().text(key::drawerOpenDate), QStringLiteral("05/03/2026"));
    QCOMPARE(till_->fx.settings().text(key::drawerOpenCount), QStringLiteral("2"));
    // A new day starts counting again.
    till_->clock.set(QDateTime(QDate(2026, 3, 6), QTime(7, 0)));
    till_->form->ui.mnuOpenDrawer->trigger();
    QCOMPARE(print_.nextJob(), kPulsePin5);
    QCOMPARE(till_->fx.settings().text(key::drawerOpenCount), QStringLiteral("1"));
    // Not reached: told, not counted.
    QVERIFY(print_.cups.rejectJobs(kReceipt));
    till_->form->ui.mnuOpenDrawer->trigger();
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_.at(0).startsWith(QStringLiteral("Laci tidak dapat dibuka: ")));
    QCOMPARE(till_->fx.settings().text(key::drawerOpenCount), QStringLiteral("1"));
}

// Adds the kitchen queue on the kitchen receiver's port, then walks the print settings dialog. It
// covers the printer list, a test slip that stores nothing, saving a chosen printer, going back to
// the default, and a queue that no longer exists.
void TestCashDrawer::printerChoiceAndTestSlip() {
    QVERIFY(print_.cups.addPrinter(kKitchen, kitchen_->port(), false));
    auto* dlg = qobject_cast<frmPrintSetting*>(till_->form->dialogs().frmPrintSetting);
    till_->form->ui.mnuPrintSetting->trigger();
    QVERIFY(dlg->isVisible());
    // The default first, kept as empty, as before.
    QStringList shown;
    for (int i = 0; i < dlg->cmbPrinter->count(); ++i)
        shown << dlg->cmbPrinter->itemText(i);
    // The first entry is the default with its queue name in brackets, and index 0 is what is
    // selected when no printer name is stored.
    QCOMPARE(shown, (QStringList{"Printer default (receipt)", "receipt", "kitchen"}));
    QCOMPARE(dlg->cmbPrinter->currentIndex(), 0);

    // TES CETAK on the chosen printer at the width in the field, the pulse after it when the
    // drawer box is checked; nothing is stored by it.
    dlg->cmbPrinter->setCurrentIndex(2);
    // The slip takes its width from this field and the pin from the combo, not from stored
    // settings. Index 1 yields the pin whose pulse is kPulsePin5.
    dlg->edtReceiptMaxLine->setText("32");
    dlg->chkOpenDrawer->setChecked(true);
    dlg->cmbDrawerPin->setCurrentIndex(1);
    dlg->btnTestPrint->click();
    QVERIFY(messages_.isEmpty());
    // Expected slip, each line ending CR LF: a centred title, a rule, then the printer name and
    // width right-aligned to 32. A 32-digit ruler shows every column, followed by a rule and three
    // blank full-width lines. The pulse comes last because the drawer box is checked.
    const QByteArray slip = QByteArray("           TES CETAK\r\n"
                                       "================================\r\n"
                                       "Printer                  kitchen\r\n"
                                       "Lebar                         32\r\n"
                                       "12345678901234567890123456789012\r\n"
                                       "================================\r\n") +
                            QByteArray(32, ' ') + "\r\n" + QByteArray(32, ' ') + "\r\n" + QByteArray(32, ' ') + "\r\n" +
                            kPulsePin5;
    // The kitchen receiver gets the slip while the receipt receiver stays empty, and printerName
    // is still raw empty, so the test print stored nothing.
    QCOMPARE(CupsFixture::nextJob(*kitchen_), slip);
    QCOMPARE(print_.receiver->received.size(), 0);
    QCOMPARE(till_->fx.settings().raw(key::printerName), QString());

    // Saved: receipts go to the chosen printer.
    dlg->chkOpenDrawer->setChecked(false);
    // The drawer box is unchecked before saving, so only the printer choice matters here. Saving
    // stores the queue name as printerName.
    dlg->btnSave->click();
    QCOMPARE(till_->fx.settings().text(key::printerName), kKitchen);
    till_->form->ui.mnuReceipt->trigger();
    QVERIFY(CupsFixture::nextJob(*kitchen_).contains("Kopi"));
    QCOMPARE(print_.receiver->received.size(), 0);

    // Shown again with the choice; the default entry stores empty again.
    till_->form->ui.mnuPrintSetting->trigger();
    QCOMPARE(dlg->cmbPrinter->currentText(), kKitchen);
    // Choosing the default entry and saving stores an empty name, and receipts go back to the
    // receipt queue.
    dlg->cmbPrinter->setCurrentIndex(0);
    dlg->btnSave->click();
    QCOMPARE(till_->fx.settings().text(key::printerName), QString());
    till_->form->ui.mnuReceipt->trigger();
    QVERIFY(print_.nextJob().contains("Kopi"));

    // A queue that is gone: the receipt is not printed and the cashier is told.
    till_->fx.settings().setText(key::printerName, "gone");
    // With printerName naming a queue that does not exist, the receipt fails and the cashier gets
    // one message with the receipt prefix.
    till_->form->ui.mnuReceipt->trigger();
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_.at(0).startsWith(QStringLiteral("Struk tidak dapat dicetak: ")));
}

QTEST_MAIN(TestCashDrawer)
#include "tst_cash_drawer.moc"
