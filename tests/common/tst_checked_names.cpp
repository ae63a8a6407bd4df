// The login record read into its typed value, and the column names checked against the catalogue.
#include "common/json_read.h"
#include "common/login_record.h"
#include "register/session_state.h"
#include "storage/catalogue.h"

#include <QtTest>

using namespace zema;

// Each slot ending in _data fills a table that QtTest feeds, row by row through QFETCH or QTEST,
// to the slot of the same name without the suffix, so that slot runs once per newRow.
class TestCheckedNames : public QObject {
    Q_OBJECT
private slots:
    void keysAndTypes();
    void flags_data();
    void flags();
    void missingKeys();
    void notAnObject_data();
    void notAnObject();

    void columnNameFind_data();
    void columnNameFind();
    void everyCatalogueColumnIsFound();
};

void TestCheckedNames::keysAndTypes() {
    // Only headers 1 and 3 and footers 2 and 4 are given, so the gaps between them must come back
    // as empty text. Tax percent comes as the text "11.5" and must still read as the number 11.5.
    const QString text = asciiJson(QJsonObject{
        {"login_worker_type", "KASIR"},
        {"login_worker_uxid", "WRK-1"},
        {"login_worker_realname", "Siti Aminah"},
        {"login_tax_enable", "1"},
        {"login_tax_percent", "11.5"}, // numbers may come as text
        {"login_rights_change_discount", "1"},
        {"login_rights_change_price", 1}, // a number's JSON text is "1"
        {"login_rights_open_price_level", "0"},
        {"login_print_before_save_enable", "1"},
        {"login_store_name", "Toko Maju"},
        {"login_receipt_header1", "H1"},
        {"login_receipt_header3", "H3"},
        {"login_receipt_footer2", "F2"},
        {"login_receipt_footer4", "F4"},
        {"login_cashbox_default", "KAS UTAMA"},
    });
    const LoginRecord r = LoginRecord::parse(text);
    QCOMPARE(r.workerType, QString("KASIR"));
    QCOMPARE(r.workerUxid, QString("WRK-1"));
    QCOMPARE(r.workerRealname, QString("Siti Aminah"));
    QVERIFY(r.taxEnable);
    QCOMPARE(r.taxPercent, 11.5);
    QVERIFY(r.rightsChangeDiscount);
    QVERIFY(r.rightsChangePrice);
    QVERIFY(!r.rightsOpenPriceLevel);
    QVERIFY(r.printBeforeSaveEnable);
    QCOMPARE(r.storeName, QString("Toko Maju"));
    // Key header1 lands at index 0 and header3 at index 2; the missing header2 and header4 fill
    // indexes 1 and 3 with "".
    QCOMPARE(r.receiptHeader, (std::array<QString, 4>{"H1", "", "H3", ""}));
    QCOMPARE(r.receiptFooter, (std::array<QString, 4>{"", "F2", "", "F4"}));
    QCOMPARE(r.cashboxDefault, QString("KAS UTAMA"));

    // The session reads the record it holds through the same parser.
    SessionState state;
    // The session keeps the raw JSON text, and login() must give the same values as parsing it
    // directly.
    state.edtLoginDetail = text;
    QCOMPARE(state.login().workerRealname, QString("Siti Aminah"));
}

void TestCheckedNames::flags_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("on");
    // Only the text "1" or the number 1 turns a flag on. The text "true", the boolean true, a
    // padded " 1" and null all read as off.
    QTest::newRow("text 1") << QJsonValue("1") << true;
    QTest::newRow("number 1") << QJsonValue(1) << true;
    QTest::newRow("text 0") << QJsonValue("0") << false;
    QTest::newRow("text true") << QJsonValue("true") << false;
    QTest::newRow("bool true") << QJsonValue(true) << false;
    QTest::newRow("text 1 with space") << QJsonValue(" 1") << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
}

void TestCheckedNames::flags() {
    QFETCH(QJsonValue, value);
    QFETCH(bool, on);
    // One value goes into three flag keys so that every flag field is held to the same rule in a
    // single row.
    const LoginRecord r = LoginRecord::fromJson({{"login_tax_enable", value},
                                                 {"login_rights_change_discount", value},
                                                 {"login_print_before_save_enable", value}});
    QCOMPARE(r.taxEnable, on);
    QCOMPARE(r.rightsChangeDiscount, on);
    QCOMPARE(r.printBeforeSaveEnable, on);
}

void TestCheckedNames::missingKeys() {
    // An empty object is still valid: every field falls back to "" or 0, and the header array
    // keeps its four slots.
    const LoginRecord r = LoginRecord::parse("{}");
    QCOMPARE(r.workerRealname, QString(""));
    QVERIFY(!r.taxEnable);
    QCOMPARE(r.taxPercent, 0.0);
    QVERIFY(!r.rightsChangePrice);
    QCOMPARE(r.receiptHeader[0], QString(""));
    QCOMPARE(r.cashboxDefault, QString(""));
}

void TestCheckedNames::notAnObject_data() {
    QTest::addColumn<QString>("text");
    // Empty text, cut-off JSON and a top-level array all fail with JsonError rather than yielding
    // a default record.
    QTest::newRow("empty") << "";
    QTest::newRow("broken") << "{\"login_worker_uxid\":";
    QTest::newRow("array") << "[1,2]";
}

void TestCheckedNames::notAnObject() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(JsonError, LoginRecord::parse(text));
}

void TestCheckedNames::columnNameFind_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    // Only an exact column name or a row key is found. A table name, a storage-prefixed name, a
    // misspelling, empty text and a lookalike with a non-ASCII letter all throw std::out_of_range.
    QTest::newRow("sale column") << "transaction_shipping_address3" << true;
    QTest::newRow("row key") << "cart_id" << true;
    QTest::newRow("misspelt") << "transaction_shiping_cost" << false;
    QTest::newRow("table name") << "table_cart" << false;
    QTest::newRow("storage prefix") << "T cart_uxid" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("other script") << QString::fromUtf8("cart_\xC3\xBCxid") << false;
}

void TestCheckedNames::columnNameFind() {
    QFETCH(QString, name);
    QFETCH(bool, known);
    if (known) QCOMPARE(ColumnName::find(name).toString(), name);
    else QVERIFY_THROWS_EXCEPTION(std::out_of_range, ColumnName::find(name));
}

void TestCheckedNames::everyCatalogueColumnIsFound() {
    // A name made at run time reaches every column of every table, the row keys included.
    for (const Table* t : tables::all()) {
        // The row key is checked on its own because t->columns does not hold it; the database test
        // maps columns[c-1] to table position c.
        QCOMPARE(ColumnName::find(t->idColumn).toString(), t->idColumn);
        for (const Column& c : t->columns)
            QCOMPARE(ColumnName::find(c.name).toString(), c.name);
    }
}

QTEST_GUILESS_MAIN(TestCheckedNames)
#include "tst_checked_names.moc"
