// The change dialog and the sequence after a payment.
#include "checkout/pay_back.h"
#include "checkout/payment.h"
#include "checkout/ui/frm_pay_back.h"
#include "checkout/ui/frm_pay_cash.h"
#include "checkout_fixture.h"
#include "tests/support/test_support.h"

#include "common/json_read.h"
#include "storage/settings.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
// The one sale each test inserts and the fake window reports as open; its trailing digits match
// the payment timestamp the ledger tests expect.
const QString kSale = QStringLiteral("TRS1234561710497700");
} // namespace

// Every test gets a fresh till, fake sales window and change dialog from init, and the fake window
// records the calls, prints and copy flags the dialog makes.
class TestPayBack : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void captionAndAmount_data();
    void captionAndAmount();
    void missingSaleKeepsWhatWasShown();
    void autoPrintOnceAfterASecond();
    void autoPrintAfterQuickFinishPrintsPaidSale();
    void noAutoPrintWaitsForEnter();
    void printButtonBlockedTwoSeconds();
    void printedAgainIsACopy();
    void printFailureTold_data();
    void printFailureTold();
    void finishStartsNextSale();
    void closeOnlyCloses();
    void payBackShowsThenMarksChanged_data();
    void payBackShowsThenMarksChanged();
    void ledgerErrorRefusesPayment();
    void scanPayEnterFinish();

private:
    // Owns the test databases and settings the dialog reads when shown.
    std::unique_ptr<TillFixture> till_;
    // Records calls such as receiptPrint and transactionNew, and can be told to fail a print
    // through printFailure.
    std::unique_ptr<FakeSalesWindow> main_;
    // Built over *main_, so it must go before main_ is destroyed.
    std::unique_ptr<frmPayBack> dlg_;
    void addSale(double total, double cashPay, const QString& status = QStringLiteral("OK"));
    void showDialog();
};

// The open sale and the login record are put in the session before the dialog is built over the
// window.
void TestPayBack::init() {
    till_ = std::make_unique<TillFixture>();
    main_ = std::make_unique<FakeSalesWindow>();
    main_->session.transactionUxidOpen = kSale;
    main_->session.edtLoginDetail = asciiJson(demoLoginRecord());
    dlg_ = std::make_unique<frmPayBack>(*main_);
}

// Torn down in the reverse order of init: the dialog refers to the window, and both read the
// till's files.
void TestPayBack::cleanup() {
    dlg_.reset();
    main_.reset();
    till_.reset();
}

// The stored change is cashPay - total, so a shortage is stored negative: 10000 paid on 12500
// gives -2500.
void TestPayBack::addSale(double total, double cashPay, const QString& status) {
    Database db = till_->data();
    insertRow(db, openSale(kSale, total)
                      .set("transaction_cash_pay", cashPay)
                      .set("transaction_cash_change", cashPay - total)
                      .set("transaction_status", status));
}

// Waiting for exposure makes the showing's work (title, amount, print timer, focus) finish before
// the test asserts on it.
void TestPayBack::showDialog() {
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
}

// A shortage is stored as negative change but shown positive under a different title: -2500 shows
// as 2.500 under KEKURANGAN PEMBAYARAN.
void TestPayBack::captionAndAmount_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("cash");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("amount");
    QTest::newRow("change") << 35000.0 << 50000.0 << "      KEMBALI"
                            << "15.000";
    QTest::newRow("exact cash shows 0") << 48250.0 << 48250.0 << "      KEMBALI"
                                        << "0";
    QTest::newRow("shortage shown positive") << 12500.0 << 10000.0 << "      KEKURANGAN PEMBAYARAN"
                                             << "2.500";
    // 5 % off 3.000 and 11 % tax: total 3.163,5, shown as 3.164; the stored change 1.836,5 would
    // show 1.837 and the figures would not add up.
    QTest::newRow("change of the total as shown") << 3163.5 << 5000.0 << "      KEMBALI"
                                                  << "1.836";
    // The exact fractional total paid gives a change of 0, with no rounding remainder on screen.
    QTest::newRow("the exact total paid") << 3163.5 << 3163.5 << "      KEMBALI"
                                          << "0";
}

// Before showing, the dialog holds its blank six-space title and "0"; the sale's figures are
// filled in only when it is shown.
void TestPayBack::captionAndAmount() {
    QFETCH(double, total);
    QFETCH(double, cash);
    QFETCH(QString, title);
    QFETCH(QString, amount);
    addSale(total, cash);
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("      "));
    QCOMPARE(dlg_->pnlTransactionCashChange->text(), QStringLiteral("0"));
    showDialog();
    QCOMPARE(dlg_->windowTitle(), title);
    QCOMPARE(dlg_->pnlTransactionCashChange->text(), amount);
    QCOMPARE(dlg_->pnlTransactionCashChange->font().pixelSize(), 32);
}

// A second showing that finds no sale row keeps the title and amount of the previous showing
// instead of clearing them.
void TestPayBack::missingSaleKeepsWhatWasShown() {
    addSale(35000, 50000);
    showDialog();
    dlg_->btnClose->click();
    {
        // The connection lives in this block so it is released before the dialog reads the
        // database again.
        Database db = till_->data();
        db.exec("DELETE FROM table_transaction");
    }
    showDialog();
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("      KEMBALI"));
    QCOMPARE(dlg_->pnlTransactionCashChange->text(), QStringLiteral("15.000"));
}

// The timer is driven by hand: armed for one second by the showing, it prints once and stops.
void TestPayBack::autoPrintOnceAfterASecond() {
    addSale(35000, 50000);
    till_->settings().setBoolean(key::autoPrint, true);
    showDialog();
    // Nothing prints at the showing itself; the print waits for the one-second timer.
    QCOMPARE(main_->receiptPrints, 0);
    QVERIFY(dlg_->tmrDelayPrint->isActive());
    QCOMPARE(dlg_->tmrDelayPrint->interval(), 1000);
    // Calling the timer's slot directly fires the print at once instead of waiting a real second.
    dlg_->tmrDelayPrintTimer();
    QCOMPARE(main_->printedSales, QStringList{kSale});
    // After the automatic print, focus moves to SELESAI and PRINT is blocked just as after a
    // pressed print.
    QCOMPARE(dlg_->focusWidget(), dlg_->btnFinish);
    QVERIFY(!dlg_->btnPrint->isEnabled());
    QVERIFY(!dlg_->tmrDelayPrint->isActive()); // once, not every second
}

// SELESAI within the second opens the next sale; the timer still prints the sale that was paid.
void TestPayBack::autoPrintAfterQuickFinishPrintsPaidSale() {
    addSale(35000, 50000);
    till_->settings().setBoolean(key::autoPrint, true);
    showDialog();
    dlg_->btnFinish->click();
    // The session moves to a new sale before the timer fires; the timer still prints kSale, the
    // sale of the showing that armed it, not the session's current one.
    main_->session.transactionUxidOpen = QStringLiteral("TRS9999991710497999"); // the new, empty sale
    QVERIFY(!dlg_->isVisible());
    QVERIFY(dlg_->tmrDelayPrint->isActive());
    dlg_->tmrDelayPrintTimer();
    QCOMPARE(main_->printedSales, QStringList{kSale});
    // PRINT on a later showing prints that showing's sale.
    dlg_->tmrReEnablePrintTimer();
    main_->session.transactionUxidOpen = kSale;
    showDialog();
    dlg_->btnPrint->click();
    QCOMPARE(main_->printedSales, (QStringList{kSale, kSale}));
}

// Without automatic printing, PRINT holds focus so Enter prints, and focus then moves to SELESAI
// so a second Enter finishes the sale.
void TestPayBack::noAutoPrintWaitsForEnter() {
    addSale(35000, 50000);
    showDialog();
    QCOMPARE(dlg_->focusWidget(), dlg_->btnPrint);
    QVERIFY(!dlg_->tmrDelayPrint->isActive());
    QCOMPARE(main_->receiptPrints, 0);
    QTest::keyClick(dlg_->btnPrint, Qt::Key_Return);
    QCOMPARE(main_->receiptPrints, 1);
    QCOMPARE(dlg_->focusWidget(), dlg_->btnFinish);
    QTest::keyClick(dlg_->btnFinish, Qt::Key_Return);
    // The print comes first, then finishing starts a new sale and loads it.
    QCOMPARE(main_->calls, (QStringList{"receiptPrint", "transactionNew", "transactionLoad"}));
    QVERIFY(!dlg_->isVisible());
}

// A second click right after the first prints nothing because PRINT is disabled; only the
// two-second timer enables it again.
void TestPayBack::printButtonBlockedTwoSeconds() {
    addSale(35000, 50000);
    showDialog();
    dlg_->btnPrint->click();
    dlg_->btnPrint->click();
    QCOMPARE(main_->receiptPrints, 1);
    QVERIFY(!dlg_->btnPrint->isEnabled());
    QVERIFY(dlg_->tmrReEnablePrint->isActive());
    QCOMPARE(dlg_->tmrReEnablePrint->interval(), 2000);
    dlg_->tmrReEnablePrintTimer();
    QVERIFY(dlg_->btnPrint->isEnabled());
    QVERIFY(!dlg_->tmrReEnablePrint->isActive());
    dlg_->btnPrint->click();
    QCOMPARE(main_->receiptPrints, 2); // a second copy after two seconds
}

// The first receipt of a showing is the original; one printed after it is a copy. A print that
// failed printed nothing, so the next one is still the original.
void TestPayBack::printedAgainIsACopy() {
    addSale(35000, 50000);
    showDialog();
    main_->printFailure = QStringLiteral("Printer default tidak ditemukan");
    // The failure would otherwise be told in a box that waits for the cashier; an empty handler
    // swallows it, and the next line restores the default.
    setInformUserForTesting([](const QString&) {});
    dlg_->btnPrint->click();
    setInformUserForTesting({});
    main_->printFailure.clear();
    dlg_->tmrReEnablePrintTimer();
    dlg_->btnPrint->click();
    dlg_->tmrReEnablePrintTimer();
    dlg_->btnPrint->click();
    // One entry per print that reached the window: the failed print, then the first print that
    // worked, both originals, then a copy.
    QCOMPARE(main_->printedCopies, (QList<bool>{false, false, true}));
    // The next sale's showing starts with an original again.
    dlg_->btnClose->click();
    // The last click left PRINT blocked; re-enabling it lets the next showing's click print.
    dlg_->tmrReEnablePrintTimer();
    showDialog();
    dlg_->btnPrint->click();
    QCOMPARE(main_->printedCopies, (QList<bool>{false, false, true, false}));
}

void TestPayBack::printFailureTold_data() {
    QTest::addColumn<bool>("automatic");
    QTest::newRow("PRINT pressed: a box") << false;
    QTest::newRow("printed by itself: said in the dialog") << true;
}

// A pressed PRINT that fails is told in a box through informUser; a failed automatic print is told
// in lblPrintError inside the dialog, with no box, and both carry the same "Struk tidak dapat
// dicetak: " text.
void TestPayBack::printFailureTold() {
    QFETCH(bool, automatic);
    addSale(35000, 50000);
    till_->settings().setBoolean(key::autoPrint, automatic);
    main_->printFailure = QStringLiteral("printer receipt menolak pekerjaan cetak (Printer not accepting jobs.)");
    QStringList boxes;
    setInformUserForTesting([&](const QString& m) { boxes << m; });
    showDialog();
    QVERIFY(dlg_->lblPrintError->isHidden());
    if (automatic) dlg_->tmrDelayPrintTimer();
    else QTest::keyClick(dlg_->btnPrint, Qt::Key_Return);
    setInformUserForTesting({});
    const QString told = QStringLiteral(
        "Struk tidak dapat dicetak: printer receipt menolak pekerjaan cetak (Printer not accepting jobs.)");
    QCOMPARE(boxes, automatic ? QStringList() : QStringList{told});
    QCOMPARE(dlg_->lblPrintError->isVisibleTo(dlg_.get()), automatic);
    if (automatic) QCOMPARE(dlg_->lblPrintError->text(), told);
    // The sale goes on as after a print: Enter finishes.
    QCOMPARE(dlg_->focusWidget(), dlg_->btnFinish);
    // A print that works clears what was said.
    main_->printFailure.clear();
    // PRINT is blocked after the failed attempt, so it is re-enabled before the print that works.
    dlg_->tmrReEnablePrintTimer();
    dlg_->btnPrint->click();
    QVERIFY(dlg_->lblPrintError->isHidden());
}

// SELESAI starts and loads a new sale, then hides the dialog.
void TestPayBack::finishStartsNextSale() {
    addSale(35000, 50000);
    showDialog();
    dlg_->btnFinish->click();
    QCOMPARE(main_->calls, (QStringList{"transactionNew", "transactionLoad"}));
    QVERIFY(!dlg_->isVisible());
}

// Closing only hides the dialog; no call reaches the window, so the paid sale stays loaded.
void TestPayBack::closeOnlyCloses() {
    addSale(35000, 50000);
    showDialog();
    dlg_->btnClose->click();
    QVERIFY(!dlg_->isVisible());
    QVERIFY(main_->calls.isEmpty());
}

void TestPayBack::payBackShowsThenMarksChanged_data() {
    QTest::addColumn<bool>("finish");
    QTest::newRow("finished") << true;
    QTest::newRow("only closed") << false;
}

// The sale reached the ledger with the payment; the change sequence copies nothing again.
void TestPayBack::payBackShowsThenMarksChanged() {
    QFETCH(bool, finish);
    // The sale starts unpaid as TEMP; paying it through cashPaymentWrite also copies it to the
    // ledger, which ledgerRowsWhileShown then counts as one row.
    addSale(35000, 0, QStringLiteral("TEMP"));
    QVERIFY(cashPaymentWrite(main_->session.edtLoginDetail, kSale, 50000).has_value());
    // onChange is set to "0" so the test can tell that transactionPayBack sets it to "1" only
    // after the dialog has closed.
    till_->settings().setText(key::onChange, "0");
    int ledgerRowsWhileShown = -1;
    QString onChangeWhileShown;
    // A zero-delay timer runs once exec's event loop starts, so it sees the state while the dialog
    // is up, then ends exec with SELESAI or close.
    QTimer::singleShot(0, this, [&] {
        QVERIFY(dlg_->isVisible());
        Database master = till_->master();
        ledgerRowsWhileShown = countRows(master, "table_transaction");
        onChangeWhileShown = till_->settings().text(key::onChange);
        (finish ? dlg_->btnFinish : dlg_->btnClose)->click();
    });
    // transactionPayBack is handed a callable that shows the dialog modally; everything checked
    // after it ran around that showing.
    transactionPayBack(*main_, [&] { dlg_->exec(); });
    QCOMPARE(ledgerRowsWhileShown, 1);
    QCOMPARE(onChangeWhileShown, QStringLiteral("0"));
    QCOMPARE(till_->settings().text(key::onChange), QStringLiteral("1"));
    // settingsOnChange:1 is the last call whether the dialog was finished or only closed.
    QCOMPARE(main_->calls.last(), QStringLiteral("settingsOnChange:1"));
    QCOMPARE(main_->calls.contains("transactionNew"), finish);
    Database master = till_->master();
    // Still one sale and one payment row in the ledger after the dialog: nothing was copied a
    // second time.
    QCOMPARE(countRows(master, "table_transaction"), 1);
    QCOMPARE(countRows(master, "table_payment"), 1);
}

// A ledger that cannot take the sale refuses the payment in the dialog: the cashier sees the
// error, no change dialog shows, and the sale stays open and unpaid.
void TestPayBack::ledgerErrorRefusesPayment() {
    addSale(35000, 0, QStringLiteral("TEMP"));
    till_->settings().setText(key::onChange, "0");
    {
        // master.db is overwritten with 2048 bytes of 0x7f, so SQLite refuses it with "file is not
        // a database".
        QFile f(till_->file("master.db"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(2048, '\x7f'));
    }
    frmPayCash pay(*main_);
    // If the payment went through, the change dialog would run from here; the empty call list
    // shows it never did.
    main_->onPayBack = [&] { transactionPayBack(*main_, [&] { dlg_->exec(); }); };
    pay.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pay));
    // Collects the text of every message box shown while it lives.
    MessageBoxWatcher boxes;
    pay.btnSave->click();
    QCOMPARE(boxes.texts, QStringList{"Pembayaran belum tersimpan\nSQLite3 error: file is not a database"});
    QVERIFY(pay.isVisible());
    QVERIFY(main_->calls.isEmpty());
    // onChange stays "0", the sale stays TEMP and data.db holds no payment row: the failed ledger
    // write left data.db as it was.
    QCOMPARE(till_->settings().text(key::onChange), QStringLiteral("0"));
    Database db = till_->data();
    QCOMPARE(rowWhere(db, tables::transaction(), "transaction_uxid", kSale).text("transaction_status"),
             QStringLiteral("TEMP"));
    QCOMPARE(countRows(db, "table_payment"), 0);
}

// Enter pays, the change shows, the receipt prints by itself, SELESAI starts the next sale, and
// the ledger holds the paid sale with all its rows.
void TestPayBack::scanPayEnterFinish() {
    {
        Database db = till_->data();
        insertRow(db, openSale(kSale, 35000));
        insertRow(db, cartLine(kSale, "CRT-A", "TRS", "Minyak Goreng 2 L", 1, 35000));
    }
    till_->settings().setBoolean(key::autoPrint, true);
    frmPayCash pay(*main_);
    QString title, amount;
    bool payShownUnderChange = false;
    // Queued before pay.exec, so it runs inside the payment dialog's loop: it types 50000 and
    // presses Enter to pay.
    QTimer::singleShot(0, this, [&] {
        QTest::keyClicks(pay.edtTransactionCashPay, "50000");
        QTest::keyClick(pay.edtTransactionCashPay, Qt::Key_Return);
    });
    // Once the change dialog is up, its timer is fired by hand, then Enter on SELESAI.
    auto whenShown = [&] {
        QVERIFY(dlg_->isVisible());
        title = dlg_->windowTitle();
        amount = dlg_->pnlTransactionCashChange->text();
        // Records that the payment dialog is still shown underneath while the change dialog is up.
        payShownUnderChange = pay.isVisible();
        QVERIFY(dlg_->tmrDelayPrint->isActive());
        dlg_->tmrDelayPrintTimer();
        QTest::keyClick(dlg_->btnFinish, Qt::Key_Return);
    };
    // The payment dialog calls onPayBack after saving; it runs the real change sequence, queueing
    // whenShown before exec so it runs inside the change dialog's loop.
    main_->onPayBack = [&] {
        transactionPayBack(*main_, [&] {
            QTimer::singleShot(0, this, whenShown);
            dlg_->exec();
        });
    };
    pay.exec();
    QCOMPARE(title, QStringLiteral("      KEMBALI"));
    QCOMPARE(amount, QStringLiteral("15.000"));
    QVERIFY(payShownUnderChange);
    // The full order: the payment refreshes and reloads the sale, the change dialog shows, prints,
    // SELESAI starts and loads the next sale, and onChange is set last.
    QCOMPARE(main_->calls,
             (QStringList{"transactionRefreshIn", "transactionRefresh", "transactionLoad", "transactionPayBack",
                          "receiptPrint", "transactionNew", "transactionLoad", "settingsOnChange:1"}));
    Database master = till_->master();
    QCOMPARE(countRows(master, "table_transaction", "transaction_status = 'OK'"), 1);
    QCOMPARE(countRows(master, "table_cart", "cart_status = 'OK'"), 1);
    QCOMPARE(countRows(master, "table_payment"), 1);
    QCOMPARE(countRows(master, "table_cashflow"), 1);
    // The stored change is the cash handed over less the total: 50000 - 35000 = 15000.
    QCOMPARE(rowWhere(master, tables::transaction(), "transaction_uxid", kSale).real("transaction_cash_change"),
             15000.0);
}

QTEST_MAIN(TestPayBack)
#include "tst_pay_back.moc"
