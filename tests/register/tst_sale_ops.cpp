// The open sale against real data.db files: creating, showing, switching, cancelling,
// recomputing and scanning.
#include "register_fixture.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/settings.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;

namespace {

// This is the start time of every Env. Sale fields derive from it, such as hour "09" and the
// invoice prefix "INV/20240305/090703".
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 7, 3));

// A logged-in till with a fixed clock and the operations over a fresh session.
struct Env {
    // Creates the fixture files chosen by the flags and starts the clock at kNow. When loggedIn is
    // true, it logs in and puts the same record, as JSON text, in the session.
    explicit Env(int files = TillFixture::All, bool loggedIn = true, QJsonObject login = demoLoginRecord())
        : fx(files), clock(kNow), ops(state, host) {
        if (loggedIn) {
            fx.logIn(login);
            state.edtLoginDetail = asciiJson(login);
        }
    }
    // Each helper opens its own handle to data.db, which ends when the helper returns. Reads
    // therefore see what the operations stored, and no handle is held across an operation.
    Database db() const { return fx.data(); }
    Row sale(const QString& uxid) {
        Database d = db();
        return readRow(d, tables::transaction(), "transaction_uxid", uxid);
    }
    Row line(const QString& uxid) {
        Database d = db();
        return readRow(d, tables::cart(), "cart_uxid", uxid);
    }
    int count(const QString& table, const QString& where = QString()) {
        Database d = db();
        return countRows(d, table, where);
    }
    // A sale made by transactionNew, open in the session.
    QString newSale() {
        // The sale left open after transactionNew is returned. If no sale is made, this is the one
        // open before (see newSaleSkipsTakenIdentifier).
        ops.transactionNew();
        return state.transactionUxidOpen;
    }

    TillFixture fx;
    FixedClock clock;
    SessionState state;
    RecordingHost host;
    // Declared after state and host because it is built over them. Members are built in
    // declaration order, so moving ops above them would hand it unbuilt objects.
    SaleOps ops;
};

} // namespace

class TestSaleOps : public QObject {
    Q_OBJECT
private slots:
    // creating and showing
    void newSaleRow();
    void newSaleSkipsTakenIdentifier();
    void newSaleSkipsTakenInvoiceNumber();
    void identifiersBeginWithTillNumber();
    void newSaleTax_data();
    void newSaleTax();
    void newSaleNeedsLoginAndData_data();
    void newSaleNeedsLoginAndData();
    void loadDraftBecomesTemp();
    void loadPaidSaleUntouched();
    void loadFillsScreen();
    void loadMenuRights_data();
    void loadMenuRights();
    void loadSelection_data();
    void loadSelection();
    void loadKeepsScreenWhenSaleMissing();

    // switching and cancelling
    void openParksCurrent_data();
    void openParksCurrent();
    void openUnknownCurrentDoesNotSwitch();
    void cancel_data();
    void cancel();
    void deleteRemovesPackageRows();

    // recompute
    void refreshStoresLinesAndTotals();
    void refreshPackageContents();
    void refreshTimeFields();
    void refreshPaidSaleIdempotent();
    void refreshMissingSaleMakesNewOne();
    void refreshZeroQuantityAmountDiscount();
    void refreshWritesOverMissingValues();

    // the edit path of the dialogs
    void editStoresWriteWithRecompute_data();
    void editStoresWriteWithRecompute();
    void editFailureStoresNothing_data();
    void editFailureStoresNothing();
    void editWithoutSale_data();
    void editWithoutSale();

    // settings and start-up
    void settingsRead_data();
    void settingsRead();
    void settingsReadReopensSale();
    void settingsReadNotADatabase();

    // scanning
    void scanFirstAndSecond();
    void scanListFollowsFile_data();
    void scanListFollowsFile();
    void scanSkipsTakenLineIdentifier();
    void packageContentSkipsTakenIdentifier();
    void scanDiscountGrows_data();
    void scanDiscountGrows();
    void scanReplacesManualDiscount();
    void scanNotFound_data();
    void scanNotFound();
    void scanExactCodes_data();
    void scanExactCodes();
    void scanNewestProductWins();
    void scanPaidSaleIgnored();
    void scanFollowsSettingsFile();
    void scanWithoutDataFile();
    void scanStopsWhenDisplayFails();
    void scanFailureStoresNothing_data();
    void scanFailureStoresNothing();
    void scanPaidSaleShown();
    void scanNotADatabase();

    void logoutClearsLogin();
    void emptySalesTables();
    void droppedErrorsLogged_data();
    void droppedErrorsLogged();
};

// ---------------------------------------------------------------- creating and showing

void TestSaleOps::newSaleRow() {
    // The identifier is TRS plus six drawn digits plus the timestamp. The code is T plus the same
    // digits and timestamp, and the invoice is INV/date/time plus four digits.
    Env e;
    const QString uxid = e.newSale();
    const QString ts = QString::number(timestampOf(kNow));
    // The six digits are captured so the transaction_code check can require the same ones.
    const QRegularExpressionMatch m = QRegularExpression("^TRS(\\d{6})" + ts + "$").match(uxid);
    QVERIFY2(m.hasMatch(), qPrintable(uxid));
    const Row s = e.sale(uxid);
    QCOMPARE(s.text("transaction_code"), "T" + m.captured(1) + ts);
    QVERIFY2(QRegularExpression("^INV/20240305/090703\\d{4}$").match(s.text("transaction_number")).hasMatch(),
             qPrintable(s.text("transaction_number")));
    QCOMPARE(s.text("transaction_type"), QString("SELL"));
    QCOMPARE(s.text("transaction_status"), QString("TEMP"));
    QCOMPARE(s.text("transaction_worker_type"), QString("CASHIER"));
    QCOMPARE(s.text("transaction_worker_uxid"), QString("WRK000001"));
    QCOMPARE(s.text("transaction_worker_realname"), QString("Siti Rahayu"));
    QCOMPARE(s.text("transaction_hour"), QString("09"));
    QCOMPARE(s.text("transaction_day"), QString("05"));
    QCOMPARE(s.text("transaction_month"), QString("03"));
    QCOMPARE(s.text("transaction_year"), QString("2024"));
    QCOMPARE(s.integer("transaction_timestamp"), qint64(timestampOf(kNow)));
    QCOMPARE(s.text("transaction_discount_type"), QString("PERCENTAGE"));
    QCOMPARE(s.text("transaction_payment_type"), QString("CASH"));
    QCOMPARE(s.text("transaction_payment_status"), QString("UNPAID"));
    QCOMPARE(s.text("transaction_payment_cashbox_name"), QString("KAS"));
    QCOMPARE(s.text("transaction_date_fixed"), QString("0"));
    QCOMPARE(s.text("transaction_shipping_dropship"), QString("0"));
    QCOMPARE(s.text("transaction_shipping_map_latitude"), QString("0"));
    QCOMPARE(s.text("transaction_latitude"), QString("0"));
    QCOMPARE(s.text("transaction_draft_name"), QString(""));
    QCOMPARE(s.real("transaction_total"), 0.0);
    // Open, remembered, shown, and the upload check scheduled.
    QCOMPARE(e.fx.settings().text(key::transactionUxidOpen), uxid);
    // The caption is "ZEMA - " plus the logged-in worker's name.
    QCOMPARE(e.ops.screen().caption, QString("ZEMA - Siti Rahayu"));
    QCOMPARE(e.ops.screen().cancelCaption, QString("REFRESH"));
    // One upload-timer start per transactionNew.
    QCOMPARE(e.host.uploadTimer, 1);
    QCOMPARE(e.state.edtTransactionStatus, QString("TEMP"));
    // Two sales made in the same second still differ.
    QVERIFY(e.newSale() != uxid);
}

// Six-digit draws in order, the last one repeated; the four-digit ones (invoice number) count up.
struct Draws {
    // Replaces the digit source for the object's lifetime. Six-digit requests take the list in
    // order and then repeat its last entry; any other length gets a counter zero-padded to that
    // length, e.g. n = 4 gives "0000", "0001"….
    explicit Draws(QStringList six) {
        auto left = std::make_shared<QStringList>(std::move(six));
        auto four = std::make_shared<int>(0);
        // The lambda owns the list and counter through shared pointers, so every copy of it draws
        // from the same state.
        setRandomDigitsForTesting([left, four](int n) {
            if (n != 6) return QStringLiteral("%1").arg((*four)++, n, 10, QLatin1Char('0'));
            return left->size() > 1 ? left->takeFirst() : left->first();
        });
    }
    // An empty function puts the normal digit source back when the object goes away.
    ~Draws() { setRandomDigitsForTesting({}); }
};

void TestSaleOps::newSaleSkipsTakenIdentifier() {
    Env e;
    const QString ts = QString::number(timestampOf(kNow));
    {
        // The first sale takes 123456. The second draws 123456 again, taken in the same second, so
        // it draws once more and gets 654321.
        Draws draws({"123456", "123456", "654321"});
        QCOMPARE(e.newSale(), "TRS123456" + ts);
        // The same draw in the same second: drawn again, not merged into the first sale.
        QCOMPARE(e.newSale(), "TRS654321" + ts);
        QCOMPARE(e.sale("TRS654321" + ts).text("transaction_code"), "T654321" + ts);
        QCOMPARE(e.count("table_transaction"), 2);
    }
    {
        // Only taken identifiers: no sale is made, the open one stays.
        Draws draws({"123456"});
        QCOMPARE(e.newSale(), "TRS654321" + ts);
        QCOMPARE(e.count("table_transaction"), 2);
    }
}

void TestSaleOps::newSaleSkipsTakenInvoiceNumber() {
    Env e;
    // The second sale of the second draws the first one's invoice digits again.
    const auto order = std::make_shared<QStringList>(QStringList{"111111", "4242", "222222", "4242", "333333", "5151"});
    setRandomDigitsForTesting([order](int n) { return order->isEmpty() ? QString(n, u'9') : order->takeFirst(); });
    const QString first = e.newSale();
    const QString second = e.newSale();
    // The hook is cleared before the first QCOMPARE, because a failing QCOMPARE returns at once
    // and would leave the hook in place.
    setRandomDigitsForTesting({});
    const QString ts = QString::number(timestampOf(kNow));
    QCOMPARE(first, "TRS111111" + ts);
    QCOMPARE(second, "TRS333333" + ts);
    QCOMPARE(e.sale(first).text("transaction_number"), QString("INV/20240305/0907034242"));
    QCOMPARE(e.sale(second).text("transaction_number"), QString("INV/20240305/0907035151"));
}

void TestSaleOps::identifiersBeginWithTillNumber() {
    Env e;
    // With till number 42, every six-digit part becomes "42" plus four drawn digits, and the
    // invoice's last four become "42" plus two.
    e.fx.settings().setText(key::tillNumber, "42");
    {
        Database db = e.db();
        insertProduct(db, "PRD-KOPI", "KOPI01", "Kopi Kapal Api 165g", 12500, 10000);
        insertProduct(db, "PRD-PAKET", "PAKET", "Paket Sarapan", 30000, 25000);
        // Makes PRD-PAKET a package, so scanning PAKET creates a content row for PRD-A.
        db.exec("UPDATE table_product SET product_type = 'PACK' WHERE product_uxid = 'PRD-PAKET'");
        insertPackItem(db, "PRD-PAKET", "PRD-A", "Mie Instan", 3);
    }
    const QString ts = QString::number(timestampOf(kNow));
    const QString sale = e.newSale();
    QVERIFY2(QRegularExpression("^TRS42\\d{4}" + ts + "$").match(sale).hasMatch(), qPrintable(sale));
    QCOMPARE(e.sale(sale).text("transaction_code"), "T" + sale.mid(3));
    const QString number = e.sale(sale).text("transaction_number");
    QVERIFY2(QRegularExpression("^INV/20240305/09070342\\d{2}$").match(number).hasMatch(), qPrintable(number));
    e.ops.cartAddProductCode("KOPI01");
    const QString line = e.state.cartUxidSelected;
    QVERIFY2(QRegularExpression("^CRT42\\d{4}" + ts + "$").match(line).hasMatch(), qPrintable(line));
    // The token repeats the line identifier's suffix after "TOK".
    QCOMPARE(e.line(line).text("cart_token"), "TOK" + line.mid(3));
    e.ops.cartAddProductCode("PAKET");
    const QString pack = e.state.cartUxidSelected;
    Database d = e.db();
    Statement st = d.prepare("SELECT cart_uxid, cart_token FROM table_cart WHERE cart_parent_uxid = ?");
    st.bindText(1, pack);
    QVERIFY(st.step());
    // A content row's uxid and token are the parent's uxid followed by the till's digits.
    QVERIFY2(QRegularExpression("^" + pack + "42\\d{4}$").match(st.columnText(0)).hasMatch(),
             qPrintable(st.columnText(0)));
    QVERIFY2(QRegularExpression("^" + pack + "42\\d{4}$").match(st.columnText(1)).hasMatch(),
             qPrintable(st.columnText(1)));
}

void TestSaleOps::newSaleTax_data() {
    // The flag and percent arrive as JSON values, text or number; "expected" is the stored tax
    // percent and "label" the screen text.
    QTest::addColumn<QJsonValue>("enable");
    QTest::addColumn<QJsonValue>("percent");
    QTest::addColumn<double>("expected");
    QTest::addColumn<QString>("label");
    QTest::newRow("enabled") << QJsonValue("1") << QJsonValue("10") << 10.0 << "10 %";
    QTest::newRow("enabled, number") << QJsonValue("1") << QJsonValue(11) << 11.0 << "11 %";
    QTest::newRow("disabled") << QJsonValue("0") << QJsonValue("10") << 0.0 << "";
    // An undefined flag means the key is absent: no tax, and the tax label is hidden.
    QTest::newRow("missing flag") << QJsonValue(QJsonValue::Undefined) << QJsonValue("10") << 0.0 << "";
}

void TestSaleOps::newSaleTax() {
    QFETCH(QJsonValue, enable);
    QFETCH(QJsonValue, percent);
    QFETCH(double, expected);
    QFETCH(QString, label);
    QJsonObject login = demoLoginRecord();
    // The key is removed first so the undefined row really lacks it, instead of keeping the demo
    // record's value.
    login.remove("login_tax_enable");
    if (!enable.isUndefined()) login["login_tax_enable"] = enable;
    login["login_tax_percent"] = percent;
    Env e(TillFixture::All, true, login);
    const QString uxid = e.newSale();
    QCOMPARE(e.sale(uxid).real("transaction_tax_percent"), expected);
    QCOMPARE(e.ops.screen().taxInfoVisible, !label.isEmpty());
    QCOMPARE(e.ops.screen().taxInfo, label);
}

// Three states in which transactionNew cannot make a sale: no login text, login text that is not
// JSON, and no data.db.
void TestSaleOps::newSaleNeedsLoginAndData_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("login");
    QTest::newRow("no login record") << int(TillFixture::All) << QString();
    QTest::newRow("login record not JSON") << int(TillFixture::All) << QString("{not json");
    QTest::newRow("no data.db") << int(TillFixture::Template | TillFixture::Master) << asciiJson(demoLoginRecord());
}

void TestSaleOps::newSaleNeedsLoginAndData() {
    QFETCH(int, files);
    QFETCH(QString, login);
    Env e(files, false);
    e.state.edtLoginDetail = login;
    e.ops.transactionNew(); // quietly does nothing
    QCOMPARE(e.state.transactionUxidOpen, QString());
    if (files & TillFixture::Data) QCOMPARE(e.count("table_transaction"), 0);
    else QVERIFY(!QFile::exists("data.db"));
    // The upload timer is started even though no sale was made.
    QCOMPARE(e.host.uploadTimer, 1);
}

void TestSaleOps::loadDraftBecomesTemp() {
    Env e;
    {
        Database db = e.db();
        // The stored worker differs from the logged-in WRK000001 (see loadPaidSaleUntouched), so
        // the checks show the load rewrote it.
        insertSale(db, {.uxid = "TRS1", .status = "DRAFT", .total = 5000, .draftName = "Meja 3"});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionLoad();
    const Row s = e.sale("TRS1");
    QCOMPARE(s.text("transaction_status"), QString("TEMP"));
    QCOMPARE(s.text("transaction_worker_uxid"), QString("WRK000001"));
    QCOMPARE(s.text("transaction_worker_realname"), QString("Siti Rahayu"));
    QCOMPARE(s.text("transaction_draft_name"), QString("Meja 3"));
    // The window keeps the status as it was read.
    QCOMPARE(e.state.edtTransactionStatus, QString("DRAFT"));
    QCOMPARE(e.fx.settings().text(key::transactionUxidOpen), QString("TRS1"));
}

// A paid sale is left as stored, and the screen closes every edit: caption TUTUP, pay and draft
// disabled, only the receipt menu on.
void TestSaleOps::loadPaidSaleUntouched() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1", .status = "OK", .total = 5000});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1", .code = "A", .price = 5000});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionLoad();
    const Row s = e.sale("TRS1");
    QCOMPARE(s.text("transaction_status"), QString("OK"));
    QCOMPARE(s.text("transaction_worker_uxid"), QString("WRK-OTHER"));
    const SaleScreen& sc = e.ops.screen();
    QCOMPARE(sc.cancelCaption, QString("TUTUP"));
    QVERIFY(!sc.payEnabled);
    QVERIFY(!sc.saveDraftEnabled);
    QVERIFY(sc.menu.receipt);
    QVERIFY(!sc.menu.customerPick && !sc.menu.customerClear && !sc.menu.productPick && !sc.menu.tax &&
            !sc.menu.discount && !sc.menu.shippingCost);
    QVERIFY(e.state.openSalePaid());
}

void TestSaleOps::loadFillsScreen() {
    Env e;
    {
        Database db = e.db();
        SaleFields s{.uxid = "TRS1",
                     .discountType = "PERCENTAGE",
                     .discountValue = 5,
                     .taxPercent = 10,
                     .shippingCost = 15000,
                     .customerName = "Bu Ani"};
        insertSale(db, s);
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "C1",
                        .code = "KOPI",
                        .name = "Kopi Bubuk",
                        .amount = 2,
                        .price = 12500,
                        .discountType = "PERCENTAGE",
                        .discountValue = 10});
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "C2",
                        .code = "GULA",
                        .name = "Gula 1kg",
                        .amount = 1.5,
                        .price = 1000000,
                        .discountType = "MONEY",
                        .discountValue = 5000});
        insertLine(db,
                   {.saleUxid = "TRS1", .cartUxid = "C3", .code = "TEH", .name = "Teh", .amount = 1, .price = 3000});
        // Content rows of packages and lines of other sales are not listed.
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1X", .code = "X", .group = "PACK", .parentUxid = "C1"});
        insertLine(db, {.saleUxid = "TRS2", .cartUxid = "C9", .code = "Y"});
        Statement st = db.prepare("UPDATE table_transaction SET transaction_customer_realname = ?, "
                                  "transaction_shipping_address1 = ?, transaction_shipping_address5 = ?");
        st.bindText(1, "Bu Ani").bindText(2, "Jl. Kenanga 5").bindText(3, "Bandung");
        st.execute();
    }
    // The refresh stores line and sale totals before the load reads them for the screen.
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();
    e.ops.transactionLoad();
    const SaleScreen& sc = e.ops.screen();
    QCOMPARE(int(sc.rows.size()), 3);
    const CartListRow& r1 = sc.rows[0];
    // Amounts use dots for thousands and a comma for decimals. A percent discount reads "10 %",
    // and 2 × 12 500 less 10 % = 22 500.
    QCOMPARE(QStringList({r1.no, r1.code, r1.name, r1.price, r1.amount, r1.discount, r1.total}),
             QStringList({"1", "KOPI", "Kopi Bubuk", "12.500", "2", "10 %", "22.500"}));
    const CartListRow& r2 = sc.rows[1];
    // 1.5 reads "1,50"; 1.5 × 1 000 000 − 5 000 = 1 495 000, and an amount discount reads as a
    // plain number.
    QCOMPARE(QStringList({r2.no, r2.price, r2.amount, r2.discount, r2.total}),
             QStringList({"2", "1.000.000", "1,50", "5.000", "1.495.000"}));
    QCOMPARE(sc.rows[2].discount, QString(""));
    QCOMPARE(sc.rows[2].cartUxid, QString("C3"));
    // 22 500 + 1 495 000 + 3 000 = 1 520 500; discount 5 % = 76 025; tax 10 % = 152 050.
    QCOMPARE(sc.subTotal, QString("1.520.500"));
    QCOMPARE(sc.discountPrice, QString("76.025"));
    QVERIFY(sc.discountInfoVisible);
    QCOMPARE(sc.discountInfo, QString("5 %"));
    QCOMPARE(sc.taxValue, QString("152.050"));
    QCOMPARE(sc.taxInfo, QString("10 %"));
    QCOMPARE(sc.shippingCost, QString("15.000"));
    // 1 520 500 − 76 025 + 152 050 + 15 000 = 1 611 525.
    QCOMPARE(sc.grandTotal, QString("1.611.525"));
    QCOMPARE(sc.customerCaption, QString("Customer : Bu Ani "));
    QCOMPARE(sc.addressLines[0], QString("Jl. Kenanga 5"));
    QCOMPARE(sc.addressLines[4], QString("Bandung"));
    QCOMPARE(sc.dateText, QString("05/03/2024"));
    QCOMPARE(sc.cancelCaption, QString("BATALKAN"));
    QVERIFY(sc.payEnabled && sc.saveDraftEnabled);

    // An amount discount on the sale hides the percent label; empty fields when nothing applies.
    {
        Database db = e.db();
        // The sale's discount value is still 5, now taken as an amount, so "5" is shown. A zero
        // tax and zero shipping show as empty text.
        db.exec("UPDATE table_transaction SET transaction_discount_type = 'MONEY', transaction_tax_percent = 0, "
                "transaction_shipping_cost = 0");
    }
    e.ops.transactionRefresh();
    e.ops.transactionLoad();
    QVERIFY(!e.ops.screen().discountInfoVisible);
    QCOMPARE(e.ops.screen().discountPrice, QString("5"));
    QVERIFY(!e.ops.screen().taxInfoVisible);
    QCOMPARE(e.ops.screen().taxValue, QString(""));
    QCOMPARE(e.ops.screen().shippingCost, QString(""));
}

void TestSaleOps::loadMenuRights_data() {
    QTest::addColumn<QString>("discountRight");
    QTest::addColumn<QString>("printRight");
    // Only the text "1" grants a right; "0" and "" both refuse it.
    QTest::newRow("both") << "1"
                          << "1";
    QTest::newRow("none") << "0"
                          << "0";
    QTest::newRow("discount only") << "1"
                                   << "";
}

void TestSaleOps::loadMenuRights() {
    QFETCH(QString, discountRight);
    QFETCH(QString, printRight);
    QJsonObject login = demoLoginRecord();
    login["login_rights_change_discount"] = discountRight;
    login["login_print_before_save_enable"] = printRight;
    Env e(TillFixture::All, true, login);
    e.newSale();
    const MenuState& m = e.ops.screen().menu;
    QCOMPARE(m.discount, discountRight == "1");
    QCOMPARE(m.receipt, printRight == "1");
    QVERIFY(m.customerPick && m.customerClear && m.productPick && m.tax && m.shippingCost);
}

void TestSaleOps::loadSelection_data() {
    // The selection stays only if it names a line of the sale; otherwise the last line is chosen
    // and its code highlighted.
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expectedSelected");
    QTest::addColumn<QString>("highlight");
    QTest::newRow("remembered line") << "C1"
                                     << "C1"
                                     << "KOPI";
    QTest::newRow("nothing remembered: last line") << ""
                                                   << "C2"
                                                   << "GULA";
    QTest::newRow("unknown line: last line") << "C77"
                                             << "C2"
                                             << "GULA";
}

void TestSaleOps::loadSelection() {
    QFETCH(QString, selected);
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1", .code = "KOPI"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C2", .code = "GULA"});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.state.cartUxidSelected = selected;
    e.ops.transactionLoad();
    QTEST(e.state.cartUxidSelected, "expectedSelected");
    QTEST(e.ops.screen().highlightCode, "highlight");
}

void TestSaleOps::loadKeepsScreenWhenSaleMissing() {
    Env e;
    const QString uxid = e.newSale();
    QCOMPARE(e.ops.screen().caption, QString("ZEMA - Siti Rahayu"));
    e.state.cartUxidSelected = "C1";
    e.state.transactionUxidOpen = "TRS-GONE";
    // The sale named in the session has no row, yet the settings still record that name
    // afterwards.
    e.ops.transactionLoad();
    // The window keeps what it showed, but the empty list clears the selection.
    QCOMPARE(e.ops.screen().caption, QString("ZEMA - Siti Rahayu"));
    QCOMPARE(e.state.edtTransactionStatus, QString("TEMP"));
    QCOMPARE(e.state.cartUxidSelected, QString());
    QCOMPARE(e.fx.settings().text(key::transactionUxidOpen), QString("TRS-GONE"));
    QVERIFY(!uxid.isEmpty());
}

// ---------------------------------------------------------------- switching and cancelling

void TestSaleOps::openParksCurrent_data() {
    // Decides how the open sale is parked when another one opens. With no queue name, the draft
    // name is the sale's invoice number.
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("draftName");
    QTest::addColumn<QString>("expectedStatus");
    QTest::addColumn<QString>("expectedName");
    QTest::newRow("lines, no queue name: parked under the invoice number") << "TEMP" << 25000.0 << ""
                                                                           << "DRAFT"
                                                                           << "INV/20240101/0000001234";
    QTest::newRow("lines, queue name kept") << "TEMP" << 25000.0 << "Meja 3"
                                            << "DRAFT"
                                            << "Meja 3";
    // TRSCUR has no cart rows in any data row, so parking follows transaction_total alone; a total
    // of 0 leaves it TEMP and unnamed.
    QTest::newRow("empty sale stays TEMP, not queued") << "TEMP" << 0.0 << ""
                                                       << "TEMP"
                                                       << "";
    QTest::newRow("paid sale untouched") << "OK" << 25000.0 << ""
                                         << "OK"
                                         << "";
}

void TestSaleOps::openParksCurrent() {
    QFETCH(QString, status);
    QFETCH(double, total);
    QFETCH(QString, draftName);
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRSCUR", .status = status, .total = total, .draftName = draftName});
        insertSale(db, {.uxid = "TRSQUE", .status = "DRAFT", .total = 9000, .draftName = "Pak Joko"});
        // 3 × 3 000 = 9 000, which matches TRSQUE's stored total, so its total reads 9 000 after
        // opening either way.
        insertLine(db, {.saleUxid = "TRSQUE", .cartUxid = "CQ", .code = "A", .amount = 3, .price = 3000});
    }
    e.state.transactionUxidOpen = "TRSCUR";
    e.ops.transactionOpen("TRSQUE");
    const Row cur = e.sale("TRSCUR");
    QTEST(cur.text("transaction_status"), "expectedStatus");
    QTEST(cur.text("transaction_draft_name"), "expectedName");
    QCOMPARE(e.state.transactionUxidOpen, QString("TRSQUE"));
    const Row opened = e.sale("TRSQUE");
    QCOMPARE(opened.text("transaction_status"), QString("TEMP"));
    QCOMPARE(opened.text("transaction_worker_uxid"), QString("WRK000001"));
    QCOMPARE(opened.real("transaction_total"), 9000.0);
    QCOMPARE(int(e.ops.screen().rows.size()), 1);
    QCOMPARE(e.fx.settings().text(key::transactionUxidOpen), QString("TRSQUE"));
}

void TestSaleOps::openUnknownCurrentDoesNotSwitch() {
    Env e;
    {
        Database db = e.db();
        // The current sale has no row, so the open stops before switching: the session keeps its
        // name and TRSQUE stays DRAFT.
        insertSale(db, {.uxid = "TRSQUE", .status = "DRAFT", .total = 9000});
    }
    e.state.transactionUxidOpen = "TRS-NOT-THERE";
    e.ops.transactionOpen("TRSQUE");
    QCOMPARE(e.state.transactionUxidOpen, QString("TRS-NOT-THERE"));
    QCOMPARE(e.sale("TRSQUE").text("transaction_status"), QString("DRAFT"));
}

void TestSaleOps::cancel_data() {
    // "answer" is what the host's question returns, "asks" whether one was asked, "removed"
    // whether the sale's rows were deleted, and "renewed" whether a new sale opened.
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("withLines");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("renewed");
    QTest::newRow("lines, Yes") << "TEMP" << true << true << true << true << true;
    QTest::newRow("lines, Cancel") << "TEMP" << true << false << true << false << false;
    // A sale without lines gets the REFRESH caption and is left in the file unasked, while a new
    // sale opens.
    QTest::newRow("empty sale: REFRESH without asking") << "TEMP" << false << false << false << false << true;
    // A paid sale gets the TUTUP caption: it is kept without asking and a new sale opens.
    QTest::newRow("paid sale: TUTUP keeps it") << "OK" << true << false << false << false << true;
}

void TestSaleOps::cancel() {
    QFETCH(QString, status);
    QFETCH(bool, withLines);
    QFETCH(bool, answer);
    QFETCH(bool, removed);
    QFETCH(bool, renewed);
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1", .status = status});
        if (withLines) {
            insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1", .code = "P", .productType = "PACK"});
            insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1X", .group = "PACK", .parentUxid = "C1"});
        }
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionLoad();
    // This snapshot proves that answering Cancel leaves the sales table exactly as it was.
    const QStringList before = [&] {
        Database d = e.db();
        return dumpTable(d, "table_transaction");
    }();
    e.host.answer = answer;
    e.ops.cancelSale();
    QTEST(!e.host.questions.isEmpty(), "asks");
    if (!e.host.questions.isEmpty()) QCOMPARE(e.host.questions, QStringList{"Yakin ingin MEMBATALKAN transaksi ?"});
    QCOMPARE(e.count("table_transaction", "transaction_uxid = 'TRS1'") == 0, removed);
    // The content row C1X also carries TRS1, so it must be gone whenever the sale is removed.
    QCOMPARE(e.count("table_cart", "cart_transaction_uxid = 'TRS1'") == 0, removed || !withLines);
    QCOMPARE(e.state.transactionUxidOpen != "TRS1", renewed);
    if (renewed) {
        // The scan timer starts once when the new sale opens.
        QCOMPARE(e.host.scanTimer, 1);
        QVERIFY(e.ops.screen().rows.empty());
        QCOMPARE(e.ops.screen().cancelCaption, QString("REFRESH"));
        if (!removed) QCOMPARE(e.sale("TRS1").text("transaction_status"), status);
    } else {
        Database d = e.db();
        QCOMPARE(dumpTable(d, "table_transaction"), before);
        QCOMPARE(e.host.scanTimer, 0);
    }
}

void TestSaleOps::deleteRemovesPackageRows() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1"});
        insertSale(db, {.uxid = "TRS2"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1X", .group = "PACK", .parentUxid = "C1"});
        insertLine(db, {.saleUxid = "TRS2", .cartUxid = "C2"});
    }
    // The sale, its line and the line's content row go; TRS2 and its line C2 stay.
    e.ops.transactionDelete("TRS1");
    QCOMPARE(e.count("table_transaction"), 1);
    QCOMPARE(e.count("table_cart"), 1);
    QCOMPARE(e.line("C2").text("cart_uxid"), QString("C2"));
}

// ---------------------------------------------------------------- recompute

void TestSaleOps::refreshStoresLinesAndTotals() {
    // Worked sale: C1 is 3 × 10 000 = 30 000 with weight 3 × 200 = 600. C2 is 2 × 10 000 less 10 %
    // = 18 000. C3 is 4 × 13 000 − 2 000 = 50 000, at 500 per unit.
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1",
                        .discountType = "PERCENTAGE",
                        .discountValue = 10,
                        .taxPercent = 10,
                        .shippingCost = 15000,
                        .cashPay = 120000,
                        .customerName = "Bu Ani"});
        insertLine(
            db, {.saleUxid = "TRS1", .cartUxid = "C1", .amount = 3, .price = 10000, .basePrice = 7000, .weight = 200});
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "C2",
                        .amount = 2,
                        .price = 10000,
                        .basePrice = 8000,
                        .discountType = "PERCENTAGE",
                        .discountValue = 10});
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "C3",
                        .amount = 4,
                        .price = 13000,
                        .basePrice = 10000,
                        .weight = 50,
                        .discountType = "MONEY",
                        .discountValue = 2000});
        // A content row carries no money and stays out of every total.
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "CX", .amount = 5, .price = 99999, .group = "PACK"});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();

    const Row c1 = e.line("C1");
    QCOMPARE(c1.real("cart_weight"), 600.0);
    QCOMPARE(c1.real("cart_sale_value"), 30000.0);
    QCOMPARE(c1.real("cart_base_total"), 21000.0);
    QCOMPARE(c1.real("cart_sale_total"), 30000.0);
    QCOMPARE(c1.real("cart_profit"), 9000.0);
    // The line takes the sale's customer and the sale's worker; here that is the worker insertSale
    // stored, not the logged-in one.
    QCOMPARE(c1.text("cart_customer_realname"), QString("Bu Ani"));
    QCOMPARE(c1.text("cart_worker_uxid"), QString("WRK-OTHER"));
    QCOMPARE(c1.text("cart_status"), QString("TEMP"));
    const Row c2 = e.line("C2");
    QCOMPARE(c2.real("cart_discount_price_unit"), 1000.0);
    QCOMPARE(c2.real("cart_discount_price_total"), 2000.0);
    QCOMPARE(c2.real("cart_sale_total"), 18000.0);
    const Row c3 = e.line("C3");
    QCOMPARE(c3.real("cart_discount_price_unit"), 500.0);
    QCOMPARE(c3.real("cart_sale_total"), 50000.0);
    QCOMPARE(e.line("CX").real("cart_sale_total"), 0.0);

    // V = 30 000 + 18 000 + 50 000 = 98 000
    const Row s = e.sale("TRS1");
    QCOMPARE(s.real("transaction_value"), 98000.0);
    // The weight is 600 + 0 + 4 × 50 = 800. The profit is 9 000 + (18 000 − 16 000) + (50 000 − 40
    // 000).
    QCOMPARE(s.real("transaction_weight"), 800.0);
    QCOMPARE(s.real("transaction_profit"), 9000.0 + 2000.0 + 10000.0);
    // Both are 10 % of 98 000; the total is 98 000 − 9 800 + 9 800 + 15 000 = 113 000, leaving 7
    // 000 change of 120 000.
    QCOMPARE(s.real("transaction_discount_price"), 9800.0);
    QCOMPARE(s.real("transaction_tax_value"), 9800.0);
    QCOMPARE(s.real("transaction_total"), 98000.0 - 9800.0 + 9800.0 + 15000.0);
    QCOMPARE(s.real("transaction_cash_change"), 120000.0 - 113000.0);
    QCOMPARE(e.fx.settings().text(key::transactionUxidOpen), QString("TRS1"));
}

void TestSaleOps::refreshPackageContents() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1", .customerName = "Bu Ani"});
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "CPK",
                        .productUxid = "PRD-PAKET",
                        .code = "PAKET",
                        .amount = 2,
                        .price = 30000,
                        .productType = "PACK"});
        insertPackItem(db, "PRD-PAKET", "PRD-A", "Mie Instan", 3);
        insertPackItem(db, "PRD-PAKET", "PRD-B", "Telur", 1);
        insertPackItem(db, "PRD-OTHER", "PRD-C", "Lain", 7);
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();
    // 2 packages give 2 × 3 = 6 Mie Instan and 2 × 1 = 2 Telur; PRD-OTHER's item is on no line, so
    // two content rows.
    QCOMPARE(e.count("table_cart", "cart_group = 'PACK'"), 2);
    auto content = [&](const QString& item) {
        Database d = e.db();
        Statement st = d.prepare("SELECT * FROM table_cart WHERE cart_parent_uxid = 'CPK' AND cart_product_uxid = ?");
        st.bindText(1, item);
        // An empty Row is returned when no such content row exists.
        if (!st.step()) return Row();
        return Row(tables::cart(), st);
    };
    Row a = content("PRD-A");
    QCOMPARE(a.real("cart_amount"), 6.0);
    QCOMPARE(content("PRD-B").real("cart_amount"), 2.0);
    QCOMPARE(a.text("cart_group"), QString("PACK"));
    QCOMPARE(a.text("cart_transaction_uxid"), QString("TRS1"));
    QCOMPARE(a.text("cart_product_code"), QString("PRD-A"));
    QCOMPARE(a.text("cart_product_name"), QString("Mie Instan"));
    QCOMPARE(a.text("cart_product_unit"), QString("PCS"));
    QCOMPARE(a.text("cart_product_type"), QString("ITEM"));
    QCOMPARE(a.text("cart_detail"), QString("Penjualan Produk Paket"));
    QCOMPARE(a.text("cart_flow"), QString("OUT"));
    QCOMPARE(a.text("cart_type"), QString("SELL"));
    QCOMPARE(a.text("cart_discount_type"), QString("PERCENTAGE"));
    QCOMPARE(a.text("cart_manual_edit"), QString("0"));
    QCOMPARE(a.real("cart_sale_total"), 0.0);
    // uxid and token are the parent uxid followed by six digits.
    QVERIFY(QRegularExpression("^CPK\\d{6}$").match(a.text("cart_uxid")).hasMatch());
    QVERIFY(QRegularExpression("^CPK\\d{6}$").match(a.text("cart_token")).hasMatch());
    // Copied from the package line as it was read: not yet recomputed, so no customer yet.
    QCOMPARE(a.text("cart_customer_realname"), QString(""));
    const QString aUxid = a.text("cart_uxid");

    // Raised to 3: the same rows follow, and the customer of the previous recompute arrives.
    {
        Database db = e.db();
        db.exec("UPDATE table_cart SET cart_amount = 3 WHERE cart_uxid = 'CPK'");
    }
    // Raised to 3: the same rows are updated in place, giving 9 and 3. The customer arrives
    // because CPK itself was recomputed in the first refresh.
    e.ops.transactionRefresh();
    QCOMPARE(e.count("table_cart", "cart_group = 'PACK'"), 2);
    a = content("PRD-A");
    QCOMPARE(a.text("cart_uxid"), aUxid);
    QCOMPARE(a.real("cart_amount"), 9.0);
    QCOMPARE(content("PRD-B").real("cart_amount"), 3.0);
    QCOMPARE(a.text("cart_customer_realname"), QString("Bu Ani"));
    QCOMPARE(a.text("cart_day"), QString("05"));
    // Totals read only the sale's own lines.
    QCOMPARE(e.sale("TRS1").real("transaction_value"), 90000.0);
}

void TestSaleOps::refreshTimeFields() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRSPAID", .status = "OK"});
        insertSale(db, {.uxid = "TRSOPEN"});
        insertLine(db, {.saleUxid = "TRSPAID", .cartUxid = "CP", .price = 1000});
        insertLine(db, {.saleUxid = "TRSOPEN", .cartUxid = "CO", .price = 1000});
    }
    const QDateTime later(QDate(2024, 12, 31), QTime(23, 59, 58));
    // The clock is moved far from the stored time, so a kept time and a new one cannot be
    // confused.
    e.clock.set(later);
    // Each sale is refreshed while it is the open one.
    for (const QString& uxid : {QString("TRSPAID"), QString("TRSOPEN")}) {
        e.state.transactionUxidOpen = uxid;
        e.ops.transactionRefresh();
    }
    const Row paid = e.sale("TRSPAID");
    QCOMPARE(QStringList({paid.text("transaction_hour"), paid.text("transaction_day"), paid.text("transaction_month"),
                          paid.text("transaction_year")}),
             QStringList({"08", "01", "01", "2024"}));
    QCOMPARE(paid.integer("transaction_timestamp"), qint64(1704070800));
    QCOMPARE(e.line("CP").integer("cart_timestamp"), qint64(1704070800));
    QCOMPARE(e.line("CP").text("cart_status"), QString("OK"));
    const Row open = e.sale("TRSOPEN");
    QCOMPARE(QStringList({open.text("transaction_hour"), open.text("transaction_day"), open.text("transaction_month"),
                          open.text("transaction_year")}),
             QStringList({"23", "31", "12", "2024"}));
    QCOMPARE(open.integer("transaction_timestamp"), qint64(timestampOf(later)));
    QCOMPARE(e.line("CO").text("cart_hour"), QString("23"));
}

void TestSaleOps::refreshPaidSaleIdempotent() {
    Env e;
    {
        Database db = e.db();
        // Tax, cash, an amount discount on a package line, and a content item: every kind of
        // computed field is present.
        insertSale(db, {.uxid = "TRS1", .status = "OK", .taxPercent = 11, .cashPay = 50000});
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "C1",
                        .productUxid = "PRD-PAKET",
                        .amount = 2,
                        .price = 7000,
                        .discountType = "MONEY",
                        .discountValue = 300,
                        .productType = "PACK"});
        insertPackItem(db, "PRD-PAKET", "PRD-A", "Mie", 3);
    }
    e.state.transactionUxidOpen = "TRS1";
    // Content rows follow their package line one recompute later.
    e.ops.transactionRefresh();
    e.ops.transactionRefresh();
    Database db = e.db();
    const QStringList sales = dumpTable(db, "table_transaction");
    const QStringList lines = dumpTable(db, "table_cart");
    // The handle is closed before the third refresh and reopened for the compare, so the operation
    // works on the file alone.
    db.close();
    // Three days later a paid sale keeps its time, so the third refresh must leave both tables
    // byte for byte.
    e.clock.set(kNow.addDays(3));
    e.ops.transactionRefresh();
    db.open(e.fx.file("data.db"));
    QCOMPARE(dumpTable(db, "table_transaction"), sales);
    QCOMPARE(dumpTable(db, "table_cart"), lines);
}

void TestSaleOps::refreshMissingSaleMakesNewOne() {
    Env e;
    e.state.transactionUxidOpen = "TRS-GONE";
    // The open sale has no row, so the refresh makes a new sale, opens it and records it in the
    // settings.
    e.ops.transactionRefresh();
    QVERIFY(e.state.transactionUxidOpen.startsWith("TRS"));
    QVERIFY(e.state.transactionUxidOpen != "TRS-GONE");
    QCOMPARE(e.count("table_transaction"), 1);
    QCOMPARE(e.fx.settings().text(key::transactionUxidOpen), e.state.transactionUxidOpen);
}

void TestSaleOps::refreshZeroQuantityAmountDiscount() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1"});
        insertLine(db, {.saleUxid = "TRS1",
                        .cartUxid = "C1",
                        .amount = 0,
                        .price = 10000,
                        .discountType = "MONEY",
                        .discountValue = 500});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();
    Database db = e.db();
    Statement st = db.prepare("SELECT typeof(cart_discount_price_unit), cart_discount_price_unit, cart_sale_total "
                              "FROM table_cart WHERE cart_uxid = 'C1'");
    QVERIFY(st.step());
    // The zero must be stored as REAL, not as INTEGER, and the line total is 0 − 500.
    QCOMPARE(st.columnText(0), QString("real"));
    QCOMPARE(st.columnDouble(1), 0.0);
    QCOMPARE(st.columnDouble(2), -500.0);
}

void TestSaleOps::refreshWritesOverMissingValues() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1", .amount = 2, .price = 5000});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();
    // Values that went missing since the last recompute come back, although nothing else changed.
    {
        Database db = e.db();
        // These are a money cell, a time cell and the status, which must come back as 2 × 5 000,
        // "09" and "TEMP".
        db.exec("UPDATE table_cart SET cart_sale_total = NULL, cart_hour = NULL, cart_status = NULL");
    }
    e.ops.transactionRefresh();
    Database db = e.db();
    Statement st =
        db.prepare("SELECT typeof(cart_sale_total), cart_sale_total, cart_hour, cart_status FROM table_cart");
    QVERIFY(st.step());
    QCOMPARE(st.columnText(0), QString("real"));
    QCOMPARE(st.columnDouble(1), 10000.0);
    QCOMPARE(st.columnText(2), QString("09"));
    QCOMPARE(st.columnText(3), QString("TEMP"));
}

// ---------------------------------------------------------------- the edit path of the dialogs

namespace {
// An open sale of one line worth 20 000, its totals stored.
QString editableSale(Env& e) {
    {
        // One line of 2 × 10 000, refreshed, so the stored total is 20 000 before any edit.
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1", .amount = 2, .price = 10000});
    }
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();
    return "TRS1";
}
} // namespace

void TestSaleOps::editStoresWriteWithRecompute_data() {
    // With recompute, the 5 000 shipping raises the total to 25 000; without it, the total stays
    // 20 000 while the new shipping and address are still shown.
    QTest::addColumn<bool>("recompute");
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("grandTotal");
    // The write and the totals it changes arrive together.
    QTest::newRow("recomputed") << true << 25000.0 << "25.000";
    // The address dialog's kind of edit: stored and shown, the totals left as they were.
    QTest::newRow("shown only") << false << 20000.0 << "20.000";
}

void TestSaleOps::editStoresWriteWithRecompute() {
    QFETCH(bool, recompute);
    QFETCH(double, total);
    QFETCH(QString, grandTotal);
    Env e;
    const QString uxid = editableSale(e);
    QString seen;
    // saleEdit calls the function with a store and the open sale's row; the second argument
    // chooses whether totals are recomputed.
    e.ops.saleEdit(
        [&](SaleStore& store, const Row& sale) {
            seen = sale.text("transaction_uxid");
            store.updateSale(sale.text("transaction_uxid"),
                             {{"transaction_shipping_cost", 5000.0}, {"transaction_shipping_address1", "Jl. Mawar 3"}});
        },
        recompute ? SaleOps::Recompute::Yes : SaleOps::Recompute::No);

    QCOMPARE(seen, uxid);
    const Row s = e.sale(uxid);
    QCOMPARE(s.real("transaction_shipping_cost"), 5000.0);
    QCOMPARE(s.text("transaction_shipping_address1"), QString("Jl. Mawar 3"));
    QCOMPARE(s.real("transaction_total"), total);
    QCOMPARE(e.state.transactionUxidOpen, uxid);
    QCOMPARE(e.ops.screen().grandTotal, grandTotal);
    QCOMPARE(e.ops.screen().shippingCost, QString("5.000"));
    QCOMPARE(e.ops.screen().addressLines[0], QString("Jl. Mawar 3"));
    // A successful edit draws the window exactly once.
    QCOMPARE(e.host.renders, 1);
}

void TestSaleOps::editFailureStoresNothing_data() {
    QTest::addColumn<bool>("misspelt");
    QTest::newRow("write throws after writing") << false;
    // A column name the catalogue does not know fails the edit instead of vanishing.
    QTest::newRow("misspelt column") << true;
}

void TestSaleOps::editFailureStoresNothing() {
    QFETCH(bool, misspelt);
    Env e;
    const QString uxid = editableSale(e);
    // The first update happens before the failure, so the checks below prove it was undone along
    // with the rest.
    const auto write = [&](SaleStore& store, const Row& sale) {
        store.updateSale(sale.text("transaction_uxid"), {{"transaction_tax_percent", 10.0}});
        // A literal misspelt name does not compile; one made at run time throws.
        if (misspelt)
            store.updateSale(sale.text("transaction_uxid"),
                             {{ColumnName::find(QStringLiteral("transaction_shiping_cost")), 5000.0}});
        else throw DbError("disk I/O error");
    };
    // The error leaves saleEdit, and nothing is drawn.
    if (misspelt) QVERIFY_THROWS_EXCEPTION(std::out_of_range, e.ops.saleEdit(write));
    else QVERIFY_THROWS_EXCEPTION(DbError, e.ops.saleEdit(write));

    const Row s = e.sale(uxid);
    QCOMPARE(s.real("transaction_tax_percent"), 0.0);
    QCOMPARE(s.real("transaction_total"), 20000.0);
    QCOMPARE(e.host.renders, 0);
    // The file is free for the next operation.
    e.ops.saleEdit([](SaleStore& store, const Row& sale) {
        store.updateSale(sale.text("transaction_uxid"), {{"transaction_tax_percent", 10.0}});
    });
    QCOMPARE(e.sale(uxid).real("transaction_total"), 22000.0);
}

void TestSaleOps::editWithoutSale_data() {
    QTest::addColumn<int>("files");
    QTest::newRow("open sale has no row") << int(TillFixture::All);
    QTest::newRow("no data.db") << int(TillFixture::Template | TillFixture::Master);
}

void TestSaleOps::editWithoutSale() {
    QFETCH(int, files);
    // Both rows name an open sale that has no row: one has data.db, the other has none.
    Env e(files);
    e.state.transactionUxidOpen = "TRS-GONE";
    bool called = false;
    e.ops.saleEdit([&](SaleStore&, const Row&) { called = true; });
    QVERIFY(!called);
    // The follow-up still runs: a new sale where the file exists, and the window shown again.
    QVERIFY(e.host.renders >= 1);
    if (files & TillFixture::Data) {
        QCOMPARE(e.count("table_transaction"), 1);
        QVERIFY(e.state.transactionUxidOpen != "TRS-GONE");
    } else {
        QVERIFY(!QFile::exists("data.db"));
    }
}

// ---------------------------------------------------------------- settings

void TestSaleOps::settingsRead_data() {
    QTest::addColumn<bool>("login");
    QTest::addColumn<QString>("updateTimestamp");
    QTest::addColumn<int>("loginTimer");
    QTest::addColumn<int>("downloadTimer");
    QTest::newRow("no settings file") << false << "" << 1 << 0;
    // An update timestamp of exactly "0" means never downloaded and starts the download timer.
    // With no settings, the login timer starts instead.
    QTest::newRow("logged in, never downloaded") << true << "0" << 0 << 1;
    QTest::newRow("logged in, downloaded") << true << "1700000000" << 0 << 0;
    // "00" is not the text "0", so it counts as downloaded.
    QTest::newRow("logged in, version text not exactly 0") << true << "00" << 0 << 0;
}

void TestSaleOps::settingsRead() {
    QFETCH(bool, login);
    QFETCH(QString, updateTimestamp);
    Env e(TillFixture::All, false);
    if (login) e.fx.logIn(demoLoginRecord(), "TOKEN-XYZ", updateTimestamp);
    e.ops.settingsRead();
    QTEST(e.host.loginTimer, "loginTimer");
    QTEST(e.host.downloadTimer, "downloadTimer");
    QCOMPARE(e.state.edtLoginToken, login ? QString("TOKEN-XYZ") : QString());
    QCOMPARE(e.state.loggedIn(), login);
    // With no upload flag in the settings, the session holds "0".
    QCOMPARE(e.state.edtOnUpload, QString("0"));
    // Logged in: a new sale is open; not logged in: none can be made.
    QCOMPARE(e.count("table_transaction"), login ? 1 : 0);
    QCOMPARE(e.state.transactionUxidOpen.isEmpty(), !login);
}

void TestSaleOps::settingsReadReopensSale() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS-LAST", .total = 1});
        insertLine(db, {.saleUxid = "TRS-LAST", .cartUxid = "C1", .code = "KOPI", .amount = 2, .price = 4000});
    }
    e.fx.settings().setText(key::transactionUxidOpen, "TRS-LAST");
    e.fx.settings().setText(key::onUpload, "1");
    e.ops.settingsRead();
    QCOMPARE(e.state.transactionUxidOpen, QString("TRS-LAST"));
    QCOMPARE(e.count("table_transaction"), 1);
    // The stored total of 1 is replaced by 2 × 4 000.
    QCOMPARE(e.sale("TRS-LAST").real("transaction_total"), 8000.0); // recomputed
    QCOMPARE(e.ops.screen().grandTotal, QString("8.000"));
    QCOMPARE(int(e.ops.screen().rows.size()), 1);
    QCOMPARE(e.state.edtOnUpload, QString("1"));

    // A name that matches no sale gives a new one.
    e.fx.settings().setText(key::transactionUxidOpen, "TRS-UNKNOWN");
    e.ops.settingsRead();
    QVERIFY(e.state.transactionUxidOpen != "TRS-UNKNOWN");
    QCOMPARE(e.count("table_transaction"), 2);
    QVERIFY(e.ops.screen().rows.empty());
}

void TestSaleOps::settingsReadNotADatabase() {
    // data.db is filled with plain text, so SQLite rejects it.
    Env e(TillFixture::Template | TillFixture::Master);
    {
        QFile f(e.fx.file("data.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("this is not a database, just text\n").repeated(100));
    }
    try {
        e.ops.settingsRead();
        QFAIL("no error");
    } catch (const DbError& err) {
        QVERIFY2(err.text().startsWith("SQLite3 error: "), qPrintable(err.text()));
    }
    // Creating and showing a sale swallow their errors.
    e.ops.transactionNew();
    e.ops.transactionLoad();
}

// ---------------------------------------------------------------- scanning

void TestSaleOps::scanFirstAndSecond() {
    // The first scan makes a line with quantity 1 and recomputes it at once. The second scan
    // raises that same line to 2: 2 × 12 500 = 25 000.
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-KOPI", "KOPI01", "Kopi Kapal Api 165g", 12500, 10000);
        db.exec("UPDATE table_product SET product_weight = 165, product_unit = 'BKS', product_type = 'ITEM'");
    }
    const QString sale = e.newSale();
    e.ops.cartAddProductCode("KOPI01");
    QCOMPARE(e.count("table_cart"), 1);
    const QString lineUxid = e.state.cartUxidSelected;
    QVERIFY2(QRegularExpression("^CRT\\d{6}" + QString::number(timestampOf(kNow)) + "$").match(lineUxid).hasMatch(),
             qPrintable(lineUxid));
    Row l = e.line(lineUxid);
    QCOMPARE(l.text("cart_token"), "TOK" + lineUxid.mid(3));
    QCOMPARE(l.text("cart_transaction_uxid"), sale);
    QCOMPARE(l.text("cart_group"), QString("TRS"));
    QCOMPARE(l.text("cart_type"), QString("SELL"));
    QCOMPARE(l.text("cart_flow"), QString("OUT"));
    QCOMPARE(l.text("cart_product_uxid"), QString("PRD-KOPI"));
    QCOMPARE(l.text("cart_product_code"), QString("KOPI01"));
    QCOMPARE(l.text("cart_product_name"), QString("Kopi Kapal Api 165g"));
    QCOMPARE(l.text("cart_product_unit"), QString("BKS"));
    QCOMPARE(l.text("cart_product_type"), QString("ITEM"));
    QCOMPARE(l.real("cart_product_weight"), 165.0);
    QCOMPARE(l.real("cart_product_base_price"), 10000.0);
    QCOMPARE(l.real("cart_product_sale_price"), 12500.0);
    QCOMPARE(l.real("cart_amount"), 1.0);
    QCOMPARE(l.text("cart_worker_uxid"), QString("WRK000001"));
    QCOMPARE(l.text("cart_status"), QString("TEMP"));
    QCOMPARE(l.text("cart_manual_edit"), QString("0"));
    QCOMPARE(l.real("cart_sale_total"), 12500.0); // recomputed at once
    QCOMPARE(e.ops.screen().rows.at(0).amount, QString("1"));
    QCOMPARE(e.ops.screen().highlightCode, QString("KOPI01"));
    // The customer display gets one "name|Rp price,-" message per scan.
    QCOMPARE(e.host.display, QStringList{"Kopi Kapal Api 165g|Rp 12.500,-"});
    QCOMPARE(e.host.scanTimer, 1);

    e.ops.cartAddProductCode("KOPI01");
    QCOMPARE(e.count("table_cart"), 1);
    QCOMPARE(e.state.cartUxidSelected, lineUxid);
    QCOMPARE(e.line(lineUxid).real("cart_amount"), 2.0);
    QCOMPARE(e.ops.screen().rows.at(0).amount, QString("2"));
    QCOMPARE(e.ops.screen().grandTotal, QString("25.000"));
    QCOMPARE(e.host.display.size(), 2);
}

void TestSaleOps::scanListFollowsFile_data() {
    // Scans in a row, the clock a second further each time; "|" marks another operation between.
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("raise the first of three") << QStringList{"A", "B", "C", "A"};
    QTest::newRow("raise the middle, then the last") << QStringList{"A", "B", "C", "B", "C", "C"};
    // P is a package of two A and one C, so scanning it also makes content rows, which the list
    // must not show.
    QTest::newRow("a package") << QStringList{"P", "A", "P", "P"};
    QTest::newRow("unknown code between") << QStringList{"A", "NOPE", "B", "A"};
    QTest::newRow("a load between") << QStringList{"A", "B", "|", "A", "C"};
    QTest::newRow("a line taken off between") << QStringList{"A", "B", "-B", "A", "B"};
    QTest::newRow("another sale between") << QStringList{"A", "B", "new", "B", "A"};
}

void TestSaleOps::scanListFollowsFile() {
    // A scan updates its one row of the list and computes its one line again; the screen and
    // the sale's totals are those a fresh load of the file shows.
    QFETCH(QStringList, steps);
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-A", "A", "Kopi", 12500, 10000, "ITEM", "MONEY", 500);
        insertProduct(db, "PRD-B", "B", "Teh", 4000, 3000, "ITEM", "PERCENTAGE", 10);
        insertProduct(db, "PRD-C", "C", "Gula", 15000, 12000);
        insertProduct(db, "PRD-P", "P", "Paket Sarapan", 30000, 21000, "PACK");
        insertPackItem(db, "PRD-P", "PRD-A", "Kopi", 2);
        insertPackItem(db, "PRD-P", "PRD-C", "Gula", 1);
    }
    e.newSale();
    int second = 0;
    QString previous;
    for (const QString& step : steps) {
        // The clock moves a second each step, so time fields change at every scan.
        e.clock.set(kNow.addSecs(++second));
        const std::vector<CartListRow> before = e.ops.screen().rows;
        const auto same = [](const CartListRow& a, const CartListRow& b) {
            return QStringList{a.no, a.code, a.name, a.price, a.amount, a.discount, a.total, a.cartUxid} ==
                   QStringList{b.no, b.code, b.name, b.price, b.amount, b.discount, b.total, b.cartUxid};
        };
        if (step == "|") e.ops.transactionLoad();
        else if (step == "new") e.newSale();
        else if (step.startsWith('-')) {
            // Behind the operations' back: the screen follows at the next scan.
            Database db = e.db();
            db.exec("DELETE FROM table_cart WHERE cart_product_code = '" + step.mid(1) + "'");
            previous = step;
            continue;
        } else e.ops.cartAddProductCode(step);

        // A second SaleOps, over a copy of the session and a fresh host, loads the file from
        // scratch; its rows are what the scanned screen must equal.
        SessionState fresh = e.state;
        RecordingHost host;
        SaleOps load(fresh, host);
        load.transactionLoad();
        const auto& got = e.ops.screen().rows;
        const auto& want = load.screen().rows;
        QCOMPARE(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const QStringList g = {got[i].no,     got[i].code,     got[i].name,  got[i].price,
                                   got[i].amount, got[i].discount, got[i].total, got[i].cartUxid};
            const QStringList w = {want[i].no,     want[i].code,     want[i].name,  want[i].price,
                                   want[i].amount, want[i].discount, want[i].total, want[i].cartUxid};
            QCOMPARE(g, w);
        }
        QCOMPARE(e.ops.screen().grandTotal, load.screen().grandTotal);
        QCOMPARE(e.ops.screen().subTotal, load.screen().subTotal);

        // The window draws only the row the screen names: every other row is the one drawn before.
        const int changed = e.ops.screen().changedRow;
        const bool scan = step != "|" && step != "new";
        // Every real scan must name a changed row, except the unknown code and the scan right
        // after a deletion behind the operations' back.
        if (scan && step != "NOPE" && !previous.startsWith('-')) QVERIFY2(changed >= 0, qPrintable(step));
        if (changed >= 0) {
            // The changed row is either an existing index, with the size unchanged, or the new
            // last index, with the size one larger.
            QVERIFY(got.size() == before.size() ||
                    (got.size() == before.size() + 1 && size_t(changed) == before.size()));
            for (size_t i = 0; i < before.size(); ++i)
                if (int(i) != changed) QVERIFY2(same(got[i], before[i]), qPrintable(step));
        }
        previous = step;
    }
}

void TestSaleOps::scanSkipsTakenLineIdentifier() {
    // Two sales in one second whose first lines draw the same digits: a shared cart_uxid would
    // make an edit of one line change the other, and the server keep one of them.
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-KOPI", "KOPI01", "Kopi Kapal Api 165g", 12500, 10000);
    }
    const QString ts = QString::number(timestampOf(kNow));
    Draws draws({"100001", "222222", "100002", "222222", "333333", "100003", "222222"});
    const QString first = e.newSale();
    e.ops.cartAddProductCode("KOPI01");
    QCOMPARE(e.state.cartUxidSelected, "CRT222222" + ts);
    const QString second = e.newSale();
    QVERIFY(second != first);
    e.ops.cartAddProductCode("KOPI01");
    QCOMPARE(e.state.cartUxidSelected, "CRT333333" + ts);
    QCOMPARE(e.line("CRT333333" + ts).text("cart_token"), "TOK333333" + ts);
    QCOMPARE(e.count("table_cart", "cart_uxid = 'CRT222222" + ts + "'"), 1);
    QCOMPARE(e.line("CRT222222" + ts).text("cart_transaction_uxid"), first);
    QCOMPARE(e.count("table_cart", "cart_transaction_uxid = '" + second + "'"), 1);
    // Only taken digits left: the scan fails aloud and adds nothing.
    const QString third = e.newSale();
    // The scan fails with an error instead of adding a line under a taken identifier.
    QVERIFY_THROWS_EXCEPTION(DbError, e.ops.cartAddProductCode("KOPI01"));
    QCOMPARE(e.count("table_cart", "cart_transaction_uxid = '" + third + "'"), 0);
    QCOMPARE(e.count("table_cart"), 2);
}

void TestSaleOps::packageContentSkipsTakenIdentifier() {
    Env e;
    {
        Database db = e.db();
        insertSale(db, {.uxid = "TRS1"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "CPK", .productUxid = "PRD-PAKET", .productType = "PACK"});
        insertPackItem(db, "PRD-PAKET", "PRD-A", "Mie Instan", 3);
        insertPackItem(db, "PRD-PAKET", "PRD-B", "Telur", 1);
    }
    // Content uxid, then its token: the second content draws the first one's uxid again.
    Draws draws({"555555", "700001", "555555", "666666", "700002"});
    e.state.transactionUxidOpen = "TRS1";
    e.ops.transactionRefresh();
    Database d = e.db();
    Statement st = d.prepare("SELECT cart_uxid, cart_product_uxid FROM table_cart WHERE cart_parent_uxid = 'CPK' "
                             "ORDER BY cart_uxid");
    QStringList rows;
    while (st.step())
        rows << st.columnText(0) + u' ' + st.columnText(1);
    QCOMPARE(rows, QStringList({"CPK555555 PRD-A", "CPK666666 PRD-B"}));
}

void TestSaleOps::scanDiscountGrows_data() {
    // "expected" is the line's discount value after each of three scans; "totalAfterThree" is the
    // grand total then.
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    QTest::addColumn<QList<double>>("expected"); // cart_discount_value after scans 1..3
    QTest::addColumn<QString>("totalAfterThree");
    // The amount grows with quantity: 500, 1 000, 1 500, and 3 × 10 000 − 1 500 = 28 500.
    QTest::newRow("amount of 500 per unit") << "MONEY" << 500.0 << QList<double>{500, 1000, 1500} << "28.500";
    // The percentage stays at 10: 30 000 − 3 000 = 27 000.
    QTest::newRow("percentage of 10") << "PERCENTAGE" << 10.0 << QList<double>{10, 10, 10} << "27.000";
}

void TestSaleOps::scanDiscountGrows() {
    QFETCH(QString, type);
    QFETCH(double, value);
    QFETCH(QList<double>, expected);
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000, 0, "", type, value);
    }
    e.newSale();
    for (int i = 0; i < 3; ++i) {
        e.ops.cartAddProductCode("SABUN");
        const Row l = e.line(e.state.cartUxidSelected);
        QCOMPARE(l.real("cart_discount_value"), expected.at(i));
        QCOMPARE(l.text("cart_discount_type"), type);
    }
    QTEST(e.ops.screen().grandTotal, "totalAfterThree");
}

void TestSaleOps::scanReplacesManualDiscount() {
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000, 0, "", "MONEY", 500);
    }
    e.newSale();
    e.ops.cartAddProductCode("SABUN");
    const QString uxid = e.state.cartUxidSelected;
    {
        Database db = e.db();
        // The cashier's edits: a different discount, a manual flag, a lower price and a note.
        Statement st = db.prepare("UPDATE table_cart SET cart_discount_type = 'PERCENTAGE', cart_discount_value = 50, "
                                  "cart_manual_edit = '1', cart_product_sale_price = 9000, cart_note = 'x' "
                                  "WHERE cart_uxid = ?");
        st.bindText(1, uxid);
        st.execute();
    }
    e.ops.cartAddProductCode("SABUN");
    const Row l = e.line(uxid);
    QCOMPARE(l.text("cart_discount_type"), QString("MONEY"));
    // The next scan resets the discount to the product's amount, per unit × quantity: 500 × 2 = 1
    // 000.
    QCOMPARE(l.real("cart_discount_value"), 1000.0);
    // Price, note and manual flag stay as the cashier left them.
    QCOMPARE(l.real("cart_product_sale_price"), 9000.0);
    QCOMPARE(l.text("cart_note"), QString("x"));
    QCOMPARE(l.text("cart_manual_edit"), QString("1"));
    // The display shows the price the line charges, not the list price.
    QCOMPARE(e.host.display.last(), QString("Sabun|Rp 9.000,-"));
}

void TestSaleOps::scanNotFound_data() {
    QTest::addColumn<bool>("withLine");
    QTest::newRow("empty sale") << false;
    QTest::newRow("sale with a line") << true;
}

void TestSaleOps::scanNotFound() {
    QFETCH(bool, withLine);
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000);
    }
    e.newSale();
    if (withLine) e.ops.cartAddProductCode("SABUN");
    const int lines = e.count("table_cart");
    e.host.display.clear();
    e.ops.cartAddProductCode("TIDAKADA");
    // An unknown code gives a hint, adds nothing and leaves the display alone.
    QCOMPARE(e.host.hint, QString("Produk TIDAKADA tidak ditemukan"));
    QCOMPARE(e.count("table_cart"), lines);
    QVERIFY(e.host.display.isEmpty());
    // Nothing added: the load falls back to the last line, or nothing.
    QCOMPARE(e.state.cartUxidSelected.isEmpty(), !withLine);
    // Every scan call restarts the scan timer once, found or not.
    QCOMPARE(e.host.scanTimer, withLine ? 2 : 1);
}

void TestSaleOps::scanExactCodes_data() {
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<bool>("found");
    // Codes must match as stored: no LIKE wildcards, exact case even outside ASCII, a trailing
    // space counts, and quotes are plain characters.
    QTest::newRow("quote and percent, exact") << "KOPI'S 100%" << true;
    QTest::newRow("percent is no wildcard") << "KOPI%" << false;
    QTest::newRow("underscore is no wildcard") << "KOPI'S_100%" << false;
    QTest::newRow("double quote") << "A\"B" << true;
    QTest::newRow("trailing space is part of the code") << "A\"B " << false;
    QTest::newRow("non-ASCII, exact") << "TEH-ÉLITE-茶" << true;
    QTest::newRow("non-ASCII, other case") << "teh-élite-茶" << false;
    QTest::newRow("SQL text") << "x' OR '1'='1" << false;
    QTest::newRow("lower-case code needs the exact case") << "gula" << true;
    QTest::newRow("upper case misses a lower-case code") << "GULA" << false;
}

void TestSaleOps::scanExactCodes() {
    QFETCH(QString, scanned);
    QFETCH(bool, found);
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "KOPI'S 100%", "Kopi", 1000);
        insertProduct(db, "PRD-2", "A\"B", "AB", 2000);
        insertProduct(db, "PRD-3", "TEH-ÉLITE-茶", "Teh Élite", 3000);
        insertProduct(db, "PRD-4", "gula", "Gula", 4000);
    }
    e.newSale();
    e.ops.cartAddProductCode(scanned);
    QCOMPARE(e.count("table_cart"), found ? 1 : 0);
    QCOMPARE(e.host.hint, found ? QString() : "Produk " + scanned + " tidak ditemukan");
    // The product table still holds four rows, so no scanned text changed it.
    QCOMPARE(e.count("table_product"), 4);
    if (found) QCOMPARE(e.line(e.state.cartUxidSelected).text("cart_product_code"), scanned);
}

void TestSaleOps::scanNewestProductWins() {
    Env e;
    {
        Database db = e.db();
        // Two products share a code; the one inserted second must be the one scanned.
        insertProduct(db, "PRD-OLD", "SAMA", "Lama", 1000);
        insertProduct(db, "PRD-NEW", "SAMA", "Baru", 2000);
    }
    e.newSale();
    e.ops.cartAddProductCode("SAMA");
    const Row l = e.line(e.state.cartUxidSelected);
    QCOMPARE(l.text("cart_product_uxid"), QString("PRD-NEW"));
    QCOMPARE(l.real("cart_product_sale_price"), 2000.0);
}

void TestSaleOps::scanPaidSaleIgnored() {
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000);
        insertSale(db, {.uxid = "TRS-PAID", .status = "OK", .total = 5000});
    }
    e.fx.settings().setText(key::transactionUxidOpen, "TRS-PAID");
    // The scan reads the open sale from the settings, finds it paid, and adds nothing: no line, no
    // display message, no scan timer.
    e.ops.cartAddProductCode("SABUN");
    QCOMPARE(e.count("table_cart"), 0);
    QVERIFY(e.host.display.isEmpty());
    QCOMPARE(e.host.scanTimer, 0);
    QCOMPARE(e.state.transactionUxidOpen, QString("TRS-PAID"));
}

void TestSaleOps::scanFollowsSettingsFile() {
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000);
        insertSale(db, {.uxid = "TRS-OTHER"});
    }
    e.newSale();
    // Another writer named another open sale in the settings file.
    e.fx.settings().setText(key::transactionUxidOpen, "TRS-OTHER");
    e.ops.cartAddProductCode("SABUN");
    QCOMPARE(e.count("table_cart", "cart_transaction_uxid = 'TRS-OTHER'"), 1);
    QCOMPARE(e.state.transactionUxidOpen, QString("TRS-OTHER"));
}

void TestSaleOps::scanWithoutDataFile() {
    // With no files at all, the scan only restarts the scan timer and creates no data.db.
    Env e(TillFixture::None);
    e.ops.cartAddProductCode("SABUN");
    QCOMPARE(e.state.cartUxidSelected, QString());
    QCOMPARE(e.host.scanTimer, 1);
    QVERIFY(!QFile::exists("data.db"));
}

void TestSaleOps::scanStopsWhenDisplayFails() {
    struct FailingDisplay : RecordingHost {
        void showDisplay(const QString&, const QString&) override { throw std::runtime_error("COM3: no such device"); }
    };
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000);
    }
    FailingDisplay host;
    // A second SaleOps over the same session uses a host whose display always throws.
    SaleOps ops(e.state, host);
    ops.transactionNew();
    // The display error leaves the scan, after which no cart row exists.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ops.cartAddProductCode("SABUN"));
    // The scan is stored whole or not at all: no line without its recompute.
    QCOMPARE(e.count("table_cart"), 0);
    QCOMPARE(host.scanTimer, 0);
    // The database is free again for the next operation.
    e.ops.transactionNew();
    QCOMPARE(e.count("table_transaction"), 2);
}

void TestSaleOps::scanFailureStoresNothing_data() {
    QTest::addColumn<QString>("code");
    QTest::newRow("new line") << "SABUN";
    QTest::newRow("raised line") << "KOPI";
}

void TestSaleOps::scanFailureStoresNothing() {
    QFETCH(QString, code);
    struct FailingDisplay : RecordingHost {
        void showDisplay(const QString&, const QString&) override { throw std::runtime_error("COM3: no such device"); }
    };
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000);
        insertProduct(db, "PRD-2", "KOPI", "Kopi", 5000);
    }
    const QString sale = e.newSale();
    e.ops.cartAddProductCode("KOPI");
    const QString kopi = e.state.cartUxidSelected;
    QCOMPARE(e.line(kopi).text("cart_hour"), QString("09"));

    // An hour later, any time written by the failed scan would read "10", not "09".
    e.clock.set(kNow.addSecs(3600));
    FailingDisplay host;
    SaleOps ops(e.state, host);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ops.cartAddProductCode(code));
    // The scan is one unit: nothing of it is stored, the present time written on the sale neither.
    QCOMPARE(e.sale(sale).text("transaction_hour"), QString("09"));
    QCOMPARE(e.line(kopi).text("cart_hour"), QString("09"));
    QCOMPARE(e.line(kopi).real("cart_amount"), 1.0);
    QCOMPARE(e.count("table_cart"), 1);
    // The window shows the sale as it stood before the scan.
    QCOMPARE(host.renders, 1);
    QCOMPARE(int(ops.screen().rows.size()), 1);
    QCOMPARE(ops.screen().rows.at(0).cartUxid, kopi);
    QCOMPARE(ops.screen().rows.at(0).total, QString("5.000"));
    QCOMPARE(ops.screen().highlightCode, QString("KOPI"));
    QCOMPARE(ops.screen().cancelCaption, QString("BATALKAN"));
    QCOMPARE(e.state.cartUxidSelected, kopi);
}

void TestSaleOps::scanPaidSaleShown() {
    Env e;
    {
        Database db = e.db();
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 10000);
        insertSale(db, {.uxid = "TRS-PAID", .status = "OK", .total = 5000});
        insertLine(db, {.saleUxid = "TRS-PAID", .cartUxid = "C1", .code = "TEH", .amount = 2, .price = 2500});
        insertLine(db, {.saleUxid = "TRS-PAID", .cartUxid = "C2", .code = "GULA", .amount = 1, .price = 0});
    }
    e.fx.settings().setText(key::transactionUxidOpen, "TRS-PAID");
    e.state.cartUxidSelected = "C1";
    e.ops.cartAddProductCode("SABUN");
    // Nothing scanned, but the paid sale is on screen as the settings read loaded it.
    QCOMPARE(e.host.renders, 1);
    QCOMPARE(int(e.ops.screen().rows.size()), 2);
    QCOMPARE(e.ops.screen().rows.at(0).code, QString("TEH"));
    QCOMPARE(e.ops.screen().rows.at(0).total, QString("5.000"));
    QCOMPARE(e.ops.screen().highlightCode, QString("TEH"));
    QCOMPARE(e.state.cartUxidSelected, QString("C1"));
    QCOMPARE(e.ops.screen().cancelCaption, QString("TUTUP"));
    QVERIFY(!e.ops.screen().payEnabled);
}

void TestSaleOps::scanNotADatabase() {
    Env e(TillFixture::Template | TillFixture::Master);
    const QByteArray text = QByteArray("this is not a database, just text\n").repeated(100);
    {
        QFile f(e.fx.file("data.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    try {
        e.ops.cartAddProductCode("SABUN");
        QFAIL("no error");
    } catch (const DbError& err) {
        QVERIFY2(err.text().startsWith("SQLite3 error: "), qPrintable(err.text()));
    }
    // The settings were read before the database was touched, and the file is left as it was.
    QCOMPARE(e.state.edtLoginToken, QString("TOKEN-123456"));
    QFile f(e.fx.file("data.db"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), text);
}

void TestSaleOps::logoutClearsLogin() {
    Env e;
    const QString uxid = e.newSale();
    e.state.cartUxidSelected = "C1";
    e.ops.logout();
    QVERIFY(e.state.transactionUxidOpen.isEmpty() && e.state.cartUxidSelected.isEmpty());
    QVERIFY(e.state.edtLoginDetail.isEmpty() && e.state.edtLoginToken.isEmpty());
    const Settings s = e.fx.settings();
    // The token and login detail are set to empty text, not removed: the raw values are "" and not
    // null.
    QCOMPARE(s.raw(key::token), QString(""));
    QCOMPARE(s.raw(key::loginDetail), QString(""));
    QVERIFY(!s.raw(key::token).isNull());
    QCOMPARE(s.text(key::transactionUxidOpen), uxid); // the logout itself leaves it
}

void TestSaleOps::emptySalesTables() {
    Env e;
    // Each of the three files gets a sale, a line, a payment, a cashflow and a product.
    for (const QString& file : {QString("database.db"), QString("data.db"), QString("master.db")}) {
        Database db(e.fx.file(file));
        insertSale(db, {.uxid = "TRS1"});
        insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C1"});
        db.exec("INSERT INTO table_payment (payment_uxid) VALUES ('P1')");
        db.exec("INSERT INTO table_cashflow (cashflow_uxid) VALUES ('F1')");
        insertProduct(db, "PRD-1", "SABUN", "Sabun", 1000);
    }
    // Called without an instance; the four sales tables must be empty in every file while the
    // product stays.
    SaleOps::emptySalesTables();
    for (const QString& file : {QString("database.db"), QString("data.db"), QString("master.db")}) {
        Database db(e.fx.file(file));
        for (const char* t : {"table_transaction", "table_cart", "table_payment", "table_cashflow"})
            QCOMPARE(countRows(db, t), 0);
        QCOMPARE(countRows(db, "table_product"), 1);
    }
}

namespace {
// Collects what the program logs while it lives, with the program's categories switched on.
struct LogCapture {
    // The handler must be a lambda without captures to convert to a QtMessageHandler function
    // pointer, so it reaches captured through this static pointer; only one LogCapture may exist
    // at a time.
    static inline QStringList* lines = nullptr;
    QStringList captured;
    QtMessageHandler previous;
    LogCapture() {
        lines = &captured;
        // Turns on the warnings of every zema.* category so the dropped errors are logged.
        QLoggingCategory::setFilterRules(QStringLiteral("zema.*.warning=true"));
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
            // Only warnings are kept, each prefixed by its category name.
            if (type == QtWarningMsg) *lines << QString::fromLatin1(ctx.category) + u' ' + msg;
        });
    }
    ~LogCapture() {
        // Puts back the previous handler and filter rules, and clears the pointer before captured
        // is destroyed.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        lines = nullptr;
    }
};
} // namespace

void TestSaleOps::droppedErrorsLogged_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    // Each expected line is a prefix: category, message, then the start of the error text.
    QTest::newRow("new sale") << "new"
                              << "zema.register new sale not created: Invalid JSON object";
    QTest::newRow("load") << "load"
                          << "zema.register open sale not shown: Invalid JSON object";
    QTest::newRow("open") << "open"
                          << "zema.register sale not opened: SQLite3 error: ";
}

void TestSaleOps::droppedErrorsLogged() {
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    Env e;
    const QString uxid = e.newSale();
    // A record that is not JSON but holds what a record holds: none of it may reach the log.
    const QString secret = QStringLiteral("{\"login_worker_realname\":\"Siti\",TOKEN-123456");
    LogCapture log;
    if (operation == "open") {
        Database db = e.db();
        // With table_cart gone, opening the sale fails with a database error.
        db.exec("DROP TABLE table_cart");
    } else {
        e.state.edtLoginDetail = secret;
    }
    // Each of these drops its error as the cashier expects: nothing is shown, the till goes on.
    if (operation == "new") e.ops.transactionNew();
    else if (operation == "load") e.ops.transactionLoad();
    else e.ops.transactionOpen(uxid);
    // The first captured line must start with the expected text; on failure, every captured line
    // is printed.
    QVERIFY2(!log.captured.isEmpty() && log.captured.first().startsWith(expected), qPrintable(log.captured.join('\n')));
    for (const QString& line : log.captured) {
        QVERIFY(!line.contains("Siti"));
        QVERIFY(!line.contains("TOKEN-123456"));
    }
}

QTEST_GUILESS_MAIN(TestSaleOps)
#include "tst_sale_ops.moc"
