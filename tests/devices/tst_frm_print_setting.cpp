// The print settings dialog: what it shows and what it stores.
#include "devices/ui/frm_print_setting.h"
#include "tests/support/test_support.h"

#include "storage/settings.h"
#include "widgets/money_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace zema;
using namespace zema::test;

// Each test builds its own TillFixture and dialog, so settings stored in one test are not seen by
// the others.
class TestFrmPrintSetting : public QObject {
    Q_OBJECT
private slots:
    void showsStoredValues_data();
    void showsStoredValues();
    void saveStoresAndCloses_data();
    void saveStoresAndCloses();
    void closeStoresNothing();
    void widthTakesDigitsOnly();
    void drawerAndCountStored();
    void tabFollowsLayout();
};

void TestFrmPrintSetting::showsStoredValues_data() {
    QTest::addColumn<QString>("maxLine");
    QTest::addColumn<QString>("autoPrint");
    QTest::addColumn<QString>("autoCut");
    QTest::addColumn<QString>("shownWidth");
    QTest::addColumn<bool>("printChecked");
    QTest::addColumn<bool>("cutChecked");
    // Null values write nothing; with no settings file the width shows 48 and both boxes stay
    // unchecked.
    QTest::newRow("no settings file: defaults") << QString() << QString() << QString() << "48" << false << false;
    QTest::newRow("58 mm paper, both on") << "32"
                                          << "1"
                                          << "1"
                                          << "32" << true << true;
    // A non-numeric width falls back to 48, and "0" or "x" leave a box unchecked.
    QTest::newRow("not a number reads as the default") << "abc"
                                                       << "0"
                                                       << "x"
                                                       << "48" << false << false;
}

void TestFrmPrintSetting::showsStoredValues() {
    QFETCH(QString, maxLine);
    QFETCH(QString, autoPrint);
    QFETCH(QString, autoCut);
    QFETCH(QString, shownWidth);
    QFETCH(bool, printChecked);
    QFETCH(bool, cutChecked);
    TillFixture till;
    // Only the first row has null values, so only that row writes nothing.
    if (!maxLine.isNull())
        till.settings().setMany({{key::receiptMaxLine, maxLine}, {key::autoPrint, autoPrint}, {key::autoCut, autoCut}});
    frmPrintSetting dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Pengaturan Cetak Struk"));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.edtReceiptMaxLine->text(), shownWidth);
    QCOMPARE(dlg.chkAutoPrint->isChecked(), printChecked);
    QCOMPARE(dlg.chkAutoCut->isChecked(), cutChecked);
}

void TestFrmPrintSetting::saveStoresAndCloses_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("SIMPAN") << false;
    QTest::newRow("Enter in the width") << true;
}

// What the dialog stores reads back as the same check box states on the next showing.
void TestFrmPrintSetting::saveStoresAndCloses() {
    QFETCH(bool, byEnter);
    TillFixture till;
    frmPrintSetting dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // selectAll makes the typed "32" replace the 48 default instead of being appended to it.
    dlg.edtReceiptMaxLine->selectAll();
    QTest::keyClicks(dlg.edtReceiptMaxLine, "32");
    dlg.chkAutoPrint->setChecked(true);
    // Return in the width field saves just like SIMPAN.
    if (byEnter) QTest::keyClick(dlg.edtReceiptMaxLine, Qt::Key_Return);
    else dlg.btnSave->click();
    QVERIFY(!dlg.isVisible());
    const Settings s = till.settings();
    QCOMPARE(s.raw(key::receiptMaxLine), QStringLiteral("32"));
    QCOMPARE(s.raw(key::autoPrint), QStringLiteral("1"));
    // The untouched auto-cut box is stored too, as "0", not left out.
    QCOMPARE(s.raw(key::autoCut), QStringLiteral("0"));

    // Changes made while hidden are discarded: the next showing reloads the stored values.
    dlg.chkAutoPrint->setChecked(false);
    dlg.chkAutoCut->setChecked(true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(dlg.edtReceiptMaxLine->text(), QStringLiteral("32"));
    QVERIFY(dlg.chkAutoPrint->isChecked());
    QVERIFY(!dlg.chkAutoCut->isChecked());
}

void TestFrmPrintSetting::closeStoresNothing() {
    TillFixture till;
    frmPrintSetting dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.edtReceiptMaxLine->setText("32");
    dlg.chkAutoCut->setChecked(true);
    dlg.btnClose->click();
    QVERIFY(!dlg.isVisible());
    // raw() gives a null string for a key that was never stored.
    QVERIFY(till.settings().raw(key::receiptMaxLine).isNull());
    QVERIFY(till.settings().raw(key::autoCut).isNull());
}

void TestFrmPrintSetting::widthTakesDigitsOnly() {
    TillFixture till;
    frmPrintSetting dlg;
    dlg.edtReceiptMaxLine->clear();
    // Only digits are accepted, so "-4a8." leaves "48".
    QTest::keyClicks(dlg.edtReceiptMaxLine, "-4a8.");
    QCOMPARE(dlg.edtReceiptMaxLine->text(), QStringLiteral("48"));
}

// Off and empty until set; what SIMPAN stores shows again on the next showing.
void TestFrmPrintSetting::drawerAndCountStored() {
    TillFixture till;
    frmPrintSetting dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(!dlg.chkOpenDrawer->isChecked());
    // Until anything is stored, the drawer pin shows as "Pin 2", the float is 0 and the first
    // printer entry is selected.
    QCOMPARE(dlg.cmbDrawerPin->currentText(), QStringLiteral("Pin 2"));
    QVERIFY(!dlg.chkCountCash->isChecked());
    QCOMPARE(dlg.edtOpeningFloat->value(), 0.0);
    QCOMPARE(dlg.cmbPrinter->currentIndex(), 0);

    dlg.chkOpenDrawer->setChecked(true);
    // Index 1 is "Pin 5", and what gets stored is the pin number "5", not the index.
    dlg.cmbDrawerPin->setCurrentIndex(1);
    dlg.chkCountCash->setChecked(true);
    // clear() first, so the typed digits are not joined to the existing 0.
    dlg.edtOpeningFloat->clear();
    QTest::keyClicks(dlg.edtOpeningFloat, "150000");
    dlg.btnSave->click();
    const Settings s = till.settings();
    QCOMPARE(s.raw(key::openDrawer), QStringLiteral("1"));
    QCOMPARE(s.raw(key::drawerPin), QStringLiteral("5"));
    QCOMPARE(s.raw(key::countCash), QStringLiteral("1"));
    // Stored as plain digits and shown again as "150.000", with a dot between thousands.
    QCOMPARE(s.raw(key::openingFloat), QStringLiteral("150000"));
    // The first printer entry is stored as an empty string, not as a missing key.
    QCOMPARE(s.raw(key::printerName), QString(""));

    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QVERIFY(dlg.chkOpenDrawer->isChecked());
    QCOMPARE(dlg.cmbDrawerPin->currentText(), QStringLiteral("Pin 5"));
    QVERIFY(dlg.chkCountCash->isChecked());
    QCOMPARE(dlg.edtOpeningFloat->text(), QStringLiteral("150.000"));
}

// tabFollowsLayout is defined after this point; its declaration in the class is enough for moc and
// QTest to run it.
QTEST_MAIN(TestFrmPrintSetting)
#include "tst_frm_print_setting.moc"

// A keyboard-only cashier tabs through the dialog in the order it is laid out.
void TestFrmPrintSetting::tabFollowsLayout() {
    TillFixture till;
    frmPrintSetting dlg;
    // The expected Tab order, matching the order the controls are laid out in the dialog.
    const QList<QWidget*> laidOut = {dlg.cmbPrinter,      dlg.btnTestPrint,  dlg.edtReceiptMaxLine, dlg.chkAutoPrint,
                                     dlg.chkAutoCut,      dlg.chkOpenDrawer, dlg.cmbDrawerPin,      dlg.chkCountCash,
                                     dlg.edtOpeningFloat, dlg.btnSave,       dlg.btnClose};
    QList<QWidget*> walked;
    QWidget* w = dlg.cmbPrinter;
    // The walk follows the focus chain from the printer box and keeps only the listed widgets,
    // skipping any inner widgets in between.
    do {
        if (laidOut.contains(w)) walked << w;
        w = w->nextInFocusChain();
    } while (w != dlg.cmbPrinter && walked.size() <= laidOut.size());
    QCOMPARE(walked, laidOut);

    // Every opening starts at the width, also after the cashier tabbed elsewhere.
    for (int opening = 0; opening < 2; ++opening) {
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(dlg.edtReceiptMaxLine));
        // The focus is moved off the width field before closing, so the second opening shows the
        // focus is reset each time the dialog is shown.
        dlg.btnSave->setFocus();
        dlg.close();
    }
}
