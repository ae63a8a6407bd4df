// The money field shared by the payment and other dialogs.
#include "widgets/money_edit.h"

#include <QtTest>

using namespace zema;

// Each test builds its own MoneyEdit and works only through setText, setValue, cursor moves and
// simulated keys, checking both the grouped text the cashier sees and the number value() hands
// back.
class TestMoneyEdit : public QObject {
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void cursorStaysAfterSameDigit();
    void programValueStaysExact_data();
    void programValueStaysExact();
};

// Each row starts the field at "start", types "keys" at the end, then expects the display "text"
// and the number "value"; only digits are kept, and dots regroup them in threes from the right.
void TestMoneyEdit::typing_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("grouped as typed") << ""
                                      << "1500000"
                                      << "1.500.000" << 1500000.0;
    // The starting "0" is not kept as a leading zero, so typing 50000 after it shows 50.000 rather
    // than 050.000.
    QTest::newRow("typed after the initial 0") << "0"
                                               << "50000"
                                               << "50.000" << 50000.0;
    QTest::newRow("letters refused") << ""
                                     << "12a3b"
                                     << "123" << 123.0;
    QTest::newRow("minus refused") << ""
                                   << "-2500"
                                   << "2.500" << 2500.0;
    QTest::newRow("plus refused") << ""
                                  << "+75"
                                  << "75" << 75.0;
    // The comma is dropped like any other non-digit, so "10,50" reads as 1050, not as ten and a
    // half.
    QTest::newRow("decimal comma refused") << ""
                                           << "10,50"
                                           << "1.050" << 1050.0;
    QTest::newRow("spaces refused") << ""
                                    << "1 000"
                                    << "1.000" << 1000.0;
    QTest::newRow("typed dots are regrouped") << ""
                                              << "1.2.3.4"
                                              << "1.234" << 1234.0;
    QTest::newRow("leading zeros dropped") << ""
                                           << "000120"
                                           << "120" << 120.0;
    QTest::newRow("zero stays") << ""
                                << "00"
                                << "0" << 0.0;
    // With nothing typed the start text is left alone, so "55" stays 55.
    QTest::newRow("empty is 0") << "55"
                                << ""
                                << "55" << 55.0;
    // Seventeen digits are typed but only the first fifteen are taken: 123456789012345 groups to
    // 123.456.789.012.345 and the trailing "67" is refused.
    QTest::newRow("no more than 15 digits") << ""
                                            << "12345678901234567"
                                            << "123.456.789.012.345" << 123456789012345.0;
}

void TestMoneyEdit::typing() {
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(double, value);
    MoneyEdit edit;
    edit.setText(start);
    // end(false) puts the cursor after the start text without selecting it, so the keys append to
    // it instead of replacing it.
    edit.end(false);
    QTest::keyClicks(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.value(), value);
}

// Inserting a digit regroups the text and moves the dots, so the cursor must follow the digit, not
// keep its character index.
void TestMoneyEdit::cursorStaysAfterSameDigit() {
    MoneyEdit edit;
    edit.setText("1.000");
    // From "1.000" with the cursor after the 1, typing 5 gives 15000, shown as 15.000, and the
    // cursor lands after the 5.
    edit.setCursorPosition(1); // after "1"
    QTest::keyClicks(&edit, "5");
    QCOMPARE(edit.text(), QStringLiteral("15.000"));
    QTest::keyClicks(&edit, "9"); // still right after the digit typed: 159000
    QCOMPARE(edit.text(), QStringLiteral("159.000"));
    QTest::keyClick(&edit, Qt::Key_End);
    // Backspace at the end removes the last digit, 159000 to 15900, and the dots regroup to
    // 15.900.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QCOMPARE(edit.text(), QStringLiteral("15.900"));
    edit.clear();
    // An empty field reads as 0.
    QCOMPARE(edit.value(), 0.0);
}

// setValue shows the amount rounded to a whole number but keeps the exact value: 10500.5 shows as
// 10.501 while value() still returns 10500.5.
void TestMoneyEdit::programValueStaysExact_data() {
    QTest::addColumn<double>("set");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << 27500.0 << "27.500";
    QTest::newRow("fraction rounds only on screen") << 10500.5 << "10.501";
    QTest::newRow("zero") << 0.0 << "0";
}

// A total with a fraction paid by Enter is paid exactly; typing replaces it with what is typed.
void TestMoneyEdit::programValueStaysExact() {
    QFETCH(double, set);
    QFETCH(QString, shown);
    MoneyEdit edit;
    edit.setValue(set);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.value(), set);
    // Typing over the selection replaces the program value with the typed digits, so the fraction
    // is gone and value() becomes exactly 10500.
    edit.selectAll();
    QTest::keyClicks(&edit, "10500");
    QCOMPARE(edit.value(), 10500.0);
    // Backspace then 0 turns 10500 into 1050 and back into 10500; once edited, the value is read
    // from the text and the earlier 10500.5 does not return.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClicks(&edit, "0");
    QCOMPARE(edit.value(), 10500.0);
}

QTEST_MAIN(TestMoneyEdit)
#include "tst_money_edit.moc"
