// Receipts through a real CUPS scheduler: the bytes that reach the printer, the driver page
// for the cut, and a till without a default printer.
#include "devices/raw_print.h"
#include "devices/receipt_print.h"
#include "private_cups.h"
#include "tests/support/sale_rows.h"
#include "tests/support/test_support.h"

#include "common/catalogue.h"
#include "common/json_read.h"
#include "common/session_state.h"
#include "common/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace zema;
using namespace zema::test;

namespace {
// The sale that addSale inserts and init opens in state_.
const QString kSale = QStringLiteral("TRS1234561710497700");
const QString kPrinter = QStringLiteral("receipt");

// Empty when the file cannot be read.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One sale of 35,000 = 2 × 12,500 + 1 × 10,000, paid with 50,000 cash, leaving 15,000 change.
void addSale(TillFixture& till) {
    Database db = till.data();
    insertRow(db, openSale(kSale, 35000.0)
                      .set("transaction_customer_realname", "Ibu Wati")
                      .set("transaction_cash_pay", 50000.0)
                      .set("transaction_cash_change", 15000.0)
                      .set("transaction_status", "OK"));
    insertRow(db, cartLine(kSale, "CRT-A", "TRS", "Kopi Luwak Café", 2, 12500));
    // A PACK line under CRT-A; the expected receipt lists only the two TRS lines.
    insertRow(db, cartLine(kSale, "CRT-A-1", "PACK", "isi paket: tidak dicetak", 1, 0));
    insertRow(db, cartLine(kSale, "CRT-B", "TRS", "Teh Celup", 1, 10000));
}
} // namespace

class TestReceiptPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void receiptArrivesByteForByte();
    void autoCutAddsDriverDocument();
    void largeFileInBlocks();
    void unreadableFileStartsNoJob();
    void noDefaultPrinter_data();
    void noDefaultPrinter();
    void nothingToPrint_data();
    void nothingToPrint();

private:
    PrivateCups cups_;
    std::unique_ptr<JobReceiver> receiver_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<TillFixture> till_;
    // Reset in init, so each case starts with only the open sale and the login record.
    SessionState state_;
    // Checks that the scheduler, which knew of jobsBefore jobs (all printers), got no new one.
    void expectNoJob(int jobsBefore);
};

void TestReceiptPrint::initTestCase() {
    const QString why = cups_.start();
    if (!why.isEmpty()) QFAIL(qPrintable("private CUPS scheduler: " + why));
    receiver_ = std::make_unique<JobReceiver>();
    QVERIFY(receiver_->port() != 0);
}

void TestReceiptPrint::cleanupTestCase() { cups_.stop(); }

void TestReceiptPrint::init() {
    // The spool file goes to the temporary folder: one of this test's own.
    temp_ = std::make_unique<QTemporaryDir>(cups_.folder() + QStringLiteral("/tmp/case-XXXXXX"));
    qputenv("TMPDIR", temp_->path().toUtf8());
    QVERIFY(cups_.addPrinter(kPrinter, receiver_->port(), true));
    receiver_->received.clear();
    // A fresh till for each case, with the demo login and the sale.
    till_ = std::make_unique<TillFixture>();
    till_->logIn(demoLoginRecord());
    addSale(*till_);
    state_ = SessionState{};
    state_.transactionUxidOpen = kSale;
    // Clearing it, as nothingToPrint does, stands for nobody logged in.
    state_.edtLoginDetail = asciiJson(demoLoginRecord());
}

void TestReceiptPrint::cleanup() {
    till_.reset();
    qunsetenv("TMPDIR");
    temp_.reset();
}

void TestReceiptPrint::expectNoJob(int jobsBefore) {
    // Jobs reach the scheduler before the call returns: none there, none to come.
    QCOMPARE(int(cups_.jobs(QString()).size()), jobsBefore);
    QCOMPARE(receiver_->received.size(), 0);
}

void TestReceiptPrint::receiptArrivesByteForByte() {
    // 32 columns, so each expected line below is 32 characters long.
    till_->settings().setInteger(key::receiptMaxLine, 32);
    const int jobsBefore = int(cups_.jobs(kPrinter).size());
    receiptPrint(state_);

    // Under TMPDIR, in a folder named with this account's user ID.
    const QString spool = temp_->path() + QStringLiteral("/zema-spool-%1/print_struk.txt").arg(::getuid());
    QCOMPARE(receiptSpoolPath(), spool);
    // Only this account reads a receipt: the file 0600 in a folder of its own (0700).
    QCOMPARE(int(QFileInfo(spool).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(int(QFileInfo(QFileInfo(spool).path()).permissions() & 0x7077),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray bytes = fileBytes(spool);
    QByteArray expected;
    // The é of the item name arrives as the single byte 0xE9, not as two UTF-8 bytes; the PACK
    // line is absent, and the count of 3 is 2 + 1 pieces.
    for (const char* l :
         {"       Toko Sumber Rejeki",        "  Jl. Merdeka No. 10, Bandung",    "================================",
          "ID           TRS1234561710497700", "Tanggal               15/03/2024", "Customer                Ibu Wati",
          "Kasir                Siti Rahayu", "================================", "Kopi Luwak Caf\xE9                 ",
          "2 PCS X 12.500............25.000", "Teh Celup                       ", "1 PCS X 10.000............10.000",
          "================================", "PRODUK                         2", "ITEM                           3",
          "================================", "GRAND TOTAL               35.000", "TUNAI                     50.000",
          "KEMBALI                   15.000", "================================", "          Terima kasih",
          "                                ", "                                ", "                                "})
        expected += QByteArray(l) + "\r\n";
    QCOMPARE(bytes, expected);

    QTRY_COMPARE_WITH_TIMEOUT(receiver_->received.size(), 1, 20000);
    // The printer gets exactly the spool file's bytes.
    QCOMPARE(receiver_->received.at(0), bytes);
    const auto jobs = cups_.jobs(kPrinter);
    QCOMPARE(jobs.size(), jobsBefore + 1);
    QCOMPARE(jobs.last().title, QStringLiteral("ZEMA"));
    QCOMPARE(receiver_->received.size(), 1); // no driver page without auto_cut: one job above
}

void TestReceiptPrint::autoCutAddsDriverDocument() {
    // The receipt width stays the default.
    till_->settings().setBoolean(key::autoCut, true);
    const int jobsBefore = int(cups_.jobs(kPrinter).size());
    receiptPrint(state_);
    const QByteArray bytes = fileBytes(receiptSpoolPath());
    QVERIFY(bytes.endsWith("\r\n"));

    // Two jobs: the raw receipt first, then the driver document.
    QTRY_COMPARE_WITH_TIMEOUT(receiver_->received.size(), 2, 30000);
    QCOMPARE(receiver_->received.at(0), bytes);
    // The second job is a PDF; on failure its first 16 bytes are shown.
    QVERIFY2(receiver_->received.at(1).startsWith("%PDF"), receiver_->received.at(1).left(16).constData());
    const auto jobs = cups_.jobs(kPrinter);
    QCOMPARE(jobs.size(), jobsBefore + 2);
    QCOMPARE(jobs.at(jobsBefore).title, QStringLiteral("ZEMA"));
    // Only the receipt job carries the title ZEMA.
    QVERIFY(jobs.at(jobsBefore + 1).title != QStringLiteral("ZEMA"));
}

void TestReceiptPrint::largeFileInBlocks() {
    QByteArray big;
    // Builds at least 100,000 bytes holding ESC, NUL and 0xFF bytes, which any text conversion or
    // C-string handling would change or cut short.
    for (int i = 0; big.size() < 100000; ++i)
        big += QByteArray::number(i) + '\x1b' + '\0' + '\xff';
    const QString path = temp_->path() + QStringLiteral("/big.bin");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(big);
    }
    // Printed directly, without receipt formatting.
    printRawFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(receiver_->received.size(), 1, 20000);
    // Sizes are compared first, so a short or long copy fails with a plain message before the full
    // byte comparison.
    QCOMPARE(receiver_->received.at(0).size(), big.size());
    QVERIFY(receiver_->received.at(0) == big);
}

void TestReceiptPrint::unreadableFileStartsNoJob() {
    const int jobsBefore = int(cups_.jobs(kPrinter).size());
    // The missing file is refused with PrintError, and no job is made.
    QVERIFY_THROWS_EXCEPTION(PrintError, printRawFile(temp_->path() + QStringLiteral("/missing.txt")));
    QCOMPARE(int(cups_.jobs(kPrinter).size()), jobsBefore);
}

void TestReceiptPrint::noDefaultPrinter_data() {
    QTest::addColumn<bool>("otherPrinter");
    QTest::newRow("no printer installed") << false;
    // A printer that is not the default must not be taken in its place.
    QTest::newRow("a printer, but none is the default") << true;
}

void TestReceiptPrint::noDefaultPrinter() {
    QFETCH(bool, otherPrinter);
    QVERIFY(cups_.removePrinter(kPrinter));
    // false: added without becoming the default.
    if (otherPrinter) QVERIFY(cups_.addPrinter(QStringLiteral("label"), receiver_->port(), false));
    const int jobsBefore = int(cups_.jobs(QString()).size());

    // The spool file is still written, as the next check shows.
    receiptPrint(state_); // ends silently
    QVERIFY(QFile::exists(receiptSpoolPath()));
    try {
        // Called directly, the print step raises PrintError with this message.
        printRawFileWithDriverPage(receiptSpoolPath());
        QFAIL("no error without a default printer");
    } catch (const PrintError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Printer default tidak ditemukan"));
    }
    expectNoJob(jobsBefore);
    // Removed again, so the next row and the next init start with only the default queue.
    if (otherPrinter) QVERIFY(cups_.removePrinter(QStringLiteral("label")));
}

// Each row takes away one thing the receipt needs.
void TestReceiptPrint::nothingToPrint_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("nobody logged in") << "login";
    QTest::newRow("no data.db") << "data.db";
    QTest::newRow("sale not found") << "sale";
}

void TestReceiptPrint::nothingToPrint() {
    QFETCH(QString, missing);
    if (missing == "login") state_.edtLoginDetail.clear();
    // till_->file gives the path inside the fixture's till folder.
    if (missing == "data.db") QVERIFY(QFile::remove(till_->file("data.db")));
    if (missing == "sale") state_.transactionUxidOpen = QStringLiteral("TRS-GONE");
    const int jobsBefore = int(cups_.jobs(QString()).size());
    receiptPrint(state_);
    // Nothing to print means no spool file is written.
    QVERIFY(!QFile::exists(receiptSpoolPath()));
    // In the data.db row the file must still be missing: printing does not create it.
    QVERIFY(!QFile::exists(till_->file("data.db")) || missing != "data.db");
    expectNoJob(jobsBefore);
}

QTEST_MAIN(TestReceiptPrint)
#include "test_receipt_print.moc"
