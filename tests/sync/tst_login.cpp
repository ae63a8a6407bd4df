// The login dialog against the real store server over TLS.
#include "store_server_process.h"
#include "test_app.h"

#include "common/helpers.h"
#include "common/message_box.h"
#include "sync/busy_indicator.h"
#include "sync/frm_login.h"
#include "sync/server_client.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "common/net.h"
#include "tests/support/fake_sales_window.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void acceptedStoresTokenAndRecord();
    void refusedShowsServerMessage_data();
    void refusedShowsServerMessage();
    void unreachableServer();
    void untrustedCertificate();
    void accountDetailError();
    void unreadableLoginReply_data();
    void unreadableLoginReply();
    void credentialsReachServerExactly_data();
    void credentialsReachServerExactly();
    void nonAsciiRecordSurvivesSettings();
    void stalledServerRaisesTransferError();
    void enterInEitherFieldLogsIn_data();
    void enterInEitherFieldLogsIn();
    void showResetsInputAndFocus();
    void closeBoxEndsProgram();

private:
    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    std::unique_ptr<test::FakeSalesWindow> main_;
    std::unique_ptr<frmLogin> dlg_;
    QStringList messages_;
};

void TestLogin::initTestCase() {
    server_ = std::make_unique<StoreServerProcess>(QStringList{"--products", "5"});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

void TestLogin::init() {
    till_ = std::make_unique<test::TillFixture>();
    QVERIFY(server_->trustIn(till_->path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    messages_.clear();
    setInformUserForTesting([this](const QString& m) { messages_ << m; });
    main_ = std::make_unique<test::FakeSalesWindow>();
    dlg_ = std::make_unique<frmLogin>(*main_);
    dlg_->show();
}

void TestLogin::cleanup() {
    dlg_.reset();
    main_.reset();
    server_->clearFaults();
    setInformUserForTesting({});
    setServerBaseUrlForTesting(QString());
    till_.reset();
}

void TestLogin::acceptedStoresTokenAndRecord() {
    till_->settings().setText(key::updateTimestamp, "1700000000");
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();

    QVERIFY(messages_.isEmpty());
    QVERIFY(dlg_->isHidden());
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));
    const Settings s = till_->settings();
    QVERIFY(dlg_->edtToken().size() >= 6);
    QCOMPARE(s.scrambled(key::token), dlg_->edtToken());
    QVERIFY(s.text(key::token) != dlg_->edtToken()); // kept scrambled
    QCOMPARE(s.text(key::updateTimestamp), QStringLiteral("0"));
    const QJsonObject record = parseJsonObject(s.scrambled(key::loginDetail));
    for (const char* k :
         {"login_worker_type", "login_worker_uxid", "login_worker_realname", "login_tax_enable", "login_tax_percent",
          "login_rights_change_discount", "login_rights_change_price", "login_rights_open_price_level",
          "login_print_before_save_enable", "login_store_name", "login_receipt_header1", "login_receipt_header2",
          "login_receipt_header3", "login_receipt_header4", "login_receipt_footer1", "login_receipt_footer2",
          "login_receipt_footer3", "login_receipt_footer4", "login_cashbox_default"})
        QVERIFY2(record.contains(QString::fromLatin1(k)), k);
    QCOMPARE(jsonText(record, "login_worker_realname"), QStringLiteral("Dewi Kasir"));
    // The main window re-read the settings and holds the same login.
    QCOMPARE(main_->settingsReads, 1);
    QCOMPARE(main_->state().edtLoginToken, dlg_->edtToken());
    QCOMPARE(main_->state().edtLoginDetail, dlg_->edtLoginDetail());
    QCOMPARE(main_->exits, 0);
}

void TestLogin::refusedShowsServerMessage_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("faultKind");
    QTest::addColumn<QString>("faultArg");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "salah"
                                    << ""
                                    << ""
                                    << "Username atau password salah";
    QTest::newRow("server's own text") << StoreServerProcess::kPassword << "body"
                                       << R"({"status":"FAILED","message":"Akun diblokir – hubungi admin"})"
                                       << QString::fromUtf8("Akun diblokir – hubungi admin");
    QTest::newRow("lower-case ok is a refusal") << StoreServerProcess::kPassword << "body"
                                                << R"({"status":"ok","token":"abcdefgh","message":"ok"})"
                                                << "ok";
    QTest::newRow("no message key") << StoreServerProcess::kPassword << "body"
                                    << R"({"status":"FAILED"})"
                                    << "";
}

void TestLogin::refusedShowsServerMessage() {
    QFETCH(QString, password);
    QFETCH(QString, faultKind);
    QFETCH(QString, faultArg);
    QFETCH(QString, message);
    if (!faultKind.isEmpty()) server_->fault("account/account_login/", faultKind, faultArg);
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(password);
    dlg_->btnLoginClick();
    QCOMPARE(messages_, QStringList{message});
    QVERIFY(dlg_->isVisible());
    QVERIFY(!dlg_->waiting());
    QVERIFY(dlg_->btnLogin->isEnabled());
    QCOMPARE(dlg_->edtUsername->text(), StoreServerProcess::kUser);
    QCOMPARE(dlg_->edtPassword->text(), password);
    // Back in the password field with its text selected, to retype at once.
    QCOMPARE(dlg_->focusWidget(), dlg_->edtPassword);
    QCOMPARE(dlg_->edtPassword->selectedText(), password);
    QCOMPARE(dlg_->edtUsername->selectedText(), QString());
    QCOMPARE(till_->settings().text(key::token), QString(""));
    QCOMPARE(main_->settingsReads, 0);
}

void TestLogin::unreachableServer() {
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();
    // The system's text, and under it why: nobody answered.
    QCOMPARE(messages_, QStringList{"Gagal melakukan koneksi ke server\nServer tidak menjawab"});
    QVERIFY(dlg_->btnLogin->isEnabled());
    QVERIFY(!dlg_->waiting());
    QCOMPARE(till_->settings().raw(key::token), QString());
}

void TestLogin::untrustedCertificate() {
    QFile::remove(till_->file("server-ca.pem"));
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();
    // The reachability check itself refuses the certificate: nothing is sent, and the message
    // tells this apart from a server that is down.
    QCOMPARE(messages_, QStringList{"Gagal melakukan koneksi ke server\nSertifikat server tidak dipercaya "
                                    "(server-ca.pem tidak ada atau bukan milik server ini)"});
    QCOMPARE(till_->settings().raw(key::token), QString());
    ServerClient client(QStringLiteral("account/account_login/"));
    QVERIFY_THROWS_EXCEPTION(TransferError, client.post({{"username", "kasir"}, {"password", "x"}}));
    QVERIFY(!client.isBusy());
}

void TestLogin::accountDetailError() {
    till_->logIn(test::demoLoginRecord(), "OLD-TOKEN-1", "1700000000");
    server_->fault("account/account_detail/", "status", "ERROR");
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();
    const Settings s = till_->settings();
    QCOMPARE(s.text(key::token), QString(""));
    QCOMPARE(s.text(key::loginDetail), QString(""));
    QCOMPARE(s.text(key::updateTimestamp), QStringLiteral("1700000000"));
    QVERIFY(dlg_->isVisible());
    QVERIFY(!dlg_->waiting());
    QVERIFY(dlg_->btnLogin->isEnabled());
    QVERIFY(messages_.isEmpty());
    QCOMPARE(main_->settingsReads, 0);
}

void TestLogin::unreadableLoginReply_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("arg");
    QTest::newRow("login 500") << "account/account_login/"
                               << "http500"
                               << "";
    QTest::newRow("login malformed") << "account/account_login/"
                                     << "malformed"
                                     << "";
    QTest::newRow("login array") << "account/account_login/"
                                 << "body"
                                 << R"([{"status":"OK","token":"abcdef"}])";
    QTest::newRow("detail 500") << "account/account_detail/"
                                << "http500"
                                << "";
    QTest::newRow("detail other status") << "account/account_detail/"
                                         << "status"
                                         << "MAINTENANCE";
}

void TestLogin::unreadableLoginReply() {
    QFETCH(QString, endpoint);
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    server_->fault(endpoint, kind, arg);
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();
    QVERIFY(messages_.isEmpty());
    QVERIFY(dlg_->isVisible());
    QVERIFY(!dlg_->waiting());
    QVERIFY(dlg_->btnLogin->isEnabled());
    QCOMPARE(till_->settings().raw(key::loginDetail), QString());
    QCOMPARE(main_->settingsReads, 0);
}

void TestLogin::credentialsReachServerExactly_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("ampersand") << "toko&co"
                               << "a&b";
    QTest::newRow("equals") << "a=b"
                            << "x=y=z";
    QTest::newRow("plus") << "c+d"
                          << "1+1";
    QTest::newRow("spaces") << "nama dengan spasi"
                            << " diawali spasi ";
    QTest::newRow("non-ascii") << QString::fromUtf8("dési") << QString::fromUtf8("kata sandi ñ €");
    QTest::newRow("percent") << "100%"
                             << "%2B";
}

void TestLogin::credentialsReachServerExactly() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    server_->addAccount(user, password);
    // A near miss is refused, so the accepted login proves the exact text arrived.
    dlg_->edtUsername->setText(user);
    dlg_->edtPassword->setText(password + "x");
    dlg_->btnLoginClick();
    QCOMPARE(messages_, QStringList{"Username atau password salah"});
    messages_.clear();
    dlg_->edtPassword->setText(password);
    dlg_->btnLoginClick();
    QVERIFY(messages_.isEmpty());
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));
}

void TestLogin::nonAsciiRecordSurvivesSettings() {
    server_->fault(
        "account/account_detail/", "body",
        QString::fromUtf8(
            R"({"status":"OK","login_detail":{"login_worker_realname":"Dédé Ñoño 王","login_tax_percent":11}})"));
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();
    const QString stored = till_->settings().text(key::loginDetail);
    for (QChar c : stored)
        QVERIFY2(c.unicode() >= 32 && c.unicode() <= 126, "scrambled text is printable ASCII");
    const QJsonObject record = parseJsonObject(till_->settings().scrambled(key::loginDetail));
    QCOMPARE(jsonText(record, "login_worker_realname"), QString::fromUtf8("Dédé Ñoño 王"));
    QCOMPARE(jsonText(record, "login_tax_percent"), QStringLiteral("11"));
}

void TestLogin::stalledServerRaisesTransferError() {
    server_->fault("account/account_login/", "delay", "3000");
    dlg_->loginClient().setTimeoutMs(500);
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    QVERIFY_THROWS_EXCEPTION(TransferError, dlg_->btnLoginClick());
    QVERIFY(!dlg_->loginClient().isBusy());
    QVERIFY(dlg_->btnLogin->isEnabled());
    QVERIFY(!dlg_->waiting());
    QCOMPARE(till_->settings().raw(key::token), QString());
}

void TestLogin::enterInEitherFieldLogsIn_data() {
    QTest::addColumn<bool>("inPassword");
    QTest::newRow("username field") << false;
    QTest::newRow("password field") << true;
}

void TestLogin::enterInEitherFieldLogsIn() {
    QFETCH(bool, inPassword);
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    QTest::keyClick(inPassword ? dlg_->edtPassword : dlg_->edtUsername, Qt::Key_Return);
    QCOMPARE(dlg_->result(), int(QDialog::Accepted));
    QCOMPARE(main_->settingsReads, 1); // one login, not two
}

void TestLogin::showResetsInputAndFocus() {
    dlg_->edtUsername->setText(StoreServerProcess::kUser);
    dlg_->edtPassword->setText(StoreServerProcess::kPassword);
    dlg_->btnLoginClick();
    QVERIFY(dlg_->isHidden());
    // A later login (after a logout) starts clean with LOGIN enabled.
    dlg_->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    QCOMPARE(dlg_->edtUsername->text(), QString());
    QCOMPARE(dlg_->edtPassword->text(), QString());
    QVERIFY(dlg_->btnLogin->isEnabled());
    QVERIFY(!dlg_->waiting());
    QCOMPARE(dlg_->edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(QApplication::focusWidget(), dlg_->edtUsername);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg_->edtPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg_->btnLogin);
    QCOMPARE(dlg_->windowTitle(), QStringLiteral("Login ZEMA"));
}

void TestLogin::closeBoxEndsProgram() {
    QTest::keyClick(dlg_->edtUsername, Qt::Key_Escape);
    QVERIFY(dlg_->isVisible());
    QCOMPARE(main_->exits, 0);
    dlg_->close();
    QCOMPARE(main_->exits, 1);
}

ZEMA_TEST_MAIN(TestLogin)
#include "tst_login.moc"
