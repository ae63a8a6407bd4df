// The replacement rules of the five save operations and the page transaction.
#include "sync/master_save.h"

#include "tests/support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QTest>

using namespace zema;
using test::countRows;

namespace {
// Tests the five master save functions and masterSavePage on a throw-away till database. A product
// with a known uxid is updated in its own row, a product whose code is already taken replaces
// every row with that code, and the other four kinds replace all rows of the uxid with one row
// under a higher key. product builds a minimal product record and products reads the table back in
// product_id order. masterSavePage must move the position to the last item's id, keep earlier
// records when it fails midway, and write nothing when the till has no data database.
QJsonObject product(const QString& uxid, const QString& code, const QString& name, double price, int id = 1) {
    return {{"product_id", id},     {"product_uxid", uxid},        {"product_code", code},
            {"product_name", name}, {"product_sale_price", price}, {"product_type", "ITEM"}};
}

// Holds one product row as read back: its row id plus the columns the tests compare.
struct ProductRow {
    qint64 rowId;
    QString uxid, code, name;
    double price;
};

// Reads every product ordered by product_id; the tests index rows[0] and rows[1] by that order.
std::vector<ProductRow> products(Database& db) {
    std::vector<ProductRow> out;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM table_product ORDER BY product_id"));
    while (st.step()) {
        const Row r(tables::product(), st);
        out.push_back({r.rowId(), r.text("product_uxid"), r.text("product_code"), r.text("product_name"),
                       r.real("product_sale_price")});
    }
    return out;
}
} // namespace

class TestMasterSave : public QObject {
    Q_OBJECT
private slots:
    void productKnownUxidUpdatedInPlace();
    void productCodeTakenOverReplacesEveryOldRow();
    void productNewUxidAndCodeInserted();
    void otherKindsReplacedWithNewRowKey_data();
    void otherKindsReplacedWithNewRowKey();
    void nothingWithoutDataDb();
    void pageMovesPositionToLastItem();
    void pageFailureKeepsEarlierRecords();
    void hugeStringsStored();
};

// Two rows exist. Saving P1 with a new code, name and price must keep P1's row id and leave the
// other row as it was.
void TestMasterSave::productKnownUxidUpdatedInPlace() {
    test::TillFixture till;
    Database db = till.data();
    const qint64 other = test::insertProduct(db, "P0", "111", "Lain", 1000);
    const qint64 id = test::insertProduct(db, "P1", "222", "Indomie Goreng", 3000);
    productSave(product("P1", "223", "Indomie Goreng 85g", 3100));
    const auto rows = products(db);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].rowId, other);
    QCOMPARE(rows[1].rowId, id);
    QCOMPARE(rows[1].code, QStringLiteral("223"));
    QCOMPARE(rows[1].name, QStringLiteral("Indomie Goreng 85g"));
    QCOMPARE(rows[1].price, 3100.0);
}

// Two rows share code 8991 under different uxids. A new uxid arriving with that code replaces
// both, leaving one NEW row whose id is above every older one, while the row with another code is
// untouched.
void TestMasterSave::productCodeTakenOverReplacesEveryOldRow() {
    test::TillFixture till;
    Database db = till.data();
    test::insertProduct(db, "OLD1", "8991", "Aqua lama", 3000);
    test::insertProduct(db, "OLD2", "8991", "Aqua lama duplikat", 3000);
    const qint64 keep = test::insertProduct(db, "KEEP", "8992", "Le Minerale", 3500);
    productSave(product("NEW", "8991", "Aqua 600ml", 3500));
    const auto rows = products(db);
    QCOMPARE(rows.size(), size_t(2));
    QCOMPARE(rows[0].rowId, keep);
    QCOMPARE(rows[1].uxid, QStringLiteral("NEW"));
    QCOMPARE(rows[1].code, QStringLiteral("8991"));
    QVERIFY(rows[1].rowId > keep);
}

// A new uxid with an unused code adds exactly one row, so 1 row becomes 2.
void TestMasterSave::productNewUxidAndCodeInserted() {
    test::TillFixture till;
    Database db = till.data();
    test::insertProduct(db, "P1", "1", "A", 1);
    productSave(product("P2", "2", "B", 2));
    productSave(product("P2", "2", "B", 2)); // the same record again changes nothing
    QCOMPARE(countRows(db, "table_product"), 2);
    QCOMPARE(countRows(db, "table_product", "product_uxid = 'P2'"), 1);
}

void TestMasterSave::otherKindsReplacedWithNewRowKey_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("pack") << int(MasterKind::Pack);
    QTest::newRow("discount") << int(MasterKind::Discount);
    QTest::newRow("level") << int(MasterKind::Level);
    QTest::newRow("customer") << int(MasterKind::Customer);
}

// For each non-product kind, two duplicate X1 rows and one X2 row are stored. Saving X1 again must
// leave one X1 row with a key above lastBefore and the new text, and X2 untouched, so 3 rows
// become 2.
void TestMasterSave::otherKindsReplacedWithNewRowKey() {
    QFETCH(int, kind);
    const MasterKindInfo& info = masterKind(MasterKind(kind));
    const Table& t = *info.table;
    // The text column after the uxid changes between versions of the record.
    const QString textColumn = t.columns[1].name;
    test::TillFixture till;
    Database db = till.data();
    RowValues old(t);
    old.set(info.uxidColumn, "X1").set(textColumn, "old");
    old.insert(db);
    old.insert(db); // a duplicate left by an earlier fault: both go
    RowValues other(t);
    other.set(info.uxidColumn, "X2").set(textColumn, "other");
    other.insert(db);
    // This is the highest row key before the save, so the replacement row can be shown to be newly
    // inserted.
    const qint64 lastBefore = db.lastInsertRowId();

    // Dispatches to the save function matching the row's kind.
    auto save = [&](const QJsonObject& o) {
        switch (MasterKind(kind)) {
        case MasterKind::Pack: packSave(o); break;
        case MasterKind::Discount: discountSave(o); break;
        case MasterKind::Level: levelSave(o); break;
        case MasterKind::Customer: customerSave(o); break;
        case MasterKind::Product: productSave(o); break;
        }
    };
    // The record also carries the kind's paging field, as an item of a server page would.
    save({{info.pagingField, 9}, {info.uxidColumn, "X1"}, {textColumn, "new"}});
    QCOMPARE(countRows(db, t.name), 2);
    Statement st = db.prepare(
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = 'X1'").arg(t.idColumn, textColumn, t.name, info.uxidColumn));
    QVERIFY(st.step());
    QVERIFY(st.columnInt(0) > lastBefore);
    QCOMPARE(st.columnText(1), QStringLiteral("new"));
    QCOMPARE(countRows(db, t.name, info.uxidColumn + " = 'X2'"), 1);
}

// The till is built with only the template and master databases. Saving a product or a customer
// then creates no data.db, while masterSavePage still moves the position to the last item's
// product_id, 42.
void TestMasterSave::nothingWithoutDataDb() {
    test::TillFixture till(test::TillFixture::Template | test::TillFixture::Master);
    productSave(product("P1", "1", "A", 1));
    customerSave({{"customer_uxid", "C1"}});
    QVERIFY(!QFile::exists(till.file("data.db")));
    QString position = "0";
    masterSavePage(MasterKind::Product, QJsonArray{product("P1", "1", "A", 1, 41), product("P2", "2", "B", 1, 42)},
                   position);
    QCOMPARE(position, QStringLiteral("42"));
    QVERIFY(!QFile::exists(till.file("data.db")));
}

// The position becomes the last item's product_id as text, even when that id is not numeric, as
// with "abc-17".
void TestMasterSave::pageMovesPositionToLastItem() {
    test::TillFixture till;
    QString position = "0";
    QJsonArray page{product("P1", "1", "A", 1, 5), product("P2", "2", "B", 1, 9),
                    QJsonObject{{"product_id", "abc-17"}, {"product_uxid", "P3"}, {"product_code", "3"}}};
    masterSavePage(MasterKind::Product, page, position);
    QCOMPARE(position, QStringLiteral("abc-17"));
    Database db = till.data();
    QCOMPARE(countRows(db, "table_product"), 3);
}

// The third item is the number 42, not an object, so the page throws there. P1 and P2 stay saved
// and P4 is never reached.
void TestMasterSave::pageFailureKeepsEarlierRecords() {
    test::TillFixture till;
    QString position = "0";
    QJsonArray page{product("P1", "1", "A", 1, 5), product("P2", "2", "B", 1, 6), QJsonValue(42),
                    product("P4", "4", "D", 1, 8)};
    QVERIFY_THROWS_EXCEPTION(std::exception, masterSavePage(MasterKind::Product, page, position));
    Database db = till.data();
    QCOMPARE(countRows(db, "table_product"), 2);
    QCOMPARE(countRows(db, "table_product", "product_uxid = 'P4'"), 0);
}

// A name of 2 * 1024 * 1024 characters must be stored whole; the SQL length() of the stored name
// is compared with big.size().
void TestMasterSave::hugeStringsStored() {
    test::TillFixture till;
    const QString big(2 * 1024 * 1024, u'x');
    productSave(product("P1", "1", big, 1));
    Database db = till.data();
    Statement st = db.prepare(QStringLiteral("SELECT length(product_name) FROM table_product"));
    QVERIFY(st.step());
    QCOMPARE(st.columnInt(0), qint64(big.size()));
}

QTEST_GUILESS_MAIN(TestMasterSave)
#include "tst_master_save.moc"
