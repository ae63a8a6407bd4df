// The day close from the takings dialog's "CETAK" through a real CUPS scheduler: the signed-in
// cashier's figures of today at receipt_max_line, raw like a receipt, and a till without a printer.
#include "devices/day_close.h"
#include "register/ui/form_main.h"
#include "register/ui/frm_cash_count.h"
#include "register/ui/windows.h"
#include "sync/ui/frm_upload_database.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/sale_rows.h"
#include "tests/support/test_support.h"
#include "tests/support/till_window.h"

#include "storage/settings.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace zema;
using namespace zema::test;

namespace {
const QString kPrinter = QStringLiteral("receipt");

// Appends CR LF after every line, the last one included. An empty list gives an empty array.
QByteArray crlf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines)
        out += l + "\r\n";
    return out;
}

// Inserts one cash-flow row for a cashier on the given day, with month and year fixed to the
// clock's. The flow is IN only when in is positive, so in 0 with out 250000 is stored as OUT.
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
    void countedCashAndDrawer_data();
    void countedCashAndDrawer();
    void countClosedPrintsNothing();

private:
    // The takings dialog of a sales window whose dialogs open without a modal loop.
    frmUploadDatabase* openTakings();

    CupsFixture print_;
    std::unique_ptr<TillWindow> till_;
    QStringList messages_;
};

void TestDayClosePrint::initTestCase() {
    const QString why = print_.start();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    setInformUserForTesting([this](const QString& m) { messages_ << m; });
}

void TestDayClosePrint::cleanupTestCase() {
    setInformUserForTesting({});
    print_.stop();
}

void TestDayClosePrint::init() {
    QVERIFY(print_.beginCase(kPrinter));
    messages_.clear();
    // Each case gets a fresh till built with these fixture arguments, so the seeded rows and
    // settings never carry over.
    till_ = std::make_unique<TillWindow>(TillFixture::All, false);
    till_->clock.set(QDateTime(QDate(2026, 3, 5), QTime(21, 30)));
    till_->fx.logIn(demoLoginRecord()); // cashier WRK000001, Siti Rahayu
    {
        Database data = till_->fx.data();
        // Only CFL1 to CFL3 count, giving in 1.000.000 + 250.000 = 1.250.000 and out 250.000. CFL4
        // is day 04 and CFL5 another worker, so neither is counted.
        cashFlow(data, "CFL1", "WRK000001", "TRS1", 1000000, 0, "05");
        cashFlow(data, "CFL2", "WRK000001", "TRS2", 250000, 0, "05");
        cashFlow(data, "CFL3", "WRK000001", "TRS3", 0, 250000, "05"); // money out: no sale
        cashFlow(data, "CFL4", "WRK000001", "TRS4", 80000, 0, "04");  // yesterday
        cashFlow(data, "CFL5", "WRK000002", "TRS5", 60000, 0, "05");  // another cashier
        // Two OK sales in the master data. Every case expects the report's TRANSAKSI LUNAS and
        // BELUM TERKIRIM lines to read 2.
        Database master = till_->fx.master();
        insertSale(master, {.uxid = "TRS2", .status = "OK"});
        insertSale(master, {.uxid = "TRS3", .status = "OK"});
    }
    till_->open();
    till_->form->settingsRead();
}

void TestDayClosePrint::cleanup() {
    till_.reset();
    print_.endCase();
}

// The dialog pointer is fetched before the menu action shows it, and the same object is returned
// so the case can press its buttons.
frmUploadDatabase* TestDayClosePrint::openTakings() {
    auto* dlg = qobject_cast<frmUploadDatabase*>(till_->form->dialogs().frmUploadDatabase);
    till_->form->ui.mnuTakings->trigger();
    return dlg;
}

// Each row gives a width, autoCut and the whole expected report. Dotted labels fill the gap with
// dots. For example, UANG MASUK (10) + 13 dots + 1.250.000 (9) = 32. At 48 columns the rules widen
// and the header centres further right.
void TestDayClosePrint::printButtonPrintsTodaysClose_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("autoCut");
    QTest::addColumn<QByteArray>("expected");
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
    // Width and cut are written after init, so the print must read them when CETAK is pressed.
    till_->fx.settings().setInteger(key::receiptMaxLine, width);
    till_->fx.settings().setBoolean(key::autoCut, autoCut);
    const int jobsBefore = int(print_.cups.jobs(kPrinter).size());
    frmUploadDatabase* dlg = openTakings();
    QVERIFY(dlg->isVisible());
    // The dialog's total is 1.250.000 − 250.000 = 1.000.000, the same figure the report prints as
    // PENDAPATAN.
    QCOMPARE(dlg->pnlCashflowTotal->text(), QStringLiteral("1.000.000"));
    dlg->btnPrint->click();
    QVERIFY(messages_.isEmpty());
    QVERIFY(dlg->isVisible()); // printing leaves the dialog open

    // The spool file is read straight after the click, so it must already be written when
    // btnPrint's handler returns. It holds the report without any cut bytes.
    QFile spool(dayCloseSpoolPath());
    QVERIFY(spool.open(QIODevice::ReadOnly));
    QCOMPARE(spool.readAll(), expected);
    // A raw queue: the cut is the printer's own command at the end of the one job.
    QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 30000);
    // With autoCut the receiver gets the spool bytes plus four more at the end of the same job;
    // without it, the spool bytes alone.
    QCOMPARE(print_.receiver->received.at(0), autoCut ? expected + QByteArray("\x1d\x56\x42\x00", 4) : expected);
    const auto jobs = print_.cups.jobs(kPrinter);
    QCOMPARE(jobs.size(), jobsBefore + 1);
    // Exactly one new job, and it carries the title ZEMA.
    QCOMPARE(jobs.at(jobsBefore).title, QStringLiteral("ZEMA"));
    dlg->hide();
}

void TestDayClosePrint::noDefaultPrinterShown() {
    // With its only queue removed the till has no default printer. The cashier gets exactly this
    // message, and the dialog stays open.
    QVERIFY(print_.cups.removePrinter(kPrinter));
    frmUploadDatabase* dlg = openTakings();
    dlg->btnPrint->click();
    QCOMPARE(messages_, QStringList{"Laporan tidak dapat dicetak"});
    QVERIFY(dlg->isVisible());
    // Refused before the spool file went to the scheduler: nothing is in flight to wait for.
    QCOMPARE(print_.receiver->received.size(), 0);
    dlg->hide();
}

// Settings are given as text: countCash 1 asks for a count, a null openingFloat leaves the float
// unset, and openDrawer 1 adds the drawer line. between and after are the extra report lines this
// row expects.
void TestDayClosePrint::countedCashAndDrawer_data() {
    QTest::addColumn<QString>("countCash");
    QTest::addColumn<QString>("openingFloat");
    QTest::addColumn<QString>("counted"); // typed into the count; empty: left empty
    QTest::addColumn<QString>("openDrawer");
    QTest::addColumn<QList<QByteArray>>("between"); // lines between PENDAPATAN's rule and BELUM TERKIRIM
    QTest::addColumn<QList<QByteArray>>("after");   // lines after BELUM TERKIRIM

    // Float 50.000 + takings 1.000.000 gives KAS SEHARUSNYA 1.050.000. Counted 1.040.000 −
    // 1.050.000 gives SELISIH -10.000.
    QTest::newRow("count short of the float plus takings")
        << "1"
        << "50000"
        << "1.040.000"
        << "0"
        << QList<QByteArray>{"MODAL AWAL................50.000", "KAS SEHARUSNYA.........1.050.000",
                             "KAS DIHITUNG...........1.040.000", "SELISIH..................-10.000",
                             "================================"}
        << QList<QByteArray>{};
    // With no float, MODAL AWAL is 0 and the expected cash is the takings alone. An empty count
    // prints - for both the counted cash and the difference.
    QTest::newRow("count left empty, no float set")
        << "1" << QString() << ""
        << "0"
        << QList<QByteArray>{"MODAL AWAL.....................0", "KAS SEHARUSNYA.........1.000.000",
                             "KAS DIHITUNG...................-", "SELISIH........................-",
                             "================================"}
        << QList<QByteArray>{};
    // No count is asked for and no cash lines appear. LACI DIBUKA shows the stored drawerOpenCount
    // of 3.
    QTest::newRow("drawer openings, no count") << "0"
                                               << "50000"
                                               << ""
                                               << "1" << QList<QByteArray>{} << QList<QByteArray>{"LACI DIBUKA: 3"};
}

// CETAK asks for the counted cash first; the figures come with the takings of the same query.
void TestDayClosePrint::countedCashAndDrawer() {
    QFETCH(QString, countCash);
    QFETCH(QString, openingFloat);
    QFETCH(QString, counted);
    QFETCH(QString, openDrawer);
    QFETCH(QList<QByteArray>, between);
    QFETCH(QList<QByteArray>, after);
    till_->fx.settings().setInteger(key::receiptMaxLine, 32);
    // drawerOpenDate matches the clock's day, so the stored count of 3 is treated as today's.
    till_->fx.settings().setMany({{key::countCash, countCash},
                                  {key::openDrawer, openDrawer},
                                  {key::drawerOpenDate, "05/03/2026"},
                                  {key::drawerOpenCount, "3"}});
    if (!openingFloat.isNull()) till_->fx.settings().setText(key::openingFloat, openingFloat);
    frmUploadDatabase* dlg = openTakings();
    dlg->btnPrint->click();
    auto* count = qobject_cast<frmCashCount*>(till_->form->dialogs().frmCashCount);
    if (countCash == "1") {
        QVERIFY(count->isVisible());
        QCOMPARE(print_.receiver->received.size(), 0); // nothing printed before the count
        // Digits are typed without dots, and the field's text must then show them grouped in
        // thousands exactly as in the row.
        QTest::keyClicks(count->edtCashCounted, QString(counted).remove(u'.'));
        QCOMPARE(count->edtCashCounted->text(), counted);
        // Return accepts the count, closes the count dialog and starts the print.
        QTest::keyClick(count->edtCashCounted, Qt::Key_Return);
        QVERIFY(!count->isVisible());
    } else {
        QVERIFY(!count->isVisible());
    }
    QVERIFY(messages_.isEmpty());

    // The fixed head of the 32-column report, identical to the 58 mm row. The row's lines, the
    // unsent count, the closing rule and three blank lines follow.
    QList<QByteArray> lines = {
        "       Toko Sumber Rejeki",        "         LAPORAN HARIAN",          "================================",
        "Tanggal               05/03/2026", "Kasir                Siti Rahayu", "================================",
        "TRANSAKSI LUNAS                2", "UANG MASUK.............1.250.000", "UANG KELUAR..............250.000",
        "================================", "PENDAPATAN             1.000.000", "================================"};
    lines += between;
    lines << "BELUM TERKIRIM                 2";
    lines += after;
    lines << "================================" << QByteArray(32, ' ') << QByteArray(32, ' ') << QByteArray(32, ' ');
    // The count dialog delays printing, so the job is awaited for up to 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(print_.receiver->received.size(), 1, 30000);
    QCOMPARE(print_.receiver->received.at(0), crlf(lines));
    dlg->hide();
}

// Closing the count dialog instead of accepting it cancels the print, so the queue's job count is
// unchanged.
void TestDayClosePrint::countClosedPrintsNothing() {
    till_->fx.settings().setBoolean(key::countCash, true);
    const int jobsBefore = int(print_.cups.jobs(kPrinter).size());
    frmUploadDatabase* dlg = openTakings();
    dlg->btnPrint->click();
    auto* count = qobject_cast<frmCashCount*>(till_->form->dialogs().frmCashCount);
    QVERIFY(count->isVisible());
    count->btnClose->click();
    QCOMPARE(int(print_.cups.jobs(kPrinter).size()), jobsBefore);
    dlg->hide();
}

QTEST_MAIN(TestDayClosePrint)
#include "tst_day_close_print.moc"
