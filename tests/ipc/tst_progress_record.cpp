// The progress record: 512 bytes, two counted 8-bit fields of at most 255 characters; and the
// datagram that carries every message.
#include "ipc/messages.h"

#include <QTest>

using namespace zema::ipc;

// Checks the 512-byte progress record in both directions and the reading of the eight-byte
// datagram header.
class TestProgressRecord : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void read_data();
    void read();
    void datagramRead_data();
    void datagramRead();
};

// Each row lists the input strings and the bytes expected in the record's two fields.
void TestProgressRecord::build_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("nameBytes");
    QTest::addColumn<QByteArray>("textBytes");

    QTest::newRow("progress text") << "MSG"
                                   << "Download paket..." << QByteArray("MSG") << QByteArray("Download paket...");
    // A single space is a one-byte field, not an empty one.
    QTest::newRow("one space blanks the label") << "MSG"
                                                << " " << QByteArray("MSG") << QByteArray(" ");
    // Empty fields leave both count bytes at 0.
    QTest::newRow("empty fields") << ""
                                  << "" << QByteArray() << QByteArray();
    QTest::newRow("255 characters stay whole")
        << "MSG" << QString(255, u'x') << QByteArray("MSG") << QByteArray(255, 'x');
    // Of 300 characters the first 255 'a' are kept and the 45 'b' are dropped; the count byte
    // reads 255.
    QTest::newRow("300 characters cut to 255")
        << "MSG" << QString(255, u'a') + QString(45, u'b') << QByteArray("MSG") << QByteArray(255, 'a');
    // The name is cut too: 256 characters become 255, which fill bytes 1 to 255 just before the
    // text's count at byte 256.
    QTest::newRow("long name cut as well") << QString(256, u'n') << "t" << QByteArray(255, 'n') << QByteArray("t");
    QTest::newRow("Latin-1 letter is one byte")
        << "MSG" << QString::fromUtf8("Caf\u00e9") << QByteArray("MSG") << QByteArray("Caf\xe9");
    // A character outside Latin-1 becomes '?', one byte like every other.
    QTest::newRow("character outside the code page")
        << "MSG" << QString::fromUtf8("Rp \u20ac 5") << QByteArray("MSG") << QByteArray("Rp ? 5");
}

void TestProgressRecord::build() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QByteArray, nameBytes);
    QFETCH(QByteArray, textBytes);

    const QByteArray record = progressRecord(name, text);
    QCOMPARE(record.size(), 512);
    // Compared as quint8 because char may be signed, and a count of 255 would read as -1.
    QCOMPARE(quint8(record[0]), quint8(nameBytes.size()));
    // The name's bytes start right after its count byte.
    QCOMPARE(record.mid(1, nameBytes.size()), nameBytes);
    QCOMPARE(quint8(record[256]), quint8(textBytes.size()));
    // The text's count sits at byte 256, its bytes from 257 on.
    QCOMPARE(record.mid(257, textBytes.size()), textBytes);
    // The reader gives back what the field holds.
    const auto back = readProgressRecord(record);
    QVERIFY(back.has_value());
    QCOMPARE(back->name, QString::fromLatin1(nameBytes));
    QCOMPARE(back->text, QString::fromLatin1(textBytes));
}

namespace {
// A record written by another sender: counted fields, garbage after the valid characters.
QByteArray foreignRecord(const QByteArray& name, const QByteArray& text, int size = 512) {
    // Filled with '#', so any byte past a field's count is garbage the reader must ignore; size
    // makes short or long blocks.
    QByteArray r(size, '#');
    // The count is stored as one byte, so a size of 255 becomes 0xFF.
    r[0] = char(name.size());
    // replace swaps the same number of bytes, so the record keeps its size.
    r.replace(1, name.size(), name);
    r[256] = char(text.size());
    r.replace(257, text.size(), text);
    return r;
}
} // namespace

void TestProgressRecord::read_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("bytes after the valid characters are ignored") << foreignRecord("MSG", "Posting...") << true << "MSG"
                                                                  << "Posting...";
    // The name is not checked against any value.
    QTest::newRow("name other than MSG is read all the same") << foreignRecord("XYZ", "Download level") << true << "XYZ"
                                                              << "Download level";
    // A 700-byte block: only the first 512 bytes are read.
    QTest::newRow("bytes after 512 are ignored") << foreignRecord("MSG", "Download diskon", 700) << true << "MSG"
                                                 << "Download diskon";
    QTest::newRow("full 255-byte field") << foreignRecord("MSG", QByteArray(255, 'z')) << true << "MSG"
                                         << QString(255, u'z');
    QTest::newRow("zero lengths") << foreignRecord("", "") << true << ""
                                  << "";
    QTest::newRow("8-bit byte as its Latin-1 letter")
        << foreignRecord("MSG", "Selesai \xe9") << true << "MSG" << QString::fromUtf8("Selesai \u00e9");
    // One byte short of 512, so the reader gives no record at all.
    QTest::newRow("511 bytes are no record") << foreignRecord("MSG", "x", 511) << false << ""
                                             << "";
    QTest::newRow("empty block") << QByteArray() << false << ""
                                 << "";
}

void TestProgressRecord::read() {
    QFETCH(QByteArray, block);
    QFETCH(bool, readable);
    QFETCH(QString, name);
    QFETCH(QString, text);

    const auto record = readProgressRecord(block);
    QCOMPARE(record.has_value(), readable);
    // A row with no record stops here; its name and text columns are not compared.
    if (!record) return;
    QCOMPARE(record->name, name);
    QCOMPARE(record->text, text);
}

// The channel's framing: tag, type (32-bit little-endian), block. Whatever arrives is read this
// way; anything else is dropped.
void TestProgressRecord::datagramRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");

    // The four-byte tag ZIPC, then type 0 as four little-endian bytes, then six bytes of word: 14
    // in all.
    QTest::newRow("command") << QByteArray("ZIPC\x00\x00\x00\x00UPLOAD", 14) << true << 0 << QByteArray("UPLOAD");
    QTest::newRow("progress record") << QByteArray("ZIPC\x01\x00\x00\x00", 8) + progressRecord("MSG", "x") << true << 1
                                     << progressRecord("MSG", "x");
    QTest::newRow("header alone: empty block") << QByteArray("ZIPC\x00\x00\x00\x00", 8) << true << 0 << QByteArray();
    // Four 0xff bytes read as a signed 32-bit value give -1.
    QTest::newRow("negative type is kept") << QByteArray("ZIPC\xff\xff\xff\xff"
                                                         "EXIT",
                                                         12)
                                           << true << -1 << QByteArray("EXIT");
    // Seven bytes cannot hold the eight-byte header, so nothing is read.
    QTest::newRow("seven bytes are no datagram") << QByteArray("ZIPC\x00\x00\x00", 7) << false << 0 << QByteArray();
    QTest::newRow("another tag") << QByteArray("ZIPX\x00\x00\x00\x00"
                                               "EXIT",
                                               12)
                                 << false << 0 << QByteArray();
    QTest::newRow("nothing") << QByteArray() << false << 0 << QByteArray();
}

void TestProgressRecord::datagramRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    const auto message = readDatagram(bytes.constData(), bytes.size());
    QCOMPARE(message.has_value(), readable);
    if (!message) return;
    // QTEST fetches the expected value from the named column and compares in one step.
    QTEST(message->type, "type");
    QTEST(message->block, "block");
    // What the sender builds reads back as it was.
    QCOMPARE(datagram(message->type, message->block), bytes);
}

QTEST_GUILESS_MAIN(TestProgressRecord)
#include "tst_progress_record.moc"
