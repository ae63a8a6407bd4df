// The day close from the takings dialog's "CETAK" through a real CUPS scheduler: the signed-in
// cashier's figures of today at receipt_max_line, raw like a receipt, and a till without a printer.
#include "devices/day_close.h"
#include "private_cups.h"
#include "register/form_main.h"
#include "register/windows.h"
#include "sync/frm_upload_database.h"
#include "tests/support/sale_rows.h"
#include "tests/support/test_support.h"

#include "common/error_app.h"
#include "common/message_box.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
// The CUPS queue; each init adds it as the default printer.
const QString kPrinter = QStringLiteral("receipt");

// Ends every line, the last one too, with CR LF, the form the spool file holds.
QByteArray crlf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// Adds one cashflow row; the flow is "IN" when in is positive, else "OUT"; month and year are
// fixed, so rows differ only by day.
void cashFlow(Database& db, const QString& uxid, const QString& worker, const QString& sale, double in, double out,
              const QString& day) {
    RowValues(tables::cashflow())
        .set("cashflow_uxid", uxid)
        .set("cashflow_reference_uxid", sale)
        .set("cashflow_flow", in > 0 ? "IN" : "OUT")
        .set("cashflow_worker_uxid", worker)
        .set("cashflow_in", in)
        .set("cashflow_out", out)
        .set("cashflow_day", day)
        .set("cashflow_month", "03")
        .set("cashflow_year", "2026")
        .insert(db);
}
} // namespace

class TestDayClosePrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void printButtonPrintsTodaysClose_data();
    void printButtonPrintsTodaysClose();
    void noDefaultPrinterShown();

private:
    // The takings dialog of a sales window whose dialogs open without a modal loop.
    frmUploadDatabase* openTakings();

    // A scheduler of the test's own, started once for all cases.
    PrivateCups cups_;
    // Stands in for the printer: each job that reaches the queue arrives here as one entry.
    std::unique_ptr<JobReceiver> receiver_;
    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<TillFixture> till_;
    std::unique_ptr<FixedClock> clock_;
    std::unique_ptr<Form_Main> form_;
    // User messages, collected instead of shown.
    QStringList messages_;
};

void TestDayClosePrint::initTestCase() {
    const QString why = cups_.start();
    if (!why.isEmpty()) QFAIL(qPrintable("private CUPS scheduler: " + why));
    receiver_ = std::make_unique<JobReceiver>();
    QVERIFY(receiver_->port() != 0);
    // Messages go into messages_, so the tests can compare them.
    setInformUserForTesting([this](const QString& m) { messages_ << m; });
}

void TestDayClosePrint::cleanupTestCase() {
    setInformUserForTesting({});
    cups_.stop();
}

void TestDayClosePrint::init() {
    // Each case gets its own temporary folder inside the scheduler's folder; TMPDIR points there,
    // so the spool file lands there too.
    temp_ = std::make_unique<QTemporaryDir>(cups_.folder() + QStringLiteral("/tmp/case-XXXXXX"));
    qputenv("TMPDIR", temp_->path().toUtf8());
    // true makes the queue the default printer; noDefaultPrinterShown removes it and the next init
    // adds it back.
    QVERIFY(cups_.addPrinter(kPrinter, receiver_->port(), true));
    receiver_->received.clear();
    messages_.clear();
    // A fixed clock: rows with day "05" count as today, "04" as the day before.
    clock_ = std::make_unique<FixedClock>(QDateTime(QDate(2026, 3, 5), QTime(21, 30)));
    till_ = std::make_unique<TillFixture>();
    till_->logIn(demoLoginRecord()); // cashier WRK000001, Siti Rahayu
    {
        Database data = till_->data();
        // Today's rows of the signed-in cashier: in 1,000,000 + 250,000 = 1,250,000, out 250,000,
        // leaving 1,000,000, the figures the dialog and both reports show; CFL4 is left out by day
        // and CFL5 by cashier.
        cashFlow(data, "CFL1", "WRK000001", "TRS1", 1000000, 0, "05");
        cashFlow(data, "CFL2", "WRK000001", "TRS2", 250000, 0, "05");
        cashFlow(data, "CFL3", "WRK000001", "TRS3", 0, 250000, "05"); // money out: no sale
        cashFlow(data, "CFL4", "WRK000001", "TRS4", 80000, 0, "04");  // yesterday
        cashFlow(data, "CFL5", "WRK000002", "TRS5", 60000, 0, "05");  // another cashier
        Database master = till_->master();
        insertSale(master, {.uxid = "TRS2", .status = "OK"});
        insertSale(master, {.uxid = "TRS3", .status = "OK"});
    }
    form_ = std::make_unique<Form_Main>();
    createWindows(*form_);
    form_->seams().startServiceProgram = {};
    // Dialogs are only shown, so triggering a menu returns with the dialog open.
    form_->setDialogRunnerForTesting([](QDialog* d) { d->show(); });
    form_->settingsRead();
}

void TestDayClosePrint::cleanup() {
    // Torn down in reverse order of creation, with TMPDIR unset before its folder is removed.
    form_.reset();
    till_.reset();
    clock_.reset();
    qunsetenv("TMPDIR");
    temp_.reset();
}

frmUploadDatabase* TestDayClosePrint::openTakings() {
    // The pointer is taken before the menu triggers; the menu then shows that same dialog.
    auto* dlg = qobject_cast<frmUploadDatabase*>(form_->dialogs().frmUploadDatabase);
    form_->mnuTakings->trigger();
    return dlg;
}

void TestDayClosePrint::printButtonPrintsTodaysClose_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("autoCut");
    QTest::addColumn<QByteArray>("expected");
    // Each expected line is exactly width characters long, 32 or 48, ending with three blank lines
    // of full width.
    QTest::newRow("58 mm paper") << 32 << false
                                 << crlf({"       Toko Sumber Rejeki", "         LAPORAN HARIAN",
                                          "================================", "Tanggal               05/03/2026",
                                          "Kasir                Siti Rahayu",
                                          "================================", "TRANSAKSI LUNAS                2",
                                          "UANG MASUK.............1.250.000", "UANG KELUAR..............250.000",
                                          "================================", "PENDAPATAN             1.000.000",
                                          "================================", "BELUM TERKIRIM                 2",
                                          "================================", "                                ",
                                          "                                ", "                                "});
    QTest::newRow("80 mm paper, cut by the driver")
        << 48 << true
        << crlf({"               Toko Sumber Rejeki", "                 LAPORAN HARIAN",
                 "================================================", "Tanggal                               05/03/2026",
                 "Kasir                                Siti Rahayu",
                 "================================================", "TRANSAKSI LUNAS                                2",
                 "UANG MASUK.............................1.250.000", "UANG KELUAR..............................250.000",
                 "================================================", "PENDAPATAN                             1.000.000",
                 "================================================", "BELUM TERKIRIM                                 2",
                 "================================================", QByteArray(48, ' '), QByteArray(48, ' '),
                 QByteArray(48, ' ')});
}

void TestDayClosePrint::printButtonPrintsTodaysClose() {
    QFETCH(int, width);
    QFETCH(bool, autoCut);
    QFETCH(QByteArray, expected);
    till_->settings().setInteger(key::receiptMaxLine, width);
    till_->settings().setBoolean(key::autoCut, autoCut);
    // Jobs this queue already had, so the new one is found at index jobsBefore.
    const int jobsBefore = int(cups_.jobs(kPrinter).size());
    frmUploadDatabase* dlg = openTakings();
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->pnlCashflowTotal->text(), QStringLiteral("1.000.000"));
    dlg->btnPrint->click();
    QVERIFY(messages_.isEmpty());
    QVERIFY(dlg->isVisible()); // printing leaves the dialog open

    QFile spool(dayCloseSpoolPath());
    QVERIFY(spool.open(QIODevice::ReadOnly));
    // The spool file holds the report alone, whatever auto_cut says.
    QCOMPARE(spool.readAll(), expected);
    // A raw queue: the cut is the printer's own command at the end of the one job.
    QTRY_COMPARE_WITH_TIMEOUT(receiver_->received.size(), 1, 30000);
    // With auto_cut the single job ends with four more bytes after the report.
    QCOMPARE(receiver_->received.at(0), autoCut ? expected + QByteArray("\x1d\x56\x42\x00", 4) : expected);
    const auto jobs = cups_.jobs(kPrinter);
    QCOMPARE(jobs.size(), jobsBefore + 1);
    QCOMPARE(jobs.at(jobsBefore).title, QStringLiteral("ZEMA"));
    dlg->hide();
}

void TestDayClosePrint::noDefaultPrinterShown() {
    // Without this queue the till has no default printer.
    QVERIFY(cups_.removePrinter(kPrinter));
    frmUploadDatabase* dlg = openTakings();
    dlg->btnPrint->click();
    // Exactly one message, and the dialog stays open.
    QCOMPARE(messages_, QStringList{"Laporan tidak dapat dicetak"});
    QVERIFY(dlg->isVisible());
    // Refused before the spool file went to the scheduler: nothing is in flight to wait for.
    QCOMPARE(receiver_->received.size(), 0);
    dlg->hide();
}

QTEST_MAIN(TestDayClosePrint)
#include "test_day_close_print.moc"
