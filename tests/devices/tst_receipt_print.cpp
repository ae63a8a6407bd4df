// Receipts through a real CUPS scheduler: the bytes that reach the printer, a copy's mark, the
// cut on a raw queue and on one with a driver, a refused job and a till without a default printer.
#include "devices/raw_print.h"
#include "register/receipt_print.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/sale_rows.h"
#include "tests/support/test_support.h"

#include "common/json_read.h"
#include "register/session_state.h"
#include "storage/catalogue.h"
#include "storage/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace zema;
using namespace zema::test;

namespace {
// Sale identifier for every row addSale inserts; it is what state_ opens and what the receipt's ID
// line prints.
const QString kSale = QStringLiteral("TRS1234561710497700");
// Queue that beginCase creates for each case; the refusal message in refusalIsThrown names it.
const QString kPrinter = QStringLiteral("receipt");

// An unopenable file gives an empty array, so a missing spool file shows up as a failed comparison
// rather than an error.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sale totals 35000 from the two TRS lines (2 × 12500 + 1 × 10000); paid 50000, change 15000.
// These are the numbers that GRAND TOTAL, TUNAI and KEMBALI print.
void addSale(TillFixture& till) {
    Database db = till.data();
    insertRow(db, openSale(kSale, 35000.0)
                      .set("transaction_customer_realname", "Ibu Wati")
                      .set("transaction_cash_pay", 50000.0)
                      .set("transaction_cash_change", 15000.0)
                      .set("transaction_status", "OK"));
    // The é reaches the spool file as the single byte \xE9, so the line keeps 32 bytes for 32
    // characters.
    insertRow(db, cartLine(kSale, "CRT-A", "TRS", "Kopi Luwak Café", 2, 12500));
    // The PACK line is absent from both expected receipts: PRODUK counts 2 product lines and ITEM
    // counts 3 pieces (2 + 1), neither counting this line.
    insertRow(db, cartLine(kSale, "CRT-A-1", "PACK", "isi paket: tidak dicetak", 1, 0));
    insertRow(db, cartLine(kSale, "CRT-B", "TRS", "Teh Celup", 1, 10000));
}
} // namespace

// Each case runs against one scheduler started for the whole run, with a fresh till and session,
// so job counts are always compared with a count taken inside the same case.
class TestReceiptPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void receiptArrivesByteForByte();
    void copyIsMarked();
    void autoCut_data();
    void autoCut();
    void refusalIsThrown();
    void largeFileInBlocks();
    void unreadableFileStartsNoJob();
    void noDefaultPrinter_data();
    void noDefaultPrinter();
    void nothingToPrint_data();
    void nothingToPrint();

private:
    // The scheduler plus a receiver that collects every byte stream sent to a queue's port.
    CupsFixture print_;
    // Rebuilt in init, so each case starts from its own database and settings.
    std::unique_ptr<TillFixture> till_;
    // The session handed to receiptPrint: the open sale and the logged-in record.
    SessionState state_;
    // Checks that the scheduler, which knew of jobsBefore jobs (all printers), got no new one.
    void expectNoJob(int jobsBefore);
};

// start returns an empty string on success, otherwise the reason, which the failure message shows.
void TestReceiptPrint::initTestCase() {
    const QString why = print_.start();
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestReceiptPrint::cleanupTestCase() { print_.stop(); }

// The queue must exist before the till is set up, and state_ is reset so a cleared login or
// another sale from nothingToPrint does not carry over.
void TestReceiptPrint::init() {
    // The spool file goes to the temporary folder: one of this test's own.
    QVERIFY(print_.beginCase(kPrinter));
    till_ = std::make_unique<TillFixture>();
    till_->logIn(demoLoginRecord());
    addSale(*till_);
    state_ = SessionState{};
    state_.transactionUxidOpen = kSale;
    // The login record is kept as ASCII JSON text, the form receiptPrint reads.
    state_.edtLoginDetail = asciiJson(demoLoginRecord());
}

// The till's data is released before the case ends.
void TestReceiptPrint::cleanup() {
    till_.reset();
    print_.endCase();
}

void TestReceiptPrint::expectNoJob(int jobsBefore) {
    // Jobs reach the scheduler before the call returns: none there, none to come.
    QCOMPARE(int(print_.cups.jobs(QString()).size()), jobsBefore);
    // The receiver must also have no bytes, not just the scheduler's job list.
    QCOMPARE(print_.receiver->received.size(), 0);
}

void TestReceiptPrint::receiptArrivesByteForByte() {
    // With width 32, a padded line is exactly 32 characters. A centred line has floor((32 −
    // length) / 2) leading spaces and no trailing ones: "Toko Sumber Rejeki" (18) gets 7, and
    // "Terima kasih" (12) gets 10.
    till_->settings().setInteger(key::receiptMaxLine, 32);
    const int jobsBefore = int(print_.cups.jobs(kPrinter).size());
    QVERIFY(receiptPrint(state_, ReceiptKind::Original));

    // The per-account folder name carries the uid, so two accounts never share a spool file.
    const QString spool = print_.caseFolder() + QStringLiteral("/zema-spool-%1/print_struk.txt").arg(::getuid());
    QCOMPARE(receiptSpoolPath(), spool);
    // Only this account reads a receipt: the file 0600 in a folder of its own (0700).
    QCOMPARE(int(QFileInfo(spool).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(int(QFileInfo(QFileInfo(spool).path()).permissions() & 0x7077),
             int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray bytes = fileBytes(spool);
    QByteArray expected;
    // Amounts use a dot as the thousands separator, and the quantity line is filled with dots
    // between its two texts. The last three lines are full-width blanks that feed the paper out.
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

    // The receiver gets the job asynchronously, so it is polled for up to 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 20000);
    QCOMPARE(print_.receiver->received.at(0), bytes);
    const auto jobs = print_.cups.jobs(kPrinter);
    QCOMPARE(jobs.size(), jobsBefore + 1);
    // The job is titled ZEMA.
    QCOMPARE(jobs.last().title, QStringLiteral("ZEMA"));
    // This check comes after the earlier poll and catches a second stream arriving.
    QCOMPARE(print_.receiver->received.size(), 1); // no driver page without auto_cut: one job above
}

// A receipt printed again says so, and when: the same receipt with two lines more.
void TestReceiptPrint::copyIsMarked() {
    till_->settings().setInteger(key::receiptMaxLine, 32);
    // The clock fixes the Dicetak line; only the minutes show, so 08:05:59 prints as 08:05.
    FixedClock clock(QDateTime(QDate(2024, 3, 16), QTime(8, 5, 59)));
    QVERIFY(receiptPrint(state_, ReceiptKind::Copy));
    QByteArray expected;
    for (const char* l : {"       Toko Sumber Rejeki",
                          "  Jl. Merdeka No. 10, Bandung",
                          "================================",
                          "            SALINAN",
                          "ID           TRS1234561710497700",
                          "Tanggal               15/03/2024",
                          "Dicetak         16/03/2024 08:05",
                          "Customer                Ibu Wati",
                          "Kasir                Siti Rahayu",
                          "================================",
                          "Kopi Luwak Caf\xE9                 ",
                          "2 PCS X 12.500............25.000",
                          "Teh Celup                       ",
                          "1 PCS X 10.000............10.000",
                          "================================",
                          "PRODUK                         2",
                          "ITEM                           3",
                          "================================",
                          "GRAND TOTAL               35.000",
                          "TUNAI                     50.000",
                          "KEMBALI                   15.000",
                          "================================",
                          "          Terima kasih",
                          "                                ",
                          "                                ",
                          "                                "})
        expected += QByteArray(l) + "\r\n";
    // The copy adds two lines to the original: SALINAN under the first rule, and Dicetak after
    // Tanggal.
    QCOMPARE(fileBytes(receiptSpoolPath()), expected);
    QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 20000);
    QCOMPARE(print_.receiver->received.at(0), expected);
}

void TestReceiptPrint::autoCut_data() {
    QTest::addColumn<bool>("withDriver");
    QTest::newRow("raw queue: the printer's own cut in the job") << false;
    QTest::newRow("queue with a driver: its empty document after the job") << true;
}

// auto_cut on a raw queue (no driver to turn a document into printer bytes) ends the receipt's
// own job with GS V 66 0; a queue with a driver gets the driver's document after the job.
void TestReceiptPrint::autoCut() {
    QFETCH(bool, withDriver);
    // Each row prints to its own queue; the driver queue is added only for its row.
    const QString printer = withDriver ? QStringLiteral("receipt-driver") : kPrinter;
    if (withDriver)
        QVERIFY(print_.cups.addPrinter(printer, print_.receiver->port(), true, PrivateCups::Queue::WithDriver));
    till_->settings().setBoolean(key::autoCut, true);
    const int jobsBefore = int(print_.cups.jobs(printer).size());
    QVERIFY(receiptPrint(state_, ReceiptKind::Original));
    const QByteArray bytes = fileBytes(receiptSpoolPath());
    // The cut never goes into the spool file, so its last bytes remain the final CR LF.
    QVERIFY(bytes.endsWith("\r\n")); // the spool file stays plain text

    if (withDriver) {
        // Two streams arrive, the receipt and then the driver's document, so the timeout is
        // longer.
        QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 2, 30000);
        QCOMPARE(print_.receiver->received.at(0), bytes);
        // On failure, the first 16 bytes of the second stream are shown.
        QVERIFY2(print_.receiver->received.at(1).startsWith("%PDF"),
                 print_.receiver->received.at(1).left(16).constData());
        const auto jobs = print_.cups.jobs(printer);
        QCOMPARE(jobs.size(), jobsBefore + 2);
        // The receipt's job comes first, and the driver's job after it carries another title.
        QCOMPARE(jobs.at(jobsBefore).title, QStringLiteral("ZEMA"));
        QVERIFY(jobs.at(jobsBefore + 1).title != QStringLiteral("ZEMA"));
        // Removed so that the queue added for this row does not remain.
        QVERIFY(print_.cups.removePrinter(printer));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 20000);
        // The length 4 is needed because the cut ends in a NUL byte, which a plain C string would
        // drop.
        QCOMPARE(print_.receiver->received.at(0), bytes + QByteArray("\x1d\x56\x42\x00", 4));
        const auto jobs = print_.cups.jobs(printer);
        QCOMPARE(jobs.size(), jobsBefore + 1); // no driver document
        QCOMPARE(jobs.last().title, QStringLiteral("ZEMA"));
    }
}

// A queue that takes no jobs: the receipt is not printed and the reason names the printer.
void TestReceiptPrint::refusalIsThrown() {
    // The queue stays installed but refuses jobs, so the failure comes from the scheduler and not
    // from the printer lookup.
    QVERIFY(print_.cups.rejectJobs(kPrinter));
    try {
        receiptPrint(state_, ReceiptKind::Original);
        QFAIL("a refused job reported as printed");
    } catch (const PrintError& e) {
        const QString text = QString::fromUtf8(e.what());
        // The message gives the queue name and then a reason in parentheses.
        QVERIFY2(text.startsWith("printer receipt menolak pekerjaan cetak ("), qPrintable(text));
    }
    QCOMPARE(print_.receiver->received.size(), 0);
}

// Every number is followed by ESC, NUL and 0xFF, so a stream that stops at or changes a control or
// high byte fails the equality. The total passes 100000 bytes.
void TestReceiptPrint::largeFileInBlocks() {
    QByteArray big;
    for (int i = 0; big.size() < 100000; ++i)
        big += QByteArray::number(i) + '\x1b' + '\0' + '\xff';
    const QString path = print_.caseFolder() + QStringLiteral("/big.bin");
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(big);
    }
    // No queue is named here, so the case's default queue receives the file.
    printRawFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 20000);
    // The sizes are compared first, so a short or long stream reports its size before the content
    // check.
    QCOMPARE(print_.receiver->received.at(0).size(), big.size());
    QVERIFY(print_.receiver->received.at(0) == big);
}

void TestReceiptPrint::unreadableFileStartsNoJob() {
    const int jobsBefore = int(print_.cups.jobs(kPrinter).size());
    // A file that cannot be read throws before any job exists, so the count is unchanged.
    QVERIFY_THROWS_EXCEPTION(PrintError, printRawFile(print_.caseFolder() + QStringLiteral("/missing.txt")));
    QCOMPARE(int(print_.cups.jobs(kPrinter).size()), jobsBefore);
}

void TestReceiptPrint::noDefaultPrinter_data() {
    QTest::addColumn<bool>("otherPrinter");
    QTest::newRow("no printer installed") << false;
    QTest::newRow("a printer, but none is the default") << true;
}

void TestReceiptPrint::noDefaultPrinter() {
    QFETCH(bool, otherPrinter);
    // The case's default queue is removed; the "label" row adds a queue that is not the default.
    QVERIFY(print_.cups.removePrinter(kPrinter));
    if (otherPrinter) QVERIFY(print_.cups.addPrinter(QStringLiteral("label"), print_.receiver->port(), false));
    // The count covers all printers, so a job sent to "label" would also be noticed.
    const int jobsBefore = int(print_.cups.jobs(QString()).size());

    // Both the cut and no-cut paths must fail the same way.
    for (const bool autoCut : {false, true}) {
        till_->settings().setBoolean(key::autoCut, autoCut);
        try {
            receiptPrint(state_, ReceiptKind::Original);
            QFAIL("no error without a default printer");
        } catch (const PrintError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Printer default tidak ditemukan"));
        }
        // The spool file is still written, so it exists after the lookup fails.
        QVERIFY(QFile::exists(receiptSpoolPath()));
    }
    expectNoJob(jobsBefore);
    if (otherPrinter) QVERIFY(print_.cups.removePrinter(QStringLiteral("label")));
}

void TestReceiptPrint::nothingToPrint_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("nobody logged in") << "login";
    QTest::newRow("no data.db") << "data.db";
    QTest::newRow("sale not found") << "sale";
}

// Each row removes one thing the receipt needs. receiptPrint returns false instead of throwing,
// writes no spool file and sends no job.
void TestReceiptPrint::nothingToPrint() {
    QFETCH(QString, missing);
    if (missing == "login") state_.edtLoginDetail.clear();
    if (missing == "data.db") QVERIFY(QFile::remove(till_->file("data.db")));
    if (missing == "sale") state_.transactionUxidOpen = QStringLiteral("TRS-GONE");
    const int jobsBefore = int(print_.cups.jobs(QString()).size());
    QVERIFY(!receiptPrint(state_, ReceiptKind::Original));
    QVERIFY(!QFile::exists(receiptSpoolPath()));
    // For the data.db row, receiptPrint must not recreate the removed database.
    QVERIFY(!QFile::exists(till_->file("data.db")) || missing != "data.db");
    expectNoJob(jobsBefore);
}

QTEST_MAIN(TestReceiptPrint)
#include "tst_receipt_print.moc"
