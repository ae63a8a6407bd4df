// The sales window offscreen: start-up, layout, keys, timers, buttons and menu wiring.
#include "register_fixture.h"

#include "checkout/payment.h"
#include "checkout/ui/frm_pay_back.h"
#include "checkout/ui/frm_pay_cash.h"
#include "devices/receipt_layout.h"
#include "devices/ui/frm_receipt_preview.h"
#include "ipc/messages.h"
#include "register/receipt_print.h"
#include "register/ui/form_main.h"
#include "register/ui/frm_adjustments.h"
#include "register/ui/frm_cart_edit.h"
#include "register/ui/service_link.h"
#include "register/ui/windows.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/settings.h"
#include "tests/support/test_support.h"
#include "tests/support/till_window.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"
#include "widgets/radio_group.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;

namespace {

// Each error text that reaches the application's error sink is appended here; main installs the
// sink, and every Till clears the list, so each case checks only the errors it caused itself.
QStringList g_errors;

// The shared window, made at once, with the sale many cases start from.
struct Till : TillWindow {
    // Defaults are every fixture file, a logged-in session and a nonzero update timestamp.
    // startNoSettings passes false for loggedIn to get the login path, and startNeverDownloaded
    // passes "0" to get the download path.
    explicit Till(int files = TillFixture::All, bool loggedIn = true, const QString& updateTimestamp = "1700000000")
        : TillWindow(files, loggedIn, updateTimestamp) {
        // There is no init() slot in this class, so clearing in the constructor is what gives each
        // case an empty error list; errorEscapingHandler makes no Till and clears the list itself.
        g_errors.clear();
        // The window is built here, before start(), so layout, timers and uploadRequest can
        // inspect it as constructed, with no sale loaded.
        open();
    }
    // "TEMP" leaves the sale unpaid. Callers pass "OK" to get a paid sale, as shortcuts,
    // paidSaleKeepsEnteredText and buttonsAndMenuFollowSale do.
    void addSaleWithLines(const QString& status = "TEMP") {
        // The connection lives only for this call's scope.
        Database db = fx.data();
        // The sale row that both lines below point to through saleUxid.
        insertSale(db, {.uxid = "TRS-LAST", .status = status});
        // Two lines: 2 × 4000 = 8000 and 1 × 15000 = 15000, so a grand total of 23000. This is the
        // "23.000" that startReopensSale, shortcuts and payBack expect.
        insertLine(
            db, {.saleUxid = "TRS-LAST", .cartUxid = "C1", .code = "KOPI", .name = "Kopi", .amount = 2, .price = 4000});
        // C2 is the last line, so it is the one start-up highlights and the one an empty Enter
        // opens in enterOnEmptyEntry.
        insertLine(
            db,
            {.saleUxid = "TRS-LAST", .cartUxid = "C2", .code = "GULA", .name = "Gula", .amount = 1, .price = 15000});
        // Records TRS-LAST as the open sale so start() reopens it. startUnknownSale overwrites
        // this afterwards with an id that has no row.
        fx.settings().setText(key::transactionUxidOpen, "TRS-LAST");
    }
};

} // namespace

// Qt Test runs each private slot as one case. A slot named X_data fills a table, and X then runs
// once per row, reading the row's columns with QFETCH or QTEST.
class TestFormMain : public QObject {
    Q_OBJECT
private slots:
    // Layout and construction checks made on the window before or right after start.
    void layout();
    void cartColumns();
    void menuCaptions();
    void timers_data();
    void timers();

    // Start-up paths: no login, never downloaded, reopened or unknown open sale, missing database
    // files and a corrupt data file.
    void startNoSettings();
    void startNeverDownloaded();
    void startReopensSale();
    void startUnknownSale();
    void startFiles_data();
    void startFiles();
    void startNotADatabase();

    // Function keys are sampled by the keyboard poll. These cases drive the samples through the
    // Till helper, so timing never depends on the machine.
    void shortcuts_data();
    void shortcuts();
    void f8FocusesEntry();
    void tapBetweenSamplesCountsOnce();
    void tapUnderModalDialogDropped_data();
    void tapUnderModalDialogDropped();
    void releaseLostUnderModalDialog();
    void salesPaidInQuickSuccession();
    void hintFollowsFocus();
    void tab_data();
    void tab();

    // Scanning, the cart list, the buttons and the menu wiring.
    void scanThroughEntry();
    void enterOnEmptyEntry();
    void paidSaleKeepsEnteredText();
    void selectingRow();
    void clickOpensEditor();
    void resizeWidensProductColumn();
    void buttonsAndMenuFollowSale();
    void cancelButton();
    void menuOpensDialogs_data();
    void menuOpensDialogs();
    void downloadAsks_data();
    void downloadAsks();
    void logout_data();
    void logout();
    void closingSendsExit();
    void uploadRequest_data();
    void uploadRequest();
    void payBack();
    void errorEscapingHandler();
    void enterClicksFocusedButton_data();
    void enterClicksFocusedButton();
    void captionsWithoutProgramName();
    void unsentLabelAtStart_data();
    void unsentLabelAtStart();
    void unsentLabelAfterPaymentAndUpload();
    void receiptPreviewShowsPrintedLines();
    void receiptPreviewWithoutSale();
    void receiptNotPrintedTold_data();
    void receiptNotPrintedTold();
    void noPaymentBelowZeroOrEmpty();
    void unknownCodeTurnsEntryRed_data();
    void unknownCodeTurnsEntryRed();
    void focusBackAfterDialog_data();
    void focusBackAfterDialog();
    void scanAfterEscapeFromEditor();
    void cartListPassesTypingToEntry();
    void menusFromKeyboard_data();
    void menusFromKeyboard();
    void altLettersInDialogs();
    void questionAnsweredFromKeyboard_data();
    void questionAnsweredFromKeyboard();
    void fitsOnScreen_data();
    void fitsOnScreen();
    void opensOnScreen();
    void totalsStretchWithWindow();
};

// ---------------------------------------------------------------- layout

void TestFormMain::layout() {
    // The Till is not started, so every value below is the window as constructed.
    Till t;
    Form_Main& f = *t.form;
    QCOMPARE(f.objectName(), QString("Form_Main"));
    QCOMPARE(f.windowTitle(), QString("ZEMA"));
    // 986 × 536 is the designed size. fitsOnScreen and opensOnScreen use the same numbers.
    QCOMPARE(f.size(), QSize(986, 536));
    QCOMPARE(f.font().pixelSize(), 11);
    QVERIFY(f.font().families().contains("DejaVu Sans"));
    QCOMPARE(f.ui.edtBarcode->width(), 180);
    QCOMPARE(f.ui.edtBarcode->placeholderText(), QString("Silahkan scan barcode"));
    // btn2 exists with its caption but is hidden from the cashier.
    QCOMPARE(f.ui.btn2->text(), QString("KOSONGKAN DATABASE"));
    QVERIFY(f.ui.btn2->isHidden());
    QCOMPARE(f.ui.btnPay->text(), QString("BAYAR TUNAI  <F9>"));
    QCOMPARE(f.ui.btnSaveDraft->text(), QString("SIMPAN KE ANTRIAN"));
    QCOMPARE(f.ui.btnCancel->text(), QString("BATALKAN TRANSAKSI"));
    // The three sale buttons share one size and a bold font.
    for (QPushButton* b : {f.ui.btnPay, f.ui.btnSaveDraft, f.ui.btnCancel}) {
        QCOMPARE(b->size(), QSize(161, 49));
        QVERIFY(b->font().bold());
    }
    QCOMPARE(f.ui.grpTransactionCustomerRealname->title(), QString("Customer"));
    // edtTransactionShippingAddress is iterated, so it holds several line edits; every one of them
    // must be read-only.
    for (QLineEdit* e : f.ui.edtTransactionShippingAddress)
        QVERIFY(e->isReadOnly());
    // The four amount fields are shown only, never typed into, and are right-aligned like the
    // money columns of the list.
    for (QLineEdit* e : {f.ui.edtTransactionValue, f.ui.edtTransactionTaxValue, f.ui.edtTransactionDiscountPrice,
                         f.ui.edtTransactionShippingCost}) {
        QVERIFY(e->isReadOnly());
        QVERIFY(e->alignment() & Qt::AlignRight);
    }
    QVERIFY(f.ui.edtTransactionValue->font().bold());
    // The tax and discount info labels start hidden.
    QVERIFY(f.ui.lblTaxInfo->isHidden() && f.ui.lblDiscountInfo->isHidden());
    // With no sale the total panel reads "0", not an empty string.
    QCOMPARE(f.ui.pnlTransactionTotal->text(), QString("0"));
    QCOMPARE(f.ui.pnlTransactionTotal->font().pixelSize(), 24);
    QVERIFY(f.ui.pnlTransactionTotal->font().bold());
    QVERIFY(f.ui.pnlTransactionTotal->alignment() & Qt::AlignRight);
    // These two labels are found by object name, so renaming them breaks the lookup here and in
    // unsentLabelAfterPaymentAndUpload.
    QVERIFY(f.findChild<QLabel*>("lblInfo"));
    QVERIFY(f.findChild<QLabel*>("lblDate"));
    // Object names of the dialogs parented directly to the window, in the order the window creates
    // them.
    const QStringList dialogs = {"frmCartEdit",
                                 "frmShippingCost",
                                 "frmTax",
                                 "frmDiscount",
                                 "frmDataAntrian",
                                 "frmDataTransaksi",
                                 "frmDataCustomer",
                                 "frmLogin",
                                 "frmSaveDraft",
                                 "frmPayCash",
                                 "frmPayBack",
                                 "frmDataProduct",
                                 "frmShippingAddress",
                                 "frmPrintSetting",
                                 "frmUploadDatabase",
                                 "frmLevelHarga",
                                 "frmDownloadDatabase",
                                 "frmDisplaySetting",
                                 "frmReceiptPreview",
                                 "frmTillSetting",
                                 "frmCashCount"};
    QStringList created;
    // FindDirectChildrenOnly keeps out any dialog nested inside another widget, so only the
    // window's own dialogs count.
    for (QDialog* d : f.findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
        created << d->objectName();
    // Lists compare element by element, so creating the dialogs in a different order fails this
    // check.
    QCOMPARE(created, dialogs); // in creation order
    // The takings dialog carries the caption of the "Laporan" menu, whose "Keuangan" action opens
    // it (see menuOpensDialogs).
    QCOMPARE(f.findChild<QDialog*>("frmUploadDatabase")->windowTitle(), QString("Laporan"));
}

void TestFormMain::cartColumns() {
    Till t;
    // Started so the list has its final fonts and header.
    QVERIFY(t.start());
    QTreeWidget* lv = t.form->ui.lvCart;
    QCOMPARE(lv->font().pixelSize(), 16);
    QVERIFY(lv->font().families().startsWith("Verdana"));
    // The header is 20 pixels high, the same as a row further down.
    QCOMPARE(lv->header()->height(), 20);
    QCOMPARE(lv->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(lv->editTriggers(), QAbstractItemView::NoEditTriggers);
    const QStringList captions = {"No", "Kode", "Produk", "Harga", "Jumlah", "Diskon", "Total"};
    // -1 marks the product column. Its width follows the window (see resizeWidensProductColumn),
    // so it is skipped in the width check.
    const int widths[] = {50, 150, -1, 150, 80, 120, 170};
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(lv->headerItem()->text(c), captions[c]);
        if (widths[c] > 0) QCOMPARE(lv->columnWidth(c), widths[c]);
        // Columns 3 to 6 (price, quantity, discount, total) are right-aligned; columns 0 to 2 are
        // left-aligned.
        const Qt::Alignment expected = c >= 3 ? Qt::AlignRight : Qt::AlignLeft;
        QVERIFY(Qt::Alignment(lv->headerItem()->textAlignment(c)) & expected);
    }
    // The sale is added after start, so settingsRead is called to reload the open sale and fill
    // the list, giving two rows.
    t.addSaleWithLines();
    t.form->settingsRead();
    QCOMPARE(lv->topLevelItemCount(), 2);
    QCOMPARE(lv->visualItemRect(lv->topLevelItem(0)).height(), 20);
    // Row cells keep the header's alignment: the total cell is right-aligned and the product name
    // is not.
    QVERIFY(Qt::Alignment(lv->topLevelItem(0)->textAlignment(6)) & Qt::AlignRight);
    QVERIFY(!(Qt::Alignment(lv->topLevelItem(0)->textAlignment(2)) & Qt::AlignRight));
}

void TestFormMain::menuCaptions() {
    Till t;
    QStringList seen;
    for (QAction* top : t.form->menuBar()->actions()) {
        QStringList entries;
        // Hidden actions are skipped, so the expected strings list only what the cashier can see.
        for (QAction* a : top->menu()->actions())
            if (a->isVisible()) entries << a->text();
        // QString::remove changes the string in place, so a copy is taken. Removing '&' gives the
        // caption without its mnemonic marker, in the format "Menu: entry / entry".
        seen << QString(top->text()).remove('&') + ": " + entries.join(" / "); // as shown
    }
    // Both the order of the top menus and the order of the entries must match exactly.
    QCOMPARE(seen, QStringList({"Customer: Pilih Customer <F6> / Hapus Customer", "Produk: Pilih Produk <F7>",
                                "Transaksi: Pajak Transaksi / Diskon Transaksi / Biaya Pengiriman / Alamat Pengiriman",
                                "Data Transaksi: Data Antrian / Data Transaksi", "Print: Struk / Pratinjau Struk",
                                "Pengaturan: Cetak Struk / Customer Display / Nomor Kasir",
                                "Database: Download Database", "Zema: Logout", "Laporan: Keuangan"}));
}

// interval is in milliseconds. runningFromCreation tells whether the timer is already active after
// construction alone, before start().
void TestFormMain::timers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("singleShot");
    QTest::addColumn<bool>("runningFromCreation");
    // Only the keyboard poll repeats, every 100 ms; every other timer fires once.
    QTest::newRow("keyboard") << "tmrKeyboard" << 100 << false << true;
    QTest::newRow("to scan") << "tmrToScanBarcode" << 1500 << true << true;
    QTest::newRow("upload") << "tmrDelayUploadDatabase" << 1000 << true << true;
    // The services, login, download and greeting timers stay idle until start() or another handler
    // arms them.
    QTest::newRow("services") << "tmrDelayOpenServices" << 2000 << true << false;
    QTest::newRow("login") << "tmrDelayOpenLogin" << 1000 << true << false;
    QTest::newRow("download") << "tmrDelayDownloadDatabase" << 1000 << true << false;
    QTest::newRow("greeting") << "tmrDelayShowDisplay" << 1000 << true << false;
}

void TestFormMain::timers() {
    QFETCH(QString, name);
    // Not started, so isActive reflects construction alone.
    Till t;
    // Looked up by object name, so each timer's object name must equal the string in its data row.
    auto* timer = t.form->findChild<QTimer*>(name);
    QVERIFY(timer);
    // QTEST compares against the column of the same name in the current data row.
    QTEST(timer->interval(), "interval");
    QTEST(timer->isSingleShot(), "singleShot");
    QTEST(timer->isActive(), "runningFromCreation");
}

// ---------------------------------------------------------------- start-up

void TestFormMain::startNoSettings() {
    // false means not logged in, so start takes the login path.
    Till t(TillFixture::All, false);
    QVERIFY(t.start());
    // Without a login, the login timer is armed and the download timer is not. The services timer
    // is armed either way.
    QVERIFY(t.form->tmrDelayOpenLogin->isActive());
    QVERIFY(!t.form->tmrDelayDownloadDatabase->isActive());
    QVERIFY(t.form->tmrDelayOpenServices->isActive());
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 0);
    QCOMPARE(t.form->windowTitle(), QString("ZEMA"));
    // Either there is no settings file at all, or it records no open sale.
    QVERIFY(!QFile::exists(t.fx.file("ZEMA.ini")) || t.fx.settings().text(key::transactionUxidOpen).isEmpty());
    // About a second later the login dialog opens (the timer's handler, called here); never a
    // second copy.
    QCOMPARE(t.form->tmrDelayOpenLogin->interval(), 1000);
    // Nothing is open yet: the login dialog waits for the timer's handler.
    QVERIFY(t.opened.isEmpty());
    // The handler is called directly instead of waiting the 1000 ms.
    t.form->tmrDelayOpenLoginTimer();
    QCOMPARE(t.opened, QStringList{"frmLogin"});
    // Calling the handler by hand does not stop a QTimer, so this shows that the handler stops its
    // own timer.
    QVERIFY(!t.form->tmrDelayOpenLogin->isActive());
    // Fired again while frmLogin is still showing, the handler adds no second entry to opened.
    t.form->tmrDelayOpenLogin->start();
    t.form->tmrDelayOpenLoginTimer();
    QCOMPARE(t.opened, QStringList{"frmLogin"});
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::startNeverDownloaded() {
    // An update timestamp of "0" marks a till that never downloaded.
    Till t(TillFixture::All, true, "0");
    QVERIFY(t.start());
    // Logged in but never downloaded: the download timer is armed instead of the login timer.
    QVERIFY(t.form->tmrDelayDownloadDatabase->isActive());
    QVERIFY(!t.form->tmrDelayOpenLogin->isActive());
    t.form->tmrDelayDownloadDatabaseTimer();
    QCOMPARE(t.opened, QStringList{"frmDownloadDatabase"});
    // A second call while the download dialog shows opens nothing more, and the timer ends up
    // stopped.
    t.form->tmrDelayDownloadDatabaseTimer();
    QCOMPARE(t.opened, QStringList{"frmDownloadDatabase"});
    QVERIFY(!t.form->tmrDelayDownloadDatabase->isActive());
}

void TestFormMain::startReopensSale() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // Column 1 holds the codes in insertion order.
    QCOMPARE(t.column(1), QStringList({"KOPI", "GULA"}));
    // 2 × 4000 = 8.000 and 1 × 15000 = 15.000, shown with '.' thousands separators; their sum is
    // the 23.000 total below.
    QCOMPARE(t.column(6), QStringList({"8.000", "15.000"})); // recomputed
    QCOMPARE(t.form->ui.pnlTransactionTotal->text(), QString("23.000"));
    // The title appends the logged-in worker's real name from the login record (see
    // captionsWithoutProgramName).
    QCOMPARE(t.form->windowTitle(), QString("ZEMA - Siti Rahayu"));
    QCOMPARE(t.form->ui.lblDate->text(), QString("05/03/2024"));
    // The reopened sale becomes the session's open sale.
    QCOMPARE(t.form->state().transactionUxidOpen, QString("TRS-LAST"));
    // The last line, C2, is highlighted after start.
    QCOMPARE(t.form->highlightedCode(), QString("GULA"));
    // Start-up leaves the focus in the code entry, ready for a scan.
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
}

void TestFormMain::startUnknownSale() {
    Till t;
    t.addSaleWithLines();
    // An open-sale id with no row in the database.
    t.fx.settings().setText(key::transactionUxidOpen, "TRS-NOPE");
    QVERIFY(t.start());
    // The unknown sale is not shown, and the TRS-LAST lines are not shown either.
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 0);
    // A fresh id with the same prefix replaces the unknown one.
    QVERIFY(t.form->state().transactionUxidOpen.startsWith("TRS"));
    QVERIFY(t.form->state().transactionUxidOpen != "TRS-NOPE");
    // "REFRESH" is the cancel caption of an empty sale (see buttonsAndMenuFollowSale).
    QCOMPARE(t.form->ui.btnCancel->text(), QString("REFRESH"));
    QCOMPARE(t.form->windowTitle(), QString("ZEMA - Siti Rahayu"));
}

void TestFormMain::startFiles_data() {
    // files is a TillFixture bit mask. dataAfter says whether both database files exist after
    // start; saleShown says whether the title carries the worker name.
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("dataAfter");
    QTest::addColumn<bool>("saleShown");
    // With only the template, start creates data.db and master.db and opens a sale.
    QTest::newRow("template only: both files made") << int(TillFixture::Template) << true << true;
    // With no files, nothing is created and the title stays plain.
    QTest::newRow("no database files at all: empty window") << int(TillFixture::None) << false << false;
}

void TestFormMain::startFiles() {
    QFETCH(int, files);
    QFETCH(bool, dataAfter);
    QFETCH(bool, saleShown);
    Till t(files);
    QVERIFY(t.start());
    // Both files exist together or are both missing.
    QCOMPARE(QFile::exists(t.fx.file("data.db")), dataAfter);
    QCOMPARE(QFile::exists(t.fx.file("master.db")), dataAfter);
    QCOMPARE(t.form->windowTitle(), saleShown ? QString("ZEMA - Siti Rahayu") : QString("ZEMA"));
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 0);
    // Missing database files report no error.
    QVERIFY(g_errors.isEmpty());
    // Scanning into nothing finds nothing and reports nothing.
    QTest::keyClicks(t.form->ui.edtBarcode, "abc");
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    QVERIFY(g_errors.isEmpty());
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 0);
}

void TestFormMain::startNotADatabase() {
    // Template and master only. The data file is written by hand below.
    Till t(TillFixture::Template | TillFixture::Master);
    {
        // The inner scope closes the file before start() opens it.
        QFile f(t.fx.file("data.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 64 copies of a 32-byte text line, 2048 bytes in all, that are not an SQLite database.
        f.write(QByteArray("garbage garbage garbage garbage\n").repeated(64));
    }
    QVERIFY(t.start());
    // Exactly one error, with the "SQLite3 error: " prefix that errorEscapingHandler also shows
    // for a DbError.
    QCOMPARE(g_errors.size(), 1);
    QVERIFY2(g_errors.first().startsWith("SQLite3 error: "), qPrintable(g_errors.first()));
    // The program goes on: the window shows and the keyboard poll runs.
    QVERIFY(t.form->isVisible());
    QVERIFY(t.form->tmrKeyboard->isActive());
    // F8 pressed and then sampled once by the poll moves the focus to the entry, as in
    // f8FocusesEntry.
    t.press(Qt::Key_F8);
    t.tick();
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
    // A scan reports the same error once more and the window still stands.
    QTest::keyClicks(t.form->ui.edtBarcode, "X");
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    QCOMPARE(g_errors.size(), 2);
    QVERIFY(t.form->isVisible());
}

// ---------------------------------------------------------------- keys

void TestFormMain::shortcuts_data() {
    // key is a Qt::Key. sale is "empty", "lines" or "paid". dialog is the one dialog the key must
    // open, or empty for none.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("sale"); // empty, lines, paid
    QTest::addColumn<QString>("dialog");
    // F6 and F7 open the customer and product lists only while the sale is unpaid.
    QTest::newRow("F6 unpaid") << int(Qt::Key_F6) << "empty"
                               << "frmDataCustomer";
    QTest::newRow("F6 paid") << int(Qt::Key_F6) << "paid"
                             << "";
    QTest::newRow("F7 unpaid") << int(Qt::Key_F7) << "empty"
                               << "frmDataProduct";
    QTest::newRow("F7 paid") << int(Qt::Key_F7) << "paid"
                             << "";
    // F9 opens payment only for an unpaid sale with lines.
    QTest::newRow("F9 unpaid with lines") << int(Qt::Key_F9) << "lines"
                                          << "frmPayCash";
    QTest::newRow("F9 unpaid, empty cart: nothing to pay") << int(Qt::Key_F9) << "empty"
                                                           << "";
    QTest::newRow("F9 paid") << int(Qt::Key_F9) << "paid"
                             << "";
    // F8 moves the focus and opens no dialog; F5 has no action.
    QTest::newRow("F8 opens nothing") << int(Qt::Key_F8) << "empty"
                                      << "";
    QTest::newRow("other key") << int(Qt::Key_F5) << "empty"
                               << "";
}

void TestFormMain::shortcuts() {
    QFETCH(int, key);
    QFETCH(QString, sale);
    QFETCH(QString, dialog);
    Till t;
    const bool paid = sale == "paid";
    // "paid" stores the sale as "OK", "lines" as "TEMP", and "empty" adds no sale.
    if (sale != "empty") t.addSaleWithLines(paid ? "OK" : "TEMP");
    QVERIFY(t.start());
    QCOMPARE(t.form->state().openSalePaid(), paid);
    // The pay button is enabled only for an unpaid sale with lines.
    QCOMPARE(t.form->ui.btnPay->isEnabled(), sale == "lines");
    // A sample with no key down opens nothing. This is the baseline before the press.
    t.tick();
    QCOMPARE(t.opened, QStringList());
    t.press(key);
    // One sample after the press opens at most one dialog.
    t.tick();
    const QStringList once = dialog.isEmpty() ? QStringList() : QStringList{dialog};
    QCOMPARE(t.opened, once);
    // Held down for several samples: the dialog is showing, so no second copy.
    t.tick();
    t.tick();
    QCOMPARE(t.opened, once);
    // F9 on the 23000 sale also puts the grand total on the pole display lines.
    if (key == Qt::Key_F9 && sale == "lines")
        QCOMPARE(t.form->displayLine1() + "|" + t.form->displayLine2(), QString("Total Belanja|Rp 23.000,-"));
    // Released: nothing more.
    t.release(key);
    // Every dialog is hidden, so if the key were still counted as down, the next sample could open
    // it again.
    for (QDialog* d : t.form->findChildren<QDialog*>())
        d->hide();
    t.tick();
    QCOMPARE(t.opened, once);
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::f8FocusesEntry() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    t.form->ui.lvCart->setFocus();
    QVERIFY(t.form->ui.lvCart->hasFocus());
    // The press goes to the list, which has the focus; the window still acts on it.
    t.press(Qt::Key_F8, t.form->ui.lvCart);
    t.tick();
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
    // With the entry focused, the hint is the scanning hint (see hintFollowsFocus).
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), QString("Silahkan scan barcode"));
    // The release goes to the entry, because the focus moved there.
    t.release(Qt::Key_F8, t.form->ui.edtBarcode);
    t.tick();
    // After the sampled release, F8 is no longer counted as down.
    QVERIFY(!t.form->keyState().isDown(Qt::Key_F8));
}

void TestFormMain::tapBetweenSamplesCountsOnce() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    t.form->ui.lvCart->setFocus();
    // Pressed and released within one poll interval: still seen by the next sample.
    t.press(Qt::Key_F8, t.form->ui.lvCart);
    t.release(Qt::Key_F8, t.form->ui.lvCart);
    t.tick();
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
    // ...and only by that one.
    t.form->ui.lvCart->setFocus();
    t.tick();
    QVERIFY(t.form->ui.lvCart->hasFocus());
}

// A key pressed while a modal dialog is open (also the dialog the key itself opens) belongs to
// that dialog: released after the dialog closed, it opens nothing.
void TestFormMain::tapUnderModalDialogDropped_data() {
    // openKey opens openDialog from the window. tapKey is then pressed inside that dialog.
    QTest::addColumn<int>("openKey");
    QTest::addColumn<QString>("openDialog");
    QTest::addColumn<int>("tapKey");
    QTest::newRow("F7 in the customer list") << int(Qt::Key_F6) << "frmDataCustomer" << int(Qt::Key_F7);
    // The same key that opened the dialog, pressed again inside it.
    QTest::newRow("F7 in the product list itself") << int(Qt::Key_F7) << "frmDataProduct" << int(Qt::Key_F7);
    QTest::newRow("F9 in the product list") << int(Qt::Key_F7) << "frmDataProduct" << int(Qt::Key_F9);
}

void TestFormMain::tapUnderModalDialogDropped() {
    QFETCH(int, openKey);
    QFETCH(QString, openDialog);
    QFETCH(int, tapKey);
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // Tapped on the window and sampled: the dialog opens.
    t.press(openKey);
    t.release(openKey);
    t.tick();
    QCOMPARE(t.opened, QStringList{openDialog});
    // The dialog is found by name among the window's children.
    auto* dialog = t.form->findChild<QDialog*>(openDialog);
    QVERIFY(dialog->isVisible());
    // Pressed in the dialog, between two samples; the dialog closes before the next sample.
    t.press(tapKey, dialog);
    dialog->hide();
    t.release(tapKey);
    // Two samples after the dialog closed: the tap belonged to the dialog and opens nothing.
    t.tick();
    t.tick();
    QCOMPARE(t.opened, QStringList{openDialog});
    // A tap on the window itself still works.
    t.press(tapKey);
    t.release(tapKey);
    t.tick();
    QCOMPARE(t.opened.size(), 2);
}

// F9 opens the payment dialog; its release goes to the sales window, which the modal dialog
// blocks, so the platform drops it. Closing the dialog must not leave F9 "down".
void TestFormMain::releaseLostUnderModalDialog() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // Events sent to the QWindow pass through the platform's delivery, where a modal dialog blocks
    // the window.
    QWindow* window = t.form->windowHandle();
    QTest::keyPress(window, Qt::Key_F9);
    t.tick();
    // The press alone, sampled once, opens the payment.
    QCOMPARE(t.opened, QStringList{"frmPayCash"});
    QDialog* pay = t.form->dialogs().frmPayCash;
    QVERIFY(pay->isVisible());
    // The release is dropped by the platform.
    QTest::keyRelease(window, Qt::Key_F9); // dropped: the window is blocked
    t.tick();
    // Two samples after the dialog closed: no second payment dialog, and F9 is not left counted as
    // down.
    pay->hide();
    t.tick();
    t.tick();
    QCOMPARE(t.opened, QStringList{"frmPayCash"});
    QVERIFY(!t.form->keyState().isDown(Qt::Key_F9));
}

// F9, Enter, SELESAI, sale after sale, with the releases lost under the dialogs: each payment
// opens the payment dialog once, and the next, empty sale stays unpaid.
void TestFormMain::salesPaidInQuickSuccession() {
    Till t;
    {
        Database db = t.fx.data();
        // One product at 3500, added once per sale below.
        insertProduct(db, "PRD-TEH", "TEH01", "Teh Botol", 3500);
    }
    QVERIFY(t.start());
    QWindow* window = t.form->windowHandle();
    // The payment and change dialogs are created once and reused for each sale.
    auto* pay = qobject_cast<frmPayCash*>(t.form->dialogs().frmPayCash);
    auto* back = qobject_cast<frmPayBack*>(t.form->dialogs().frmPayBack);
    QStringList paid;
    for (int sale = 0; sale < 3; ++sale) {
        // Adds the line directly by code, without typing into the entry.
        t.form->cartAddProductCode("TEH01");
        // The open sale's id before payment; after payment a new sale must replace it.
        const QString uxid = t.form->state().transactionUxidOpen;
        // Cleared so each round expects exactly the two payment dialogs again.
        t.opened.clear();
        QTest::keyPress(window, Qt::Key_F9);
        t.tick();
        QCOMPARE(t.opened, QStringList{"frmPayCash"});
        QTest::keyRelease(window, Qt::Key_F9);
        t.tick();
        // Enter in the cash field with nothing typed still completes the payment and opens the
        // change dialog.
        QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
        QCOMPARE(t.opened, (QStringList{"frmPayCash", "frmPayBack"}));
        t.tick();
        // SELESAI (btnFinish) closes both dialogs.
        QTest::keyClick(back->btnFinish, Qt::Key_Return);
        QVERIFY(!back->isVisible());
        QVERIFY(!pay->isVisible());
        paid << uxid;
        // Two samples after the lost F9 release: no further payment dialog opens, and the new
        // empty sale is unpaid.
        t.tick();
        t.tick();
        QCOMPARE(t.opened, (QStringList{"frmPayCash", "frmPayBack"}));
        QVERIFY(t.form->state().transactionUxidOpen != uxid);
        QVERIFY(!t.form->state().openSalePaid());
    }
    Database db = t.fx.data();
    // Three payments, three "OK" sales in data.db, and three sales copied to the master ledger.
    QCOMPARE(countRows(db, "table_payment"), 3);
    QCOMPARE(countRows(db, "table_transaction", "transaction_status = 'OK'"), 3);
    Database master = t.fx.master();
    QCOMPARE(countRows(master, "table_transaction"), 3);
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::hintFollowsFocus() {
    Till t;
    QVERIFY(t.start());
    // Focus elsewhere: the next sample switches the hint to the F8 hint.
    t.form->ui.btnCancel->setFocus();
    t.tick();
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), QString("Tekan F8 untuk scan barcode"));
    t.form->ui.edtBarcode->setFocus();
    t.tick();
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), QString("Silahkan scan barcode"));
    // A scanned code's hint stays while the entry has the focus.
    t.form->ui.edtBarcode->setPlaceholderText("KOPI");
    t.tick();
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), QString("KOPI"));
    // The scan timer puts the hint and the focus back.
    t.form->ui.btnCancel->setFocus();
    t.form->tmrToScanBarcodeTimer();
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), QString("Silahkan scan barcode"));
}

void TestFormMain::tab_data() {
    // lines chooses whether the sale has its two lines. remembered is put into cartUxidSelected
    // before Tab. expectedRow is the list index of the current item, or -1 for none.
    QTest::addColumn<bool>("lines");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("expectedSelected");
    QTest::addColumn<int>("expectedRow");
    // With no lines, even a remembered id leaves nothing selected.
    QTest::newRow("empty list clears the selection") << false << "C1"
                                                     << "" << -1;
    QTest::newRow("nothing remembered: last line") << true << ""
                                                   << "C2" << 1;
    QTest::newRow("remembered line") << true << "C1"
                                     << "C1" << 0;
    // C9 names no line, so the selection falls back to the last one.
    QTest::newRow("remembered line gone: last line") << true << "C9"
                                                     << "C2" << 1;
}

void TestFormMain::tab() {
    QFETCH(bool, lines);
    QFETCH(QString, remembered);
    QFETCH(int, expectedRow);
    Till t;
    if (lines) t.addSaleWithLines();
    QVERIFY(t.start());
    // Set after start, which would otherwise have picked C2 itself.
    t.form->state().cartUxidSelected = remembered;
    // Tab in the code entry moves to the list; the poll then picks the line.
    t.form->ui.edtBarcode->setFocus();
    // Tab moves the focus to the list straight away, before any sample.
    t.press(Qt::Key_Tab, t.form->ui.edtBarcode);
    QVERIFY(t.form->ui.lvCart->hasFocus());
    // The sample then chooses the line: the remembered one if it exists, otherwise the last one.
    t.tick();
    QTEST(t.form->state().cartUxidSelected, "expectedSelected");
    QTreeWidgetItem* current = t.form->ui.lvCart->currentItem();
    // -1 when the list has no current item.
    QCOMPARE(current ? t.form->ui.lvCart->indexOfTopLevelItem(current) : -1, expectedRow);
    // The current line is also selected, not merely current.
    if (current) QVERIFY(current->isSelected());
    // The release goes to the list, which now holds the focus.
    t.release(Qt::Key_Tab, t.form->ui.lvCart);
}

// ---------------------------------------------------------------- scanning and the list

void TestFormMain::scanThroughEntry() {
    Till t;
    {
        Database db = t.fx.data();
        // 12500 per unit.
        insertProduct(db, "PRD-KOPI", "KOPI01", "Kopi Bubuk", 12500);
    }
    QVERIFY(t.start());
    QLineEdit* e = t.form->ui.edtBarcode;
    // Typed lowercase, the code is shown uppercase.
    QTest::keyClicks(e, "kopi01");
    QCOMPARE(e->text(), QString("KOPI01"));
    QTest::keyClick(e, Qt::Key_Return);
    // A found scan empties the entry and leaves the code as the hint.
    QCOMPARE(e->text(), QString());
    QCOMPARE(e->placeholderText(), QString("KOPI01"));
    QCOMPARE(t.column(1), QStringList{"KOPI01"});
    QCOMPARE(t.column(4), QStringList{"1"});
    // The display shows the product name and its unit price.
    QCOMPARE(t.form->displayLine1() + "|" + t.form->displayLine2(), QString("Kopi Bubuk|Rp 12.500,-"));
    QVERIFY(t.form->tmrToScanBarcode->isActive());
    QTest::keyClicks(e, "KOPI01");
    // Keypad Enter scans like Return. The same code raises the quantity of the existing line to 2
    // instead of adding a row: 2 × 12500 = 25.000.
    QTest::keyClick(e, Qt::Key_Enter);
    QCOMPARE(t.column(4), QStringList{"2"});
    QCOMPARE(t.form->ui.pnlTransactionTotal->text(), QString("25.000"));
    // With lines in the sale, the cancel caption becomes "BATALKAN".
    QCOMPARE(t.form->ui.btnCancel->text(), QString("BATALKAN"));

    // Lowercase and a space, uppercased to "ZZ 9" in the not-found hint.
    QTest::keyClicks(e, "zz 9");
    QTest::keyClick(e, Qt::Key_Return);
    QCOMPARE(e->placeholderText(), QString("Produk ZZ 9 tidak ditemukan"));
    // An unknown code adds no row.
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 1);
    t.form->tmrToScanBarcodeTimer();
    QCOMPARE(e->placeholderText(), QString("Silahkan scan barcode"));
}

void TestFormMain::enterOnEmptyEntry() {
    Till t;
    QVERIFY(t.start());
    // Enter on an empty entry with an empty sale opens nothing.
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    QCOMPARE(t.opened, QStringList());
    // A second window beside the first, with the two-line sale.
    Till t2;
    t2.addSaleWithLines();
    QVERIFY(t2.start());
    QTest::keyClick(t2.form->ui.edtBarcode, Qt::Key_Return);
    // With lines, an empty Enter opens the line editor on the last line, C2.
    QCOMPARE(t2.opened, QStringList{"frmCartEdit"});
    QCOMPARE(t2.form->state().cartUxidSelected, QString("C2"));
}

void TestFormMain::paidSaleKeepsEnteredText() {
    Till t;
    // The open sale is already paid.
    t.addSaleWithLines("OK");
    {
        Database db = t.fx.data();
        insertProduct(db, "PRD-KOPI", "KOPI", "Kopi", 4000);
    }
    QVERIFY(t.start());
    QTest::keyClicks(t.form->ui.edtBarcode, "KOPI");
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    // On a paid sale the scan does not empty the entry, and the quantities 2 and 1 stay as they
    // were.
    QCOMPARE(t.form->ui.edtBarcode->text(), QString("KOPI"));
    QCOMPARE(t.column(4), QStringList({"2", "1"}));
    t.form->ui.edtBarcode->clear();
    // An empty Enter on a paid sale opens no editor either.
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    QCOMPARE(t.opened, QStringList()); // no line editor on a paid sale
}

void TestFormMain::selectingRow() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    QCOMPARE(t.form->highlightedCode(), QString("GULA"));
    // Selecting a row updates the session's selected line and the highlighted code.
    t.form->ui.lvCart->setCurrentItem(t.form->ui.lvCart->topLevelItem(0));
    QCOMPARE(t.form->state().cartUxidSelected, QString("C1"));
    QCOMPARE(t.form->highlightedCode(), QString("KOPI"));
    // The display shows the unit price, 4.000, not the line total of 8.000.
    QCOMPARE(t.form->displayLine1() + "|" + t.form->displayLine2(), QString("Kopi|Rp 4.000,-"));
    // Enter in the list edits the selected line.
    QTest::keyClick(t.form->ui.lvCart, Qt::Key_Return);
    QCOMPARE(t.opened, QStringList{"frmCartEdit"});
}

void TestFormMain::clickOpensEditor() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    QTreeWidget* lv = t.form->ui.lvCart;
    const QRect r = lv->visualItemRect(lv->topLevelItem(0));
    // A single left click at the centre of the first row both selects it and opens the editor.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(t.form->state().cartUxidSelected, QString("C1"));
    QCOMPARE(t.opened, QStringList{"frmCartEdit"});
}

void TestFormMain::resizeWidensProductColumn() {
    Till t;
    QVERIFY(t.start());
    QTreeWidget* lv = t.form->ui.lvCart;
    // The product column takes the list width minus 755. The six fixed columns (50, 150, 150, 80,
    // 120, 170) add up to 720.
    QCOMPARE(lv->columnWidth(2), lv->width() - 755);
    QList<int> before;
    for (int c = 0; c < 7; ++c)
        before << lv->columnWidth(c);
    // 100 pixels wider. QTRY waits for the resize to reach the list through events.
    t.form->resize(t.form->width() + 100, t.form->height());
    QTRY_COMPARE_WITH_TIMEOUT(lv->columnWidth(2), before[2] + 100, 20000);
    // The fixed columns keep their widths; all of the extra width goes to the product column.
    for (int c : {0, 1, 3, 4, 5, 6})
        QCOMPARE(lv->columnWidth(c), before[c]);
    // Narrower than the fixed columns: the product column keeps a usable width.
    t.form->resize(500, t.form->height());
    QTRY_VERIFY_WITH_TIMEOUT(lv->columnWidth(2) > 0, 20000);
}

void TestFormMain::buttonsAndMenuFollowSale() {
    Till t;
    QVERIFY(t.start());
    Form_Main& f = *t.form;
    // Empty sale: "REFRESH", pay and save disabled, menu actions enabled.
    QCOMPARE(f.ui.btnCancel->text(), QString("REFRESH"));
    QVERIFY(!f.ui.btnPay->isEnabled() && !f.ui.btnSaveDraft->isEnabled());
    QVERIFY(f.ui.mnuDiscount->isEnabled() && f.ui.mnuReceipt->isEnabled() && f.ui.mnuTax->isEnabled());

    // A second window with a paid sale.
    Till paid;
    paid.addSaleWithLines("OK");
    QVERIFY(paid.start());
    Form_Main& p = *paid.form;
    // A paid sale offers "TUTUP" in place of cancel.
    QCOMPARE(p.ui.btnCancel->text(), QString("TUTUP"));
    QVERIFY(!p.ui.btnPay->isEnabled() && !p.ui.btnSaveDraft->isEnabled());
    QVERIFY(p.ui.mnuReceipt->isEnabled());
    // Every action that would change a paid sale is disabled. The failure message names the
    // action.
    for (QAction* a : {p.ui.mnuCustomerPick, p.ui.mnuCustomerClear, p.ui.mnuProductPick, p.ui.mnuTax, p.ui.mnuDiscount,
                       p.ui.mnuShippingCost})
        QVERIFY2(!a->isEnabled(), qPrintable(a->text()));
    // Viewing the address, the queue and paid sales stays possible.
    QVERIFY(p.ui.mnuShippingAddress->isEnabled() && p.ui.mnuQueue->isEnabled() && p.ui.mnuPaidSales->isEnabled());
    // The save and pay buttons do nothing on a paid sale, even when clicked through code.
    p.btnSaveDraftClick();
    p.btnPayClick();
    QCOMPARE(paid.opened, QStringList());
}

void TestFormMain::cancelButton() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    QStringList asked;
    bool answer = false;
    // Replaces the confirmation box: records each question and returns answer without showing
    // anything.
    setConfirmAnswerForTesting([&](const QString& q) {
        asked << q;
        return answer;
    });
    QCOMPARE(t.form->ui.btnCancel->text(), QString("BATALKAN"));
    // Answered no: the question is asked and both lines stay.
    QTest::mouseClick(t.form->ui.btnCancel, Qt::LeftButton);
    QCOMPARE(asked, QStringList{"Yakin ingin MEMBATALKAN transaksi ?"});
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 2);
    answer = true;
    // Answered yes: the list empties, and the sale's lines and row are deleted from data.db.
    QTest::mouseClick(t.form->ui.btnCancel, Qt::LeftButton);
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), 0);
    QCOMPARE(t.form->ui.btnCancel->text(), QString("REFRESH"));
    Database db = t.fx.data();
    QCOMPARE(countRows(db, "table_cart"), 0);
    QCOMPARE(countRows(db, "table_transaction", "transaction_uxid = 'TRS-LAST'"), 0);
    // REFRESH makes another empty sale without asking.
    const QString before = t.form->state().transactionUxidOpen;
    QTest::mouseClick(t.form->ui.btnCancel, Qt::LeftButton);
    // Still two questions: REFRESH asked nothing.
    QCOMPARE(asked.size(), 2);
    QVERIFY(t.form->state().transactionUxidOpen != before);
    // Two sales remain in the table once TRS-LAST is gone.
    QCOMPARE(countRows(db, "table_transaction"), 2);
}

void TestFormMain::menuOpensDialogs_data() {
    // action is the QAction's object name; dialog is the object name of the dialog it must open.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("customer") << "PilihCustomer1"
                              << "frmDataCustomer";
    QTest::newRow("product") << "PilihProduk1"
                             << "frmDataProduct";
    QTest::newRow("tax") << "PajakTransaksi1"
                         << "frmTax";
    QTest::newRow("discount") << "DiskonTransaksi1"
                              << "frmDiscount";
    QTest::newRow("shipping cost") << "BiayaPengiriman1"
                                   << "frmShippingCost";
    QTest::newRow("shipping address") << "AlamatPengiriman1"
                                      << "frmShippingAddress";
    QTest::newRow("queue") << "DataAntrian1"
                           << "frmDataAntrian";
    QTest::newRow("paid sales") << "DataTransaksi1"
                                << "frmDataTransaksi";
    QTest::newRow("print settings") << "CetakStruk1"
                                    << "frmPrintSetting";
    QTest::newRow("display settings") << "CustomerDisplay1"
                                      << "frmDisplaySetting";
    QTest::newRow("till number") << "NomorKasir1"
                                 << "frmTillSetting";
    // The "Keuangan" entry opens frmUploadDatabase.
    QTest::newRow("takings") << "Keuangan1"
                             << "frmUploadDatabase";
}

void TestFormMain::menuOpensDialogs() {
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    Till t;
    QVERIFY(t.start());
    // Found by object name, so renaming an action breaks this lookup.
    auto* a = t.form->findChild<QAction*>(action);
    QVERIFY(a);
    // Triggered twice: one entry in opened.
    a->trigger();
    a->trigger(); // already showing: no second copy
    QCOMPARE(t.opened, QStringList{dialog});
}

void TestFormMain::downloadAsks_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("Cancel") << false;
}

void TestFormMain::downloadAsks() {
    QFETCH(bool, answer);
    Till t;
    QVERIFY(t.start());
    QStringList asked;
    setConfirmAnswerForTesting([&](const QString& q) {
        asked << q;
        return answer;
    });
    t.form->ui.mnuDownload->trigger();
    // The download asks first, and a "no" opens nothing.
    QCOMPARE(asked, QStringList{"Yakin ingin download ulang database ?"});
    QCOMPARE(t.opened, answer ? QStringList{"frmDownloadDatabase"} : QStringList());
}

void TestFormMain::logout_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("Cancel") << false;
}

void TestFormMain::logout() {
    QFETCH(bool, answer);
    Till t;
    // A sale is open, so the logout can be checked to keep its id.
    t.addSaleWithLines();
    QVERIFY(t.start());
    QStringList asked;
    setConfirmAnswerForTesting([&](const QString& q) {
        asked << q;
        return answer;
    });
    t.form->ui.mnuLogout->trigger();
    QCOMPARE(asked, QStringList{"Yakin ingin LOGOUT zema ?"});
    // Settings are read after the answer, so the values below are what the logout stored.
    const Settings s = t.fx.settings();
    const SessionState& st = t.form->state();
    if (answer) {
        // Yes: the stored token and login detail become empty and the session forgets its login
        // and open sale, but the settings still name TRS-LAST, so the sale is kept for the next
        // login.
        QCOMPARE(s.raw(key::token), QString(""));
        QCOMPARE(s.raw(key::loginDetail), QString(""));
        QVERIFY(st.edtLoginDetail.isEmpty() && st.edtLoginToken.isEmpty());
        QVERIFY(st.transactionUxidOpen.isEmpty() && st.cartUxidSelected.isEmpty());
        QCOMPARE(t.opened, QStringList{"frmLogin"});
        QCOMPARE(s.text(key::transactionUxidOpen), QString("TRS-LAST"));
    } else {
        // No: the token is stored scrambled, and unscrambleText gives back the fixture's token.
        QCOMPARE(unscrambleText(s.raw(key::token)), QString("TOKEN-1"));
        QVERIFY(st.loggedIn());
        QCOMPARE(st.transactionUxidOpen, QString("TRS-LAST"));
        QCOMPARE(t.opened, QStringList());
    }
}

void TestFormMain::closingSendsExit() {
    Till t;
    QVERIFY(t.start());
    t.form->close();
    // Closing sends one "EXIT" message and hides the window.
    QCOMPARE(t.sent, QStringList{"EXIT"});
    QVERIFY(!t.form->isVisible());
}

void TestFormMain::uploadRequest_data() {
    // onUpload is the stored setting. expected is the list of messages sent by the upload timer's
    // handler.
    QTest::addColumn<QString>("onUpload");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no upload running") << "0" << QStringList{"UPLOAD"};
    // An upload already running sends nothing.
    QTest::newRow("upload running") << "1" << QStringList();
}

void TestFormMain::uploadRequest() {
    QFETCH(QString, onUpload);
    Till t;
    // Not started: the handler is called on the window as constructed.
    t.fx.settings().setText(key::onUpload, onUpload);
    t.form->tmrDelayUploadDatabaseTimer();
    QTEST(t.sent, "expected");
    // The session mirrors the setting it read.
    QCOMPARE(t.form->state().edtOnUpload, onUpload);
    // The handler leaves its timer stopped.
    QVERIFY(!t.form->tmrDelayUploadDatabase->isActive());
    // Every new sale asks again a second later.
    QVERIFY(t.start());
    // start() arms the upload timer again.
    QVERIFY(t.form->tmrDelayUploadDatabase->isActive());
}

void TestFormMain::payBack() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // The payment commits the sale with its ledger copy, recomputed on the payment's connection.
    QVERIFY(cashPaymentWrite(t.form->state().edtLoginDetail, "TRS-LAST", 30000,
                             [&](Database& data) { t.form->transactionRefreshIn(data); }));
    QStringList order;
    // The ledger holds the sale by the time the change dialog shows; on_change follows its close.
    t.form->setDialogRunnerForTesting([&](QDialog* d) {
        Database master = t.fx.master();
        order << d->objectName() + ":" + QString::number(test::countRows(master, "table_transaction"));
        order << "on_change:" + t.fx.settings().text(key::onChange);
    });
    t.form->transactionPayBack();
    // The ledger already holds the sale while frmPayBack runs, and on_change is still "0".
    QCOMPARE(order, QStringList({"frmPayBack:1", "on_change:0"}));
    // on_change becomes "1" once the change dialog has finished.
    QCOMPARE(t.fx.settings().text(key::onChange), QString("1"));
    Database master = t.fx.master();
    QCOMPARE(test::countRows(master, "table_transaction"), 1); // not copied a second time
    QCOMPARE(test::countRows(master, "table_cart"), 2);
    Statement st = master.prepare("SELECT transaction_cash_change, transaction_total FROM table_transaction");
    QVERIFY(st.step());
    // Total 23000; change 30000 − 23000 = 7000.
    QCOMPARE(st.columnDouble(1), 23000.0);
    QCOMPARE(st.columnDouble(0), 7000.0);
}

void TestFormMain::errorEscapingHandler() {
    // No Till here, so the list is cleared by hand.
    g_errors.clear();
    // A DbError thrown from an event handler reaches the error sink with the "SQLite3 error: "
    // prefix instead of ending the program.
    QTimer::singleShot(0, [] { throw DbError("database is locked"); });
    QTRY_COMPARE_WITH_TIMEOUT(g_errors, QStringList{"SQLite3 error: database is locked"}, 20000);
    // The next event runs normally.
    bool ran = false;
    // The event loop keeps running after the caught error.
    QTimer::singleShot(0, [&] { ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ran, 20000);
}

void TestFormMain::enterClicksFocusedButton_data() {
    // window is "Form_Main" or a dialog's object name. button is the button's object name. clicks
    // is the number of clicked signals expected.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("pay button in the sales window") << "Form_Main"
                                                    << "btnPay" << int(Qt::Key_Return) << 1;
    QTest::newRow("keypad Enter") << "Form_Main"
                                  << "btnSaveDraft" << int(Qt::Key_Enter) << 1;
    QTest::newRow("TUTUP in the payment dialog") << "frmPayCash"
                                                 << "btnClose" << int(Qt::Key_Return) << 1;
    QTest::newRow("SIMPAN in the print settings") << "frmPrintSetting"
                                                  << "btnSave" << int(Qt::Key_Return) << 1;
    // PRINT must click once, not twice, on Enter.
    QTest::newRow("PRINT in the change dialog, once") << "frmPayBack"
                                                      << "btnPrint" << int(Qt::Key_Return) << 1;
}

// Tab to a button and Enter clicks it, once, in the sales window and in the dialogs.
void TestFormMain::enterClicksFocusedButton() {
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, clicks);
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // The window itself, or one of its dialogs found by name.
    QWidget* w = window == "Form_Main" ? static_cast<QWidget*>(t.form.get()) : t.form->findChild<QDialog*>(window);
    QVERIFY(w);
    // A dialog is shown and made the active window so the key events reach it.
    if (w != t.form.get()) {
        w->show();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    auto* b = w->findChild<QPushButton*>(button);
    QVERIFY(b);
    b->setFocus();
    // On failure the message names the widget that holds the focus instead.
    QVERIFY2(b->hasFocus(),
             qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none"));
    // Counts clicked signals only, whatever the click then does.
    QSignalSpy spy(b, &QPushButton::clicked);
    // PRINT on a till without a printer says so.
    setInformUserForTesting([](const QString&) {});
    QTest::keyClick(b, Qt::Key(key));
    // Resets the seam for later cases.
    setInformUserForTesting({});
    QCOMPARE(spy.count(), clicks);
    QVERIFY(g_errors.isEmpty());
}

// The program sets its name but no display name, which the platform would append to every
// caption: a name set afterwards still shows through as the display name.
void TestFormMain::captionsWithoutProgramName() {
    // After setProgramName, the display name reads "ZEMA".
    ErrorApplication::setProgramName("ZEMA");
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("ZEMA"));
    // A name set afterwards becomes the display name, so none was fixed.
    QCoreApplication::setApplicationName("tst_form_main");
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("tst_form_main"));
    Till t;
    QVERIFY(t.start());
    // The worker name is read from the same login record the fixture uses.
    const QString worker = jsonText(demoLoginRecord(), "login_worker_realname");
    QCOMPARE(t.form->windowTitle(), "ZEMA - " + worker);
    // The native window carries the same title, with nothing appended.
    QCOMPARE(t.form->windowHandle()->title(), "ZEMA - " + worker);
    // The dialog has its own caption, again with nothing appended.
    QCOMPARE(t.form->dialogs().frmPayCash->windowTitle(), QString("Bayar Tunai"));
}

void TestFormMain::unsentLabelAtStart_data() {
    QTest::addColumn<int>("ledgerSales"); // -1: no master.db
    QTest::addColumn<QString>("shown");   // empty: hidden
    // A ledger with no sales hides the label, just like a missing ledger.
    QTest::newRow("empty ledger") << 0 << "";
    QTest::newRow("three waiting") << 3 << "Belum terkirim: 3";
    QTest::newRow("no ledger file") << -1 << "";
}

void TestFormMain::unsentLabelAtStart() {
    QFETCH(int, ledgerSales);
    QFETCH(QString, shown);
    Till t;
    // -1 removes the ledger file entirely.
    if (ledgerSales < 0) {
        QVERIFY(QFile::remove(t.fx.file("master.db")));
    } else {
        Database master = t.fx.master();
        // Each old sale gets one line, which must not raise the count.
        for (int i = 0; i < ledgerSales; ++i) {
            insertSale(master, {.uxid = QString("TRS-OLD%1").arg(i), .status = "OK"});
            // Lines, payments and cash flows of a sale are not counted as sales.
            insertLine(master, {.saleUxid = QString("TRS-OLD%1").arg(i), .cartUxid = QString("C%1").arg(i)});
        }
    }
    QVERIFY(t.start());
    // isVisibleTo(window) checks that the label is shown within the window, not whether the window
    // itself is on screen.
    QCOMPARE(t.form->ui.lblUnsent->isVisibleTo(t.form.get()), !shown.isEmpty());
    if (!shown.isEmpty()) QCOMPARE(t.form->ui.lblUnsent->text(), shown);
}

void TestFormMain::unsentLabelAfterPaymentAndUpload() {
    Till t;
    {
        Database db = t.fx.data();
        insertProduct(db, "PRD-TEH", "TEH01", "Teh Botol", 3500);
    }
    QVERIFY(t.start());
    QVERIFY(!t.form->ui.lblUnsent->isVisibleTo(t.form.get()));
    auto* pay = qobject_cast<frmPayCash*>(t.form->dialogs().frmPayCash);
    auto* back = qobject_cast<frmPayBack*>(t.form->dialogs().frmPayBack);
    QStringList paid;
    // Two sales paid one after the other; the label counts 1, then 2.
    for (int sale = 1; sale <= 2; ++sale) {
        t.form->cartAddProductCode("TEH01");
        paid << t.form->state().transactionUxidOpen;
        // The pay handler is called directly.
        t.form->btnPayClick();
        QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
        QTest::keyClick(back->btnFinish, Qt::Key_Return);
        // QTRY: the label may update through an event after the change dialog closes.
        QTRY_COMPARE_WITH_TIMEOUT(t.form->ui.lblUnsent->text(), QString("Belum terkirim: %1").arg(sale), 10000);
        QVERIFY(t.form->ui.lblUnsent->isVisibleTo(t.form.get()));
    }

    // The service program's upload takes the sales its snapshot held and reports "Posting...".
    auto uploaded = [&](const QString& uxid) {
        Database master = t.fx.master();
        Statement st = master.prepare("DELETE FROM table_transaction WHERE transaction_uxid = ?");
        st.bindText(1, uxid);
        st.execute();
        zylAppReceive(*t.form, 0, ipc::progressRecord(ipc::kProgressName, "Posting..."), ipc::kTypeProgress);
    };
    uploaded(paid.at(0));
    // The progress text goes to lblInfo, and the count is recomputed to 1.
    QCOMPARE(t.form->ui.lblInfo->text(), QString("Posting..."));
    QCOMPARE(t.form->ui.lblUnsent->text(), QString("Belum terkirim: 1"));
    uploaded(paid.at(1));
    // At zero waiting sales the label is hidden.
    QVERIFY(!t.form->ui.lblUnsent->isVisibleTo(t.form.get()));

    // The manual upload of the takings dialog ends in unsentRefresh.
    {
        Database master = t.fx.master();
        insertSale(master, {.uxid = "TRS-LATE", .status = "OK"});
    }
    // unsentRefresh counts the sale inserted directly into the ledger.
    t.form->unsentRefresh();
    QCOMPARE(t.form->ui.lblUnsent->text(), QString("Belum terkirim: 1"));
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::receiptPreviewShowsPrintedLines() {
    QTemporaryDir tmp;
    // TMPDIR is pointed at a temporary directory, so the receipt spool file lands there and is
    // removed with it.
    qputenv("TMPDIR", tmp.path().toUtf8());
    // No scheduler (main): the receipt's spool file is still written, and nothing reaches a printer.
    Till t;
    t.addSaleWithLines();
    // Receipt lines are 32 characters wide.
    t.fx.settings().setInteger(key::receiptMaxLine, 32);
    QVERIFY(t.start());
    t.opened.clear();
    QVERIFY(t.form->ui.mnuReceiptPreview->isEnabled());
    t.form->ui.mnuReceiptPreview->trigger();
    QCOMPARE(t.opened, QStringList{"frmReceiptPreview"});
    auto* preview = qobject_cast<frmReceiptPreview*>(t.form->dialogs().frmReceiptPreview);
    QCOMPARE(preview->windowTitle(), QString("Pratinjau Struk"));
    const QStringList shown = preview->shownLines();
    // "Kasir" (5 characters), spaces and the worker's name together fill the 32 characters.
    QVERIFY(shown.contains("Kasir                Siti Rahayu"));
    // The product name padded to the full 32 characters.
    QVERIFY(shown.contains(QString("Kopi").leftJustified(32)));
    // It printed nothing.
    QVERIFY(!QFile::exists(receiptSpoolPath()));

    // The same lines as the print: the receipt's spool file, byte for byte (no printer: told).
    QStringList messages;
    // The message box is replaced so its text can be read.
    setInformUserForTesting([&](const QString& m) { messages << m; });
    t.form->ui.mnuReceipt->trigger();
    setInformUserForTesting({});
    // CUPS_SERVER, set in main, points at a socket that does not exist, so no default printer is
    // found.
    QCOMPARE(messages, QStringList{"Struk tidak dapat dicetak: Printer default tidak ditemukan"});
    QFile spool(receiptSpoolPath());
    QVERIFY(spool.open(QIODevice::ReadOnly));
    // spoolBytes of the previewed lines equals the spool file the print wrote.
    QCOMPARE(spoolBytes(shown), spool.readAll());

    // A fixed-width font, wide enough for 32 characters.
    QVERIFY(QFontInfo(preview->mmoReceipt->font()).fixedPitch());
    preview->adjustSize();
    const QFontMetrics fm(preview->mmoReceipt->font());
    QVERIFY(preview->mmoReceipt->viewport()->width() >= fm.horizontalAdvance(QString(32, u'=')));
    QVERIFY(preview->mmoReceipt->isReadOnly());
    preview->hide();
    // Undone so that later cases use the normal temporary directory.
    qunsetenv("TMPDIR");
}

void TestFormMain::receiptPreviewWithoutSale() {
    // Not logged in, so there is no sale to preview.
    Till t(TillFixture::All, false);
    QStringList messages;
    // Set before start, so any message start shows is caught too.
    setInformUserForTesting([&](const QString& m) { messages << m; });
    QVERIFY(t.start());
    t.opened.clear();
    t.form->receiptPreviewClick();
    setInformUserForTesting({});
    // One message, and no preview dialog.
    QCOMPARE(messages, QStringList{"Struk tidak dapat ditampilkan"});
    QVERIFY(!t.opened.contains("frmReceiptPreview"));
}

void TestFormMain::receiptNotPrintedTold_data() {
    QTest::addColumn<QString>("how");
    // The three ways a receipt gets printed: the PRINT button, the "Print > Struk" menu, and the
    // change dialog's own print timer.
    QTest::newRow("PRINT in the change dialog: a box") << "button";
    QTest::newRow("Print > Struk: a box") << "menu";
    QTest::newRow("printed by itself: said in the change dialog") << "auto";
}

// A till without a printer, paid with the keys: the receipt that did not print is told.
void TestFormMain::receiptNotPrintedTold() {
    QFETCH(QString, how);
    QTemporaryDir tmp;
    qputenv("TMPDIR", tmp.path().toUtf8());
    Till t;
    t.addSaleWithLines();
    // Automatic printing is on only in the "auto" row.
    t.fx.settings().setBoolean(key::autoPrint, how == "auto");
    QStringList messages;
    setInformUserForTesting([&](const QString& m) { messages << m; });
    QVERIFY(t.start());
    // F9 pressed, sampled and released: the payment opens.
    t.press(Qt::Key_F9);
    t.tick();
    t.release(Qt::Key_F9);
    QCOMPARE(t.opened, QStringList{"frmPayCash"});
    auto* pay = qobject_cast<frmPayCash*>(t.form->dialogs().frmPayCash);
    // Enter with nothing typed pays and opens the change dialog.
    QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
    QCOMPARE(t.opened, (QStringList{"frmPayCash", "frmPayBack"}));
    auto* back = qobject_cast<frmPayBack*>(t.form->dialogs().frmPayBack);
    QVERIFY(back->isVisible());
    // Nothing has been told before the printing is attempted.
    QVERIFY(messages.isEmpty());

    if (how == "button") {
        // PRINT already has the focus in the change dialog.
        QCOMPARE(back->focusWidget(), back->btnPrint);
        QTest::keyClick(back->btnPrint, Qt::Key_Return);
    } else if (how == "auto") {
        // The delay timer's handler is called directly instead of waiting.
        back->tmrDelayPrintTimer();
    } else {
        // The change dialog is closed first, then the window is reactivated and Alt+R opens the
        // Print menu.
        QTest::keyClick(back->btnClose, Qt::Key_Return);
        QVERIFY(!back->isVisible());
        t.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.form.get()));
        QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_R, Qt::AltModifier);
        QMenu* menu = nullptr;
        for (QAction* a : t.form->menuBar()->actions())
            if (a->menu() && a->menu()->actions().contains(t.form->ui.mnuReceipt)) menu = a->menu();
        QVERIFY(menu);
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 20000);
        // Moves down one entry when "Struk" is not already the active item.
        if (menu->activeAction() != t.form->ui.mnuReceipt) QTest::keyClick(menu, Qt::Key_Down);
        QCOMPARE(menu->activeAction(), t.form->ui.mnuReceipt);
        QTest::keyClick(menu, Qt::Key_Return);
        // QTRY because the menu action runs after the key event has returned.
        QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 20000);
    }
    setInformUserForTesting({});
    qunsetenv("TMPDIR");
    const QString told = QStringLiteral("Struk tidak dapat dicetak: Printer default tidak ditemukan");
    // The automatic print shows its failure inside the change dialog; the manual prints show a box
    // instead.
    if (how == "auto") {
        QCOMPARE(messages, QStringList());
        QVERIFY(back->lblPrintError->isVisibleTo(back));
        QCOMPARE(back->lblPrintError->text(), told);
    } else {
        QCOMPARE(messages, QStringList{told});
        QVERIFY(back->lblPrintError->isHidden());
    }
    QVERIFY(g_errors.isEmpty());
}

// With the cashier's keys: an empty sale is not paid, a discount above its line is refused in the
// editor, and a sale stored below 0 (as an older till could) is refused at BAYAR.
void TestFormMain::noPaymentBelowZeroOrEmpty() {
    Till t;
    {
        Database db = t.fx.data();
        // One product at 3500.
        insertProduct(db, "PRD-TEH", "TEH01", "Teh Botol", 3500);
    }
    QStringList messages;
    setInformUserForTesting([&](const QString& m) { messages << m; });
    QVERIFY(t.start());
    QWindow* window = t.form->windowHandle();

    // Empty sale: F9 through the platform window and a direct btnPayClick both open nothing.
    QVERIFY(!t.form->ui.btnPay->isEnabled());
    QTest::keyPress(window, Qt::Key_F9);
    t.tick();
    QTest::keyRelease(window, Qt::Key_F9);
    t.tick();
    t.form->btnPayClick();
    QCOMPARE(t.opened, QStringList());

    // A scan adds the line and enables pay.
    QTest::keyClicks(t.form->ui.edtBarcode, "TEH01");
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    QVERIFY(t.form->ui.btnPay->isEnabled());
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return); // the empty entry opens the line
    QCOMPARE(t.opened, QStringList{"frmCartEdit"});
    auto* editor = qobject_cast<frmCartEdit*>(t.form->dialogs().frmCartEdit);
    // Picks the discount type's second option, to allow a money discount.
    editor->rgCartDiscountType->item(1)->click();
    editor->edtCartDiscountValue->setFocus();
    editor->edtCartDiscountValue->selectAll();
    // A 99999 discount on a 3500 line is refused with a message, and the editor stays open.
    QTest::keyClicks(editor->edtCartDiscountValue, "99999");
    QTest::keyClick(editor->edtCartDiscountValue, Qt::Key_Return);
    QCOMPARE(messages, QStringList{"Diskon tidak boleh melebihi Harga Total"});
    QVERIFY(editor->isVisible());
    // Escape closes without saving, so the total stays at 3.500.
    QTest::keyClick(editor, Qt::Key_Escape);
    QVERIFY(!editor->isVisible());
    QCOMPARE(t.form->ui.pnlTransactionTotal->text(), QString("3.500"));

    {
        Database db = t.fx.data();
        // Writes the discount straight into the cart, past the editor, as a sale stored below
        // zero.
        db.exec("UPDATE table_cart SET cart_discount_type = 'MONEY', cart_discount_value = 99999");
    }
    // transactionRefresh recomputes the stored sale and transactionLoad shows it again.
    t.form->transactionRefresh();
    t.form->transactionLoad();
    messages.clear();
    t.opened.clear();
    QTest::keyPress(window, Qt::Key_F9);
    t.tick();
    QTest::keyRelease(window, Qt::Key_F9);
    // The payment dialog still opens for the negative sale.
    QCOMPARE(t.opened, QStringList{"frmPayCash"});
    auto* pay = qobject_cast<frmPayCash*>(t.form->dialogs().frmPayCash);
    // 3500 − 99999 is below zero: the payment is refused and the dialog stays open.
    QTest::keyClick(pay->edtTransactionCashPay, Qt::Key_Return);
    setInformUserForTesting({});
    QCOMPARE(messages, QStringList{"Grand Total tidak boleh kurang dari 0"});
    QVERIFY(pay->isVisible());
    Database db = t.fx.data();
    // No payment row and no "OK" sale were written.
    QCOMPARE(countRows(db, "table_payment"), 0);
    QCOMPARE(countRows(db, "table_transaction", "transaction_status = 'OK'"), 0);
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::unknownCodeTurnsEntryRed_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("known");
    QTest::newRow("unknown code") << "1234567890123" << false;
    QTest::newRow("known code") << "TEH01" << true;
}

void TestFormMain::unknownCodeTurnsEntryRed() {
    QFETCH(QString, code);
    QFETCH(bool, known);
    Till t;
    {
        Database db = t.fx.data();
        insertProduct(db, "PRD-TEH", "TEH01", "Teh Botol", 3500);
    }
    int beeps = 0;
    // The beep seam is replaced with a counter, so the test makes no sound.
    t.form->seams().beep = [&] { ++beeps; };
    QVERIFY(t.start());
    // The entry's normal background, for comparison.
    const QColor normal = t.form->ui.edtBarcode->palette().color(QPalette::Base);
    QTest::keyClicks(t.form->ui.edtBarcode, code);
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    QCOMPARE(t.form->ui.lvCart->topLevelItemCount(), known ? 1 : 0);
    QCOMPARE(beeps, known ? 0 : 1);
    const QColor shown = t.form->ui.edtBarcode->palette().color(QPalette::Base);
    // The colour timer is armed only for an unknown code, with a 1500 ms interval.
    QCOMPARE(t.form->tmrUnknownCode->isActive(), !known);
    QCOMPARE(t.form->tmrUnknownCode->interval(), 1500);
    if (known) {
        QCOMPARE(shown, normal);
        return;
    }
    // A clearly red background: high red, low green and blue.
    QVERIFY(shown.red() > 180 && shown.green() < 80 && shown.blue() < 80);
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), "Produk " + code + " tidak ditemukan");
    // After the 1.5 s the entry is as it was; the hint stays.
    t.form->tmrUnknownCodeTimer();
    QVERIFY(!t.form->tmrUnknownCode->isActive());
    QCOMPARE(t.form->ui.edtBarcode->palette().color(QPalette::Base), normal);
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), "Produk " + code + " tidak ditemukan");
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::focusBackAfterDialog_data() {
    QTest::addColumn<QString>("dialog");
    // Return in the line editor saves; the other rows close with Escape.
    QTest::addColumn<int>("key"); // how the cashier closes it
    QTest::newRow("line editor, Escape") << "frmCartEdit" << int(Qt::Key_Escape);
    QTest::newRow("line editor, Enter saves") << "frmCartEdit" << int(Qt::Key_Return);
    QTest::newRow("payment, Escape") << "frmPayCash" << int(Qt::Key_Escape);
    QTest::newRow("customer list, Escape") << "frmDataCustomer" << int(Qt::Key_Escape);
    QTest::newRow("tax, Escape") << "frmTax" << int(Qt::Key_Escape);
}

// Opened from the cart list, closed with the keyboard: the focus is back in the code entry.
void TestFormMain::focusBackAfterDialog() {
    QFETCH(QString, dialog);
    QFETCH(int, key);
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    t.form->ui.lvCart->setFocus();
    QVERIFY(t.form->ui.lvCart->hasFocus());
    auto* d = t.form->findChild<QDialog*>(dialog);
    // Each dialog is opened the way the cashier would open it from the list.
    if (dialog == "frmCartEdit") QTest::keyClick(t.form->ui.lvCart, Qt::Key_Return);
    else if (dialog == "frmPayCash") t.form->btnPayClick();
    else if (dialog == "frmDataCustomer") t.form->ui.mnuCustomerPick->trigger();
    else t.form->ui.mnuTax->trigger();
    QCOMPARE(t.opened, QStringList{dialog});
    QVERIFY(d->isVisible());
    // The focus is put back on the list while the dialog is open.
    t.form->ui.lvCart->setFocus(); // as the cashier left it under the dialog
    // The key goes to the dialog's focused field, or to the dialog itself when nothing has the
    // focus.
    QWidget* inDialog = d->focusWidget() ? d->focusWidget() : d;
    QTest::keyClick(inDialog, Qt::Key(key));
    QVERIFY(!d->isVisible());
    // After closing, the window's focus widget is the code entry, not the list.
    QCOMPARE(t.form->focusWidget(), t.form->ui.edtBarcode);
    QVERIFY(g_errors.isEmpty());
}

// The issue's day: Enter in the cart list opens a line, Escape closes it, and the next scan is a
// scan, not a search in the list nor a quantity. The editor runs its own modal loop here.
void TestFormMain::scanAfterEscapeFromEditor() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // An empty runner lets the editor run its own modal loop.
    t.form->setDialogRunnerForTesting({});
    auto* editor = qobject_cast<frmCartEdit*>(t.form->dialogs().frmCartEdit);
    bool escaped = false;
    // Every 20 ms, checks whether the editor is the active modal widget and live, then sends it
    // Escape once.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != editor || !editor->editorLive()) return;
        watcher.stop();
        // To the editor's own field: the dialog may not be the active window yet.
        QTest::keyClick(editor->focusWidget() ? editor->focusWidget() : editor, Qt::Key_Escape);
        escaped = true;
    });
    watcher.start(20);
    t.form->ui.lvCart->setFocus();
    // Blocks inside the editor's modal loop until the watcher's Escape closes it.
    QTest::keyClick(t.form->ui.lvCart, Qt::Key_Return); // returns once the editor closed
    QVERIFY(escaped);
    QVERIFY(!editor->isVisible());
    QCOMPARE(t.form->focusWidget(), t.form->ui.edtBarcode);
    // Where the keys go once the window is active again (the offscreen platform does not
    // reactivate it by itself).
    t.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(t.form.get()));
    QCOMPARE(QApplication::focusWidget(), t.form->ui.edtBarcode);
    // An unknown code, typed wherever the focus is. It must go to the entry and be reported as not
    // found.
    QTest::keyClicks(QApplication::focusWidget(), "899000000006");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(t.form->ui.edtBarcode->placeholderText(), QString("Produk 899000000006 tidak ditemukan"));
    // The quantities stay 2 and 1, so the code was not taken as a quantity.
    QCOMPARE(t.column(4), QStringList({"2", "1"})); // quantities untouched
    QVERIFY(g_errors.isEmpty());
}

// Typed text never searches the cart list: it goes to the code entry, where Enter scans it.
void TestFormMain::cartListPassesTypingToEntry() {
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    // C2 was chosen by start-up.
    QCOMPARE(t.form->state().cartUxidSelected, QString("C2"));
    t.form->ui.lvCart->setFocus();
    t.form->ui.lvCart->setCurrentItem(t.form->ui.lvCart->topLevelItem(1));
    // Letters typed in the list go to the entry, uppercased, and move the focus there.
    QTest::keyClicks(t.form->ui.lvCart, "kopi");
    QCOMPARE(t.form->state().cartUxidSelected, QString("C2")); // "KOPI" is line 1: not picked
    QCOMPARE(t.form->ui.edtBarcode->text(), QString("KOPI"));
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
    QVERIFY(t.opened.isEmpty());
    // Keys that are no text keep their meaning in the list.
    t.form->ui.lvCart->setFocus();
    // Up still moves the selection, from C2 to C1.
    QTest::keyClick(t.form->ui.lvCart, Qt::Key_Up);
    QCOMPARE(t.form->state().cartUxidSelected, QString("C1"));
    // Return still opens the editor.
    QTest::keyClick(t.form->ui.lvCart, Qt::Key_Return);
    QCOMPARE(t.opened, QStringList{"frmCartEdit"});
}

void TestFormMain::menusFromKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // marked is the letter after '&' in the caption, lowercase where the letter comes from inside
    // the word.
    QTest::addColumn<QString>("menu"); // the menu that opens, as shown
    QTest::addColumn<QChar>("marked");
    // F10 opens the first menu, the same one Alt+C opens.
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << "Customer" << QChar('C');
    QTest::newRow("Alt+C") << int(Qt::Key_C) << int(Qt::AltModifier) << "Customer" << QChar('C');
    QTest::newRow("Alt+P") << int(Qt::Key_P) << int(Qt::AltModifier) << "Produk" << QChar('P');
    QTest::newRow("Alt+T") << int(Qt::Key_T) << int(Qt::AltModifier) << "Transaksi" << QChar('T');
    QTest::newRow("Alt+D") << int(Qt::Key_D) << int(Qt::AltModifier) << "Data Transaksi" << QChar('D');
    QTest::newRow("Alt+R") << int(Qt::Key_R) << int(Qt::AltModifier) << "Print" << QChar('r');
    QTest::newRow("Alt+E") << int(Qt::Key_E) << int(Qt::AltModifier) << "Pengaturan" << QChar('e');
    QTest::newRow("Alt+B") << int(Qt::Key_B) << int(Qt::AltModifier) << "Database" << QChar('b');
    QTest::newRow("Alt+Z") << int(Qt::Key_Z) << int(Qt::AltModifier) << "Zema" << QChar('Z');
    QTest::newRow("Alt+L") << int(Qt::Key_L) << int(Qt::AltModifier) << "Laporan" << QChar('L');
}

// From the code entry, with the entry left as it was and the function keys as they were.
void TestFormMain::menusFromKeyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);
    QFETCH(QChar, marked);
    Till t;
    t.addSaleWithLines();
    QVERIFY(t.start());
    QAction* top = nullptr;
    // The top menu is found by its caption with '&' removed.
    for (QAction* a : t.form->menuBar()->actions())
        if (QString(a->text()).remove('&') == menu) top = a;
    QVERIFY(top);
    // Checks that the mnemonic letter in the caption is the one the key row uses.
    QCOMPARE(top->text().at(top->text().indexOf('&') + 1), marked);
    QVERIFY(t.form->ui.edtBarcode->hasFocus());
    // Sent to the entry, which has the focus after start.
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY_WITH_TIMEOUT(top->menu()->isVisible(), 10000);
    // The letter is not typed into the entry.
    QCOMPARE(t.form->ui.edtBarcode->text(), QString());
    // Escape closes the menu. The menu bar may keep an active item, which a second Escape clears.
    QTest::keyClick(top->menu(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!top->menu()->isVisible(), 10000);
    if (t.form->menuBar()->activeAction()) QTest::keyClick(t.form->menuBar(), Qt::Key_Escape);
    // The code entry still types and scans, F9 still pays; Alt with a letter of no menu types
    // nothing.
    t.form->ui.edtBarcode->setFocus();
    // Alt+X matches no menu and types nothing; a plain "t" is then typed and uppercased.
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_X, Qt::AltModifier);
    QTest::keyClicks(t.form->ui.edtBarcode, "t");
    QCOMPARE(t.form->ui.edtBarcode->text(), QString("T"));
    t.form->ui.edtBarcode->clear();
    // F9 still opens the payment afterwards.
    t.press(Qt::Key_F9);
    t.tick();
    t.release(Qt::Key_F9);
    QCOMPARE(t.opened, QStringList{"frmPayCash"});
    QVERIFY(g_errors.isEmpty());
}

// In a dialog's field Alt with a letter types nothing and opens no menu of the sales window;
// plain and shifted letters are typed; a dialog's own accelerator still works.
void TestFormMain::altLettersInDialogs() {
    Till t;
    // The dialog is shown without a modal loop and its name recorded, so the test keeps running.
    t.form->setDialogRunnerForTesting([&](QDialog* d) {
        t.opened << d->objectName();
        d->show();
    });
    QVERIFY(t.start());
    t.form->ui.mnuShippingAddress->trigger();
    auto* address = qobject_cast<frmShippingAddress*>(t.form->dialogs().frmShippingAddress);
    QVERIFY(address->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(address));
    QLineEdit* name = address->edtTransactionShippingRealname;
    name->setFocus();
    name->clear();
    QTest::keyClicks(name, "Ibu");
    // Alt+T matches a menu letter of the sales window, Alt+X matches none; neither types anything.
    QTest::keyClick(name, Qt::Key_T, Qt::AltModifier); // a menu letter of the sales window
    QTest::keyClick(name, Qt::Key_X, Qt::AltModifier); // no menu's letter
    QTest::keyClicks(name, " Wati");
    QCOMPARE(name->text(), QString("Ibu Wati"));
    // No menu of the sales window opened.
    for (QAction* a : t.form->menuBar()->actions())
        QVERIFY2(!a->menu()->isVisible(), qPrintable(a->text()));
    address->hide();

    // A plain dialog with an "&Simpan" button, to check that a dialog's own mnemonic still works.
    QDialog dialog(t.form.get());
    auto* field = new QLineEdit(&dialog);
    auto* save = new QPushButton("&Simpan", &dialog);
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addWidget(save);
    int clicks = 0;
    // Counts the button's clicks.
    connect(save, &QPushButton::clicked, [&] { ++clicks; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    field->setFocus();
    // Alt+S clicks the button and types nothing into the field.
    QTest::keyClick(field, Qt::Key_S, Qt::AltModifier);
    // A mnemonic clicks the button the way a mouse would, a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 20000);
    QCOMPARE(field->text(), QString());
    // Plain and shifted letters are typed as they are; this field is not the code entry, so
    // nothing is uppercased.
    QTest::keyClicks(field, "sS");
    QCOMPARE(field->text(), QString("sS"));
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::questionAnsweredFromKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("downloads");
    QTest::newRow("Enter: Ya") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape: Batal") << int(Qt::Key_Escape) << false;
}

// Database > Download Database with the keyboard; the real question box, in Indonesian.
void TestFormMain::questionAnsweredFromKeyboard() {
    QFETCH(int, key);
    QFETCH(bool, downloads);
    Till t;
    QVERIFY(t.start());
    QStringList buttons;
    QTimer watcher;
    // Every 20 ms, looks for a visible QMessageBox as the active modal widget, records its button
    // captions, and sends it the row's key.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        watcher.stop();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        QTest::keyClick(box, Qt::Key(key));
    });
    watcher.start(20);
    // Alt+B opens the Database menu.
    QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_B, Qt::AltModifier);
    // The action's first associated object is taken as the menu that holds it.
    QMenu* menu = t.form->ui.mnuDownload->associatedObjects().isEmpty()
                      ? nullptr
                      : qobject_cast<QMenu*>(t.form->ui.mnuDownload->associatedObjects().first());
    QVERIFY(menu);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 10000);
    // "Download Database" is already the active item, so Enter picks it.
    QCOMPARE(menu->activeAction(), t.form->ui.mnuDownload);
    // Blocks until the real question box is answered by the watcher.
    QTest::keyClick(menu, Qt::Key_Return); // returns once the question is answered
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.isActive(), 10000);
    // Sorted, so the check does not depend on button order.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Batal", "Ya"}));
    // Return answers yes and opens the download; Escape answers no and opens nothing.
    QTRY_COMPARE_WITH_TIMEOUT(t.opened, downloads ? QStringList{"frmDownloadDatabase"} : QStringList(), 10000);
    QVERIFY(g_errors.isEmpty());
}

void TestFormMain::fitsOnScreen_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<bool>("fits");
    // 910 × 490 is smaller than the designed 986 × 536 in both directions.
    QTest::newRow("1366x768 at scale 1.5") << QRect(0, 0, 910, 490) << false;
    QTest::newRow("1366x768 with a panel") << QRect(0, 0, 1366, 728) << true;
    QTest::newRow("1024x600 netbook") << QRect(0, 0, 1024, 576) << true;
    // 560 pixels of height leaves 24 pixels above 536, which is not enough for the title bar.
    QTest::newRow("too low for the title bar") << QRect(0, 0, 1366, 560) << false;
    // 990 pixels of width leaves 4 pixels beside 986, which is not enough for the borders.
    QTest::newRow("too narrow for the borders") << QRect(0, 0, 990, 768) << false;
    // An area that starts at x = 1920 still fits; only the size counts, not the position.
    QTest::newRow("full HD on the second screen") << QRect(1920, 0, 1920, 1040) << true;
}

void TestFormMain::fitsOnScreen() {
    QFETCH(QRect, available);
    // The designed size is compared against the row's available area.
    QTEST(zema::fitsOnScreen(QSize(986, 536), available), "fits");
}

// Whatever screen the test has: maximised exactly when the designed size does not fit.
void TestFormMain::opensOnScreen() {
    Till t;
    // The primary screen's usable area, whatever machine runs the test.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const bool fits = zema::fitsOnScreen(QSize(986, 536), available);
    t.form->showOnScreen();
    QVERIFY(QTest::qWaitForWindowExposed(t.form.get()));
    // Maximised exactly when the designed size does not fit.
    QCOMPARE(t.form->isMaximized(), !fits);
    // When it fits, the window keeps the designed size. When it does not, the maximised geometry
    // must lie inside the available area.
    if (fits) QCOMPARE(t.form->size(), QSize(986, 536));
    else QTRY_VERIFY_WITH_TIMEOUT(available.contains(t.form->geometry()), 10000);
}

void TestFormMain::totalsStretchWithWindow() {
    Till t;
    QVERIFY(t.start());
    // Found by object name.
    auto* totals = t.form->findChild<QGroupBox*>("grpGrandTotal");
    // The totals box is at least 400 pixels wide at the designed size.
    QVERIFY(totals->width() >= 400);
    const int before = totals->width();
    const int panelBefore = t.form->ui.pnlTransactionTotal->width();
    t.form->resize(t.form->width() + 400, t.form->height());
    // 400 pixels more window widen both the box and the total panel by at least 150.
    QTRY_VERIFY_WITH_TIMEOUT(totals->width() >= before + 150, 10000);
    QVERIFY(t.form->ui.pnlTransactionTotal->width() >= panelBefore + 150);
    // Back at the designed size, the box shrinks to within 10 pixels of its first width.
    t.form->resize(986, 536);
    QTRY_VERIFY_WITH_TIMEOUT(totals->width() < before + 10, 10000);
    QVERIFY(totals->width() >= 400);
}

int main(int argc, char** argv) {
    // ErrorApplication is created first, so errors escaping event handlers reach the sink.
    zema::ErrorApplication app(argc, argv);
    // Every reported error is recorded for the cases to check.
    zema::ErrorApplication::setErrorSinkForTesting([](const QString& text) { g_errors << text; });
    // No printer on this till, whatever the machine has.
    qputenv("CUPS_SERVER", QByteArray("/nonexistent/zema-test-cups.sock"));
    TestFormMain test;
    // qExec runs every private slot in declaration order and returns the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form_main.moc"
