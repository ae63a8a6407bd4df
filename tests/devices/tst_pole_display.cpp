// The pole display against a pseudo-terminal linked as COMn in the till folder: the port's
// life, what reaches the device, and the errors that name it.
#include "devices/display_text.h"
#include "devices/pole_display.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/test_support.h"

#include "storage/settings.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {

constexpr int kWait = 20000;

QByteArray frameOf(const QString& first, const QString& second, int width = 40) {
    return displayFrame(composeDisplayText(first, second, width));
}

// A till folder whose COM3 is a pseudo-terminal.
struct Rig {
    explicit Rig(bool on = true, int number = 3) {
        configure(on, number);
        pty.linkAs(till.file(QStringLiteral("COM3")));
    }
    void configure(bool on, int number = 3, int width = 40) {
        till.settings().setMany({{key::customerDisplay, on ? "1" : "0"},
                                 {key::comportNumber, QString::number(number)},
                                 {key::displayMaxChar, QString::number(width)}});
    }
    TillFixture till{TillFixture::None};
    PseudoTerminal pty;
    PoleDisplay display;
};

} // namespace

class TestPoleDisplay : public QObject {
    Q_OBJECT
private slots:
    void closedAtStart();
    void initOpensAndGreets();
    void greetingNeedsOpenPort();
    void firstShowOpensSecondShows();
    void widthFromSettings();
    void offTouchesNothing();
    void switchedOffCloses();
    void numberChangeWaitsForReopen();
    void portIsExclusive();
    void openErrors_data();
    void openErrors();
    void unpluggedDeviceReopens();
    void offStillFeedsTheCopy();
    void paidThenGreeting_data();
    void paidThenGreeting();
    void namesCutAtAWord();
};

void TestPoleDisplay::closedAtStart() {
    Rig r;
    QVERIFY(!r.display.portOpen());
    QVERIFY(!r.display.tmrDelayShowDisplay->isActive());
    QCOMPARE(r.display.tmrDelayShowDisplay->interval(), 1000);
    QVERIFY(r.display.tmrDelayShowDisplay->isSingleShot());
}

// The greeting about a second after the set-up: the timer fires by itself.
void TestPoleDisplay::initOpensAndGreets() {
    Rig r;
    r.display.displayInit();
    QVERIFY(r.display.portOpen());
    QVERIFY(r.display.tmrDelayShowDisplay->isActive());
    QCOMPARE(r.pty.received(), QByteArray()); // nothing before the timer
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0C Selamat Berbelanja "), kWait);
    QVERIFY(!r.display.tmrDelayShowDisplay->isActive());

    // Set up again while open: the same port, another greeting.
    r.pty.clear();
    r.display.displayInit();
    r.display.tmrDelayShowDisplayTimer();
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0C Selamat Berbelanja "), kWait);
}

void TestPoleDisplay::greetingNeedsOpenPort() {
    Rig r;
    r.display.tmrDelayShowDisplayTimer();
    QVERIFY(!r.display.portOpen());
    QCOMPARE(r.display.lastFrame(), QByteArray());
}

void TestPoleDisplay::firstShowOpensSecondShows() {
    Rig r;
    r.display.showDisplay("Kopi Bubuk", "Rp 12.500,-");
    QVERIFY(r.display.portOpen());
    QVERIFY(!r.display.tmrDelayShowDisplay->isActive()); // no greeting from here
    r.display.showDisplay("Teh Botol", "Rp 5.000,-");
    r.display.showDisplay("Total Belanja", "Rp 17.500,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(),
                              frameOf("Teh Botol", "Rp 5.000,-") + frameOf("Total Belanja", "Rp 17.500,-"), kWait);
}

void TestPoleDisplay::widthFromSettings() {
    Rig r;
    r.display.displayInit();
    r.configure(true, 3, 20);
    r.display.showDisplay("Kopi Bubuk", "Rp 12.500,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0CKopi     Rp 12.500,-"), kWait);
}

// Switched off, no operation opens, writes or fails, even with the device missing.
void TestPoleDisplay::offTouchesNothing() {
    Rig r(false);
    QVERIFY(QFile::remove(r.till.file("COM3")));
    QVERIFY(QFile::link(r.till.file("gone"), r.till.file("COM3")));
    r.display.displayInit();
    r.display.showDisplay("Kopi", "Rp 1,-");
    r.display.showDisplay("Kopi", "Rp 1,-");
    r.display.tmrDelayShowDisplayTimer();
    QVERIFY(!r.display.portOpen());
    QVERIFY(!r.display.tmrDelayShowDisplay->isActive());

    // Switched on with the device back: only what follows reaches it.
    r.pty.linkAs(r.till.file("COM3"));
    r.configure(true);
    r.display.displayInit();
    r.display.showDisplay("Teh", "Rp 2,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), frameOf("Teh", "Rp 2,-"), kWait);
}

void TestPoleDisplay::switchedOffCloses() {
    Rig r;
    r.display.displayInit();
    r.display.showDisplay("Kopi", "Rp 1,-");
    r.configure(false);
    r.display.displayInit();
    QVERIFY(!r.display.portOpen());
    // What was queued before the close still arrives; nothing after it.
    r.display.showDisplay("Teh", "Rp 2,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), frameOf("Kopi", "Rp 1,-"), kWait);
    // The device is free again.
    QSerialPort other(r.pty.devicePath());
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
}

void TestPoleDisplay::numberChangeWaitsForReopen() {
    Rig r;
    PseudoTerminal com4;
    com4.linkAs(r.till.file("COM4"));
    r.display.displayInit();
    r.configure(true, 4);
    r.display.displayInit(); // open: stays on COM3
    r.display.showDisplay("Kopi", "Rp 1,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), frameOf("Kopi", "Rp 1,-"), kWait);
    QVERIFY(r.display.deviceLabel().startsWith("COM3 "));

    r.configure(false, 4);
    r.display.displayInit();
    r.configure(true, 4);
    r.display.displayInit();
    r.display.showDisplay("Teh", "Rp 2,-");
    QTRY_COMPARE_WITH_TIMEOUT(com4.received(), frameOf("Teh", "Rp 2,-"), kWait);
    QCOMPARE(r.display.deviceLabel(), "COM4 (" + com4.devicePath() + ")");
    QCOMPARE(r.pty.received(), frameOf("Kopi", "Rp 1,-"));
}

// A second user of the device is refused, also through another name for it.
void TestPoleDisplay::portIsExclusive() {
    Rig r;
    QSerialPort holder(r.pty.devicePath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    try {
        r.display.displayInit();
        QFAIL("opened a device in use");
    } catch (const DeviceError& e) {
        QVERIFY2(QString(e.what()).contains("COM3 (" + r.pty.devicePath() + ")"), e.what());
    }
    QVERIFY(!r.display.portOpen());
    holder.close();
    r.display.displayInit();
    QVERIFY(r.display.portOpen());
}

void TestPoleDisplay::openErrors_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("dangling"); // COMn links to a device that is not there
    QTest::addColumn<QString>("named");
    QTest::newRow("no link, no system port") << 200 << false << "COM200 (/dev/ttyS199)";
    QTest::newRow("link to an unplugged device") << 5 << true << "COM5 (%dir/ttyUSB0)";
}

// Neither set-up nor update catches the error; every update with the port closed tries again.
void TestPoleDisplay::openErrors() {
    QFETCH(int, number);
    QFETCH(bool, dangling);
    QFETCH(QString, named);
    Rig r(true, number);
    if (dangling) QVERIFY(QFile::link(r.till.file("ttyUSB0"), r.till.file(QString("COM%1").arg(number))));
    named.replace("%dir/", r.till.path());
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            if (attempt == 0) r.display.displayInit();
            else r.display.showDisplay("Kopi", "Rp 1,-");
            QFAIL("no error");
        } catch (const DeviceError& e) {
            QVERIFY2(QString(e.what()).startsWith("Port " + named + " tidak dapat dibuka: "), e.what());
        }
        QVERIFY(!r.display.portOpen());
    }
    QVERIFY(!r.display.tmrDelayShowDisplay->isActive());
}

// A device that goes away while open: the port closes, and the next update reports it.
void TestPoleDisplay::unpluggedDeviceReopens() {
    Rig r;
    r.display.displayInit();
    r.pty.hangUp();
    r.display.showDisplay("Kopi", "Rp 1,-");
    QTRY_VERIFY_WITH_TIMEOUT(!r.display.portOpen(), kWait);
    QVERIFY_THROWS_EXCEPTION(DeviceError, r.display.showDisplay("Kopi", "Rp 1,-"));
}

void TestPoleDisplay::offStillFeedsTheCopy() {
    Rig r(false);
    QSignalSpy shown(&r.display, &PoleDisplay::frameShown);
    r.display.showDisplay("Kopi", "Rp 1,-");
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).at(0).toByteArray(), frameOf("Kopi", "Rp 1,-"));
    QCOMPARE(r.display.lastFrame(), frameOf("Kopi", "Rp 1,-"));
    QVERIFY(!r.display.portOpen());

    // Switched on: the first update opens the port and shows nothing, on the device or the copy.
    r.configure(true);
    r.display.showDisplay("Teh", "Rp 2,-");
    QCOMPARE(shown.size(), 1);
    r.display.showDisplay("Gula", "Rp 3,-");
    QCOMPARE(shown.size(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), r.display.lastFrame(), kWait);
}

void TestPoleDisplay::paidThenGreeting_data() {
    QTest::addColumn<bool>("nextLine");
    QTest::newRow("a minute passes: the greeting") << false;
    QTest::newRow("the next sale's first line comes first") << true;
}

// After a payment the customer sees the cash and the change, not the total; the greeting
// follows a minute later (the handler is called here) unless the next sale's line came first.
void TestPoleDisplay::paidThenGreeting() {
    QFETCH(bool, nextLine);
    Rig r;
    r.display.displayInit();
    r.display.showDisplay("Total Belanja", "Rp 3.164,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), frameOf("Total Belanja", "Rp 3.164,-"), kWait);
    r.pty.clear();
    r.display.showPaid(5000, 1836);
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0CTunai     Rp 5.000,-Kembali   Rp 1.836,-"), kWait);
    QVERIFY(r.display.tmrGreetAfterSale->isActive());
    QCOMPARE(r.display.tmrGreetAfterSale->interval(), 60000);
    QVERIFY(r.display.tmrGreetAfterSale->isSingleShot());
    r.pty.clear();
    if (nextLine) {
        r.display.showDisplay("Teh Botol", "Rp 3.300,-");
        QVERIFY(!r.display.tmrGreetAfterSale->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), frameOf("Teh Botol", "Rp 3.300,-"), kWait);
    } else {
        r.display.tmrGreetAfterSaleTimer();
        QVERIFY(!r.display.tmrGreetAfterSale->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0C Selamat Berbelanja "), kWait);
    }
}

// On the device: a name that does not fit ends with its last whole word.
void TestPoleDisplay::namesCutAtAWord() {
    Rig r;
    r.display.displayInit();
    r.display.showDisplay("Indomie Goreng Spesial Jumbo", "Rp 3.300,-");
    QTRY_COMPARE_WITH_TIMEOUT(r.pty.received(), QByteArray("\x0CIndomie Goreng Spesial        Rp 3.300,-"), kWait);
}

QTEST_GUILESS_MAIN(TestPoleDisplay)
#include "tst_pole_display.moc"
