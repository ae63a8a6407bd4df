// The till number: kept in the settings, drawn once when missing, set by the owner in its dialog.
#include "register/ui/frm_till_setting.h"
#include "tests/support/test_support.h"

#include "storage/settings.h"
#include "storage/till_number.h"
#include "widgets/message_box.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace zema;
using namespace zema::test;

class TestTillSetting : public QObject {
    Q_OBJECT
private slots:
    // Clears the message hook after each test function, so a hook that captures one test's local
    // list does not outlive it.
    void cleanup() { setInformUserForTesting({}); }
    void tillNumberFromSettings_data();
    void tillNumberFromSettings();
    void drawnNumberStaysFirstWritten();
    void tillDigitsBeginWithNumber();
    void dialogShowsAndSaves_data();
    void dialogShowsAndSaves();
};

// A stored value counts only when it is two digits from 01 to 99. Anything else, a missing key
// included, is replaced by a drawn number, which the rows check only for its form.
void TestTillSetting::tillNumberFromSettings_data() {
    QTest::addColumn<QString>("stored");   // null: no key
    QTest::addColumn<QString>("expected"); // empty: a drawn one
    QTest::newRow("set") << "07"
                         << "07";
    QTest::newRow("99") << "99"
                        << "99";
    QTest::newRow("no key") << QString() << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("00 is no till") << "00"
                                   << "";
    QTest::newRow("one digit") << "7"
                               << "";
    QTest::newRow("three digits") << "100"
                                  << "";
    QTest::newRow("letters") << "ab"
                             << "";
}

// Whatever the row stores, tillNumber() must return a valid number and write it back, so a second
// call repeats it.
void TestTillSetting::tillNumberFromSettings() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    TillFixture till;
    if (!stored.isNull()) till.settings().setText(key::tillNumber, stored);
    const QString n = tillNumber();
    QVERIFY2(isTillNumber(n), qPrintable(n));
    if (!expected.isEmpty()) QCOMPARE(n, expected);
    // Kept: the next call and the file give the same number.
    QCOMPARE(till.settings().text(key::tillNumber), n);
    QCOMPARE(tillNumber(), n);
}

void TestTillSetting::drawnNumberStaysFirstWritten() {
    TillFixture till;
    Settings s = till.settings();
    // Keeps a stored value only when it is a valid till number.
    const auto keep = [](const QString& v) { return isTillNumber(v); };
    // textOrSet returns the stored value when the check accepts it, and otherwise writes and
    // returns the given one. "31" is written first, and "64" is refused while "31" stands. After
    // "x" fails the check, "64" is written.
    QCOMPARE(s.textOrSet(key::tillNumber, keep, "31"), QStringLiteral("31"));
    QCOMPARE(s.textOrSet(key::tillNumber, keep, "64"), QStringLiteral("31"));
    s.setText(key::tillNumber, "x");
    QCOMPARE(s.textOrSet(key::tillNumber, keep, "64"), QStringLiteral("64"));
    QCOMPARE(s.text(key::tillNumber), QStringLiteral("64"));
}

void TestTillSetting::tillDigitsBeginWithNumber() {
    TillFixture till;
    till.settings().setText(key::tillNumber, "58");
    for (int n : {4, 6}) {
        // tillDigits(n) gives n digits that start with the till number: 4 gives "58" and two more
        // digits, 6 gives "58" and four more.
        const QString d = tillDigits(n);
        QVERIFY2(QRegularExpression(QStringLiteral("^58\\d{%1}$").arg(n - 2)).match(d).hasMatch(), qPrintable(d));
    }
}

// Rows give the typed text, the setting after the save button is clicked, and the one message
// expected. A refused entry leaves the earlier "33" stored.
void TestTillSetting::dialogShowsAndSaves_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // after SIMPAN
    QTest::addColumn<QString>("message");
    QTest::newRow("two digits") << "12"
                                << "12"
                                << "";
    QTest::newRow("one digit gets its zero") << "5"
                                             << "05"
                                             << "";
    QTest::newRow("00 refused") << "00"
                                << "33"
                                << "Nomor kasir harus 01 sampai 99";
    QTest::newRow("empty refused") << ""
                                   << "33"
                                   << "Nomor kasir harus 01 sampai 99";
}

void TestTillSetting::dialogShowsAndSaves() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    TillFixture till;
    till.settings().setText(key::tillNumber, "33");
    QStringList messages;
    // Collects messages instead of showing a box, so a refusal is counted without blocking the
    // test.
    setInformUserForTesting([&](const QString& m) { messages << m; });
    frmTillSetting dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.edtTillNumber->text(), QStringLiteral("33"));
    dlg.edtTillNumber->setText(typed);
    dlg.btnSave->click();
    QCOMPARE(till.settings().text(key::tillNumber), stored);
    QCOMPARE(messages, message.isEmpty() ? QStringList() : QStringList{message});
    // A refused entry keeps the dialog open; a saved one closes it.
    QCOMPARE(dlg.isVisible(), !message.isEmpty());
}

QTEST_MAIN(TestTillSetting)
#include "tst_till_setting.moc"
