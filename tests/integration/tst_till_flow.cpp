// A cashier's first shift on a fresh till, end to end, then a sale adjusted through the dialogs,
// parked, reopened from the queue and paid: the real sales window with its real dialogs, the
// reference store server over TLS on 127.0.0.1, real SQLite files.
#include "checkout/ui/frm_pay_back.h"
#include "register/ui/form_main.h"
#include "register/ui/frm_cart_edit.h"
#include "register/ui/frm_lists.h"
#include "register/ui/windows.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/settings.h"
#include "sync/net.h"
#include "tests/register/register_fixture.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"
#include "widgets/edit_filters.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"
#include "widgets/radio_group.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;

namespace {
QStringList g_errors;
}

class TestTillFlow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<TillFixture> till_;
    std::unique_ptr<Form_Main> form_;
    QStringList messages_;

    QDialog* dialog(const char* name) const { return form_->findChild<QDialog*>(QLatin1String(name)); }
    void makeWindow() {
        form_ = std::make_unique<Form_Main>();
        createWindows(*form_);
        form_->seams().startServiceProgram = {}; // the service program has its own issue
        // Dialogs show without a nested modal loop, so the test keeps driving them.
        form_->setDialogRunnerForTesting([](QDialog* d) { d->show(); });
        form_->findChild<frmCartEdit*>("frmCartEdit")->setDialogRunnerForTesting([](QDialog* d) { d->show(); });
    }
    void scan(const QString& code) {
        form_->ui.edtBarcode->setFocus();
        QTest::keyClicks(form_->ui.edtBarcode, code);
        QTest::keyClick(form_->ui.edtBarcode, Qt::Key_Return);
    }
    QStringList column(int c) const {
        QStringList out;
        for (int i = 0; i < form_->ui.lvCart->topLevelItemCount(); ++i)
            out << form_->ui.lvCart->topLevelItem(i)->text(c);
        return out;
    }

private slots:
    void initTestCase() {
        // No printer on this till: receipts end silently.
        qputenv("CUPS_SERVER", QByteArray("/nonexistent/zema-test-cups.sock"));
        server_ = std::make_unique<StoreServerProcess>(QStringList{"--page-size", "7", "--products", "40"});
        QVERIFY2(server_->start(), qPrintable(server_->failure()));
        setServerBaseUrlForTesting(server_->baseUrl());
        setInformUserForTesting([this](const QString& m) { messages_ << m; });
    }
    void cleanupTestCase() {
        form_.reset();
        till_.reset();
        setServerBaseUrlForTesting(QString());
        setInformUserForTesting({});
    }

    void firstShift();
    // Goes on from the first shift's till and window.
    void adjustedSaleThroughTheQueue();
};

void TestTillFlow::firstShift() {
    till_ = std::make_unique<TillFixture>(TillFixture::Template); // a fresh till: only the template
    QVERIFY(server_->trustIn(till_->path()));
    makeWindow();
    form_->show();

    // The working databases come from the template; nobody is logged in, so the login opens.
    QVERIFY(QFile::exists(till_->file("data.db")));
    QVERIFY(QFile::exists(till_->file("master.db")));
    QDialog* login = dialog("frmLogin");
    QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 20000);
    login->findChild<QLineEdit*>("edtUsername")->setText(StoreServerProcess::kUser);
    auto* password = login->findChild<QLineEdit*>("edtPassword");
    password->setText(StoreServerProcess::kPassword);
    QTest::keyClick(password, Qt::Key_Return);

    // Logged in: the record is stored scrambled and a complete download follows by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!login->isVisible(), 30000);
    QVERIFY(messages_.isEmpty());
    QVERIFY(form_->state().loggedIn());
    QCOMPARE(till_->settings().scrambled(key::token), form_->state().edtLoginToken);
    QDialog* download = dialog("frmDownloadDatabase");
    QTRY_VERIFY_WITH_TIMEOUT(download->isVisible(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!download->isVisible(), 60000);
    QVERIFY(till_->settings().text(key::updateTimestamp) != "0");
    const QString worker = jsonText(parseJsonObject(form_->state().edtLoginDetail), "login_worker_realname");
    QCOMPARE(form_->windowTitle(), "ZEMA - " + worker);

    QString plainCode, packCode;
    {
        Database db = till_->data();
        QCOMPARE(countRows(db, "table_product"), 40);
        QVERIFY(countRows(db, "table_customer") > 0);
        Statement st = db.prepare("SELECT product_code FROM table_product WHERE product_type <> ? "
                                  "AND product_discount_value = 0 ORDER BY product_id LIMIT 1");
        st.bindText(1, "PACK");
        QVERIFY(st.step());
        plainCode = st.columnText(0);
        Statement pk = db.prepare("SELECT product_code FROM table_product WHERE product_type = ? LIMIT 1");
        pk.bindText(1, "PACK");
        if (pk.step()) packCode = pk.columnText(0);
    }

    // Scans: the same product twice is one line of 2; an unknown code leaves a hint.
    scan(plainCode);
    scan(plainCode.toLower()); // the entry takes letters in upper case
    QCOMPARE(column(1), QStringList{plainCode});
    QCOMPARE(column(4), QStringList{"2"});
    scan("TIDAK-ADA-01");
    QCOMPARE(form_->ui.edtBarcode->placeholderText(), QStringLiteral("Produk TIDAK-ADA-01 tidak ditemukan"));
    if (!packCode.isEmpty()) {
        scan(packCode);
        QCOMPARE(column(1).size(), 2);
    }
    const QString total = form_->ui.pnlTransactionTotal->text();
    QVERIFY(total != "0");
    const QString saleUxid = form_->state().transactionUxidOpen;

    // F9's button: the payment dialog; Enter pays the exact total; the change dialog shows 0.
    form_->btnPayClick();
    QDialog* pay = dialog("frmPayCash");
    QTRY_VERIFY_WITH_TIMEOUT(pay->isVisible(), 20000);
    QCOMPARE(pay->findChild<QLineEdit*>("edtTransactionTotal")->text(), total);
    QTest::keyClick(pay->findChild<QLineEdit*>("edtTransactionCashPay"), Qt::Key_Return);
    auto* back = qobject_cast<frmPayBack*>(dialog("frmPayBack"));
    QTRY_VERIFY_WITH_TIMEOUT(back->isVisible(), 20000);
    QCOMPARE(back->windowTitle(), QStringLiteral("      KEMBALI"));
    QCOMPARE(back->pnlTransactionCashChange->text(), QStringLiteral("0"));
    QVERIFY(!pay->isVisible());
    QCOMPARE(form_->ui.btnCancel->text(), QStringLiteral("TUTUP"));

    // The paid sale is in the ledger with every row; on_change tells the service program.
    {
        Database master = till_->master();
        QCOMPARE(countRows(master, "table_transaction", "transaction_status = 'OK'"), 1);
        Database data = till_->data();
        const int cartRows = countRows(data, "table_cart");
        QVERIFY(cartRows >= 1);
        QCOMPARE(countRows(master, "table_cart", "cart_status = 'OK'"), cartRows);
        QCOMPARE(countRows(master, "table_payment"), 1);
        QCOMPARE(countRows(master, "table_cashflow"), 1);
    }
    QCOMPARE(till_->settings().text(key::onChange), QStringLiteral("1"));

    // SELESAI: a new, empty sale; the paid one stays paid.
    back->btnFinish->click();
    QTRY_VERIFY_WITH_TIMEOUT(!back->isVisible(), 20000);
    QVERIFY(form_->state().transactionUxidOpen != saleUxid);
    QCOMPARE(form_->ui.lvCart->topLevelItemCount(), 0);
    QCOMPARE(form_->ui.btnCancel->text(), QStringLiteral("REFRESH"));
    QVERIFY(g_errors.isEmpty());

    // A restart finds the open sale again, still logged in, with no download due.
    const QString open = form_->state().transactionUxidOpen;
    form_.reset();
    makeWindow();
    form_->show();
    QCOMPARE(form_->state().transactionUxidOpen, open);
    // Neither the login nor a download is due: their timers are not even started.
    QVERIFY(!form_->tmrDelayOpenLogin->isActive());
    QVERIFY(!form_->tmrDelayDownloadDatabase->isActive());
    QVERIFY(!dialog("frmLogin")->isVisible());
    QVERIFY(!dialog("frmDownloadDatabase")->isVisible());
    QVERIFY(g_errors.isEmpty());
}

void TestTillFlow::adjustedSaleThroughTheQueue() {
    QVERIFY(till_ && form_);
    // A product with price levels.
    QString code, product;
    double cheapest = 0;
    {
        Database db = till_->data();
        Statement st = db.prepare("SELECT product_code, product_uxid, (SELECT MIN(level_price) FROM table_level WHERE "
                                  "level_product_uxid = product_uxid) FROM table_product WHERE product_type <> 'PACK' "
                                  "AND EXISTS (SELECT 1 FROM table_level WHERE level_product_uxid = product_uxid) "
                                  "ORDER BY product_id LIMIT 1");
        QVERIFY(st.step());
        code = st.columnText(0);
        product = st.columnText(1);
        cheapest = st.columnDouble(2);
    }
    scan(code);
    QCOMPARE(column(1), QStringList{code});

    // Enter in the empty code entry edits the line: quantity 3, the cheapest level, SIMPAN.
    QTest::keyClick(form_->ui.edtBarcode, Qt::Key_Return);
    auto* editor = qobject_cast<frmCartEdit*>(dialog("frmCartEdit"));
    QTRY_VERIFY_WITH_TIMEOUT(editor->isVisible(), 20000);
    editor->edtCartAmount->selectAll();
    QTest::keyClicks(editor->edtCartAmount, "3");
    editor->btnLevelHarga->click();
    auto* levels = qobject_cast<frmLevelHarga*>(dialog("frmLevelHarga"));
    QTRY_VERIFY_WITH_TIMEOUT(levels->isVisible(), 20000);
    QTest::keyClick(levels->lvData, Qt::Key_Return); // the cheapest level is selected first

    QVERIFY(!levels->isVisible());
    QCOMPARE(editor->edtCartProductSalePrice->value(), cheapest);
    QTest::keyClick(editor->edtCartNote, Qt::Key_Return);
    QVERIFY(!editor->isVisible());
    QCOMPARE(column(4), QStringList{"3"});
    QCOMPARE(column(3), QStringList{formatNumber(false, cheapest)});

    // A sale discount of 10 percent and a tax of 10 percent, each stored by Enter.
    form_->ui.mnuDiscount->trigger();
    QDialog* discount = dialog("frmDiscount");
    QTRY_VERIFY_WITH_TIMEOUT(discount->isVisible(), 20000);
    auto* discountValue = discount->findChild<QLineEdit*>("edtTransactionDiscountValue");
    discountValue->selectAll();
    QTest::keyClicks(discountValue, "10");
    discount->findChild<RadioGroup*>("rgTransactionDiscountType")->setItemIndex(0);
    QTest::keyClick(discountValue, Qt::Key_Return);
    QVERIFY(!discount->isVisible());
    QVERIFY(form_->ui.lblDiscountInfo->isVisible());
    form_->ui.mnuTax->trigger();
    QDialog* tax = dialog("frmTax");
    QTRY_VERIFY_WITH_TIMEOUT(tax->isVisible(), 20000);
    auto* taxPercent = tax->findChild<QLineEdit*>("edtTransactionTaxPercent");
    taxPercent->selectAll();
    QTest::keyClicks(taxPercent, "10");
    QTest::keyClick(taxPercent, Qt::Key_Return);
    QCOMPARE(form_->ui.lblTaxInfo->text(), QStringLiteral("10 %"));

    // The first customer of the list, picked by keyboard.
    form_->ui.mnuCustomerPick->trigger();
    auto* customers = qobject_cast<DataListDialog*>(dialog("frmDataCustomer"));
    QTRY_VERIFY_WITH_TIMEOUT(customers->isVisible(), 20000);
    QVERIFY(customers->lvData->topLevelItemCount() > 0);
    const QString customerName = customers->lvData->topLevelItem(0)->text(1);
    QTest::keyClick(customers->edtSearch, Qt::Key_Down);
    QTest::keyClick(customers->lvData, Qt::Key_Return);
    QVERIFY(!customers->isVisible());
    QCOMPARE(form_->ui.grpTransactionCustomerRealname->title(), "Customer : " + customerName + " ");
    const QString total = form_->ui.pnlTransactionTotal->text();
    const QString saleUxid = form_->state().transactionUxidOpen;

    // Parked under a name: a new, empty sale takes its place.
    form_->ui.btnSaveDraft->click();
    QDialog* draft = dialog("frmSaveDraft");
    QTRY_VERIFY_WITH_TIMEOUT(draft->isVisible(), 20000);
    auto* draftName = draft->findChild<QLineEdit*>("edtTransactionDraftName");
    draftName->selectAll();
    QTest::keyClicks(draftName, "Meja 7");
    QTest::keyClick(draftName, Qt::Key_Return);
    QVERIFY(!draft->isVisible());
    QVERIFY(form_->state().transactionUxidOpen != saleUxid);
    QCOMPARE(form_->ui.lvCart->topLevelItemCount(), 0);

    // Reopened from the queue list by its name.
    form_->ui.mnuQueue->trigger();
    auto* queue = qobject_cast<DataListDialog*>(dialog("frmDataAntrian"));
    QTRY_VERIFY_WITH_TIMEOUT(queue->isVisible(), 20000);
    queue->edtSearch->clear();
    QTest::keyClicks(queue->edtSearch, "Meja7");
    QCOMPARE(queue->lvData->topLevelItemCount(), 1);
    QTest::keyClick(queue->edtSearch, Qt::Key_Down);
    QTest::keyClick(queue->lvData, Qt::Key_Return);
    QVERIFY(!queue->isVisible());
    QCOMPARE(form_->state().transactionUxidOpen, saleUxid);
    QCOMPARE(column(4), QStringList{"3"});
    QCOMPARE(form_->ui.pnlTransactionTotal->text(), total);

    // Paid with the exact total; the ledger holds the sale as it was adjusted.
    form_->btnPayClick();
    QDialog* pay = dialog("frmPayCash");
    QTRY_VERIFY_WITH_TIMEOUT(pay->isVisible(), 20000);
    QTest::keyClick(pay->findChild<QLineEdit*>("edtTransactionCashPay"), Qt::Key_Return);
    auto* back = qobject_cast<frmPayBack*>(dialog("frmPayBack"));
    QTRY_VERIFY_WITH_TIMEOUT(back->isVisible(), 20000);
    {
        Database master = till_->master();
        const Row sale = readRow(master, tables::transaction(), "transaction_uxid", saleUxid);
        QVERIFY(!sale.isEmpty());
        QCOMPARE(sale.text("transaction_status"), QStringLiteral("OK"));
        QCOMPARE(sale.text("transaction_draft_name"), QStringLiteral("Meja7"));
        QCOMPARE(sale.real("transaction_tax_percent"), 10.0);
        QCOMPARE(sale.text("transaction_discount_type"), QStringLiteral("PERCENTAGE"));
        QCOMPARE(sale.real("transaction_discount_value"), 10.0);
        QCOMPARE(sale.text("transaction_customer_realname"), customerName);
        QCOMPARE(formatNumber(false, sale.real("transaction_total")), total);
        Statement st = master.prepare("SELECT cart_amount, cart_product_sale_price FROM table_cart WHERE "
                                      "cart_transaction_uxid = ? AND cart_product_uxid = ?");
        st.bindText(1, saleUxid).bindText(2, product);
        QVERIFY(st.step());
        QCOMPARE(st.columnDouble(0), 3.0);
        QCOMPARE(st.columnDouble(1), cheapest);
    }
    back->btnFinish->click();
    QTRY_VERIFY_WITH_TIMEOUT(!back->isVisible(), 20000);
    QVERIFY(g_errors.isEmpty());
}

int main(int argc, char** argv) {
    ErrorApplication app(argc, argv);
    ErrorApplication::setErrorSinkForTesting([](const QString& text) { g_errors << text; });
    TestTillFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_till_flow.moc"
