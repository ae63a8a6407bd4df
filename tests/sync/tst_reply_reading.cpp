// Reading replies: what makes a body unreadable, the array-key rule, the form body, and how a
// downloaded record's values land in the table columns.
#include "common/json_read.h"
#include "sync/master_save.h"
#include "sync/server_client.h"
#include "sync/server_reply.h"

#include "tests/support/test_support.h"

#include <QJsonDocument>
#include <QTest>
#include <functional>

using namespace zema;

// Data-driven checks of ServerReply::fromBody, formBody and productSave, run directly with no
// network.
class TestReplyReading : public QObject {
    Q_OBJECT
private slots:
    void unreadableBodies_data();
    void unreadableBodies();
    void bodyCharacterSets_data();
    void bodyCharacterSets();
    void statusComparedExactly_data();
    void statusComparedExactly();
    void arrayKeyRule_data();
    void arrayKeyRule();
    void everyKeyFoundByLookup_data();
    void everyKeyFoundByLookup();
    void formBodyEncodesEachField_data();
    void formBodyEncodesEachField();
    void recordValuesAsColumnTypes_data();
    void recordValuesAsColumnTypes();
};

void TestReplyReading::unreadableBodies_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::newRow("object") << QByteArray(R"({"status":"OK"})") << true;
    QTest::newRow("html 500 page") << QByteArray("<html><body><h1>Internal Server Error</h1></body></html>") << false;
    // Only a top-level object is readable. A valid array is still rejected.
    QTest::newRow("array instead of object") << QByteArray(R"([{"status":"OK"}])") << false;
    QTest::newRow("truncated") << QByteArray(R"({"status":"OK","token":"ab)") << false;
    QTest::newRow("empty body") << QByteArray() << false;
    // A bare JSON string is likewise not an object.
    QTest::newRow("bare string") << QByteArray(R"("OK")") << false;
    QTest::newRow("utf-8 text") << QByteArray(R"({"status":"OK","message":"Gagal masuk – coba lagi"})") << true;
}

void TestReplyReading::unreadableBodies() {
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    // fromBody never throws here. An unreadable body shows up only through readable().
    const ServerReply r = ServerReply::fromBody(body);
    QCOMPARE(r.readable(), readable);
    // Every readable row carries status OK, so isOk follows readability exactly in this table.
    QCOMPARE(r.isOk(), readable);
    // An unreadable reply has an empty status, so callers comparing statuses see no match.
    if (!readable) QCOMPARE(r.status(), QString(""));
}

// A body that is not UTF-8 is read in the 8-bit code page instead of becoming unreadable.
void TestReplyReading::bodyCharacterSets_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shop");
    QTest::newRow("utf-8") << QByteArray(
                                  "{\"status\":\"OK\",\"login_store_name\":\"Caf\xc3\xa9 Sentosa \xe2\x80\x94 1\"}")
                           << QString::fromUtf8("Café Sentosa — 1");
    QTest::newRow("8-bit code page") << QByteArray("{\"status\":\"OK\",\"login_store_name\":\"Caf\xe9 Sentosa\"}")
                                     << QString::fromUtf8("Café Sentosa");
    // A valid pair followed by a lone high byte: the whole body is then read in the code page, so
    // the valid pair also becomes two characters, as the expected value shows.
    QTest::newRow("8-bit after valid utf-8")
        << QByteArray("{\"status\":\"OK\",\"login_store_name\":\"\xc3\xa9\xe9\"}") << QString::fromUtf8("Ã©é");
    // A lead byte cut off before its continuation byte also switches the body to the code page.
    QTest::newRow("cut utf-8 sequence") << QByteArray("{\"status\":\"OK\",\"login_store_name\":\"Toko \xc3\"}")
                                        << QString::fromUtf8("Toko Ã");
    QTest::newRow("plain ascii") << QByteArray(R"({"status":"OK","login_store_name":"Toko Maju"})")
                                 << QStringLiteral("Toko Maju");
}

void TestReplyReading::bodyCharacterSets() {
    QFETCH(QByteArray, body);
    QFETCH(QString, shop);
    const ServerReply r = ServerReply::fromBody(body);
    QVERIFY(r.readable());
    QVERIFY(r.isOk());
    QCOMPARE(r.text("login_store_name"), shop);
}

void TestReplyReading::statusComparedExactly_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << QByteArray(R"({"status":"OK"})") << true;
    // Case, padding and type all matter. Only the exact string "OK" passes.
    QTest::newRow("lower-case ok") << QByteArray(R"({"status":"ok"})") << false;
    QTest::newRow("padded") << QByteArray(R"({"status":" OK"})") << false;
    QTest::newRow("missing") << QByteArray(R"({"message":"OK"})") << false;
    // A non-string status is not OK even when it is truthy.
    QTest::newRow("number") << QByteArray(R"({"status":1})") << false;
    QTest::newRow("true") << QByteArray(R"({"status":true})") << false;
}

void TestReplyReading::statusComparedExactly() {
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QCOMPARE(ServerReply::fromBody(body).isOk(), ok);
}

void TestReplyReading::arrayKeyRule_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("count");
    QTest::newRow("two items") << QByteArray(R"({"product_array":[{},{}]})") << true << 2;
    // An empty array is present with size 0. That is distinct from an absent key.
    QTest::newRow("empty array ends the kind") << QByteArray(R"({"product_array":[]})") << true << 0;
    QTest::newRow("missing") << QByteArray(R"({"status":"OK"})") << false << 0;
    // null, an object and a string are all reported absent: only a JSON array counts.
    QTest::newRow("null") << QByteArray(R"({"product_array":null})") << false << 0;
    QTest::newRow("object") << QByteArray(R"({"product_array":{"a":1}})") << false << 0;
    QTest::newRow("string") << QByteArray(R"({"product_array":"[]"})") << false << 0;
}

void TestReplyReading::arrayKeyRule() {
    QFETCH(QByteArray, body);
    QFETCH(bool, present);
    QFETCH(int, count);
    // array returns an optional. has_value says whether the key holds an array at all.
    const auto a = ServerReply::fromBody(body).array(QStringLiteral("product_array"));
    QCOMPARE(a.has_value(), present);
    if (present) QCOMPARE(a->size(), count);
}

void TestReplyReading::everyKeyFoundByLookup_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("keys"); // at the top
    // Keys in non-ASCII UTF-8 that Qt's parser alone leaves unfound by a lookup.
    QTest::newRow("top") << QByteArray("{\"\xc3\x83pimproduct_array\":1,\"a\":1}") << 2;
    QTest::newRow("beside the usual keys")
        << QByteArray("{\"\xc3\x83pimproduct_array\":1,\"status\":\"OK\",\"update_timestamp\":\"140\"}") << 3;
    QTest::newRow("in a record of an array")
        << QByteArray("{\"product_array\":[{\"\xc3\x83pimproduct_array\":1,\"product_code\":\"A\"}]}") << 1;
    QTest::newRow("in a nested object") << QByteArray(
                                               "{\"login\":{\"\xc3\x83pimproduct_array\":1,\"b\":\"\",\"a\":\"\"}}")
                                        << 1;
    // The lone byte makes this an 8-bit body, read in the code page. Both keys must still be
    // counted.
    QTest::newRow("8-bit body") << QByteArray("{\"\xc3pimproduct_array\":1,\"status\":\"OK\"}") << 2;
    // sizeof raw - 1 drops only the terminating NUL. The embedded one stays, so "status\0x" is a
    // second key distinct from "status".
    static const char raw[] = "{\"status\":\"OK\",\"status\0x\":1}";
    QTest::newRow("key with NUL") << QByteArray(raw, sizeof raw - 1) << 2;
}

void TestReplyReading::everyKeyFoundByLookup() {
    QFETCH(QByteArray, body);
    QFETCH(int, keys);
    const ServerReply r = ServerReply::fromBody(body);
    QVERIFY(r.readable());
    // The count at the top level shows that no key was lost or merged while parsing.
    QCOMPARE(r.object().size(), keys);
    // Held in a std::function so the lambda can call itself for nested arrays and objects.
    std::function<void(const QJsonValue&)> check = [&](const QJsonValue& v) {
        // Arrays have no keys of their own, so each item is walked in turn.
        if (v.isArray())
            for (const QJsonValue& item : v.toArray())
                check(item);
        if (!v.isObject()) return;
        const QJsonObject o = v.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // Each key seen by iteration must also be found by contains and value, with the same
            // value.
            QVERIFY2(o.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(o.value(it.key()), it.value());
            check(it.value());
        }
    };
    check(r.object());
    // The record kept as ASCII text reads back the same.
    QCOMPARE(parseJsonObject(asciiJson(r.object())), r.object());
}

void TestReplyReading::formBodyEncodesEachField_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("plain") << "kasir"
                           << "rahasia" << QByteArray("username=kasir&password=rahasia");
    // A plus is sent as %2B so the server cannot read it as a space. = is escaped too.
    QTest::newRow("plus stays a plus") << "a+b"
                                       << "1+1=2" << QByteArray("username=a%2Bb&password=1%2B1%3D2");
    // A space becomes %20 rather than +. & is escaped so the value does not split into another
    // field.
    QTest::newRow("ampersand and space") << "toko & co"
                                         << "x y" << QByteArray("username=toko%20%26%20co&password=x%20y");
    // Non-ASCII text is percent-encoded byte by byte from its UTF-8 form.
    QTest::newRow("non-ascii as utf-8") << QString::fromUtf8("dési") << QString::fromUtf8("ñ")
                                        << QByteArray("username=d%C3%A9si&password=%C3%B1");
    // Empty values still send their keys.
    QTest::newRow("empty still sent") << ""
                                      << "" << QByteArray("username=&password=");
}

void TestReplyReading::formBodyEncodesEachField() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, body);
    // Fields go out in the order given, username before password.
    QCOMPARE(formBody({{QStringLiteral("username"), user}, {QStringLiteral("password"), password}}), body);
}

void TestReplyReading::recordValuesAsColumnTypes_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QByteArray>("json"); // the value as it arrives
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("weight string 12.5") << "product_weight" << QByteArray(R"("12.5")") << QVariant(12.5);
    // A comma is not taken as a decimal point. The text fails to convert and 0.0 is stored.
    QTest::newRow("weight string 12,5") << "product_weight" << QByteArray(R"("12,5")") << QVariant(0.0);
    // A group separator fails in the same way, so 12,500 arrives as 0.0.
    QTest::newRow("price with group separator") << "product_sale_price" << QByteArray(R"("12,500")") << QVariant(0.0);
    QTest::newRow("weight number") << "product_weight" << QByteArray("250") << QVariant(250.0);
    // A boolean in a real column becomes 1.0.
    QTest::newRow("weight true") << "product_weight" << QByteArray("true") << QVariant(1.0);
    QTest::newRow("weight object") << "product_weight" << QByteArray(R"({"g":5})") << QVariant(0.0);
    // A missing key stores 0.0 rather than NULL.
    QTest::newRow("price missing") << "product_sale_price" << QByteArray() << QVariant(0.0);
    // A text column receives the number's text.
    QTest::newRow("name number") << "product_name" << QByteArray("17") << QVariant(QStringLiteral("17"));
    QTest::newRow("name fraction") << "product_name" << QByteArray("2.5") << QVariant(QStringLiteral("2.5"));
    // null and a missing key both store empty text.
    QTest::newRow("name null") << "product_name" << QByteArray("null") << QVariant(QString(""));
    QTest::newRow("name missing") << "product_name" << QByteArray() << QVariant(QString(""));
    // Booleans in text columns keep their JSON spelling.
    QTest::newRow("flag true is text true")
        << "product_visible_in_sales" << QByteArray("true") << QVariant(QStringLiteral("true"));
    QTest::newRow("flag number 1") << "product_visible_in_sales" << QByteArray("1") << QVariant(QStringLiteral("1"));
    // Objects and arrays are stored as compact JSON text.
    QTest::newRow("tags object as json") << "product_tags" << QByteArray(R"({"a":[1,"x"]})")
                                         << QVariant(QStringLiteral(R"({"a":[1,"x"]})"));
    QTest::newRow("tags array as json") << "product_tags" << QByteArray(R"(["promo","baru"])")
                                        << QVariant(QStringLiteral(R"(["promo","baru"])"));
    QTest::newRow("count string int") << "product_discount_cart_item" << QByteArray(R"("3")") << QVariant(qint64(3));
    // A fraction as a string stores 0, while the number 2.6 is rounded to 3.
    QTest::newRow("count string fraction")
        << "product_discount_cart_item" << QByteArray(R"("2.5")") << QVariant(qint64(0));
    QTest::newRow("count rounded") << "product_discount_cart_item" << QByteArray("2.6") << QVariant(qint64(3));
    QTest::newRow("count false") << "product_price_level_item" << QByteArray("false") << QVariant(qint64(0));
    // 4294967297 is 2^32 + 1. Keeping only the low 32 bits leaves 1.
    QTest::newRow("timestamp beyond 32 bits kept 32-bit")
        << "product_timestamp" << QByteArray("4294967297") << QVariant(qint64(1));
}

void TestReplyReading::recordValuesAsColumnTypes() {
    QFETCH(QString, column);
    QFETCH(QByteArray, json);
    QFETCH(QVariant, stored);
    // A fresh till for each row, so the table holds just this one record.
    test::TillFixture till;
    QByteArray item = R"({"product_id":1,"product_uxid":"U1","product_code":"C1")";
    // An empty json means the key is left out altogether, which is what the "missing" rows test.
    if (!json.isEmpty()) item += ",\"" + column.toUtf8() + "\":" + json;
    item += "}";
    productSave(QJsonDocument::fromJson(item).object());
    Database db = till.data();
    Statement st = db.prepare(QStringLiteral("SELECT * FROM table_product"));
    // The single row written by productSave.
    QVERIFY(st.step());
    const Row row(tables::product(), st);
    // Compares through the column's declared type, so stored is converted to the same kind. A Real
    // column compares doubles.
    switch (tables::product().column(column).type) {
    case ColType::Text: QCOMPARE(row.text(column), stored.toString()); break;
    case ColType::Real: QCOMPARE(row.real(column), stored.toDouble()); break;
    case ColType::Integer: QCOMPARE(row.integer(column), stored.toLongLong()); break;
    }
}

QTEST_GUILESS_MAIN(TestReplyReading)
#include "tst_reply_reading.moc"
