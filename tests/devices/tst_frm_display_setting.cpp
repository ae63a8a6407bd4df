// The display settings dialog and the on-screen copy of the display.
#include "devices/display_text.h"
#include "devices/pole_display.h"
#include "devices/ui/frm_display_mirror.h"
#include "devices/ui/frm_display_setting.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"

#include "storage/settings.h"
#include "widgets/error_app.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {

// g_errors receives every message the error sink in main is given, and init() clears it, so each
// test counts only the errors raised during its own run.
QStringList g_errors;
// Upper bound in milliseconds for the QTRY waits on bytes reaching the pseudo-terminal; the
// greeting alone waits for a one-second timer before anything is written.
constexpr int kWait = 20000;

// Members are built in declaration order, so the till folder exists before the terminal is linked
// into it and the display exists before the dialog that takes it; in reverse, the dialog is
// destroyed first.
struct Rig {
    // Links the pseudo-terminal as COM3 in the till folder, so the dialog's default port number 3
    // reaches it without any setting written.
    Rig() { pty.linkAs(till.file(QStringLiteral("COM3"))); }
    // Callers wrap open() in QVERIFY, so a window that is never exposed fails the test before any
    // field is read.
    bool open() {
        dlg.show();
        return QTest::qWaitForWindowExposed(&dlg);
    }
    TillFixture till{TillFixture::None};
    PseudoTerminal pty;
    QWidget salesWindow;
    PoleDisplay display;
    // The parent window is never shown; the dialog still opens as a modal window of its own.
    frmDisplaySetting dlg{display, &salesWindow};
};

} // namespace

class TestFrmDisplaySetting : public QObject {
    Q_OBJECT
private slots:
    void init() { g_errors.clear(); }
    void controls();
    void showsStoredValues_data();
    void showsStoredValues();
    void saveWritesAndSetsUp_data();
    void saveWritesAndSetsUp();
    void saveSwitchedOffCloses();
    void closeWritesNothing();
    void saveWithMissingDevice();
    void numbersTakeDigitsOnly();
    void mirrorFollowsTheDisplay();
    void mirrorWithDisplayOff();
};

void TestFrmDisplaySetting::controls() {
    Rig r;
    QCOMPARE(r.dlg.windowTitle(), QString("Pengaturan Customer Display"));
    QVERIFY(r.dlg.isModal());
    QStringList labels;
    // The whole list is compared, in the order findChildren returns it, so an added or renamed
    // label fails this check.
    for (QLabel* l : r.dlg.findChildren<QLabel*>())
        labels << l->text();
    QCOMPARE(labels, QStringList({"Panjang Karakter Display", "Nomor Comport Display",
                                  "Support Customer Display merk IWARE VFD230"}));
    QCOMPARE(r.dlg.chkCustomerDisplay->text(), QString("Aktifkan Customer Display"));
    QCOMPARE(r.dlg.btnSave->text(), QString("SIMPAN"));
    QCOMPARE(r.dlg.btnClose->text(), QString("TUTUP"));
    for (QLineEdit* e : {r.dlg.edtDisplayMaxChar, r.dlg.edtComportNumber})
        QVERIFY(e->alignment() & Qt::AlignRight);
    // Read before any setting is written and before the dialog is shown, so these are the
    // constructor's defaults.
    QCOMPARE(r.dlg.edtDisplayMaxChar->text(), QString("40"));
    QCOMPARE(r.dlg.edtComportNumber->text(), QString("3"));
}

void TestFrmDisplaySetting::showsStoredValues_data() {
    QTest::addColumn<QString>("maxChar");
    QTest::addColumn<QString>("comport");
    QTest::addColumn<QString>("on");
    QTest::addColumn<QString>("shownMaxChar");
    QTest::addColumn<QString>("shownComport");
    QTest::addColumn<bool>("checked");
    // A null maxChar tells showsStoredValues to write nothing, which leaves no settings file at
    // all.
    QTest::newRow("no settings file: defaults") << QString() << QString() << QString() << "40"
                                                << "3" << false;
    QTest::newRow("one line, COM1, on") << "20"
                                        << "1"
                                        << "1"
                                        << "20"
                                        << "1" << true;
    // "x", "" and "ya" are all written, yet the dialog shows 40 and 3 and leaves the box
    // unchecked.
    QTest::newRow("not numbers read as the defaults") << "x"
                                                      << ""
                                                      << "ya"
                                                      << "40"
                                                      << "3" << false;
}

void TestFrmDisplaySetting::showsStoredValues() {
    QFETCH(QString, maxChar);
    QFETCH(QString, comport);
    QFETCH(QString, on);
    Rig r;
    // isNull rather than isEmpty: the third row has an empty port number but must still be
    // written.
    if (!maxChar.isNull())
        r.till.settings().setMany(
            {{key::displayMaxChar, maxChar}, {key::comportNumber, comport}, {key::customerDisplay, on}});
    // The width is set to 99 and the box set beforehand, so the expected values prove the dialog
    // reloads the settings each time it is shown; in the third row the box starts checked and must
    // end unchecked.
    r.dlg.edtDisplayMaxChar->setText("99");
    r.dlg.chkCustomerDisplay->setChecked(!on.isEmpty());
    QVERIFY(r.open());
    QTEST(r.dlg.edtDisplayMaxChar->text(), "shownMaxChar");
    QTEST(r.dlg.edtComportNumber->text(), "shownComport");
    QTEST(r.dlg.chkCustomerDisplay->isChecked(), "checked");
    // SIMPAN holds the focus once shown, which the "focus" row of saveWritesAndSetsUp relies on.
    QCOMPARE(r.dlg.focusWidget(), r.dlg.btnSave);
}

void TestFrmDisplaySetting::saveWritesAndSetsUp_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("SIMPAN") << "button";
    QTest::newRow("Enter in the width") << "width";
    QTest::newRow("Enter in the port number") << "port";
    QTest::newRow("Enter on the focused SIMPAN") << "focus";
}

// Saved with the display on: the port opens and the greeting follows about a second later.
void TestFrmDisplaySetting::saveWritesAndSetsUp() {
    QFETCH(QString, how);
    Rig r;
    QVERIFY(r.open());
    r.dlg.edtDisplayMaxChar->setText("20");
    r.dlg.edtComportNumber->setText("3");
    r.dlg.chkCustomerDisplay->setChecked(true);
    // Return on the focused widget presses SIMPAN, because showsStoredValues shows that SIMPAN has
    // the focus after opening.
    if (how == "button") r.dlg.btnSave->click();
    else if (how == "focus") QTest::keyClick(r.dlg.focusWidget(), Qt::Key_Return);
    else QTest::keyClick(how == "width" ? r.dlg.edtDisplayMaxChar : r.dlg.edtComportNumber, Qt::Key_Return);
    QVERIFY(!r.dlg.isVisible());
    QCOMPARE(r.dlg.result(), int(QDialog::Accepted));
    const Settings s = r.till.settings();
    QCOMPARE(s.raw(key::displayMaxChar), QString("20"));
    QCOMPARE(s.raw(key::comportNumber), QString("3"));
    QCOMPARE(s.raw(key::customerDisplay), QString("1"));
    // The port opens during the save itself; only the greeting waits for the timer.
    QVERIFY(r.display.portOpen());
    QVERIFY(r.display.tmrDelayShowDisplay->isActive());
    // The bytes must equal the greeting alone, so the save writes nothing to the device before it.
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0C Selamat Berbelanja "), kWait);
    QVERIFY(g_errors.isEmpty());
}

void TestFrmDisplaySetting::saveSwitchedOffCloses() {
    Rig r;
    // The setting is written before displayInit, so the port opens and the check box shows as
    // checked.
    r.till.settings().setText(key::customerDisplay, "1");
    r.display.displayInit();
    QVERIFY(r.display.portOpen());
    QVERIFY(r.open());
    QVERIFY(r.dlg.chkCustomerDisplay->isChecked());
    r.dlg.chkCustomerDisplay->setChecked(false);
    r.dlg.btnSave->click();
    // Switching off stores "0"; the key is not removed.
    QCOMPARE(r.till.settings().raw(key::customerDisplay), QString("0"));
    QVERIFY(!r.display.portOpen());
    QVERIFY(!r.dlg.isVisible());
}

void TestFrmDisplaySetting::closeWritesNothing() {
    Rig r;
    QVERIFY(r.open());
    r.dlg.edtDisplayMaxChar->setText("20");
    r.dlg.chkCustomerDisplay->setChecked(true);
    r.dlg.btnClose->click();
    QVERIFY(!r.dlg.isVisible());
    // Closing writes no settings at all, so not even the settings file is created.
    QVERIFY(!QFile::exists(r.till.file("ZEMA.ini")));
    QVERIFY(!r.display.portOpen());
}

// The error reaches the program's error box; the settings stay written and the dialog open.
void TestFrmDisplaySetting::saveWithMissingDevice() {
    Rig r;
    QVERIFY(r.open());
    // No COM200 link exists in the till folder; the error names /dev/ttyS199, one below the COM
    // number.
    r.dlg.edtComportNumber->setText("200");
    r.dlg.chkCustomerDisplay->setChecked(true);
    // The keypad Enter saves too, like Return.
    QTest::keyClick(r.dlg.edtComportNumber, Qt::Key_Enter);
    QCOMPARE(g_errors.size(), 1);
    QVERIFY2(g_errors.at(0).startsWith("Port COM200 (/dev/ttyS199) tidak dapat dibuka: "), qPrintable(g_errors.at(0)));
    QVERIFY(r.dlg.isVisible());
    // The settings are written before the port is opened, so they stay stored although the open
    // failed.
    QCOMPARE(r.till.settings().raw(key::comportNumber), QString("200"));
    QCOMPARE(r.till.settings().raw(key::customerDisplay), QString("1"));
    // A failed open starts no greeting timer.
    QVERIFY(!r.display.tmrDelayShowDisplay->isActive());

    // Back to the linked port: saved, set up, closed.
    r.dlg.edtComportNumber->setText("3");
    r.dlg.btnSave->click();
    // Still one: the successful second save adds no error.
    QCOMPARE(g_errors.size(), 1);
    QVERIFY(!r.dlg.isVisible());
    QVERIFY(r.display.portOpen());
}

void TestFrmDisplaySetting::numbersTakeDigitsOnly() {
    Rig r;
    for (QLineEdit* e : {r.dlg.edtDisplayMaxChar, r.dlg.edtComportNumber}) {
        e->clear();
        // The minus sign, letter and dot are refused as typed, so "-4a0." leaves only "40".
        QTest::keyClicks(e, "-4a0.");
        QCOMPARE(e->text(), QString("40"));
    }
}

// The copy shows what the device shows, live, and the device gets the same bytes as without it.
void TestFrmDisplaySetting::mirrorFollowsTheDisplay() {
    Rig r;
    r.till.settings().setText(key::customerDisplay, "1");
    r.display.displayInit();
    // Calling the timer's handler sends the greeting now instead of waiting the second.
    r.display.tmrDelayShowDisplayTimer();
    QVERIFY(r.open());
    QCOMPARE(r.dlg.btnMirror->text(), QString("Tampilkan di Layar"));
    r.dlg.btnMirror->click();
    frmDisplayMirror* m = r.dlg.mirror();
    QVERIFY(m && m->isVisible());
    QVERIFY(m->isWindow());
    QVERIFY(m->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(m->lblRows[0]->font().fixedPitch());
    QCOMPARE(r.dlg.btnMirror->text(), QString("Sembunyikan dari Layar"));
    // The copy starts from the last frame: " Selamat Berbelanja " is exactly 20 characters, and
    // the second row is blank.
    QCOMPARE(m->rows(), QStringList({" Selamat Berbelanja ", QString(20, ' ')})); // the last update so far

    // The copy is a separate frameless window, so closing the dialog leaves it shown.
    r.dlg.btnClose->click(); // the copy stays
    QVERIFY(m->isVisible());
    r.display.showDisplay("Minyak Goreng Bimoli Pouch 2 L", "Rp 38.500,-");
    // The 30-character name is cut after "Bimoli", which ends at exactly 20 characters, and the
    // 11-character price gets 9 leading spaces.
    QCOMPARE(m->rows(), QStringList({"Minyak Goreng Bimoli", "         Rp 38.500,-"})); // cut at a word
    r.display.showDisplay("Total Belanja", "Rp 150.000,-");
    QCOMPARE(m->rows(),
             QStringList({QString("Total Belanja").leftJustified(20), QString("Rp 150.000,-").rightJustified(20)}));
    // The device gets exactly three frames at width 40, so showing the copy adds no bytes of its
    // own.
    QTRY_COMPARE_WITH_TIMEOUT(
        r.pty.received(),
        displayFrame(kDisplayGreeting) +
            displayFrame(composeDisplayText("Minyak Goreng Bimoli Pouch 2 L", "Rp 38.500,-", 40)) +
            displayFrame(composeDisplayText("Total Belanja", "Rp 150.000,-", 40)),
        kWait);

    // A double click puts it away; the dialog offers it again.
    QTest::mouseDClick(m->lblRows[0], Qt::LeftButton);
    QVERIFY(!m->isVisible());
    QVERIFY(r.open());
    QCOMPARE(r.dlg.btnMirror->text(), QString("Tampilkan di Layar"));
    r.dlg.btnMirror->click();
    QVERIFY(m->isVisible());
    // A second click on the button hides the copy again.
    r.dlg.btnMirror->click();
    QVERIFY(!m->isVisible());
}

void TestFrmDisplaySetting::mirrorWithDisplayOff() {
    Rig r;
    // The slot is called directly, without showing the dialog.
    r.dlg.btnMirrorClick();
    frmDisplayMirror* m = r.dlg.mirror();
    // With the display off and nothing shown yet, both rows of the copy are blank.
    QCOMPARE(m->rows(), QStringList({QString(20, ' '), QString(20, ' ')}));
    r.display.showDisplay("Kopi Bubuk", "Rp 12.500,-");
    QCOMPARE(m->rows(),
             QStringList({QString("Kopi Bubuk").leftJustified(20), QString("Rp 12.500,-").rightJustified(20)}));
    // Updates reach the copy even though the port stays closed.
    QVERIFY(!r.display.portOpen());
}

int main(int argc, char** argv) {
    zema::ErrorApplication app(argc, argv);
    // Set after the application exists; messages meant for the error box land in g_errors instead.
    zema::ErrorApplication::setErrorSinkForTesting([](const QString& text) { g_errors << text; });
    TestFrmDisplaySetting test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frm_display_setting.moc"
