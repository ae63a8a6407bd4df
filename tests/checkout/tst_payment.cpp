// The cash payment's writes in data.db, without the dialog.
#include "checkout/payment.h"
#include "checkout_fixture.h"
#include "tests/support/test_support.h"

#include "storage/takings.h"

#include "common/json_read.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <functional>

using namespace zema;
using namespace zema::test;

namespace {
// kSale is the sale paid; kOther is a second open sale that a payment of kSale must leave
// untouched.
const QString kSale = QStringLiteral("TRS1234561710497700");
const QString kOther = QStringLiteral("TRS6543211710490000");
// The signed-in worker's record as JSON text, the form cashPaymentWrite takes as its first
// argument.
QString login() { return asciiJson(demoLoginRecord()); }
// The trailing digits of the identifiers the identifier tests expect; kSale ends with the same
// digits.
const QString kStamp = QStringLiteral("1710497700");

// Till 43 with the open sale kSale; hold(data, ledger, "43NN") runs for each of the second's
// hundred identifier digits, inside one transaction per file.
void holdIdentifiers(TillFixture& till, const std::function<void(Database&, Database&, const QString&)>& hold) {
    // Till number 43 makes every identifier of this till begin "PAY43" or "CFL43".
    till.settings().setText(key::tillNumber, "43");
    Database data = till.data();
    Database master = till.master();
    insertRow(data, openSale(kSale, 1000));
    // Both files are written in one transaction each, committed only after all hundred identifiers
    // are held.
    Transaction txData(data);
    Transaction txMaster(master);
    for (int i = 0; i < 100; ++i)
        hold(data, master, QStringLiteral("43%1").arg(i, 2, 10, QLatin1Char('0')));
    txData.commit();
    txMaster.commit();
}
} // namespace

// Each test opens its own TillFixture and calls cashPaymentWrite directly, checking the rows it
// leaves in data.db and the ledger.
class TestPayment : public QObject {
    Q_OBJECT
private slots:
    void closesSaleWithEveryValue();
    void detailAndAmounts_data();
    void detailAndAmounts();
    void identifiers();
    void identifiersNeverRepeat();
    void identifiersExhausted();
    void missingSaleWritesNothing_data();
    void missingSaleWritesNothing();
    void failedWriteLeavesSaleUnpaid();
    void paidSaleNotPaidAgain();
    void loginRecordNotJson();
    void totalBelowZeroRefused_data();
    void totalBelowZeroRefused();
    void dayCloseCountsEveryPaidSale_data();
    void dayCloseCountsEveryPaidSale();
};

// Signed-in worker differs from the sale's: the sale takes the signed-in one, the payment and
// cash-flow rows keep the worker the sale held before.
void TestPayment::closesSaleWithEveryValue() {
    TillFixture till;
    {
        Database db = till.data();
        // The total carries a fraction of .5, which is kept exactly in the payment and cash-flow
        // values.
        insertRow(db, openSale(kSale, 27500.5).set("transaction_customer_realname", "Ibu Wati"));
        insertRow(db, openSale(kOther, 9000));
        insertRow(db, cartLine(kSale, "CRT1", "TRS", "Paket Sembako", 1, 20000));
        // The PACK line with price 0 is a second group of the same sale; both lines turn OK.
        insertRow(db, cartLine(kSale, "CRT1-PACK", "PACK", "Beras 5 kg", 1, 0));
        insertRow(db, cartLine(kOther, "CRT9", "TRS", "Gula", 1, 9000));
    }
    // The cash handed over, 30000, is more than the total 27500.5.
    const auto ids = cashPaymentWrite(login(), kSale, 30000);
    QVERIFY(ids.has_value());

    Database db = till.data();
    const Row sale = rowWhere(db, tables::transaction(), "transaction_uxid", kSale);
    QCOMPARE(sale.text("transaction_worker_type"), QStringLiteral("CASHIER"));
    QCOMPARE(sale.text("transaction_worker_uxid"), QStringLiteral("WRK000001"));
    QCOMPARE(sale.text("transaction_worker_realname"), QStringLiteral("Siti Rahayu"));
    QCOMPARE(sale.real("transaction_cash_pay"), 30000.0);
    // The date is marked fixed, "1", once the sale is paid.
    QCOMPARE(sale.text("transaction_date_fixed"), QStringLiteral("1"));
    QCOMPARE(sale.text("transaction_status"), QStringLiteral("OK"));
    QCOMPARE(sale.real("transaction_total"), 27500.5);

    QCOMPARE(countRows(db, "table_cart", "cart_status = 'OK'"), 2); // both groups
    // kOther and its cart line stay TEMP: only the paid sale's rows change.
    QCOMPARE(rowWhere(db, tables::cart(), "cart_uxid", "CRT9").text("cart_status"), QStringLiteral("TEMP"));
    QCOMPARE(rowWhere(db, tables::transaction(), "transaction_uxid", kOther).text("transaction_status"),
             QStringLiteral("TEMP"));

    QCOMPARE(countRows(db, "table_payment"), 1);
    const Row pay = rowWhere(db, tables::payment(), "payment_parent_uxid", kSale);
    QCOMPARE(pay.text("payment_uxid"), ids->paymentUxid);
    QCOMPARE(pay.text("payment_token"), kSale);
    QCOMPARE(pay.text("payment_type"), QStringLiteral("SELL"));
    QCOMPARE(pay.text("payment_parent_uxid"), kSale);
    QCOMPARE(pay.text("payment_worker_type"), QStringLiteral("CASHIER"));
    QCOMPARE(pay.text("payment_worker_uxid"), QStringLiteral("WRK000009"));
    QCOMPARE(pay.text("payment_worker_realname"), QStringLiteral("Budi Santoso"));
    QCOMPARE(pay.text("payment_detail"), QStringLiteral("Penjualan Ibu Wati"));
    QCOMPARE(pay.real("payment_value"), 27500.5); // the total, not the cash handed over
    QCOMPARE(pay.integer("payment_timestamp"), qint64(1710497700));

    QCOMPARE(countRows(db, "table_cashflow"), 1);
    const Row cf = rowWhere(db, tables::cashflow(), "cashflow_reference_uxid", kSale);
    QCOMPARE(cf.text("cashflow_uxid"), ids->cashflowUxid);
    QCOMPARE(cf.text("cashflow_token"), kSale);
    QCOMPARE(cf.text("cashflow_category_name"), QStringLiteral("PENJUALAN"));
    QCOMPARE(cf.text("cashflow_cashbox_name"), QStringLiteral("KAS"));
    QCOMPARE(cf.text("cashflow_type"), QStringLiteral("SELL"));
    QCOMPARE(cf.text("cashflow_flow"), QStringLiteral("IN"));
    QCOMPARE(cf.text("cashflow_worker_type"), QStringLiteral("CASHIER"));
    QCOMPARE(cf.text("cashflow_worker_uxid"), QStringLiteral("WRK000009"));
    QCOMPARE(cf.text("cashflow_worker_realname"), QStringLiteral("Budi Santoso"));
    QCOMPARE(cf.text("cashflow_reference_uxid"), kSale);
    QCOMPARE(cf.text("cashflow_payment_uxid"), ids->paymentUxid);
    QCOMPARE(cf.text("cashflow_detail"), QStringLiteral("Penjualan Ibu Wati"));
    QCOMPARE(cf.real("cashflow_in"), 27500.5);
    QCOMPARE(cf.real("cashflow_out"), 0.0);
    QCOMPARE(cf.real("cashflow_value"), 27500.5);
    // Hour, day, month and year are stored as zero-padded text, so March is "03".
    QCOMPARE(cf.text("cashflow_hour"), QStringLiteral("10"));
    QCOMPARE(cf.text("cashflow_day"), QStringLiteral("15"));
    QCOMPARE(cf.text("cashflow_month"), QStringLiteral("03"));
    QCOMPARE(cf.text("cashflow_year"), QStringLiteral("2024"));
    QCOMPARE(cf.text("cashflow_latitude"), QStringLiteral("-6.9"));
    QCOMPARE(cf.text("cashflow_longitude"), QStringLiteral("107.6"));
    QCOMPARE(cf.integer("cashflow_timestamp"), qint64(1710497700));

    // Stored with their storage classes, as the ledger copy and the server read them.
    Statement st = db.prepare("SELECT typeof(payment_value), typeof(payment_timestamp), typeof(cashflow_in), "
                              "typeof(cashflow_timestamp) FROM table_payment, table_cashflow");
    QVERIFY(st.step());
    QCOMPARE(st.columnText(0), QStringLiteral("real"));
    QCOMPARE(st.columnText(1), QStringLiteral("integer"));
    QCOMPARE(st.columnText(2), QStringLiteral("real"));
    QCOMPARE(st.columnText(3), QStringLiteral("integer"));
}

void TestPayment::detailAndAmounts_data() {
    QTest::addColumn<QString>("customer");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("cash");
    QTest::addColumn<QString>("detail");
    // With no customer the detail is "Penjualan " followed by an empty name, so the trailing space
    // stays.
    QTest::newRow("no customer keeps the space") << QString() << 15000.0 << 15000.0 << "Penjualan ";
    QTest::newRow("total 0 can be paid") << QString() << 0.0 << 0.0 << "Penjualan ";
    // The payment and cash-flow values take the total 48250, while transaction_cash_pay keeps the
    // 50000 handed over.
    QTest::newRow("customer, cash above total") << "Pak Joko" << 48250.0 << 50000.0 << "Penjualan Pak Joko";
}

void TestPayment::detailAndAmounts() {
    QFETCH(QString, customer);
    QFETCH(double, total);
    QFETCH(double, cash);
    QFETCH(QString, detail);
    TillFixture till;
    {
        Database db = till.data();
        insertRow(db, openSale(kSale, total).set("transaction_customer_realname", customer));
    }
    QVERIFY(cashPaymentWrite(login(), kSale, cash).has_value());
    Database db = till.data();
    const Row sale = rowWhere(db, tables::transaction(), "transaction_uxid", kSale);
    QCOMPARE(sale.real("transaction_cash_pay"), cash);
    QCOMPARE(sale.text("transaction_status"), QStringLiteral("OK"));
    const Row pay = rowWhere(db, tables::payment(), "payment_parent_uxid", kSale);
    const Row cf = rowWhere(db, tables::cashflow(), "cashflow_reference_uxid", kSale);
    QCOMPARE(pay.text("payment_detail"), detail);
    QCOMPARE(cf.text("cashflow_detail"), detail);
    QCOMPARE(pay.real("payment_value"), total);
    QCOMPARE(cf.real("cashflow_in"), total);
    QCOMPARE(cf.real("cashflow_value"), total);
    QCOMPARE(cf.real("cashflow_out"), 0.0);
}

void TestPayment::identifiers() {
    TillFixture till;
    // The till number "07" keeps its leading zero in the identifiers.
    till.settings().setText(key::tillNumber, "07");
    {
        Database db = till.data();
        insertRow(db, openSale(kSale, 1000));
    }
    const auto ids = cashPaymentWrite(login(), kSale, 1000);
    QVERIFY(ids.has_value());
    // The first two digits are the till's number.
    static const QRegularExpression pay(QStringLiteral("^PAY07(\\d{2})1710497700$"));
    static const QRegularExpression cfl(QStringLiteral("^CFL07(\\d{2})1710497700$"));
    QVERIFY2(pay.match(ids->paymentUxid).hasMatch(), qPrintable(ids->paymentUxid));
    QVERIFY2(cfl.match(ids->cashflowUxid).hasMatch(), qPrintable(ids->cashflowUxid));
}

// Sales begun in the same second share the timestamp of their payment identifiers: an
// identifier already held in data.db or in the ledger is never given again.
void TestPayment::identifiersNeverRepeat() {
    TillFixture till;
    const QString stamp = kStamp;
    // Of this till's identifiers, every one but PAY4321... is in data.db, every one but
    // CFL4342... in the ledger.
    holdIdentifiers(till, [&](Database& data, Database& master, const QString& digits) {
        // Every payment identifier but PAY4321 is held in data.db, every cash-flow identifier but
        // CFL4342 in the ledger.
        if (digits != QStringLiteral("4321"))
            RowValues(tables::payment()).set("payment_uxid", "PAY" + digits + stamp).insert(data);
        if (digits != QStringLiteral("4342"))
            RowValues(tables::cashflow()).set("cashflow_uxid", "CFL" + digits + stamp).insert(master);
    });
    const auto ids = cashPaymentWrite(login(), kSale, 1000);
    QVERIFY(ids.has_value());
    // The payment and cash-flow identifiers get their two digits separately: PAY takes 21, CFL
    // takes 42, the only ones free in each file.
    QCOMPARE(ids->paymentUxid, "PAY4321" + stamp);
    QCOMPARE(ids->cashflowUxid, "CFL4342" + stamp);
    Database data = till.data();
    // Only one payment row points at kSale; the held rows have no parent sale.
    QCOMPARE(countRows(data, "table_payment", "payment_parent_uxid = '" + kSale + "'"), 1);
}

// All hundred of the second's identifiers held, half in data.db and half in the ledger: the
// payment is refused as a database error and the sale stays unpaid.
void TestPayment::identifiersExhausted() {
    TillFixture till;
    // An odd last digit puts the identifier in data.db, an even one in the ledger: 4301 in
    // data.db, 4300 in the ledger.
    holdIdentifiers(till, [](Database& data, Database& master, const QString& digits) {
        RowValues(tables::payment())
            .set("payment_uxid", "PAY" + digits + kStamp)
            .insert(digits.back().digitValue() % 2 ? data : master);
    });
    // With all hundred payment identifiers of the second held, cashPaymentWrite throws DbError
    // instead of returning an empty result.
    QVERIFY_THROWS_EXCEPTION(DbError, cashPaymentWrite(login(), kSale, 1000));
    Database data = till.data();
    QCOMPARE(rowWhere(data, tables::transaction(), "transaction_uxid", kSale).text("transaction_status"),
             QStringLiteral("TEMP"));
    // No cash-flow row was written either.
    QCOMPARE(countRows(data, "table_cashflow"), 0);
}

void TestPayment::missingSaleWritesNothing_data() {
    QTest::addColumn<bool>("dataFile");
    QTest::newRow("sale vanished from data.db") << true;
    QTest::newRow("no data.db") << false;
}

void TestPayment::missingSaleWritesNothing() {
    QFETCH(bool, dataFile);
    // Without data.db the fixture makes only the template and the ledger.
    TillFixture till(dataFile ? TillFixture::All : TillFixture::Template | TillFixture::Master);
    if (dataFile) {
        Database db = till.data();
        insertRow(db, openSale(kOther, 5000));
    }
    // A sale that cannot be found gives an empty result rather than an exception.
    QVERIFY(!cashPaymentWrite(login(), kSale, 5000).has_value());
    QCOMPARE(QFile::exists(till.file("data.db")), dataFile); // never made by the payment
    if (!dataFile) return;
    Database db = till.data();
    QCOMPARE(countRows(db, "table_payment"), 0);
    QCOMPARE(countRows(db, "table_cashflow"), 0);
    QCOMPARE(countRows(db, "table_transaction", "transaction_status = 'OK'"), 0);
}

// The last of the four writes fails: the sale, its lines and the payment row stay as they were.
void TestPayment::failedWriteLeavesSaleUnpaid() {
    TillFixture till;
    {
        Database db = till.data();
        insertRow(db, openSale(kSale, 12000));
        insertRow(db, cartLine(kSale, "CRT1", "TRS", "Teh Botol", 3, 4000));
        // The trigger aborts any cash-flow insert, so SQLite's error text "cash box closed" comes
        // back inside the DbError.
        db.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON table_cashflow BEGIN SELECT RAISE(ABORT, 'cash box closed'); END");
    }
    try {
        cashPaymentWrite(login(), kSale, 12000);
        QFAIL("the refused write was not reported");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QStringLiteral("SQLite3 error: cash box closed"));
    }
    Database db = till.data();
    const Row sale = rowWhere(db, tables::transaction(), "transaction_uxid", kSale);
    QCOMPARE(sale.text("transaction_status"), QStringLiteral("TEMP"));
    // The worker is still the sale's earlier one, WRK000009, not the signed-in worker's that a
    // payment writes.
    QCOMPARE(sale.text("transaction_worker_uxid"), QStringLiteral("WRK000009"));
    QCOMPARE(sale.real("transaction_cash_pay"), 0.0);
    QCOMPARE(rowWhere(db, tables::cart(), "cart_uxid", "CRT1").text("cart_status"), QStringLiteral("TEMP"));
    QCOMPARE(countRows(db, "table_payment"), 0);
}

// A window whose reload failed after a payment still offers BAYAR: paying again takes nothing,
// in data.db nor in the ledger.
void TestPayment::paidSaleNotPaidAgain() {
    TillFixture till;
    {
        Database db = till.data();
        insertRow(db, openSale(kSale, 12000));
        insertRow(db, cartLine(kSale, "CRT1", "TRS", "Teh Botol", 3, 4000));
    }
    QVERIFY(cashPaymentWrite(login(), kSale, 12000).has_value());
    // The second call finds no open sale and returns an empty result, so transaction_cash_pay
    // stays 12000 rather than 20000.
    QVERIFY(!cashPaymentWrite(login(), kSale, 20000).has_value());
    Database db = till.data();
    QCOMPARE(countRows(db, "table_payment"), 1);
    QCOMPARE(countRows(db, "table_cashflow"), 1);
    QCOMPARE(rowWhere(db, tables::transaction(), "transaction_uxid", kSale).real("transaction_cash_pay"), 12000.0);
    Database master = till.master();
    // The ledger also holds the sale and its payment once.
    QCOMPARE(countRows(master, "table_transaction"), 1);
    QCOMPARE(countRows(master, "table_payment"), 1);
}

void TestPayment::loginRecordNotJson() {
    TillFixture till;
    {
        Database db = till.data();
        insertRow(db, openSale(kSale, 1000));
    }
    // Login text that is not JSON throws JsonError, and the sale is not marked OK.
    QVERIFY_THROWS_EXCEPTION(JsonError, cashPaymentWrite(QStringLiteral("{not json"), kSale, 1000));
    Database db = till.data();
    QCOMPARE(countRows(db, "table_transaction", "transaction_status = 'OK'"), 0);
}

void TestPayment::totalBelowZeroRefused_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a discount above the line") << -107114.0 << true;
    // Half a rupiah below 0 is already refused; exactly 0 is paid.
    QTest::newRow("below 0 by a fraction") << -0.5 << true;
    QTest::newRow("exactly 0 is paid") << 0.0 << false;
}

// A negative total would book money out of the drawer as a sale.
void TestPayment::totalBelowZeroRefused() {
    QFETCH(double, total);
    QFETCH(bool, refused);
    TillFixture till;
    {
        Database db = till.data();
        insertRow(db, openSale(kSale, total));
        insertRow(db, cartLine(kSale, "CRT1", "TRS", "Teh Botol", 1, 3500));
    }
    bool thrown = false;
    try {
        // The cash handed over is 0 in every row; a total of 0 is paid with it.
        cashPaymentWrite(login(), kSale, 0);
    } catch (const PaymentRefused& e) {
        thrown = true;
        // The refusal's message is read back from what() as UTF-8.
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Grand Total tidak boleh kurang dari 0"));
    }
    QCOMPARE(thrown, refused);
    Database db = till.data();
    QCOMPARE(countRows(db, "table_payment"), refused ? 0 : 1);
    QCOMPARE(countRows(db, "table_cashflow"), refused ? 0 : 1);
    QCOMPARE(rowWhere(db, tables::transaction(), "transaction_uxid", kSale).text("transaction_status"),
             refused ? QStringLiteral("TEMP") : QStringLiteral("OK"));
    Database master = till.master();
    // The sale reaches the ledger only when it is paid.
    QCOMPARE(countRows(master, "table_transaction"), refused ? 0 : 1);
}

// The day close counts the sales paid that day as the server holds them: one each, a Rp 0 sale
// too; neither an unpaid sale nor another cashier's nor another day's.
void TestPayment::dayCloseCountsEveryPaidSale_data() {
    QTest::addColumn<QList<double>>("totals");
    QTest::addColumn<int>("paid");
    QTest::addColumn<double>("moneyIn");
    // moneyIn is the sum of the totals, 35000 + 0 + 12500 = 47500, while the Rp 0 sale still
    // counts toward paid.
    QTest::newRow("ordinary sales") << QList<double>{35000, 12500} << 2 << 47500.0;
    QTest::newRow("an empty sale of Rp 0 among them") << QList<double>{35000, 0, 12500} << 3 << 47500.0;
    QTest::newRow("only a Rp 0 sale") << QList<double>{0} << 1 << 0.0;
}

void TestPayment::dayCloseCountsEveryPaidSale() {
    QFETCH(QList<double>, totals);
    QFETCH(int, paid);
    QFETCH(double, moneyIn);
    TillFixture till;
    {
        Database db = till.data();
        for (int i = 0; i < totals.size(); ++i)
            insertRow(db, openSale(QStringLiteral("TRS-PAID-%1").arg(i), totals.at(i)));
        // Never paid, so it is not counted.
        insertRow(db, openSale(QStringLiteral("TRS-UNPAID"), 8000));
        // Paid, but its payment rows keep the sale's worker WRK000002, so the count for WRK000009
        // leaves it out.
        insertRow(db, openSale(QStringLiteral("TRS-OTHER"), 0).set("transaction_worker_uxid", "WRK000002"));
        // Paid, but on day 14, so a count for day 15 leaves it out.
        insertRow(db, openSale(QStringLiteral("TRS-YESTERDAY"), 0).set("transaction_day", "14"));
    }
    for (int i = 0; i < totals.size(); ++i)
        QVERIFY(cashPaymentWrite(login(), QStringLiteral("TRS-PAID-%1").arg(i), totals.at(i)).has_value());
    QVERIFY(cashPaymentWrite(login(), QStringLiteral("TRS-OTHER"), 0).has_value());
    QVERIFY(cashPaymentWrite(login(), QStringLiteral("TRS-YESTERDAY"), 0).has_value());

    // Worker, day, month and year are passed as text, matching the zero-padded fields of the
    // cash-flow rows.
    const DayTakings day = dayTakings(QStringLiteral("WRK000009"), "15", "03", "2024");
    QCOMPARE(day.paidSales, paid);
    QCOMPARE(day.moneyIn, moneyIn);
    QCOMPARE(day.moneyOut, 0.0);
}

QTEST_GUILESS_MAIN(TestPayment)
#include "tst_payment.moc"
