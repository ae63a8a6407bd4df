// Number format, scrambler, clock parts and reply reading rules: pure helpers.
#include "common/helpers.h"
#include "common/json_read.h"
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QtTest>

using namespace zema;

// Each pair of slots is a data table and a check that runs once per row; every helper tested here
// is pure or reads a fixed clock, so the runner needs no GUI.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void formatNumber_data();
    void formatNumber();
    void formatNumberIgnoresLocale();
    void changeAsShown_data();
    void changeAsShown();

    void scrambleKnownForms_data();
    void scrambleKnownForms();
    void scrambleRoundTrip_data();
    void scrambleRoundTrip();
    void equalPrefixesScrambleDifferently();

    void timestamp_data();
    void timestamp();
    void dateParts_data();
    void dateParts();

    void randomDigits_data();
    void randomDigits();

    void jsonReading_data();
    void jsonReading();
    void asciiJsonSurvivesScrambler();
};

// The rows fix the rules: '.' groups thousands and ',' marks decimals; decimals are shown only
// when the cents are not zero after rounding to two places, as in 3 -> "3" and 9.999 -> "10";
// halves round away from zero (-2.5 -> "-3", 1.5 -> "2"); and a result that rounds to zero prints
// "0" with no minus sign.
void TestFormat::formatNumber_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("withDecimals");
    QTest::addColumn<QString>("withoutDecimals");
    QTest::newRow("millions") << 1234567.0 << "1.234.567"
                              << "1.234.567";
    QTest::newRow("half thousand") << 1234.5 << "1.234,50"
                                   << "1.235";
    QTest::newRow("quarter") << 0.25 << "0,25"
                             << "0";
    QTest::newRow("three") << 3.0 << "3"
                           << "3";
    QTest::newRow("carry into thousands") << 999.5 << "999,50"
                                          << "1.000";
    QTest::newRow("negative thousands") << -2000.0 << "-2.000"
                                        << "-2.000";
    QTest::newRow("tiny negative is zero") << -0.001 << "0"
                                           << "0";
    QTest::newRow("zero") << 0.0 << "0"
                          << "0";
    QTest::newRow("negative zero") << -0.0 << "0"
                                   << "0";
    QTest::newRow("billions") << 12345678901.0 << "12.345.678.901"
                              << "12.345.678.901";
    QTest::newRow("large with cents") << 98765432.1 << "98.765.432,10"
                                      << "98.765.432";
    QTest::newRow("negative half away from zero") << -2.5 << "-2,50"
                                                  << "-3";
    QTest::newRow("negative half thousands") << -1234.5 << "-1.234,50"
                                             << "-1.235";
    // The whole form rounds the value itself, not the rounded cents: 1234.4999 gives "1.234,50"
    // with decimals but "1.234" without, not "1.235".
    QTest::newRow("just under a half") << 1234.4999 << "1.234,50"
                                       << "1.234";
    QTest::newRow("just under a half cent") << 0.004999 << "0"
                                            << "0";
    QTest::newRow("half cent rounds up") << 0.005 << "0,01"
                                         << "0";
    // 1.005 is held in binary as slightly less than 1.005, yet "1,01" is expected, so the rounding
    // must go by the decimal form of the value.
    QTest::newRow("decimal half cent") << 1.005 << "1,01"
                                       << "1";
    // 0.1 + 0.2 is 0.30000000000000004 in binary; the stray tail must vanish into "0,30".
    QTest::newRow("binary tail of a sum") << 0.1 + 0.2 << "0,30"
                                          << "0";
    QTest::newRow("cents carry to whole") << 9.999 << "10"
                                          << "10";
    QTest::newRow("hundred") << 100.0 << "100"
                             << "100";
    QTest::newRow("thousand exactly") << 1000.0 << "1.000"
                                      << "1.000";
    QTest::newRow("tenth") << 15000.1 << "15.000,10"
                           << "15.000";
    QTest::newRow("quantity one and a half") << 1.5 << "1,50"
                                             << "2";
    // Fifteen nines are shown exactly, while the 16-digit value below comes out as ...460, so only
    // about fifteen significant digits are kept.
    QTest::newRow("largest exact whole number") << 999999999999999.0 << "999.999.999.999.999"
                                                << "999.999.999.999.999";
    QTest::newRow("whole number past 15 digits rounds") << 1234567890123456.0 << "1.234.567.890.123.460"
                                                        << "1.234.567.890.123.460";
    QTest::newRow("negative whole, no grouping") << -7.0 << "-7"
                                                 << "-7";
    QTest::newRow("negative whole, grouped") << -123456.0 << "-123.456"
                                             << "-123.456";
}

void TestFormat::formatNumber() {
    QFETCH(double, value);
    QFETCH(QString, withDecimals);
    QFETCH(QString, withoutDecimals);
    QCOMPARE(zema::formatNumber(true, value), withDecimals);
    QCOMPARE(zema::formatNumber(false, value), withoutDecimals);
}

// The output keeps '.' and ',' under both en_US and de_DE defaults, and the helper must not reset
// the default locale; before is restored at the end so later tests run under the original locale.
void TestFormat::formatNumberIgnoresLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(zema::formatNumber(true, 1234567.5), QStringLiteral("1.234.567,50"));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(zema::formatNumber(false, 1234567.5), QStringLiteral("1.234.568"));
    QCOMPARE(QLocale().name(), QStringLiteral("de_DE")); // left as it was set
    QLocale::setDefault(before);
}

// Each row gives cash paid, the unrounded total and the expected change, which is worked from the
// whole figures shown rather than from the raw values.
void TestFormat::changeAsShown_data() {
    QTest::addColumn<double>("cash");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("change");
    // One item of 3.500 with 5 % discount and 11 % tax: 3.163,5, shown as 3.164.
    QTest::newRow("cash above a total with a half") << 5000.0 << 3163.5 << 1836.0;
    QTest::newRow("the exact total paid") << 3163.5 << 3163.5 << 0.0;
    // 3163.49 is shown as 3.163, so the change from 5.000 is 1.837.
    QTest::newRow("a fraction below a half") << 5000.0 << 3163.49 << 1837.0;
    QTest::newRow("whole amounts") << 50000.0 << 35000.0 << 15000.0;
    // A shortage comes out negative: 3.000 - 3.164 = -164.
    QTest::newRow("a shortage") << 3000.0 << 3163.5 << -164.0;
}

// Because the change is taken from the shown figures, the cash shown always equals total shown
// plus change shown, e.g. 5.000 = 3.164 + 1.836.
void TestFormat::changeAsShown() {
    QFETCH(double, cash);
    QFETCH(double, total);
    QFETCH(double, change);
    QCOMPARE(zema::changeAsShown(cash, total), change);
    // The three shown figures add up.
    QCOMPARE(zema::shownWhole(cash), zema::shownWhole(total) + zema::shownWhole(change));
}

// Fixed pairs in both directions; each scrambled form is one character longer than its plain text,
// even for the empty string.
void TestFormat::scrambleKnownForms_data() {
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("scrambled");
    // Worked out by hand from the algorithm.
    QTest::newRow("empty") << ""
                           << " ";
    QTest::newRow("A") << "A"
                       << "aC";
    QTest::newRow("AB") << "AB"
                        << "D&h";
    QTest::newRow("ab") << "ab"
                        << "%'*";
}

void TestFormat::scrambleKnownForms() {
    QFETCH(QString, plain);
    QFETCH(QString, scrambled);
    QCOMPARE(scrambleText(plain), scrambled);
    QCOMPARE(unscrambleText(scrambled), plain);
}

void TestFormat::scrambleRoundTrip_data() {
    QTest::addColumn<QString>("plain");
    // The rows cover every printable ASCII code from 32 to 126 in both orders, repeated
    // characters, a leading quote, a JSON record and a long mixed string.
    QString printable;
    for (int c = 32; c <= 126; ++c)
        printable += QChar(c);
    QString reversed = printable;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("every printable") << printable;
    QTest::newRow("every printable reversed") << reversed;
    QTest::newRow("spaces") << "   ";
    QTest::newRow("tildes") << "~~~~~~";
    QTest::newRow("quote first") << "\"token\"";
    QTest::newRow("json record") << R"({"login_worker_realname":"Siti","login_tax_percent":10})";
    QString longText;
    for (int i = 0; i < 5000; ++i)
        longText += QChar(32 + (i * 37) % 95);
    QTest::newRow("long") << longText;
}

// The scrambled text is exactly one character longer than the plain text and stays within
// printable ASCII 32–126, so it can be stored and sent as ordinary text, and unscrambleText
// inverts it.
void TestFormat::scrambleRoundTrip() {
    QFETCH(QString, plain);
    const QString s = scrambleText(plain);
    QCOMPARE(s.size(), plain.size() + 1);
    for (QChar c : s)
        QVERIFY2(c.unicode() >= 32 && c.unicode() <= 126, "scrambled text stays printable");
    QCOMPARE(unscrambleText(s), plain);
}

void TestFormat::equalPrefixesScrambleDifferently() {
    // The two inputs differ only in their last character, yet the first four scrambled characters
    // must differ, so a change late in the input must alter earlier output.
    QVERIFY(scrambleText("abcdef").left(4) != scrambleText("abcdeg").left(4));
}

// The table puts local 07:00 on 1970-01-01 at 0 and midnight at -25200 (7 × 3600), so local time
// is read as UTC+7; fractions round half to even (0.5 -> 0, 1.5 -> 2, 1.499 -> 1).
void TestFormat::timestamp_data() {
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<qint32>("expected");
    const QDate epoch(1970, 1, 1);
    QTest::newRow("seven in the morning is zero") << QDateTime(epoch, QTime(7, 0, 0)) << qint32(0);
    QTest::newRow("midnight") << QDateTime(epoch, QTime(0, 0, 0)) << qint32(-25200);
    QTest::newRow("half second to even down") << QDateTime(epoch, QTime(7, 0, 0, 500)) << qint32(0);
    QTest::newRow("half second to even up") << QDateTime(epoch, QTime(7, 0, 1, 500)) << qint32(2);
    QTest::newRow("just under half") << QDateTime(epoch, QTime(7, 0, 1, 499)) << qint32(1);
    // 2020-12-05 00:00 UTC is 1607126400; 14:30:15 local is 07:30:15 UTC, which adds 27015 to give
    // 1607153415.
    QTest::newRow("a known day") << QDateTime(QDate(2020, 12, 5), QTime(14, 30, 15)) << qint32(1607153415);
}

void TestFormat::timestamp() {
    QFETCH(QDateTime, local);
    QFETCH(qint32, expected);
    // The expected values hold only while clock fixes the current time to local for the call
    // below.
    test::FixedClock clock(local);
    QCOMPARE(timestampNow(), expected);
}

// Day, month and hour are zero-padded to two digits, the year has four, and hours use the 24-hour
// clock (23, not 11).
void TestFormat::dateParts_data() {
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("day");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("hour");
    QTest::newRow("fifth of december") << QDateTime(QDate(2020, 12, 5), QTime(9, 5)) << "05"
                                       << "12"
                                       << "2020"
                                       << "09";
    QTest::newRow("last day") << QDateTime(QDate(2026, 1, 31), QTime(23, 59)) << "31"
                              << "01"
                              << "2026"
                              << "23";
}

void TestFormat::dateParts() {
    QFETCH(QDateTime, local);
    test::FixedClock clock(local);
    // QTEST compares each result with the named column of the current row.
    QTEST(dayText(), "day");
    QTEST(monthText(), "month");
    QTEST(yearText(), "year");
    QTEST(hourText(), "hour");
}

// Each row gives the number of digits n to draw; every one of 200 draws must have exactly n
// characters, all of them digits.
void TestFormat::randomDigits_data() {
    QTest::addColumn<int>("n");
    QTest::newRow("one") << 1;
    QTest::newRow("four") << 4;
    QTest::newRow("six") << 6;
}

void TestFormat::randomDigits() {
    QFETCH(int, n);
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString d = zema::randomDigits(n);
        QCOMPARE(d.size(), n);
        for (QChar c : d)
            QVERIFY(c.isDigit());
        seen.insert(d);
    }
    // With n >= 4 there are at least 10000 possible strings, so 200 draws should rarely repeat;
    // with n = 1 only ten exist, so the check is skipped there.
    if (n >= 4) QVERIFY2(seen.size() > 150, "draws repeat too often");
}

// The rows fix the reading rules: jsonText returns strings as stored, numbers and booleans as
// text, objects and arrays as compact JSON, and null or missing as empty; jsonDouble accepts only
// '.' as the decimal mark, gives 0 for commas or grouping, and tolerates surrounding spaces;
// jsonInteger rounds numbers (2.5 -> 3) but gives 0 for a decimal string.
void TestFormat::jsonReading_data() {
    QTest::addColumn<QByteArray>("json"); // {"v": ...}
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("real");
    QTest::addColumn<qint64>("integer");
    QTest::newRow("decimal string") << QByteArray(R"({"v":"12.5"})") << "12.5" << 12.5 << qint64(0);
    QTest::newRow("comma string") << QByteArray(R"({"v":"12,5"})") << "12,5" << 0.0 << qint64(0);
    QTest::newRow("group separator") << QByteArray(R"({"v":"12,500"})") << "12,500" << 0.0 << qint64(0);
    QTest::newRow("group separator with decimals") << QByteArray(R"({"v":"1,000.5"})") << "1,000.5" << 0.0 << qint64(0);
    QTest::newRow("negative decimal string") << QByteArray(R"({"v":"-3.25"})") << "-3.25" << -3.25 << qint64(0);
    QTest::newRow("spaces around") << QByteArray(R"({"v":" 7.5 "})") << " 7.5 " << 7.5 << qint64(0);
    QTest::newRow("integer number") << QByteArray(R"({"v":17})") << "17" << 17.0 << qint64(17);
    QTest::newRow("fraction number") << QByteArray(R"({"v":2.5})") << "2.5" << 2.5 << qint64(3);
    QTest::newRow("integer string") << QByteArray(R"({"v":"42"})") << "42" << 42.0 << qint64(42);
    QTest::newRow("true") << QByteArray(R"({"v":true})") << "true" << 1.0 << qint64(1);
    QTest::newRow("false") << QByteArray(R"({"v":false})") << "false" << 0.0 << qint64(0);
    QTest::newRow("null") << QByteArray(R"({"v":null})") << "" << 0.0 << qint64(0);
    QTest::newRow("missing") << QByteArray(R"({"w":1})") << "" << 0.0 << qint64(0);
    QTest::newRow("object") << QByteArray(R"({"v":{"a":1}})") << R"({"a":1})" << 0.0 << qint64(0);
    QTest::newRow("array") << QByteArray(R"({"v":[1,"x"]})") << R"([1,"x"])" << 0.0 << qint64(0);
    QTest::newRow("word") << QByteArray(R"({"v":"abc"})") << "abc" << 0.0 << qint64(0);
    // 1700000000123 exceeds 32 bits and must come back exact as both double and qint64.
    QTest::newRow("big id") << QByteArray(R"({"v":1700000000123})") << "1700000000123" << 1700000000123.0
                            << qint64(1700000000123);
}

void TestFormat::jsonReading() {
    QFETCH(QByteArray, json);
    const QJsonObject o = parseJsonObject(json);
    QTEST(jsonText(o, "v"), "text");
    QTEST(jsonDouble(o, "v"), "real");
    QTEST(jsonInteger(o, "v"), "integer");
}

// The round trip above was shown only for printable ASCII, so this check depends on asciiJson
// writing the accented and CJK characters of the name in a form the scrambler keeps and the parser
// restores to an equal object.
void TestFormat::asciiJsonSurvivesScrambler() {
    const QJsonObject record{{"login_worker_realname", QStringLiteral("Dédé Suryani — 王")}, {"n", 1}};
    const QString text = asciiJson(record);
    QCOMPARE(unscrambleText(scrambleText(text)), text);
    QCOMPARE(parseJsonObject(unscrambleText(scrambleText(text))), record);
    // parseJsonObject throws JsonError both for valid JSON whose top level is not an object and
    // for a reply that is not JSON at all.
    QVERIFY_THROWS_EXCEPTION(JsonError, parseJsonObject(QByteArray("[1,2]")));
    QVERIFY_THROWS_EXCEPTION(JsonError, parseJsonObject(QByteArray("<html>500</html>")));
}

QTEST_GUILESS_MAIN(TestFormat)
#include "tst_format.moc"
