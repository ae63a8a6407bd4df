// The cash payment dialog's wiring: Enter pays, the shortage message, what runs after paying.
#include "checkout/ui/frm_pay_cash.h"
#include "checkout_fixture.h"
#include "tests/support/test_support.h"

#include "common/json_read.h"
#include "widgets/money_edit.h"

#include <QPushButton>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
// The one sale uxid shared by the inserted row, the session's open transaction and the lookups in
// sale().
const QString kSale = QStringLiteral("TRS1234561710497700");
// The recompute inside the payment's commit, then the change sequence.
const QStringList kAfterPaying = {"transactionRefreshIn", "transactionRefresh", "transactionLoad",
                                  "transactionPayBack"};
// With no sale left to pay, the sequence starts at transactionRefresh: there is no
// transactionRefreshIn because no payment was committed.
const QStringList kAfterNoSale = {"transactionRefresh", "transactionLoad", "transactionPayBack"};
} // namespace

// init gives each test a fresh till, fake sales window and dialog. The fake records the
// main-window calls it receives in calls, which the tests compare with the lists above.
class TestFrmPayCash : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTotalInBothFields();
    void enterPaysExactTotal_data();
    void enterPaysExactTotal();
    void typedCashAboveTotal();
    void cashBelowTotalIsRefused();
    void totalBelowZeroIsRefused();
    void withoutLoginNothingHappens();
    void vanishedSaleStillCloses();
    void refusedWriteKeepsDialogOpen();
    void closeWritesNothing();
    void shownUntilChangeSequenceReturns();

private:
    std::unique_ptr<TillFixture> till_;
    std::unique_ptr<FakeSalesWindow> main_;
    std::unique_ptr<frmPayCash> dlg_;
    void addSale(double total);
    Row sale();
};

// The session points at kSale and holds the demo login record; a test that needs no login clears
// the record after init.
void TestFrmPayCash::init() {
    till_ = std::make_unique<TillFixture>();
    main_ = std::make_unique<FakeSalesWindow>();
    main_->session.transactionUxidOpen = kSale;
    main_->session.edtLoginDetail = asciiJson(demoLoginRecord());
    dlg_ = std::make_unique<frmPayCash>(*main_);
}

// The dialog is destroyed before the fake window it holds a reference to.
void TestFrmPayCash::cleanup() {
    dlg_.reset();
    main_.reset();
    till_.reset();
}

// The sale starts unpaid; the refusal tests expect its status to still read TEMP afterwards.
void TestFrmPayCash::addSale(double total) {
    Database db = till_->data();
    insertRow(db, openSale(kSale, total));
}

Row TestFrmPayCash::sale() {
    Database db = till_->data();
    return rowWhere(db, tables::transaction(), "transaction_uxid", kSale);
}

// The total fields fill only on show, so the total reads "0" before then. Values show a dot as the
// thousands separator: 48250 appears as 48.250.
void TestFrmPayCash::showsTotalInBothFields() {
    addSale(48250);
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("Bayar Tunai"));
    QCOMPARE(dlg_->edtTransactionTotal->text(), QStringLiteral("0"));
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QCOMPARE(dlg_->edtTransactionTotal->text(), QStringLiteral("48.250"));
    QCOMPARE(dlg_->edtTransactionCashPay->text(), QStringLiteral("48.250"));
    QVERIFY(!dlg_->edtTransactionTotal->isEnabled());
    QCOMPARE(dlg_->focusWidget(), dlg_->edtTransactionCashPay);
    QCOMPARE(dlg_->btnSave->text(), QStringLiteral("BAYAR"));
    QCOMPARE(dlg_->btnClose->text(), QStringLiteral("TUTUP"));
}

void TestFrmPayCash::enterPaysExactTotal_data() {
    QTest::addColumn<double>("total");
    QTest::newRow("whole total") << 48250.0;
    QTest::newRow("total with a fraction") << 10500.5;
    // A total of exactly 0 is payable; only totals below 0 are refused.
    QTest::newRow("total 0") << 0.0;
}

// Enter with the prefilled cash pays exactly the total, so the change is 0 for every row of data.
void TestFrmPayCash::enterPaysExactTotal() {
    QFETCH(double, total);
    addSale(total);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QTest::keyClick(dlg_->edtTransactionCashPay, Qt::Key_Return);
    QCOMPARE(main_->calls, kAfterPaying); // once, in this order
    QVERIFY(!dlg_->isVisible());
    const Row s = sale();
    QCOMPARE(s.text("transaction_status"), QStringLiteral("OK"));
    QCOMPARE(s.real("transaction_cash_pay"), total);
    QCOMPARE(s.real("transaction_cash_change"), 0.0);
}

void TestFrmPayCash::typedCashAboveTotal() {
    addSale(48250);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QTest::keyClicks(dlg_->edtTransactionCashPay, "50000"); // replaces the selected total
    QCOMPARE(dlg_->edtTransactionCashPay->text(), QStringLiteral("50.000"));
    QTest::keyClick(dlg_->edtTransactionCashPay, Qt::Key_Enter); // keypad Enter too
    QCOMPARE(main_->calls, kAfterPaying);
    QCOMPARE(sale().real("transaction_cash_pay"), 50000.0);
    // 50000 - 48250 = 1750.
    QCOMPARE(sale().real("transaction_cash_change"), 1750.0);
}

void TestFrmPayCash::cashBelowTotalIsRefused() {
    addSale(48250);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    // 48249 is one below 48250, which is enough to be refused.
    QTest::keyClicks(dlg_->edtTransactionCashPay, "48249");
    // Created only now, so it catches just the message box that the Enter below opens.
    MessageBoxWatcher boxes;
    QTest::keyClick(dlg_->edtTransactionCashPay, Qt::Key_Return);
    QCOMPARE(boxes.texts, QStringList{"Uang Tunai harus lebih besar atau sama dengan nilai Grand Total"});
    QVERIFY(dlg_->isVisible());
    QCOMPARE(dlg_->edtTransactionCashPay->text(), QStringLiteral("48.249")); // the typed value stays
    QVERIFY(main_->calls.isEmpty());
    QCOMPARE(sale().text("transaction_status"), QStringLiteral("TEMP"));
    Database db = till_->data();
    QCOMPARE(countRows(db, "table_payment"), 0);
}

// F9 and Enter on a sale taken below 0 by a discount: the cashier is told, nothing is booked.
void TestFrmPayCash::totalBelowZeroIsRefused() {
    addSale(-107114);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    MessageBoxWatcher boxes;
    QTest::keyClick(dlg_->edtTransactionCashPay, Qt::Key_Return);
    QCOMPARE(boxes.texts, QStringList{"Grand Total tidak boleh kurang dari 0"});
    QVERIFY(dlg_->isVisible());
    QVERIFY(main_->calls.isEmpty());
    QCOMPARE(sale().text("transaction_status"), QStringLiteral("TEMP"));
    Database db = till_->data();
    QCOMPARE(countRows(db, "table_payment"), 0);
    QCOMPARE(countRows(db, "table_cashflow"), 0);
}

// Without a login record, saving does nothing at all: no message, no write and no main-window
// calls, and the dialog stays open.
void TestFrmPayCash::withoutLoginNothingHappens() {
    addSale(1000);
    main_->session.edtLoginDetail.clear();
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    MessageBoxWatcher boxes;
    dlg_->btnSave->click();
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(dlg_->isVisible());
    QVERIFY(main_->calls.isEmpty());
    QCOMPARE(sale().text("transaction_status"), QStringLiteral("TEMP"));
}

// The sale is deleted after the dialog opened. Paying then writes nothing, yet the dialog still
// closes and runs the change sequence without the commit's recompute.
void TestFrmPayCash::vanishedSaleStillCloses() {
    addSale(20000);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    {
        Database db = till_->data();
        db.exec("DELETE FROM table_transaction");
    }
    dlg_->btnSave->click();
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(main_->calls, kAfterNoSale);
    Database db = till_->data();
    QCOMPARE(countRows(db, "table_payment"), 0);
    QCOMPARE(countRows(db, "table_cashflow"), 0);
    QCOMPARE(countRows(db, "table_transaction"), 0);
}

// A payment that could not be stored is not shown as done: the cashier sees why and can retry.
void TestFrmPayCash::refusedWriteKeepsDialogOpen() {
    addSale(20000);
    {
        Database db = till_->data();
        // The trigger makes every insert into table_payment fail with 'disk full'; the message
        // shows the SQLite text below the dialog's own line.
        db.exec("CREATE TRIGGER refuse BEFORE INSERT ON table_payment BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    MessageBoxWatcher boxes;
    dlg_->btnSave->click();
    QCOMPARE(boxes.texts, QStringList{"Pembayaran belum tersimpan\nSQLite3 error: disk full"});
    QVERIFY(dlg_->isVisible());
    QVERIFY(main_->calls.isEmpty());
    QCOMPARE(sale().text("transaction_status"), QStringLiteral("TEMP"));

    {
        Database db = till_->data();
        // With the trigger gone, the same dialog pays, so the refused attempt left nothing behind
        // that blocks a retry.
        db.exec("DROP TRIGGER refuse");
    }
    dlg_->btnSave->click();
    QCOMPARE(main_->calls, kAfterPaying);
    QCOMPARE(sale().text("transaction_status"), QStringLiteral("OK"));
}

void TestFrmPayCash::closeWritesNothing() {
    addSale(20000);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    dlg_->btnClose->click();
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Rejected));
    QVERIFY(main_->calls.isEmpty());
    QCOMPARE(sale().text("transaction_status"), QStringLiteral("TEMP"));
}

// The change dialog opens over the payment dialog, which goes away only once the whole change
// sequence has returned, and also when that sequence fails.
void TestFrmPayCash::shownUntilChangeSequenceReturns() {
    addSale(20000);
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    bool shownDuringPayBack = false;
    // onPayBack runs inside transactionPayBack, the last call of the sequence, and records whether
    // the dialog is still shown at that moment.
    main_->onPayBack = [&] { shownDuringPayBack = dlg_->isVisible(); };
    dlg_->btnSave->click();
    QVERIFY(shownDuringPayBack);
    QVERIFY(!dlg_->isVisible());
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));

    {
        Database db = till_->data();
        // Set back to TEMP so the same sale can be paid a second time.
        db.exec("UPDATE table_transaction SET transaction_status = 'TEMP'");
    }
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    // The exception from the change sequence leaves btnSaveClick, and the dialog is hidden all the
    // same.
    main_->onPayBack = [] { throw std::runtime_error("printer on fire"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, dlg_->btnSaveClick());
    QVERIFY(!dlg_->isVisible());
}

QTEST_MAIN(TestFrmPayCash)
#include "tst_frm_pay_cash.moc"
