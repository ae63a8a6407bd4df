// What the pole display is sent: text layout, the byte frame, what the display then shows, and
// which device a port number names.
#include "devices/com_port.h"
#include "devices/display_text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace zema;

namespace {
// Table-driven tests of the pole-display helpers. composeDisplayText lays a label and an amount on
// one line of a given width, and paidDisplayText shows cash and change. displayFrame turns text
// into bytes after a clear byte, and displayCells replays bytes onto a 2×20 screen. comPortDevice
// picks the device file for a COM number. The compose rows also check the frame length, which ties
// character count to byte count. n and sp build runs of one character for the expected strings.
QString n(int count, char c) { return QString(count, QLatin1Char(c)); }
QString sp(int count) { return QString(count, u' '); }
} // namespace

class TestDisplayText : public QObject {
    Q_OBJECT
private slots:
    void compose_data();
    void compose();
    void frame_data();
    void frame();
    void paid_data();
    void paid();
    void cells_data();
    void cells();
    void device_data();
    void device();
};

// The second text is right-aligned, at least five spaces apart from the first, and a first text
// that is too long is cut at the last word end that fits. For example, "Minyak Goreng Bimoli Pouch
// 2 L" with an 11-character amount has room 40 − 11 − 5 = 24. The last word end within 24 is after
// "Bimoli" (20), so 9 spaces fill to 40.
void TestDisplayText::compose_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // Characters the display gets: one byte each, so the frame is this long after 0x0C.
    QTest::addColumn<int>("bytes");

    QTest::newRow("amount to pay: first line, amount at the right end")
        << "Total Belanja"
        << "Rp 150.000,-" << 40 << "Total Belanja" + sp(15) + "Rp 150.000,-" << 40;
    // 19 + 15 = 34, so 6 spaces fill to 40 and the first text needs no cut.
    QTest::newRow("gap of 6 stays whole") << n(19, 'A') << n(15, 'B') << 40 << n(19, 'A') + sp(6) + n(15, 'B') << 40;
    QTest::newRow("exactly width - 5: five spaces, nothing cut")
        << n(20, 'A') << n(15, 'B') << 40 << n(20, 'A') + sp(5) + n(15, 'B') << 40;
    QTest::newRow("long name cut at the end of a word")
        << "Minyak Goreng Bimoli Pouch 2 L"
        << "Rp 38.500,-" << 40 << "Minyak Goreng Bimoli" + sp(9) + "Rp 38.500,-" << 40;
    // Room is 40 − 11 − 5 = 24, and "Beras Pandan Wangi Super" is exactly 24, so the word ending
    // at the cut is kept whole.
    QTest::newRow("cut that ends a word keeps it")
        << "Beras Pandan Wangi Super Premium"
        << "Rp 65.000,-" << 40 << "Beras Pandan Wangi Super" + sp(5) + "Rp 65.000,-" << 40;
    // Room is 40 − 6 − 5 = 29 with no space inside it, so the single word is cut at 29.
    QTest::newRow("one word longer than the room: cut inside it")
        << "Supercalifragilisticexpialidocious"
        << "Rp 1,-" << 40 << "Supercalifragilisticexpialido" + sp(5) + "Rp 1,-" << 40;
    QTest::newRow("second exactly width - 5: first cut to nothing")
        << "Kopi" << n(35, 'B') << 40 << sp(5) + n(35, 'B') << 40;
    // 40 − 37 − 5 is negative: the first text is dropped and only 3 spaces pad the line to 40.
    QTest::newRow("second longer than width - 5: no first, filled to the width")
        << "Kopi" << n(37, 'B') << 40 << sp(3) + n(37, 'B') << 40;
    // A second text wider than the display is sent unpadded, so the frame holds 45 bytes after the
    // clear byte.
    QTest::newRow("second longer than the width: sent whole") << "Kopi" << n(45, 'B') << 40 << n(45, 'B') << 45;
    QTest::newRow("width 20: short texts on one line") << "Teh"
                                                       << "Rp 500,-" << 20 << "Teh" + sp(9) + "Rp 500,-" << 20;
    // Room 20 − 11 − 5 = 4, which fits "Kopi" exactly.
    QTest::newRow("width 20: name cut on one line") << "Kopi Bubuk"
                                                    << "Rp 12.500,-" << 20 << "Kopi" + sp(5) + "Rp 12.500,-" << 20;
    QTest::newRow("both empty: blanks") << ""
                                        << "" << 40 << sp(40) << 40;
    QTest::newRow("empty first") << ""
                                 << "Rp 0,-" << 40 << sp(34) + "Rp 0,-" << 40;
    QTest::newRow("empty second") << "Total Belanja"
                                  << "" << 40 << "Total Belanja" + sp(27) << 40;
    // Width 0 yields the second text alone, with no padding.
    QTest::newRow("width 0: the second alone") << "Kopi"
                                               << "Rp 1,-" << 0 << "Rp 1,-" << 6;
    QTest::newRow("accented letters count one each")
        << QString::fromUtf8("Café Crème Brûlée") << "Rp 9.000,-" << 40
        << QString::fromUtf8("Café Crème Brûlée") + sp(13) + "Rp 9.000,-" << 40;
    // ☕ counts as one character. Room is 40 − 10 − 5 = 25, and the first 25 characters end with
    // the space after "Jumbo", which is kept.
    QTest::newRow("characters beyond the code page count one each")
        << QString::fromUtf8("Teh ☕ Hangat Manis Jumbo Spesial") << "Rp 7.000,-" << 40
        << QString::fromUtf8("Teh ☕ Hangat Manis Jumbo ") + sp(5) + "Rp 7.000,-" << 40;
    // 🍜 is two UTF-16 units: the cut lands after it, never inside it.
    QTest::newRow("cut right after a character outside the basic plane")
        << QString::fromUtf8("Mie 🍜 Pedas Level 5 Extra Jumbo") << n(30, 'B') << 40
        << QString::fromUtf8("Mie 🍜") + sp(5) + n(30, 'B') << 40;
    // € and ☺ count one each: "Gula" (4) + 9 spaces + 7 = 20.
    QTest::newRow("second with multi-byte characters")
        << "Gula" << QString::fromUtf8("€ 1,- ☺") << 20 << "Gula" + sp(9) + QString::fromUtf8("€ 1,- ☺") << 20;
}

void TestDisplayText::compose() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, width);
    QFETCH(int, bytes);
    const QString text = composeDisplayText(first, second, width);
    QTEST(text, "expected");
    // The frame must be exactly one byte longer than the character count, so any character sent as
    // more than one byte fails this check.
    QCOMPARE(displayFrame(text).size(), bytes + 1);
}

// Each display row is 20 wide, with the label on the left and the amount on the right. Width 40
// gives a cash row then a change row; width 20 gives only the change row.
void TestDisplayText::paid_data() {
    QTest::addColumn<double>("cash");
    QTest::addColumn<double>("change");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two rows: cash, then change") << 5000.0 << 1836.0 << 40
                                                 << "Tunai     Rp 5.000,-"
                                                    "Kembali   Rp 1.836,-";
    QTest::newRow("exact cash: change 0") << 35000.0 << 0.0 << 40
                                          << "Tunai    Rp 35.000,-"
                                             "Kembali       Rp 0,-";
    // "Tunai Rp 1.000.000,-" is 5 + 1 + 14 = 20, leaving exactly one space.
    QTest::newRow("a row just full") << 1000000.0 << 63500.0 << 40
                                     << "Tunai Rp 1.000.000,-"
                                        "Kembali  Rp 63.500,-";
    // "Kembali Rp 1.500.000,-" would need 22 cells, so the amount drops its Rp and ,- and becomes
    // 7 + 4 spaces + 9 = 20.
    QTest::newRow("an amount too long for its label and Rp") << 2000000.0 << 1500000.0 << 40
                                                             << "Tunai Rp 2.000.000,-"
                                                                "Kembali    1.500.000";
    QTest::newRow("one row: the change alone") << 5000.0 << 1836.0 << 20 << "Kembali   Rp 1.836,-";
}

void TestDisplayText::paid() {
    QFETCH(double, cash);
    QFETCH(double, change);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(paidDisplayText(cash, change, width), expected);
    // The result must also fill the display exactly: one row at width 20, two at 40.
    QCOMPARE(int(expected.size()), width);
}

// The frame is 0x0C, then one byte per character. Latin-1 letters go as their own byte, and every
// other character, control characters included, goes as '?'.
void TestDisplayText::frame_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("clear byte, then the text") << "Kopi  Rp 1,-" << QByteArray("\x0CKopi  Rp 1,-");
    QTest::newRow("empty text: the clear byte alone") << "" << QByteArray("\x0C");
    QTest::newRow("greeting") << kDisplayGreeting << QByteArray("\x0C Selamat Berbelanja ");
    // The literal is split because a hex escape runs on through any hex digits, and "\x0CCaf"
    // would read as one escape.
    QTest::newRow("Latin-1 letters as their byte") << QString::fromUtf8("Café ñ")
                                                   << QByteArray("\x0C"
                                                                 "Caf\xE9 \xF1");
    QTest::newRow("outside the code page: one ? each") << QString::fromUtf8("€5 ☕🍜!")
                                                       << QByteArray("\x0C?5 ?"
                                                                     "?!");
    // A name from the server must not clear the display again or send it a command.
    QTest::newRow("control characters: one ? each")
        << QStringLiteral("Teh\x0C\x1B@\tManis\x7F") << QByteArray("\x0CTeh??@?Manis?");
}

void TestDisplayText::frame() {
    QFETCH(QString, text);
    QTEST(displayFrame(text), "bytes");
}

// displayCells yields 40 cells, row 1 then row 2. 0x0C blanks every cell and moves the cursor to
// the first, and writing past the 40th cell wraps to the first. So 40 B followed by "12345" leaves
// "12345" over the first five Bs.
void TestDisplayText::cells_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("row1");
    QTest::addColumn<QString>("row2");
    const QByteArray b40 = "Total Belanja       "
                           "        Rp 150.000,-";
    QTest::newRow("greeting fills the first row")
        << QByteArray("\x0C Selamat Berbelanja ") << " Selamat Berbelanja " << sp(20);
    QTest::newRow("forty characters fill both rows") << "\x0C" + b40 << "Total Belanja       "
                                                     << "        Rp 150.000,-";
    QTest::newRow("only the last frame shows") << "\x0C" + b40 + "\x0CTeh"
                                               << "Teh" + sp(17) << sp(20);
    QTest::newRow("past the last cell the cursor starts over") << "\x0C" + QByteArray(40, 'B') + "12345"
                                                               << "12345" + n(15, 'B') << n(20, 'B');
    QTest::newRow("nothing sent yet") << QByteArray() << sp(20) << sp(20);
    QTest::newRow("Latin-1 byte shows as its letter") << QByteArray("\x0C"
                                                                    "Caf\xE9")
                                                      << QString::fromUtf8("Café") + sp(16) << sp(20);
}

void TestDisplayText::cells() {
    QFETCH(QByteArray, bytes);
    // Reading the cells as Latin-1 turns byte 0xE9 back into é for the row comparison.
    const QString cells = QString::fromLatin1(displayCells(bytes));
    QCOMPARE(cells.size(), 40);
    QTEST(cells.left(20), "row1");
    QTEST(cells.mid(20), "row2");
}

// A COMn entry in the given folder wins when present. A link is followed to its target even if
// that target is missing, and a plain file is used as it is. Otherwise the system port /dev/ttyS(n
// − 1) is used, so COM12 gives ttyS11.
void TestDisplayText::device_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("present");  // what the till folder holds: "", "link", "file", "dangling"
    QTest::addColumn<QString>("expected"); // "%dir" stands for the till folder
    QTest::newRow("nothing in the folder: the system port") << 3 << ""
                                                            << "/dev/ttyS2";
    QTest::newRow("COM1 is ttyS0") << 1 << ""
                                   << "/dev/ttyS0";
    QTest::newRow("two digits") << 12 << ""
                                << "/dev/ttyS11";
    QTest::newRow("link: its device") << 3 << "link"
                                      << "%dir/device";
    QTest::newRow("plain file: the file") << 3 << "file"
                                          << "%dir/COM3";
    QTest::newRow("link to a missing device: that device") << 3 << "dangling"
                                                           << "%dir/unplugged";
    QTest::newRow("another number's link is not used") << 4 << "link"
                                                       << "/dev/ttyS3";
}

void TestDisplayText::device() {
    QFETCH(int, number);
    QFETCH(QString, present);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // canonicalPath resolves any links in the temporary folder's own path, so the expected paths
    // hold no link components.
    const QString folder = QDir(dir.path()).canonicalPath();
    const QString com3 = folder + "/COM3";
    if (present == "link" || present == "file") {
        // For a link the target file "device" is created first; for a plain file it is COM3
        // itself.
        QFile f(folder + (present == "link" ? "/device" : "/COM3"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (present == "link") QVERIFY(QFile::link(folder + "/device", com3));
    // The link points at "unplugged", a name that is never created.
    if (present == "dangling") QVERIFY(QFile::link(folder + "/unplugged", com3));
    QCOMPARE(comPortName(number), QString("COM%1").arg(number));
    // The folder is passed with a trailing slash, and %dir in the row is replaced by it. With
    // number 4 there is no COM4 entry, so the COM3 link is ignored.
    QCOMPARE(comPortDevice(number, folder + "/"), expected.replace("%dir", folder));
}

QTEST_GUILESS_MAIN(TestDisplayText)
#include "tst_display_text.moc"
