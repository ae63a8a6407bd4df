// The database layer, the shipped template and the file rule.
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QJsonObject>
#include <QtTest>
#include <thread>

using namespace zema;

namespace {
struct ColumnSpec {
    int pos;
    QString name;
    QString type;
};
QList<ColumnSpec> tableInfo(Database& db, const QString& table) {
    QList<ColumnSpec> out;
    // The table name is spliced into the text. Rows come in position order, so out[i] describes
    // position i.
    Statement st = db.prepare("PRAGMA table_info(" + table + ")");
    while (st.step())
        out.append({int(st.columnInt(0)), st.columnText(1), st.columnText(2)});
    return out;
}
} // namespace

class TestDatabase : public QObject {
    Q_OBJECT
private slots:
    void templateHasTheNineTables();
    void columnPositions_data();
    void columnPositions();
    void everyColumnMatchesTheCatalogue();
    void fullColumnInsertAndRowRead();
    void selectedColumnsRowRead();
    void newestRowByColumn_data();
    void newestRowByColumn();
    void rowFromJsonRecord();

    void fileRule_data();
    void fileRule();
    void existingFilesAreNeverOverwritten();

    void errorTexts_data();
    void errorTexts();
    void utf8RoundTrip();
    void writerWaitsForOtherConnection();
    void transactionRollsBackUnlessCommitted();
};

// The shipped template must hold exactly these nine tables, compared in name order, and no product
// rows.
void TestDatabase::templateHasTheNineTables() {
    Database db(QString(zema::test::tillDir()) + QStringLiteral("/database.db"));
    Statement st =
        db.prepare("SELECT name FROM sqlite_master WHERE type='table' AND name LIKE 'table_%' ORDER BY name");
    QStringList names;
    while (st.step())
        names << st.columnText(0);
    QCOMPARE(names, QStringList({"table_cart", "table_cashflow", "table_customer", "table_discount", "table_level",
                                 "table_pack", "table_payment", "table_product", "table_transaction"}));
    QCOMPARE(test::countRows(db, "table_product"), 0);
}

void TestDatabase::columnPositions_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    // Position 0 is always the row key. Each table's last column sits at its catalogue count:
    // table_transaction has 82 columns, so transaction_status at 82 is its last.
    QTest::newRow("status") << "table_transaction" << 82 << "transaction_status"
                            << "TEXT";
    QTest::newRow("total") << "table_transaction" << 57 << "transaction_total"
                           << "REAL";
    QTest::newRow("tx timestamp") << "table_transaction" << 65 << "transaction_timestamp"
                                  << "INTEGER";
    QTest::newRow("tx row key") << "table_transaction" << 0 << "transaction_id"
                                << "INTEGER";
    QTest::newRow("amount") << "table_cart" << 26 << "cart_amount"
                            << "REAL";
    QTest::newRow("sale total") << "table_cart" << 35 << "cart_sale_total"
                                << "REAL";
    QTest::newRow("manual edit") << "table_cart" << 47 << "cart_manual_edit"
                                 << "TEXT";
    QTest::newRow("sale price") << "table_product" << 11 << "product_sale_price"
                                << "REAL";
    QTest::newRow("product view") << "table_product" << 19 << "product_view"
                                  << "INTEGER";
    QTest::newRow("product timestamp") << "table_product" << 33 << "product_timestamp"
                                       << "INTEGER";
    QTest::newRow("pack value") << "table_pack" << 9 << "pack_item_product_value"
                                << "REAL";
    QTest::newRow("discount value") << "table_discount" << 6 << "discount_value"
                                    << "REAL";
    QTest::newRow("level price") << "table_level" << 5 << "level_price"
                                 << "REAL";
    QTest::newRow("customer timestamp") << "table_customer" << 15 << "customer_timestamp"
                                        << "INTEGER";
    QTest::newRow("payment timestamp") << "table_payment" << 10 << "payment_timestamp"
                                       << "INTEGER";
    QTest::newRow("cashflow in") << "table_cashflow" << 13 << "cashflow_in"
                                 << "REAL";
    QTest::newRow("cashflow timestamp") << "table_cashflow" << 22 << "cashflow_timestamp"
                                        << "INTEGER";
}

void TestDatabase::columnPositions() {
    QFETCH(QString, table);
    QFETCH(int, pos);
    Database db(QString(zema::test::tillDir()) + QStringLiteral("/database.db"));
    const auto info = tableInfo(db, table);
    // Checked first so that an index beyond the table fails the test instead of reading past the
    // list.
    QVERIFY(pos < info.size());
    QCOMPARE(info[pos].pos, pos);
    QTEST(info[pos].name, "column");
    QTEST(info[pos].type, "type");
}

void TestDatabase::everyColumnMatchesTheCatalogue() {
    Database db(QString(zema::test::tillDir()) + QStringLiteral("/database.db"));
    // The counts follow the order that tables::all() yields them. Each one equals the position of
    // that table's last column in columnPositions_data, for example 33 for product_timestamp and
    // 47 for cart_manual_edit.
    const QList<int> counts = {33, 9, 6, 5, 15, 82, 47, 10, 22};
    int i = 0;
    for (const Table* t : tables::all()) {
        const auto info = tableInfo(db, t->name);
        // The extra one is the row key at position 0.
        QCOMPARE(info.size(), counts[i++] + 1);
        QCOMPARE(info[0].name, t->idColumn);
        for (int c = 1; c < info.size(); ++c) {
            // The catalogue column at index c-1 sits at table position c, because the row key
            // takes position 0.
            const Column& col = t->columns[size_t(c - 1)];
            QCOMPARE(info[c].name, col.name);
            // ColType maps to the declared SQL type: Text to TEXT, Real to REAL, and any other
            // type to INTEGER.
            QCOMPARE(info[c].type, col.type == ColType::Text ? "TEXT" : col.type == ColType::Real ? "REAL" : "INTEGER");
        }
    }
    // The five copied tables of the ledger use the same layout: the literal INSERT of payments.
    QCOMPARE(
        tables::payment().insertSql(),
        QStringLiteral("INSERT INTO table_payment (payment_uxid, payment_token, payment_type, payment_parent_uxid, "
                       "payment_worker_type, payment_worker_uxid, payment_worker_realname, payment_detail, "
                       "payment_value, payment_timestamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
}

void TestDatabase::fullColumnInsertAndRowRead() {
    test::TillFixture till;
    Database db = till.data();
    RowValues v(tables::transaction());
    // Only four of the 82 columns are set. The rest must be written as "" or 0, as the last two
    // checks show.
    v.set("transaction_uxid", "TRS1")
        .set("transaction_total", 1234.5)
        .set("transaction_timestamp", 1607153415)
        .set("transaction_status", "TEMP");
    v.insert(db);
    // Inserting twice gives ids 1 and 2. ORDER BY transaction_id DESC LIMIT 1 picks the second
    // row, so rowId() is 2.
    v.insert(db);
    Statement st =
        db.prepare("SELECT * FROM table_transaction WHERE transaction_uxid = ? ORDER BY transaction_id DESC LIMIT 1");
    st.bindText(1, "TRS1");
    QVERIFY(st.step());
    // With SELECT * the result index equals the table position, so 82 and 57 read status and total
    // directly.
    QCOMPARE(st.columnText(82), QStringLiteral("TEMP"));
    QCOMPARE(st.columnDouble(57), 1234.5);
    const Row row(tables::transaction(), st);
    QCOMPARE(row.rowId(), 2);
    QCOMPARE(row.text("transaction_status"), QStringLiteral("TEMP"));
    QCOMPARE(row.real("transaction_total"), 1234.5);
    QCOMPARE(row.integer("transaction_timestamp"), 1607153415);
    QCOMPARE(row.text("transaction_note"), QString("")); // written as empty text
    QCOMPARE(row.real("transaction_cash_pay"), 0.0);
}

void TestDatabase::selectedColumnsRowRead() {
    test::TillFixture till;
    Database db = till.data();
    RowValues v(tables::transaction());
    v.set("transaction_uxid", "TRS1").set("transaction_total", 1234.5).set("transaction_timestamp", 1607153415);
    v.insert(db);
    Statement st = db.prepare("SELECT transaction_total, transaction_status, transaction_id, transaction_timestamp "
                              "FROM table_transaction");
    QVERIFY(st.step());
    const Table& t = tables::transaction();
    const Row row(
        t, st,
        {t.position("transaction_total"), t.position("transaction_status"), 0, t.position("transaction_timestamp")});
    QCOMPARE(row.real("transaction_total"), 1234.5);
    // A real column read as text yields its number written out, here "1234.5".
    QCOMPARE(row.text("transaction_total"), QString("1234.5"));
    // The status was never set, so it reads back as the empty text written on insert.
    QCOMPARE(row.text("transaction_status"), QString(""));
    QCOMPARE(row.integer("transaction_timestamp"), 1607153415);
    QCOMPARE(row.rowId(), 1);
    // A column left out of the SELECT is an error, never a silent empty value.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, row.text("transaction_uxid"));
}

void TestDatabase::newestRowByColumn_data() {
    QTest::addColumn<QString>("uxid");
    // A total of -1 marks the rows where no match is expected.
    QTest::addColumn<double>("total"); // -1: no row
    QTest::newRow("one row") << "TRS2" << 20.0;
    QTest::newRow("newest of two wins") << "TRS1" << 11.0;
    QTest::newRow("none") << "TRS9" << -1.0;
    QTest::newRow("empty value matches nothing") << "" << -1.0;
}

void TestDatabase::newestRowByColumn() {
    QFETCH(QString, uxid);
    QFETCH(double, total);
    test::TillFixture till;
    Database db = till.data();
    // TRS1 is written twice, first with 10.0 and then with 11.0. The newest row (highest id) must
    // win, giving 11.0.
    for (const auto& [u, t] : {std::pair{"TRS1", 10.0}, std::pair{"TRS2", 20.0}, std::pair{"TRS1", 11.0}}) {
        RowValues v(tables::transaction());
        v.set("transaction_uxid", u).set("transaction_total", t);
        v.insert(db);
    }
    const std::optional<Row> row = newestRow(db, tables::transaction(), "transaction_uxid", uxid);
    QCOMPARE(row.has_value(), total >= 0);
    if (row) QCOMPARE(row->real("transaction_total"), total);
    // A column of another table is an error before any SQL runs.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, newestRow(db, tables::transaction(), "cart_uxid", uxid));
}

void TestDatabase::rowFromJsonRecord() {
    // Keys named like the columns, each read as its column's type; missing keys are "" or 0.
    const QJsonObject record{{"customer_uxid", "CUS1"},
                             {"customer_realname", 42},
                             {"customer_timestamp", "1700000000"},
                             {"customer_unknown", "ignored"}};
    // The number 42 becomes the text "42" for a text column, and the text "1700000000" becomes an
    // integer. The unknown key is dropped, and the absent customer_phone reads as "".
    const RowValues v = RowValues::fromJson(tables::customer(), record);
    QCOMPARE(v.get("customer_uxid"), QVariant(QString("CUS1")));
    QCOMPARE(v.get("customer_realname"), QVariant(QString("42")));
    QCOMPARE(v.get("customer_timestamp").toLongLong(), 1700000000);
    QCOMPARE(v.get("customer_phone"), QVariant(QString("")));
}

void TestDatabase::fileRule_data() {
    // The value is a bit mask of TillFixture::Files flags saying which files exist before the
    // call.
    QTest::addColumn<int>("present"); // TillFixture::Files
    QTest::addColumn<bool>("dataAfter");
    QTest::addColumn<bool>("masterAfter");
    using F = test::TillFixture;
    QTest::newRow("template only") << int(F::Template) << true << true;
    QTest::newRow("no template") << int(F::None) << false << false;
    QTest::newRow("template and data") << int(F::Template | F::Data) << true << true;
    QTest::newRow("template and master") << int(F::Template | F::Master) << true << true;
    // Without the template, neither missing file is made, and an existing data.db is left in
    // place.
    QTest::newRow("data without template") << int(F::Data) << true << false;
}

void TestDatabase::fileRule() {
    QFETCH(int, present);
    test::TillFixture till(present);
    createMissingDatabaseFiles();
    QTEST(QFile::exists(till.file("data.db")), "dataAfter");
    QTEST(QFile::exists(till.file("master.db")), "masterAfter");
    // Only checked when master.db exists, to prove the created file opens as a database with the
    // expected tables.
    if (QFile::exists(till.file("master.db"))) {
        Database db = till.master();
        QCOMPARE(test::countRows(db, "table_cart"), 0); // a working database, not an empty file
    }
}

void TestDatabase::existingFilesAreNeverOverwritten() {
    test::TillFixture till;
    {
        Database db = till.data();
        // The inner block ends this connection before the files are checked again, and the one
        // product row must survive.
        test::insertProduct(db, "P1", "8991234567890", "Indomie Goreng", 3500);
    }
    createMissingDatabaseFiles();
    Database db = till.data();
    QCOMPARE(test::countRows(db, "table_product"), 1);
}

void TestDatabase::errorTexts_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    // DbError text is "SQLite3 error: " followed by the engine's own message.
    QTest::newRow("no such table") << "SELECT * FROM table_nothing"
                                   << "SQLite3 error: no such table: table_nothing";
    QTest::newRow("syntax") << "SELEC 1"
                            << "SQLite3 error: near \"SELEC\": syntax error";
}

void TestDatabase::errorTexts() {
    QFETCH(QString, sql);
    QFETCH(QString, text);
    test::TillFixture till;
    Database db = till.data();
    try {
        db.prepare(sql);
        QFAIL("no error raised");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), text);
    }
    // A Database built without a path has no connection, and any prepare on it throws.
    Database closed;
    try {
        closed.prepare("SELECT 1");
        QFAIL("no error raised");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QStringLiteral("SQLite3 error: database is not connected."));
    }
    // A file that is not a database fails with the engine's own message.
    QFile junk(till.file("junk.db"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' cannot pass as an SQLite file. Opening and the query both sit inside the
    // try, so either one may raise the error.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    try {
        Database bad(till.file("junk.db"));
        bad.prepare("SELECT * FROM table_transaction");
        QFAIL("no error raised");
    } catch (const DbError& e) {
        QCOMPARE(e.text(), QStringLiteral("SQLite3 error: file is not a database"));
    }
}

void TestDatabase::utf8RoundTrip() {
    test::TillFixture till;
    Database db = till.data();
    // Characters from several scripts, along with a symbol and a dash, check that the text
    // survives beyond ASCII.
    const QString name = QStringLiteral("Kopi Susu Gula Aren ☕ — Ñandú 王");
    test::insertProduct(db, "P1", "KOPI-01", name, 18000);
    Statement st = db.prepare("SELECT * FROM table_product WHERE product_name = ?");
    st.bindText(1, name);
    QVERIFY(st.step());
    QCOMPARE(Row(tables::product(), st).text("product_name"), name);
    // hex() shows the bytes actually stored, which proves they are UTF-8 and not just text that
    // happens to read back equal.
    Statement raw = db.prepare("SELECT hex(product_name) FROM table_product");
    QVERIFY(raw.step());
    QCOMPARE(QByteArray::fromHex(raw.columnText(0).toLatin1()), name.toUtf8());
}

void TestDatabase::writerWaitsForOtherConnection() {
    test::TillFixture till;
    Database first = till.data();
    // BEGIN IMMEDIATE takes the write lock at once, so the second connection cannot write until
    // COMMIT.
    first.exec("BEGIN IMMEDIATE");
    test::insertProduct(first, "P1", "A", "A", 1);
    // The thread uses the first connection by reference and commits after 300 ms. Meanwhile the
    // main thread is blocked in the second insert.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.exec("COMMIT");
    });
    Database second = till.data();
    test::insertProduct(second, "P2", "B", "B", 2); // waits instead of failing with "database is locked"
    releaser.join();
    QCOMPARE(test::countRows(second, "table_product"), 2);
}

void TestDatabase::transactionRollsBackUnlessCommitted() {
    test::TillFixture till;
    Database db = till.data();
    try {
        // The prepare on the missing table throws before commit(). Leaving the block without
        // commit must undo the product insert, so the count is 0.
        Transaction tx(db);
        test::insertProduct(db, "P1", "A", "A", 1);
        db.prepare("SELECT * FROM table_nothing");
        tx.commit();
    } catch (const DbError&) {
    }
    QCOMPARE(test::countRows(db, "table_product"), 0);
    {
        // The same steps with commit() reached keep the row.
        Transaction tx(db);
        test::insertProduct(db, "P1", "A", "A", 1);
        tx.commit();
    }
    QCOMPARE(test::countRows(db, "table_product"), 1);
}

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
