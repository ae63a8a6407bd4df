// The five adjustment dialogs against a real data.db and the real sale operations: what each
// shows, what "SIMPAN" and Enter store, what follows (recompute, reload, a new sale), and what a
// missing row or a database error does.
#include "register_fixture.h"

#include "register/adjustments.h"
#include "register/ui/frm_adjustments.h"

#include "common/json_read.h"
#include "tests/support/test_support.h"
#include "widgets/edit_filters.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"
#include "widgets/radio_group.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;

namespace {

// The open sale's uxid, used as the default for Desk. sale() and columns() always read the row
// with this uxid, whatever sale a Desk was built with.
const QString kSale = QStringLiteral("TRS0000011700000000");
// Columns the recompute and the reload after an edit write on their own.
const QStringList kFollowUpColumns = {
    "transaction_worker_type", "transaction_worker_uxid",    "transaction_worker_realname",
    "transaction_weight",      "transaction_value",          "transaction_profit",
    "transaction_tax_value",   "transaction_discount_price", "transaction_total",
    "transaction_cash_change", "transaction_hour",           "transaction_day",
    "transaction_month",       "transaction_year",           "transaction_timestamp"};

// A till with one open sale of one line worth 10.000 whose totals are not computed yet, and the
// sale operations with it open.
struct Desk {
    // Declared first, so it is built before the members below and destroyed after them. Each
    // fx.data() call opens data.db in the fixture's till folder.
    TillFixture fx;
    // Handed to ops. Tests change transactionUxidOpen here to choose which sale the dialogs act
    // on, as nothingToWrite does.
    SessionState state;
    RecordingHost host;
    // Built from state and host, so it must stay declared after both; members are initialised in
    // declaration order.
    SaleOps ops{state, host};
    // Collects what ErrorApplication reports while the test runs, through the sink set in the
    // constructor.
    QStringList errors;
    // Logs in with the demo record, then inserts the sale and one line. Only the fields given in
    // `sale` are set; everything else takes the defaults from sale_rows, so the sale's totals
    // start uncomputed.
    explicit Desk(const SaleFields& sale = {.uxid = kSale}) {
        fx.logIn(demoLoginRecord());
        Database db = fx.data();
        insertSale(db, sale);
        // Amount 2 at price 5000 gives a line worth 10.000. That is the value recomputed() checks
        // and the sub total the discount tests compare against.
        insertLine(db, {.saleUxid = sale.uxid, .cartUxid = "C1", .code = "KOPI", .amount = 2, .price = 5000});
        state.transactionUxidOpen = sale.uxid;
        state.edtLoginDetail = asciiJson(demoLoginRecord());
        // Routes every reported error into `errors` instead of showing it. The lambda captures
        // this, which is why the destructor clears the sink.
        ErrorApplication::setErrorSinkForTesting([this](const QString& e) { errors << e; });
    }
    // The recompute ran: the sale's value follows its line.
    bool recomputed() { return sale().real("transaction_value") == 10000.0; }
    // Clears the sink so no later error reaches the lambda after this Desk is gone.
    ~Desk() { ErrorApplication::setErrorSinkForTesting({}); }
    // Opens a new handle on each call, so it sees whatever the dialogs have written so far.
    Row sale() {
        Database db = fx.data();
        return readRow(db, tables::transaction(), "transaction_uxid", kSale);
    }
    // Runs raw SQL on data.db. Tests use it to set columns the insert helpers do not cover and to
    // add the failing trigger.
    void exec(const QString& sql) {
        Database db = fx.data();
        db.exec(sql);
    }
    // Every column of the sale's row, to see what a save changed.
    QStringList columns() {
        // Reads the row fresh on each call. saveWritesOnlyItsColumns compares two of these lists
        // entry by entry by index, which relies on SELECT * keeping the same column order.
        Database db = fx.data();
        Statement st = db.prepare("SELECT * FROM table_transaction WHERE transaction_uxid = ?");
        st.bindText(1, kSale);
        QStringList out;
        // With no row for kSale the list stays empty.
        if (st.step())
            for (int i = 0; i < st.columnCount(); ++i)
                out << st.columnName(i) + '=' + st.columnText(i);
        return out;
    }
};

// Builds the dialog on the Desk's operations and shows it. Tests read the fields only after show,
// because the dialogs fill them from the sale when shown (see nothingToWrite and the reopened tax
// dialog).
template <typename Dialog> std::unique_ptr<Dialog> shown(Desk& d) {
    auto dlg = std::make_unique<Dialog>(d.ops);
    dlg->show();
    return dlg;
}

// Sends Return to a single field. The tests use it to check that Enter in that field saves the
// same way SIMPAN does.
void pressEnter(QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }

// Turns an objectName from a _data row into the dialog type, so one test body can run over several
// dialogs.
std::unique_ptr<AdjustmentDialog> makeDialog(const QString& name, SaleOps& main) {
    if (name == "frmTax") return std::make_unique<frmTax>(main);
    if (name == "frmDiscount") return std::make_unique<frmDiscount>(main);
    if (name == "frmShippingCost") return std::make_unique<frmShippingCost>(main);
    if (name == "frmShippingAddress") return std::make_unique<frmShippingAddress>(main);
    if (name == "frmSaveDraft") return std::make_unique<frmSaveDraft>(main);
    // qFatal does not return, so a misspelled name in a data row stops the run instead of testing
    // nothing.
    qFatal("unknown dialog");
}

} // namespace

// Qt Test runs each slot once per row that its matching _data slot adds.
class TestAdjustments : public QObject {
    Q_OBJECT
private slots:
    void discountRule_data();
    void discountRule();
    void taxProposal_data();
    void taxProposal();
    void taxDialog();
    void discountDialogShows_data();
    void discountDialogShows();
    void discountDialogSaves_data();
    void discountDialogSaves();
    void discountAboveSubTotal_data();
    void discountAboveSubTotal();
    void shippingCost();
    void shippingAddress();
    void saveDraft();
    void draftNameLettersAndDigits();
    void saveWritesOnlyItsColumns_data();
    void saveWritesOnlyItsColumns();
    void nothingToWrite_data();
    void nothingToWrite();
    void databaseErrorKeepsDialogOpen_data();
    void databaseErrorKeepsDialogOpen();
    void closeWritesNothing();
    void captionsAndFocus_data();
    void captionsAndFocus();
};

void TestAdjustments::discountRule_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("percentChosen");
    QTest::addColumn<QString>("type");
    QTest::newRow("150 as percent becomes an amount") << 150.0 << true << "MONEY";
    QTest::newRow("100 as percent becomes an amount") << 100.0 << true << "MONEY";
    // 99 is the highest value that stays a percent.
    QTest::newRow("99 as percent stays") << 99.0 << true << "PERCENTAGE";
    QTest::newRow("0 as percent stays") << 0.0 << true << "PERCENTAGE";
    QTest::newRow("50 as amount stays") << 50.0 << false << "MONEY";
}

void TestAdjustments::discountRule() {
    QFETCH(double, value);
    QFETCH(bool, percentChosen);
    QFETCH(QString, type);
    const adjust::Discount d = adjust::discountToStore(value, percentChosen);
    QCOMPARE(d.type, type);
    QCOMPARE(d.value, value);
}

void TestAdjustments::taxProposal_data() {
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("proposed");
    // A stored tax of 0 or below counts as no tax, and the dialog proposes 10.
    QTest::newRow("no tax") << 0.0 << 10.0;
    QTest::newRow("negative") << -5.0 << 10.0;
    QTest::newRow("own tax kept") << 11.0 << 11.0;
    // Any positive stored percent is proposed back unchanged, even above 100.
    QTest::newRow("above 100 kept") << 250.0 << 250.0;
}

void TestAdjustments::taxProposal() {
    QFETCH(double, stored);
    QFETCH(double, proposed);
    QCOMPARE(adjust::proposedTaxPercent(stored), proposed);
}

void TestAdjustments::taxDialog() {
    Desk d;
    auto dlg = shown<frmTax>(d);
    // The inserted sale has no tax, so the dialog proposes 10.
    QCOMPARE(dlg->edtTransactionTaxPercent->text(), QString("10"));
    pressEnter(dlg->edtTransactionTaxPercent); // Enter at once stores the proposal
    QCOMPARE(d.sale().real("transaction_tax_percent"), 10.0);
    // Recomputed with the new tax, then shown.
    QVERIFY(d.recomputed());
    // 10 percent of the recomputed value of 10.000 gives 1.000.
    QCOMPARE(d.sale().real("transaction_tax_value"), 1000.0);
    // One save leads to exactly one render.
    QCOMPARE(d.host.renders, 1);
    QVERIFY(!dlg->isVisible());

    // 0 means no tax; the next opening proposes 10 again.
    dlg->show();
    dlg->edtTransactionTaxPercent->selectAll();
    QTest::keyClicks(dlg->edtTransactionTaxPercent, "0");
    dlg->btnSave->click();
    QCOMPARE(d.sale().real("transaction_tax_percent"), 0.0);
    dlg->show();
    // After 0 was stored, reopening proposes 10 again instead of showing 0.
    QCOMPARE(dlg->edtTransactionTaxPercent->text(), QString("10"));
    // Closes without saving, so the next case starts from a fresh show.
    dlg->close();

    // No range check: any size is stored as entered.
    dlg->show();
    dlg->edtTransactionTaxPercent->selectAll();
    QTest::keyClicks(dlg->edtTransactionTaxPercent, "1500");
    pressEnter(dlg->edtTransactionTaxPercent);
    QCOMPARE(d.sale().real("transaction_tax_percent"), 1500.0);
}

void TestAdjustments::discountDialogShows_data() {
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<int>("index");
    // Only the exact text PERCENTAGE selects the percent item (index 0). Empty text and any other
    // letter case fall back to MONEY (index 1).
    QTest::newRow("PERCENTAGE") << "PERCENTAGE" << 0;
    QTest::newRow("MONEY") << "MONEY" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("other letter case") << "percentage" << 1;
}

void TestAdjustments::discountDialogShows() {
    QFETCH(QString, storedType);
    QFETCH(int, index);
    Desk d({.uxid = kSale, .discountType = storedType, .discountValue = 2500});
    auto dlg = shown<frmDiscount>(d);
    // The money field shows 2500 with a dot as thousands separator.
    QCOMPARE(dlg->edtTransactionDiscountValue->text(), QString("2.500"));
    QCOMPARE(dlg->rgTransactionDiscountType->itemIndex(), index);
}

void TestAdjustments::discountDialogSaves_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("type");
    QTest::addColumn<double>("value");
    // 150 typed while percent is chosen is stored as MONEY, following the rule in discountRule.
    QTest::newRow("150 with percent") << "150" << 0 << "MONEY" << 150.0;
    QTest::newRow("99 with percent") << "99" << 0 << "PERCENTAGE" << 99.0;
    QTest::newRow("5000 as amount") << "5000" << 1 << "MONEY" << 5000.0;
}

void TestAdjustments::discountDialogSaves() {
    QFETCH(QString, typed);
    QFETCH(int, chosen);
    QFETCH(QString, type);
    QFETCH(double, value);
    Desk d;
    auto dlg = shown<frmDiscount>(d);
    dlg->rgTransactionDiscountType->setItemIndex(chosen);
    dlg->edtTransactionDiscountValue->selectAll();
    QTest::keyClicks(dlg->edtTransactionDiscountValue, typed);
    pressEnter(dlg->edtTransactionDiscountValue);
    QCOMPARE(d.sale().text("transaction_discount_type"), type);
    QCOMPARE(d.sale().real("transaction_discount_value"), value);
    // After saving, the radio group follows the stored type. In the 150 case it moves from percent
    // to amount.
    QCOMPARE(dlg->rgTransactionDiscountType->itemIndex(), type == "MONEY" ? 1 : 0);
    QVERIFY(d.recomputed());
    QCOMPARE(d.host.renders, 1);
}

// The sub total is 10.000 (its line, computed from the line even before a recompute stored it);
// a discount above it would take the sale below 0 and is refused like the line editor's.
void TestAdjustments::discountAboveSubTotal_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("refused");
    // 10.001 is one above the sub total of 10.000, so it is refused.
    QTest::newRow("one above the sub total") << "10001" << 1 << true;
    // 99999 is over 100, so as a percent it is stored as an amount, and that amount is far above
    // the sub total.
    QTest::newRow("far above, chosen as percent (an amount)") << "99999" << 0 << true;
    // A discount equal to the sub total is allowed; it brings the total to 0, not below.
    QTest::newRow("the whole sub total") << "10000" << 1 << false;
    // 99 stays a percent and is accepted.
    QTest::newRow("99 percent") << "99" << 0 << false;
}

void TestAdjustments::discountAboveSubTotal() {
    QFETCH(QString, typed);
    QFETCH(int, chosen);
    QFETCH(bool, refused);
    Desk d;
    QStringList messages;
    setInformUserForTesting([&](const QString& m) { messages << m; });
    auto dlg = shown<frmDiscount>(d);
    dlg->rgTransactionDiscountType->setItemIndex(chosen);
    dlg->edtTransactionDiscountValue->selectAll();
    QTest::keyClicks(dlg->edtTransactionDiscountValue, typed);
    pressEnter(dlg->edtTransactionDiscountValue);
    setInformUserForTesting({});
    if (refused) {
        QCOMPARE(messages, QStringList{"Diskon tidak boleh melebihi Sub Total"});
        QVERIFY(dlg->isVisible());
        // A refusal keeps the dialog open, stores nothing and renders nothing.
        QCOMPARE(d.sale().real("transaction_discount_value"), 0.0);
        QCOMPARE(d.host.renders, 0);
    } else {
        QCOMPARE(messages, QStringList());
        QVERIFY(!dlg->isVisible());
        QVERIFY(d.sale().real("transaction_total") >= 0);
        QCOMPARE(d.sale().real("transaction_discount_value"), typed.toDouble());
    }
}

void TestAdjustments::shippingCost() {
    Desk d;
    // A weight of 1250 is shown as 1.250 in a read-only field; only the shipping cost can be
    // edited.
    d.exec("UPDATE table_transaction SET transaction_weight = 1250, transaction_shipping_cost = 9000");
    auto dlg = shown<frmShippingCost>(d);
    QCOMPARE(dlg->edtTransactionWeight->text(), QString("1.250"));
    QVERIFY(dlg->edtTransactionWeight->isReadOnly());
    QCOMPARE(dlg->edtTransactionShippingCost->text(), QString("9.000"));
    dlg->edtTransactionShippingCost->selectAll();
    QTest::keyClicks(dlg->edtTransactionShippingCost, "15000");
    pressEnter(dlg->edtTransactionShippingCost);
    QCOMPARE(d.sale().real("transaction_shipping_cost"), 15000.0);
    // The expected total is 10.000 from the line plus 15.000 of shipping, with no tax or discount
    // on the fresh sale.
    QCOMPARE(d.sale().real("transaction_total"), 25000.0); // recomputed: 10.000 and the shipping
    QCOMPARE(d.host.renders, 1);
}

void TestAdjustments::shippingAddress() {
    Desk d;
    d.exec("UPDATE table_transaction SET transaction_shipping_realname = 'Ibu Wati', transaction_shipping_phone = "
           "'0812', transaction_shipping_address1 = 'Jl. Mawar 1', transaction_shipping_address3 = 'Bandung'");
    auto dlg = shown<frmShippingAddress>(d);
    QCOMPARE(dlg->edtTransactionShippingRealname->text(), QString("Ibu Wati"));
    QCOMPARE(dlg->edtTransactionShippingPhone->text(), QString("0812"));
    // The address fields are an array: index 0 holds address1 and index 2 holds address3.
    QCOMPARE(dlg->edtTransactionShippingAddress[0]->text(), QString("Jl. Mawar 1"));
    QCOMPARE(dlg->edtTransactionShippingAddress[2]->text(), QString("Bandung"));
    QVERIFY(dlg->edtTransactionShippingRealname->font().bold());
    QCOMPARE(dlg->edtTransactionShippingRealname->font().pixelSize(), 16);

    dlg->edtTransactionShippingRealname->setText("Pak Budi");
    dlg->edtTransactionShippingPhone->clear();
    // Index 4 is address5.
    dlg->edtTransactionShippingAddress[4]->setText("40115");
    pressEnter(dlg->edtTransactionShippingRealname); // Enter in the name field saves and closes
    QVERIFY(!dlg->isVisible());
    // Shown again, not recomputed.
    QVERIFY(!d.recomputed());
    QCOMPARE(d.host.renders, 1);
    const Row r = d.sale();
    QCOMPARE(r.text("transaction_shipping_realname"), QString("Pak Budi"));
    QCOMPARE(r.text("transaction_shipping_address5"), QString("40115"));
    {
        Database db = d.fx.data();
        // The cleared phone and the never-set address2 are both stored as empty text, not as NULL.
        Statement st = db.prepare("SELECT typeof(transaction_shipping_phone), typeof(transaction_shipping_address2) "
                                  "FROM table_transaction");
        QVERIFY(st.step());
        QCOMPARE(st.columnText(0), QString("text")); // empty text, not NULL
        QCOMPARE(st.columnText(1), QString("text"));
    }

    // Enter in every other field saves too.
    for (QLineEdit* e : {dlg->edtTransactionShippingPhone, dlg->edtTransactionShippingAddress[0],
                         dlg->edtTransactionShippingAddress[4]}) {
        // Taken before each save, so each pass checks for exactly one more render.
        const int renders = d.host.renders;
        dlg->show();
        e->setText(e->objectName());
        pressEnter(e);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(d.host.renders, renders + 1);
    }
    QCOMPARE(d.sale().text("transaction_shipping_address1"), QString("edtTransactionShippingAddress1"));
}

void TestAdjustments::saveDraft() {
    Desk d;
    auto dlg = shown<frmSaveDraft>(d);
    // No queue name yet: the sale's uxid is proposed.
    QCOMPARE(dlg->edtTransactionDraftName->text(), kSale);
    dlg->edtTransactionDraftName->clear();
    // An empty name is accepted: the sale is parked as DRAFT with an empty draft name.
    pressEnter(dlg->edtTransactionDraftName);
    QCOMPARE(d.sale().text("transaction_draft_name"), QString(""));
    QCOMPARE(d.sale().text("transaction_status"), QString("DRAFT"));
    // A new, empty sale is open and shown; the parked one was not recomputed.
    QVERIFY(d.state.transactionUxidOpen != kSale);
    QVERIFY(d.host.renders >= 1);
    QVERIFY(d.ops.screen().rows.empty());
    QVERIFY(!d.recomputed());

    // A stored name is shown as it is.
    d.exec("UPDATE table_transaction SET transaction_draft_name = 'MejaTiga'");
    dlg->show();
    QCOMPARE(dlg->edtTransactionDraftName->text(), QString("MejaTiga"));
}

void TestAdjustments::draftNameLettersAndDigits() {
    Desk d;
    auto dlg = shown<frmSaveDraft>(d);
    QLineEdit* e = dlg->edtTransactionDraftName;
    e->clear();
    // Only letters and digits survive. Spaces, the slash, the quote, the percent sign and the
    // underscore are dropped as they are typed.
    QTest::keyClicks(e, "Meja 3/'%_a");
    QCOMPARE(e->text(), QString("Meja3a"));
    e->clear();
    // Pasted text goes through the same filter as typed text.
    QApplication::clipboard()->setText("Bu Ani; DROP\"--x9");
    e->paste();
    QCOMPARE(e->text(), QString("BuAniDROPx9"));
    // A non-ASCII letter is dropped as well, so only ASCII letters and digits remain.
    QCOMPARE(AlnumValidator::filtered(QString::fromUtf8("Café-1")), QString("Caf1"));
}

void TestAdjustments::saveWritesOnlyItsColumns_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("tax") << "frmTax" << QStringList{"transaction_tax_percent"};
    QTest::newRow("discount") << "frmDiscount"
                              << QStringList{"transaction_discount_type", "transaction_discount_value"};
    QTest::newRow("shipping cost") << "frmShippingCost" << QStringList{"transaction_shipping_cost"};
    QTest::newRow("shipping address") << "frmShippingAddress"
                                      << QStringList{"transaction_shipping_realname", "transaction_shipping_phone",
                                                     "transaction_shipping_address1", "transaction_shipping_address2",
                                                     "transaction_shipping_address3", "transaction_shipping_address4",
                                                     "transaction_shipping_address5"};
    QTest::newRow("queue") << "frmSaveDraft" << QStringList{"transaction_draft_name", "transaction_status"};
}

void TestAdjustments::saveWritesOnlyItsColumns() {
    QFETCH(QString, dialog);
    QFETCH(QStringList, changed);
    // Nonzero starting values make sure that typing 42 actually changes each money column.
    // Together with radio index 0, the MONEY type becomes PERCENTAGE, since 42 is below 100.
    Desk d({.uxid = kSale, .discountType = "MONEY", .discountValue = 7, .taxPercent = 5, .shippingCost = 3});
    const QStringList before = d.columns();
    const std::unique_ptr<AdjustmentDialog> dlg = makeDialog(dialog, d.ops);
    dlg->show();
    // Every editable field gets a new value.
    for (QLineEdit* e : dlg->findChildren<QLineEdit*>()) {
        // Read-only fields, such as the weight in the shipping cost dialog, cannot be typed into.
        if (e->isReadOnly()) continue;
        e->selectAll();
        // Money fields get a number; other fields get text made only of letters and digits, so the
        // draft name filter keeps it intact.
        QTest::keyClicks(e, qobject_cast<MoneyEdit*>(e) ? "42" : "Baru1");
    }
    // Only the discount dialog has a radio group.
    if (auto* rg = dlg->findChild<RadioGroup*>()) rg->setItemIndex(0);
    dlg->btnSave->click();
    const QStringList after = d.columns();
    QCOMPARE(after.size(), before.size());
    QStringList differs;
    for (int i = 0; i < after.size(); ++i) {
        // The text before the first '=' is the column name.
        const QString column = after.at(i).section('=', 0, 0);
        // Columns that the recompute and reload write on their own are ignored, so only the save's
        // own writes are counted.
        if (after.at(i) != before.at(i) && !kFollowUpColumns.contains(column)) differs << column;
    }
    QCOMPARE(differs, changed);
}

void TestAdjustments::nothingToWrite_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("removeFile");
    for (const char* dialog : {"frmTax", "frmSaveDraft"}) {
        // Each of the two dialogs runs two cases: with data.db removed, and with no row for the
        // open sale.
        QTest::addRow("%s, no data.db", dialog) << dialog << true;
        QTest::addRow("%s, no row for the open sale", dialog) << dialog << false;
    }
}

void TestAdjustments::nothingToWrite() {
    QFETCH(QString, dialog);
    QFETCH(bool, removeFile);
    Desk d;
    const auto dlg = makeDialog(dialog, d.ops);
    auto* field =
        dlg->findChild<QLineEdit*>(dialog == "frmTax" ? "edtTransactionTaxPercent" : "edtTransactionDraftName");
    // Set before show. With nothing to load, showing the dialog leaves 7 in the field.
    field->setText("7");
    // Either data.db is gone, or the open uxid points at a row that does not exist.
    if (removeFile) QVERIFY(QFile::remove(d.fx.file("data.db")));
    else d.state.transactionUxidOpen = "TRS-GONE";

    // The field keeps what it held; the save writes nothing but still follows up and closes.
    dlg->show();
    QCOMPARE(field->text(), QString("7"));
    dlg->btnSave->click();
    QVERIFY(!dlg->isVisible());
    QVERIFY(d.host.renders >= 1);
    // Finding nothing to write is not reported as an error.
    QVERIFY(d.errors.isEmpty());
    if (removeFile) {
        // The save did not create data.db again.
        QVERIFY(!QFile::exists(d.fx.file("data.db")));
    } else {
        // The real sale is untouched: no tax, and its status is still TEMP.
        QCOMPARE(d.sale().real("transaction_tax_percent"), 0.0);
        QCOMPARE(d.sale().text("transaction_status"), QString("TEMP"));
    }
}

void TestAdjustments::databaseErrorKeepsDialogOpen_data() {
    QTest::addColumn<QString>("dialog");
    QTest::newRow("tax") << "frmTax";
    QTest::newRow("shipping address") << "frmShippingAddress";
    QTest::newRow("queue") << "frmSaveDraft";
}

void TestAdjustments::databaseErrorKeepsDialogOpen() {
    QFETCH(QString, dialog);
    Desk d;
    // The trigger aborts every UPDATE on the table with the message 'disk is full'. That error
    // comes back prefixed with "SQLite3 error: ".
    d.exec("CREATE TRIGGER refuse BEFORE UPDATE ON table_transaction BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    const std::unique_ptr<AdjustmentDialog> dlg = makeDialog(dialog, d.ops);
    dlg->show();
    dlg->btnSave->click();
    QCOMPARE(d.errors, QStringList{"SQLite3 error: disk is full"});
    // After a failed write the dialog stays open and nothing is rendered.
    QVERIFY(dlg->isVisible());
    QCOMPARE(d.host.renders, 0);
}

void TestAdjustments::closeWritesNothing() {
    Desk d;
    const QStringList before = d.columns();
    frmDiscount dlg(d.ops);
    dlg.show();
    // Text is typed, then the dialog is closed with TUTUP instead of SIMPAN.
    QTest::keyClicks(dlg.edtTransactionDiscountValue, "50");
    dlg.btnClose->click();
    QVERIFY(!dlg.isVisible());
    // All columns are unchanged and nothing is rendered.
    QCOMPARE(d.columns(), before);
    QCOMPARE(d.host.renders, 0);
}

void TestAdjustments::captionsAndFocus_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("focus");
    QTest::newRow("tax") << "frmTax"
                         << "Pajak Transaksi"
                         << "edtTransactionTaxPercent";
    QTest::newRow("discount") << "frmDiscount"
                              << "Diskon Transaksi"
                              << "edtTransactionDiscountValue";
    QTest::newRow("shipping cost") << "frmShippingCost"
                                   << "Biaya Pengiriman"
                                   << "edtTransactionShippingCost";
    QTest::newRow("shipping address") << "frmShippingAddress"
                                      << "Alamat Pengiriman"
                                      << "edtTransactionShippingRealname";
    QTest::newRow("queue") << "frmSaveDraft"
                           << "Simpan Ke Antrian"
                           << "edtTransactionDraftName";
}

void TestAdjustments::captionsAndFocus() {
    QFETCH(QString, dialog);
    QFETCH(QString, caption);
    QFETCH(QString, focus);
    Desk d;
    const std::unique_ptr<AdjustmentDialog> dlg = makeDialog(dialog, d.ops);
    QCOMPARE(dlg->objectName(), dialog);
    QCOMPARE(dlg->windowTitle(), caption);
    QCOMPARE(dlg->btnSave->text(), QString("SIMPAN"));
    QCOMPARE(dlg->btnClose->text(), QString("TUTUP"));
    // Neither button becomes the default through autoDefault, so Return does not press either of
    // them.
    QVERIFY(!dlg->btnSave->autoDefault() && !dlg->btnClose->autoDefault());
    dlg->show();
    // The focus widget is only known once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    // The named field holds the focus when the dialog first opens.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

// QTEST_MAIN creates the QApplication that the dialogs and the clipboard need, then runs every
// slot.
QTEST_MAIN(TestAdjustments)
#include "tst_adjustments.moc"
