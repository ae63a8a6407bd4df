// A cashier's first shift on a fresh till, end to end: the real sales window with its real
// dialogs, the reference store server over TLS on 127.0.0.1, real SQLite files.
#include "checkout/frm_pay_back.h"
#include "register/form_main.h"
#include "register/windows.h"

#include "common/error_app.h"
#include "common/helpers.h"
#include "common/json_read.h"
#include "common/net.h"
#include "common/settings.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"

#include <QDialog>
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
    }
    void scan(const QString& code) {
        form_->edtBarcode->setFocus();
        QTest::keyClicks(form_->edtBarcode, code);
        QTest::keyClick(form_->edtBarcode, Qt::Key_Return);
    }
    QStringList column(int c) const {
        QStringList out;
        for (int i = 0; i < form_->lvCart->topLevelItemCount(); ++i) out << form_->lvCart->topLevelItem(i)->text(c);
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
    QCOMPARE(form_->edtBarcode->placeholderText(), QStringLiteral("Produk TIDAK-ADA-01 tidak ditemukan"));
    if (!packCode.isEmpty()) {
        scan(packCode);
        QCOMPARE(column(1).size(), 2);
    }
    const QString total = form_->pnlTransactionTotal->text();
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
    QCOMPARE(form_->btnCancel->text(), QStringLiteral("TUTUP"));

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
    QCOMPARE(form_->lvCart->topLevelItemCount(), 0);
    QCOMPARE(form_->btnCancel->text(), QStringLiteral("REFRESH"));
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

int main(int argc, char** argv) {
    ErrorApplication app(argc, argv);
    ErrorApplication::setErrorSinkForTesting([](const QString& text) { g_errors << text; });
    TestTillFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_till_flow.moc"
