// What each program does with a received message: the words, types and records it accepts.
#include "ipc/messages.h"
#include "ipc/receive.h"

#include <QTest>
#include <stdexcept>

using namespace zema::ipc;

// Feeds blocks with types straight to each program's receive function and records which callbacks
// run, in their order.
class TestReceive : public QObject {
    Q_OBJECT
private slots:
    void cashier_data();
    void cashier();
    void service_data();
    void service();
    void failingOperationEndsOnlyThatHandling_data();
    void failingOperationEndsOnlyThatHandling();
};

namespace {
// A genuine progress record, cut or padded with '#' to size: 511 drops the last byte, 600 adds 88
// filler bytes.
QByteArray record(const QString& name, const QString& text, int size = 512) {
    QByteArray r = progressRecord(name, text);
    r.resize(size, '#');
    return r;
}
} // namespace

// The cashier acts on the exact words LOGIN and DOWNLOAD of type 0 and on readable type-1 records;
// every other block makes no call.
void TestReceive::cashier_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("LOGIN re-reads the settings") << 0 << QByteArray("LOGIN") << QStringList{"settingsRead"};
    QTest::newRow("DOWNLOAD starts the download timer") << 0 << QByteArray("DOWNLOAD") << QStringList{"download"};
    QTest::newRow("progress record shows its text")
        << 1 << record("MSG", "Download paket") << QStringList{"info:Download paket"};
    QTest::newRow("name other than MSG shown all the same")
        << 1 << record("ABC", "Posting...") << QStringList{"info:Posting..."};
    // Bytes past 512 are ignored, and a text of one space is passed on as it is.
    QTest::newRow("bytes after 512 ignored") << 1 << record("MSG", " ", 600) << QStringList{"info: "};
    // A 511-byte record is not readable, so nothing is shown.
    QTest::newRow("record of 511 bytes ignored") << 1 << record("MSG", "x", 511) << QStringList{};
    QTest::newRow("lower case word ignored") << 0 << QByteArray("login") << QStringList{};
    // Words must match whole: a trailing zero byte is enough to ignore LOGIN.
    QTest::newRow("word with a trailing byte ignored") << 0 << QByteArray("LOGIN\0", 6) << QStringList{};
    QTest::newRow("word with a space ignored") << 0 << QByteArray("DOWNLOAD ") << QStringList{};
    QTest::newRow("service's own word ignored") << 0 << QByteArray("UPLOAD") << QStringList{};
    QTest::newRow("EXIT ignored") << 0 << QByteArray("EXIT") << QStringList{};
    QTest::newRow("empty command ignored") << 0 << QByteArray() << QStringList{};
    QTest::newRow("LOGIN as type 1 ignored") << 1 << QByteArray("LOGIN") << QStringList{};
    // The type decides the meaning: a valid record sent as type 0 is treated as an unknown word.
    QTest::newRow("record as type 0 ignored") << 0 << record("MSG", "x") << QStringList{};
    QTest::newRow("other type ignored") << 2 << QByteArray("LOGIN") << QStringList{};
    QTest::newRow("negative type ignored") << -1 << record("MSG", "x") << QStringList{};
}

void TestReceive::cashier() {
    QFETCH(int, type);
    QFETCH(QByteArray, block);
    QFETCH(QStringList, calls);

    // Each callback appends its name, so seen shows both which calls ran and their order.
    QStringList seen;
    cashierReceive(block, type,
                   CashierReceiver{.settingsRead = [&] { seen << "settingsRead"; },
                                   .startDownloadTimer = [&] { seen << "download"; },
                                   .showInfo = [&](const QString& t) { seen << "info:" + t; }});
    QCOMPARE(seen, calls);
}

void TestReceive::service_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("calls");

    // The service acts on the type-0 words UPDATE, UPLOAD and EXIT only.
    QTest::newRow("UPDATE checks for changes") << 0 << QByteArray("UPDATE") << QStringList{"checkDataUpdate"};
    QTest::newRow("UPLOAD reads the settings, then uploads")
        << 0 << QByteArray("UPLOAD") << QStringList{"settingsRead", "uploadDatabase"};
    QTest::newRow("EXIT ends") << 0 << QByteArray("EXIT") << QStringList{"exitApp"};
    QTest::newRow("lower case exit ignored") << 0 << QByteArray("exit") << QStringList{};
    QTest::newRow("mixed case ignored") << 0 << QByteArray("Upload") << QStringList{};
    QTest::newRow("word with a terminator ignored") << 0 << QByteArray("EXIT\0", 5) << QStringList{};
    QTest::newRow("cashier's word ignored") << 0 << QByteArray("LOGIN") << QStringList{};
    QTest::newRow("EXIT as type 1 ignored") << 1 << QByteArray("EXIT") << QStringList{};
    // Records are for the cashier: a record whose text is EXIT does not end the service.
    QTest::newRow("progress record ignored") << 1 << record("MSG", "EXIT") << QStringList{};
    QTest::newRow("other type ignored") << 7 << QByteArray("UPLOAD") << QStringList{};
}

void TestReceive::service() {
    QFETCH(int, type);
    QFETCH(QByteArray, block);
    QFETCH(QStringList, calls);

    QStringList seen;
    serviceReceive(block, type,
                   ServiceReceiver{.checkDataUpdate = [&] { seen << "checkDataUpdate"; },
                                   .settingsRead = [&] { seen << "settingsRead"; },
                                   .uploadDatabase = [&] { seen << "uploadDatabase"; },
                                   .exitApp = [&] { seen << "exitApp"; }});
    QCOMPARE(seen, calls);
}

// Every callback throws, and each row lists the calls made before the handling of that message
// ends.
void TestReceive::failingOperationEndsOnlyThatHandling_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("calls");

    // The settings read fails: the upload that would follow does not run.
    QTest::newRow("UPLOAD stops after a failed settings read")
        << "service" << 0 << QByteArray("UPLOAD") << QStringList{"settingsRead"};
    QTest::newRow("UPDATE") << "service" << 0 << QByteArray("UPDATE") << QStringList{"checkDataUpdate"};
    QTest::newRow("LOGIN") << "cashier" << 0 << QByteArray("LOGIN") << QStringList{"settingsRead"};
    // The cashier's showInfo throws as well, through the wrapper below.
    QTest::newRow("progress record") << "cashier" << 1 << record("MSG", "x") << QStringList{"info"};
}

void TestReceive::failingOperationEndsOnlyThatHandling() {
    QFETCH(QString, program);
    QFETCH(int, type);
    QFETCH(QByteArray, block);
    QFETCH(QStringList, calls);

    QStringList seen;
    // Builds a callback that records its name and then throws; the name is a string literal, so
    // the stored pointer stays valid.
    auto failing = [&seen](const char* name) {
        return [&seen, name] {
            seen << name;
            throw std::runtime_error("SQLite3 error: database is locked");
        };
    };
    if (program == "service") {
        ServiceReceiver r{.checkDataUpdate = failing("checkDataUpdate"),
                          .settingsRead = failing("settingsRead"),
                          .uploadDatabase = failing("uploadDatabase"),
                          .exitApp = failing("exitApp")};
        serviceReceive(block, type, r); // nothing escapes
    } else {
        CashierReceiver r{.settingsRead = failing("settingsRead"),
                          .startDownloadTimer = failing("download"),
                          .showInfo = [&](const QString&) { failing("info")(); }};
        cashierReceive(block, type, r);
    }
    // Only the first call appears: the throw ends the handling, and since QtTest fails a test on
    // any escaping exception, reaching this line shows the receive function returned normally.
    QCOMPARE(seen, calls);
}

QTEST_GUILESS_MAIN(TestReceive)
#include "tst_receive.moc"
