// The copy of a paid sale into master.db, made in the payment's own commit.
#include "checkout/payment.h"
#include "checkout_fixture.h"
#include "storage/ledger.h"
#include "tests/support/test_support.h"

#include "common/json_read.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"

#include <QFile>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
const QString kSale = QStringLiteral("TRS1234561710497700");
// A second sale that is in data.db but must never reach the ledger.
const QString kOther = QStringLiteral("TRS6543211710490000");

// A paid sale of three cart rows (a package line with its content row among them), one payment
// and one cash flow, beside another sale that must not be copied.
void paidSale(TillFixture& till) {
    Database db = till.data();
    insertRow(db, openSale(kOther, 9000));
    insertRow(db, cartLine(kOther, "CRT-OTHER", "TRS", "Gula 1 kg", 1, 9000));
    // The values test the copy's fidelity: fractions, a non-ASCII name, a negative timestamp and
    // an hour with a leading zero.
    insertRow(db, openSale(kSale, 35527.5)
                      .set("transaction_customer_realname", "Ibu Wati Ñoño")
                      .set("transaction_tax_percent", 10.5)
                      .set("transaction_tax_value", 3377.25)
                      .set("transaction_weight", 1250.75)
                      .set("transaction_payment_limit_day", qint64(7))
                      .set("transaction_payment_expired_timestamp", qint64(-25200))
                      .set("transaction_hour", "09"));
    insertRow(db, cartLine(kSale, "CRT-A", "TRS", "Kopi Kapal Api 165 g", 2, 13750.25)
                      .set("cart_timestamp", qint64(1710497701))
                      .set("cart_day", "05"));
    // A package line of amount 1.5; CRT-B-1 is its content row, linked through cart_parent_uxid
    // and priced 0.
    insertRow(db, cartLine(kSale, "CRT-B", "TRS", "Paket Sembako", 1.5, 5000));
    insertRow(db, cartLine(kSale, "CRT-B-1", "PACK", "Beras 5 kg", 1.5, 0).set("cart_parent_uxid", "CRT-B"));
    insertRow(db, openSale("TRS0000001710400000", 1)); // newer rows of other sales in between
}

// Pays the sale with 40000 cash under the demo login. A QVERIFY failure here returns from pay
// only, and the calling test goes on with the failure recorded.
void pay(const QString& uxid = kSale) {
    QVERIFY(cashPaymentWrite(asciiJson(demoLoginRecord()), uxid, 40000).has_value());
}

// The copy alone, on a data.db connection with the ledger attached, committed by the caller.
void copyToLedger(const QString& uxid) {
    // masterSave's inserts happen in the same transaction as the data.db connection, so attaching
    // the ledger must succeed before the copy starts.
    Database data(kDataDb);
    QVERIFY(attachLedger(data));
    Transaction tx(data);
    masterSave(data, uxid);
    tx.commit();
}

// The four tables of the sale in a file, counted.
QList<int> saleRows(Database& db) {
    return {countRows(db, "table_transaction"), countRows(db, "table_cart"), countRows(db, "table_payment"),
            countRows(db, "table_cashflow")};
}

// Every column of each copied row equals its source, with the column's storage class.
void compareTables(Database& data, Database& master, const Table& table, const QString& keyColumn, const QString& key) {
    // Both sides are ordered by the table's id column so their rows pair up one to one; the ledger
    // must hold this sale's rows and nothing else.
    Statement src = data.prepare(
        QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3").arg(table.name, keyColumn, table.idColumn));
    src.bindText(1, key);
    Statement dst = master.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table.name, table.idColumn));
    int rows = 0;
    while (src.step()) {
        QVERIFY2(dst.step(), qPrintable(table.name + " row missing"));
        ++rows;
        // Statement column i is matched with columns[i - 1], so column 0 is never compared.
        for (int i = 1; i <= table.columnCount(); ++i) {
            const Column& c = table.columns[size_t(i - 1)];
            switch (c.type) {
            case ColType::Text:
                // A text column must not be NULL in the ledger, even where the source holds NULL.
                QVERIFY2(!dst.columnIsNull(i), qPrintable(c.name));
                QCOMPARE(dst.columnText(i), src.columnText(i));
                break;
            case ColType::Real: QCOMPARE(dst.columnDouble(i), src.columnDouble(i)); break;
            case ColType::Integer: QCOMPARE(dst.columnInt(i), src.columnInt(i)); break;
            }
        }
    }
    QVERIFY2(!dst.step(), qPrintable(table.name + " has extra rows"));
    // An empty source would pass the loop untouched, so at least one row is required.
    QVERIFY(rows > 0);
}

// Reads the storage class of the first row only, and returns an empty string when the table has no
// rows.
QString typeOf(Database& db, const QString& table, const QString& column) {
    Statement st = db.prepare(QStringLiteral("SELECT typeof(%1) FROM %2").arg(column, table));
    return st.step() ? st.columnText(0) : QString();
}
} // namespace

class TestLedger : public QObject {
    Q_OBJECT
private slots:
    void copiesSaleRowsInOrder();
    void keepsEveryValueAndType();
    void nullsBecomeEmptyOrZero();
    void nothingToCopy_data();
    void nothingToCopy();
    void masterNotADatabase();
    void failedInsertLeavesLedgerUnchanged();
    void walLedgerBackToRollbackJournal();
    void pendingAtStart_data();
    void pendingAtStart();
};

// The earlier ledger row stays first and the new sale follows it. Cart rows keep their insertion
// order CRT-A, CRT-B, CRT-B-1, all marked OK, and no product rows are copied.
void TestLedger::copiesSaleRowsInOrder() {
    TillFixture till;
    paidSale(till);
    {
        Database master = till.master();
        insertRow(master, openSale("TRS-EARLIER", 1)); // the ledger keeps what it held
    }
    pay();

    Database master = till.master();
    const auto sales = allRows(master, tables::transaction());
    QCOMPARE(sales.size(), size_t(2));
    QCOMPARE(sales[1].text("transaction_uxid"), kSale);
    QCOMPARE(sales[1].text("transaction_status"), QStringLiteral("OK"));
    QCOMPARE(sales[1].text("transaction_date_fixed"), QStringLiteral("1"));
    const auto carts = allRows(master, tables::cart());
    QCOMPARE(carts.size(), size_t(3));
    QCOMPARE(carts[0].text("cart_uxid"), QStringLiteral("CRT-A"));
    QCOMPARE(carts[1].text("cart_uxid"), QStringLiteral("CRT-B"));
    QCOMPARE(carts[2].text("cart_uxid"), QStringLiteral("CRT-B-1"));
    for (const Row& r : carts)
        QCOMPARE(r.text("cart_status"), QStringLiteral("OK"));
    QCOMPARE(allRows(master, tables::payment()).size(), size_t(1));
    QCOMPARE(allRows(master, tables::cashflow()).size(), size_t(1));
    QCOMPARE(countRows(master, "table_product"), 0);
}

void TestLedger::keepsEveryValueAndType() {
    TillFixture till;
    paidSale(till);
    pay();
    Database data = till.data();
    Database master = till.master();
    compareTables(data, master, tables::transaction(), "transaction_uxid", kSale);
    compareTables(data, master, tables::cart(), "cart_transaction_uxid", kSale);
    compareTables(data, master, tables::payment(), "payment_parent_uxid", kSale);
    compareTables(data, master, tables::cashflow(), "cashflow_reference_uxid", kSale);

    // The storage class is checked separately from the value, so an hour stored as a number or a
    // real stored as text would fail here.
    QCOMPARE(typeOf(master, "table_transaction", "transaction_tax_percent"), QStringLiteral("real"));
    QCOMPARE(typeOf(master, "table_transaction", "transaction_timestamp"), QStringLiteral("integer"));
    QCOMPARE(typeOf(master, "table_transaction", "transaction_hour"), QStringLiteral("text"));
    QCOMPARE(typeOf(master, "table_transaction", "transaction_day"), QStringLiteral("text"));
    QCOMPARE(typeOf(master, "table_cart", "cart_amount"), QStringLiteral("real"));
    QCOMPARE(typeOf(master, "table_cart", "cart_timestamp"), QStringLiteral("integer"));
    QCOMPARE(typeOf(master, "table_payment", "payment_value"), QStringLiteral("real"));
    QCOMPARE(typeOf(master, "table_cashflow", "cashflow_timestamp"), QStringLiteral("integer"));
    const Row sale = rowWhere(master, tables::transaction(), "transaction_uxid", kSale);
    QCOMPARE(sale.real("transaction_tax_value"), 3377.25);
    QCOMPARE(sale.text("transaction_hour"), QStringLiteral("09")); // leading zero kept
    QCOMPARE(sale.text("transaction_customer_realname"), QStringLiteral("Ibu Wati Ñoño"));
    // The negative timestamp survives the copy as an integer.
    QCOMPARE(sale.integer("transaction_payment_expired_timestamp"), qint64(-25200));
    QCOMPARE(rowWhere(master, tables::cart(), "cart_uxid", "CRT-A").real("cart_product_sale_price"), 13750.25);
}

// Rows written by other programs may leave columns NULL; the ledger holds "" / 0 instead.
void TestLedger::nullsBecomeEmptyOrZero() {
    TillFixture till;
    {
        Database db = till.data();
        // These raw inserts leave every other column NULL.
        db.exec("INSERT INTO table_transaction (transaction_uxid, transaction_total) VALUES ('" + kSale + "', 5)");
        db.exec("INSERT INTO table_payment (payment_parent_uxid) VALUES ('" + kSale + "')");
    }
    // Only the copy runs, so the NULL columns reach masterSave untouched.
    copyToLedger(kSale);
    Database master = till.master();
    Statement st = master.prepare(
        "SELECT transaction_note, typeof(transaction_note), transaction_timestamp, typeof(transaction_timestamp), "
        "transaction_cash_pay, typeof(transaction_cash_pay), transaction_total FROM table_transaction");
    QVERIFY(st.step());
    // A NULL text becomes '' stored as text, a NULL integer becomes 0 stored as integer, and a
    // NULL real becomes 0.0 stored as real; the total of 5 that was set is kept.
    QCOMPARE(st.columnText(0), QString());
    QCOMPARE(st.columnText(1), QStringLiteral("text"));
    QCOMPARE(st.columnInt(2), qint64(0));
    QCOMPARE(st.columnText(3), QStringLiteral("integer"));
    QCOMPARE(st.columnDouble(4), 0.0);
    QCOMPARE(st.columnText(5), QStringLiteral("real"));
    QCOMPARE(st.columnDouble(6), 5.0);
    QCOMPARE(typeOf(master, "table_payment", "payment_uxid"), QStringLiteral("text"));
    QCOMPARE(typeOf(master, "table_payment", "payment_value"), QStringLiteral("real"));
}

void TestLedger::nothingToCopy_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("uxid");
    // Each row names which fixture files exist and which sale is paid.
    QTest::newRow("master.db missing") << int(TillFixture::Template | TillFixture::Data) << kSale;
    QTest::newRow("sale not in data.db") << int(TillFixture::All) << QStringLiteral("TRS-GONE");
    QTest::newRow("data.db missing") << int(TillFixture::Template | TillFixture::Master) << kSale;
}

// Only a sale present in data.db is paid. A missing master.db is not created, and one that exists
// stays empty.
void TestLedger::nothingToCopy() {
    QFETCH(int, files);
    QFETCH(QString, uxid);
    TillFixture till(files);
    if (files & TillFixture::Data) paidSale(till);
    // No error, no message; the sale itself is paid whenever it is there.
    const bool paid = cashPaymentWrite(asciiJson(demoLoginRecord()), uxid, 40000).has_value();
    // For example, "sale not in data.db" expects false: data.db is there, but TRS-GONE is not in
    // it.
    QCOMPARE(paid, (files & TillFixture::Data) && uxid == kSale);
    QCOMPARE(QFile::exists(till.file("master.db")), bool(files & TillFixture::Master));
    QCOMPARE(QFile::exists(till.file("data.db")), bool(files & TillFixture::Data));
    if (files & TillFixture::Master) {
        Database master = till.master();
        QCOMPARE(saleRows(master), (QList<int>{0, 0, 0, 0}));
    }
}

// The ledger cannot take the sale: the payment is refused whole, so no paid sale is ever
// missing from the ledger.
void TestLedger::masterNotADatabase() {
    TillFixture till;
    paidSale(till);
    {
        QFile f(till.file("master.db"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of 'x', which SQLite rejects as not a database.
        f.write(QByteArray(4096, 'x'));
    }
    try {
        pay();
        QFAIL("no error");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QStringLiteral("SQLite3 error: file is not a database"));
    }
    Database data = till.data();
    QCOMPARE(rowWhere(data, tables::transaction(), "transaction_uxid", kSale).text("transaction_status"),
             QStringLiteral("TEMP"));
    QCOMPARE(countRows(data, "table_payment"), 0);
}

// The ledger refuses the last row of the sale: neither file keeps any of the payment.
void TestLedger::failedInsertLeavesLedgerUnchanged() {
    TillFixture till;
    paidSale(till);
    {
        Database master = till.master();
        // The trigger sits on table_cashflow, the last table copied, so the earlier inserts of the
        // sale have already happened when it fires.
        master.exec("CREATE TRIGGER refuse BEFORE INSERT ON table_cashflow BEGIN SELECT RAISE(ABORT, 'full'); END");
    }
    QVERIFY_THROWS_EXCEPTION(DbError, pay());
    Database master = till.master();
    QCOMPARE(saleRows(master), (QList<int>{0, 0, 0, 0}));
    Database data = till.data();
    QCOMPARE(rowWhere(data, tables::transaction(), "transaction_uxid", kSale).text("transaction_status"),
             QStringLiteral("TEMP"));
    // No cart row reads OK either: the data.db side was rolled back together with the ledger side.
    QCOMPARE(countRows(data, "table_cart", "cart_status = 'OK'"), 0);
    QCOMPARE(countRows(data, "table_payment"), 0);
    QCOMPARE(countRows(data, "table_cashflow"), 0);
}

// A commit across two files is atomic only in rollback-journal mode.
void TestLedger::walLedgerBackToRollbackJournal() {
    TillFixture till;
    paidSale(till);
    for (const QString& f : {QStringLiteral("master.db"), QStringLiteral("data.db")}) {
        Database db(till.file(f));
        // Both files are switched to WAL before paying; afterwards both must report 'delete'.
        db.exec("PRAGMA journal_mode = WAL");
    }
    pay();
    for (const QString& f : {QStringLiteral("master.db"), QStringLiteral("data.db")}) {
        Database db(till.file(f));
        Statement st = db.prepare("PRAGMA journal_mode");
        QVERIFY(st.step());
        QCOMPARE(st.columnText(0), QStringLiteral("delete"));
    }
    Database master = till.master();
    // One sale, three cart rows, one payment and one cash flow.
    QCOMPARE(saleRows(master), (QList<int>{1, 3, 1, 1}));
}

// Any sale row left in the ledger, even a lone cart row, counts as pending and sets on_change to
// "1". An empty, missing or unreadable ledger returns false and leaves "0" as it was.
void TestLedger::pendingAtStart_data() {
    QTest::addColumn<QString>("ledger"); // "rows", "empty", "missing", "garbage"
    QTest::addColumn<QString>("onChangeBefore");
    QTest::addColumn<bool>("pending");
    QTest::addColumn<QString>("onChangeAfter");
    QTest::newRow("sale committed, change dialog never closed") << "rows"
                                                                << "0" << true << "1";
    QTest::newRow("already pending") << "rows"
                                     << "1" << true << "1";
    QTest::newRow("only a cart row left") << "cart"
                                          << "0" << true << "1";
    QTest::newRow("empty ledger") << "empty"
                                  << "0" << false << "0";
    QTest::newRow("no master.db") << "missing"
                                  << "0" << false << "0";
    QTest::newRow("master.db not a database") << "garbage"
                                              << "0" << false << "0";
}

void TestLedger::pendingAtStart() {
    QFETCH(QString, ledger);
    QFETCH(QString, onChangeBefore);
    QFETCH(bool, pending);
    QFETCH(QString, onChangeAfter);
    // Only "missing" leaves master.db out; every other case starts with all fixture files.
    TillFixture till(ledger == "missing" ? TillFixture::Template | TillFixture::Data : TillFixture::All);
    till.settings().setText(key::onChange, onChangeBefore);
    if (ledger == "rows") {
        paidSale(till);
        pay();
    } else if (ledger == "cart") {
        Database master = till.master();
        insertRow(master, cartLine(kSale, "CRT-A", "TRS", "Teh", 1, 3000));
    } else if (ledger == "garbage") {
        QFile f(till.file("master.db"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
    // The check must neither create a missing master.db nor remove an unreadable one, which the
    // last comparison confirms.
    QCOMPARE(markLedgerPendingAtStart(), pending);
    QCOMPARE(till.settings().text(key::onChange), onChangeAfter);
    QCOMPARE(QFile::exists(till.file("master.db")), ledger != "missing");
}

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
