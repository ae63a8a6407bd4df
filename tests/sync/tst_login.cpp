// The login dialog against the real store server over TLS.
#include "store_server_process.h"
#include "test_app.h"

#include "common/helpers.h"
#include "sync/server_client.h"
#include "sync/ui/busy_indicator.h"
#include "sync/ui/frm_login.h"
#include "widgets/message_box.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "sync/net.h"
#include "tests/support/login_dialog.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

// Drives the login dialog end to end against a store server started once per run, checking what
// the dialog shows, what it writes into the till's settings and what it tells the main window.
// initTestCase starts the server. init points the client code at the server's base URL and begins
// the dialog fixture. cleanup ends the fixture, drops injected faults and clears the URL override,
// so each test starts from a working server. Tests make an endpoint answer badly, stall or refuse
// through server_->fault, then read the fixture's messages list and the main window's re-read and
// exit counters.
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
    test::LoginDialogFixture login_;
};

// Runs once before all tests: the server starts with five products, and a failed start stops the
// run with the process's own failure text.
void TestLogin::initTestCase() {
    server_ = std::make_unique<StoreServerProcess>(QStringList{"--products", "5"});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

// The base URL override is set before the fixture begins, so every test starts against the
// reachable server; a failed begin fails the test before its body runs.
void TestLogin::init() {
    setServerBaseUrlForTesting(server_->baseUrl());
    QVERIFY(login_.begin(*server_));
}

// The fixture ends first, then faults injected by the test are cleared and the URL override is
// reset to empty. A fault or a redirected URL, as in unreachableServer, therefore never carries
// over into the next test.
void TestLogin::cleanup() {
    login_.end();
    server_->clearFaults();
    setServerBaseUrlForTesting(QString());
}

// A good login must store the token only in scrambled form and reset the stored update timestamp
// to "0". It must also save a login record holding every listed field, and hand the same token and
// record to the main window through exactly one settings re-read.
void TestLogin::acceptedStoresTokenAndRecord() {
    // A non-zero timestamp is planted so the reset to "0" after login can be observed.
    login_.till->settings().setText(key::updateTimestamp, "1700000000");
    login_.logIn();

    QVERIFY(login_.messages.isEmpty());
    QVERIFY(login_.dlg->isHidden());
    QCOMPARE(login_.dlg->result(), int(QDialog::Accepted));
    const Settings s = login_.till->settings();
    QVERIFY(login_.dlg->edtToken().size() >= 6);
    QCOMPARE(s.scrambled(key::token), login_.dlg->edtToken());
    QVERIFY(s.text(key::token) != login_.dlg->edtToken()); // kept scrambled
    QCOMPARE(s.text(key::updateTimestamp), QStringLiteral("0"));
    const QJsonObject record = parseJsonObject(s.scrambled(key::loginDetail));
    // These are the keys the stored record must carry; the QVERIFY2 text names any key that is
    // missing.
    for (const char* k :
         {"login_worker_type", "login_worker_uxid", "login_worker_realname", "login_tax_enable", "login_tax_percent",
          "login_rights_change_discount", "login_rights_change_price", "login_rights_open_price_level",
          "login_print_before_save_enable", "login_store_name", "login_receipt_header1", "login_receipt_header2",
          "login_receipt_header3", "login_receipt_header4", "login_receipt_footer1", "login_receipt_footer2",
          "login_receipt_footer3", "login_receipt_footer4", "login_cashbox_default"})
        QVERIFY2(record.contains(QString::fromLatin1(k)), k);
    QCOMPARE(jsonText(record, "login_worker_realname"), QStringLiteral("Dewi Kasir"));
    // The main window re-read the settings and holds the same login.
    QCOMPARE(login_.main->settingsReads, 1);
    QCOMPARE(login_.main->state().edtLoginToken, login_.dlg->edtToken());
    QCOMPARE(login_.main->state().edtLoginDetail, login_.dlg->edtLoginDetail());
    // A successful login must not end the program.
    QCOMPARE(login_.main->exits, 0);
}

// Covers four refusals: a real wrong password, and three bodies injected on the login endpoint. A
// lower-case "ok" status is refused and its message shown, even with a token present. The server's
// own non-ASCII text is passed through unchanged, and a missing message key still yields one
// message, which is empty.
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
    // An empty fault kind leaves the server answering normally, so the wrong password alone causes
    // the refusal.
    if (!faultKind.isEmpty()) server_->fault("account/account_login/", faultKind, faultArg);
    login_.logIn(StoreServerProcess::kUser, password);
    // Exactly one message is shown, even when its text is empty.
    QCOMPARE(login_.messages, QStringList{message});
    QVERIFY(login_.dlg->isVisible());
    QVERIFY(!login_.dlg->waiting());
    QVERIFY(login_.dlg->btnLogin->isEnabled());
    QCOMPARE(login_.dlg->edtUsername->text(), StoreServerProcess::kUser);
    QCOMPARE(login_.dlg->edtPassword->text(), password);
    // Back in the password field with its text selected, to retype at once.
    QCOMPARE(login_.dlg->focusWidget(), login_.dlg->edtPassword);
    QCOMPARE(login_.dlg->edtPassword->selectedText(), password);
    QCOMPARE(login_.dlg->edtUsername->selectedText(), QString());
    // A refusal stores no token and does not ask the main window to re-read the settings.
    QCOMPARE(login_.till->settings().text(key::token), QString(""));
    QCOMPARE(login_.main->settingsReads, 0);
}

void TestLogin::unreachableServer() {
    // Redirects the client to a local HTTPS URL on the port given by test::closedPort; cleanup
    // restores the real URL afterwards.
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    login_.logIn();
    // The system's text, and under it why: nobody answered.
    QCOMPARE(login_.messages, QStringList{"Gagal melakukan koneksi ke server\nServer tidak menjawab"});
    QVERIFY(login_.dlg->btnLogin->isEnabled());
    QVERIFY(!login_.dlg->waiting());
    QCOMPARE(login_.till->settings().raw(key::token), QString());
}

void TestLogin::untrustedCertificate() {
    // Removing the till's trusted CA file makes the server's certificate untrusted for this login.
    QFile::remove(login_.till->file("server-ca.pem"));
    login_.logIn();
    // The reachability check itself refuses the certificate: nothing is sent, and the message
    // tells this apart from a server that is down.
    QCOMPARE(login_.messages, QStringList{"Gagal melakukan koneksi ke server\nSertifikat server tidak dipercaya "
                                          "(server-ca.pem tidak ada atau bukan milik server ini)"});
    QCOMPARE(login_.till->settings().raw(key::token), QString());
    // A client posting directly meets the same refusal as a thrown TransferError, and afterwards
    // reports itself not busy.
    ServerClient client(QStringLiteral("account/account_login/"));
    QVERIFY_THROWS_EXCEPTION(TransferError, client.post({{"username", "kasir"}, {"password", "x"}}));
    QVERIFY(!client.isBusy());
}

void TestLogin::accountDetailError() {
    // A previous login with token and timestamp is stored first, so the test can see which values
    // an ERROR status on the account-detail call clears.
    login_.till->logIn(test::demoLoginRecord(), "OLD-TOKEN-1", "1700000000");
    server_->fault("account/account_detail/", "status", "ERROR");
    login_.logIn();
    const Settings s = login_.till->settings();
    QCOMPARE(s.text(key::token), QString(""));
    QCOMPARE(s.text(key::loginDetail), QString(""));
    // The ERROR answer empties both the token and the login record but leaves the update timestamp
    // as it was, and no message is shown.
    QCOMPARE(s.text(key::updateTimestamp), QStringLiteral("1700000000"));
    QVERIFY(login_.dlg->isVisible());
    QVERIFY(!login_.dlg->waiting());
    QVERIFY(login_.dlg->btnLogin->isEnabled());
    QVERIFY(login_.messages.isEmpty());
    QCOMPARE(login_.main->settingsReads, 0);
}

// In each row, one of the two login calls answers in a way the dialog cannot use: HTTP 500, a
// malformed body, a JSON array instead of an object, or an account-detail status that is neither
// OK nor ERROR.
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

// Unlike a refusal, these answers show no message. The dialog returns to an idle, usable state and
// stores no login record.
void TestLogin::unreadableLoginReply() {
    QFETCH(QString, endpoint);
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    server_->fault(endpoint, kind, arg);
    login_.logIn();
    QVERIFY(login_.messages.isEmpty());
    QVERIFY(login_.dlg->isVisible());
    QVERIFY(!login_.dlg->waiting());
    QVERIFY(login_.dlg->btnLogin->isEnabled());
    QCOMPARE(login_.till->settings().raw(key::loginDetail), QString());
    QCOMPARE(login_.main->settingsReads, 0);
}

// Each row has credentials with characters that carry meaning in form or URL encoding, leading and
// trailing spaces, or non-ASCII text, and is registered as its own account on the server.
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
    login_.logIn(user, password + "x");
    QCOMPARE(login_.messages, QStringList{"Username atau password salah"});
    login_.messages.clear();
    // Retyping only the password and clicking again also checks that a refused login leaves the
    // dialog ready for a second try.
    login_.dlg->edtPassword->setText(password);
    login_.dlg->btnLoginClick();
    QVERIFY(login_.messages.isEmpty());
    QCOMPARE(login_.dlg->result(), int(QDialog::Accepted));
}

// The stored login record must be scrambled into printable ASCII (codes 32 to 126) even when the
// record holds accented and CJK characters. Unscrambling must give back the exact text, and the
// numeric field 11 reads back as the text "11".
void TestLogin::nonAsciiRecordSurvivesSettings() {
    server_->fault(
        "account/account_detail/", "body",
        QString::fromUtf8(
            R"({"status":"OK","login_detail":{"login_worker_realname":"Dédé Ñoño 王","login_tax_percent":11}})"));
    login_.logIn();
    const QString stored = login_.till->settings().text(key::loginDetail);
    for (QChar c : stored)
        QVERIFY2(c.unicode() >= 32 && c.unicode() <= 126, "scrambled text is printable ASCII");
    const QJsonObject record = parseJsonObject(login_.till->settings().scrambled(key::loginDetail));
    QCOMPARE(jsonText(record, "login_worker_realname"), QString::fromUtf8("Dédé Ñoño 王"));
    QCOMPARE(jsonText(record, "login_tax_percent"), QStringLiteral("11"));
}

// The login endpoint waits 3000 ms while the client's timeout is 500 ms, so the click raises
// TransferError. The dialog must still come back enabled and not waiting, with nothing stored.
void TestLogin::stalledServerRaisesTransferError() {
    server_->fault("account/account_login/", "delay", "3000");
    login_.dlg->loginClient().setTimeoutMs(500);
    login_.dlg->edtUsername->setText(StoreServerProcess::kUser);
    login_.dlg->edtPassword->setText(StoreServerProcess::kPassword);
    QVERIFY_THROWS_EXCEPTION(TransferError, login_.dlg->btnLoginClick());
    QVERIFY(!login_.dlg->loginClient().isBusy());
    QVERIFY(login_.dlg->btnLogin->isEnabled());
    QVERIFY(!login_.dlg->waiting());
    QCOMPARE(login_.till->settings().raw(key::token), QString());
}

// Return is sent to each field in turn.
void TestLogin::enterInEitherFieldLogsIn_data() {
    QTest::addColumn<bool>("inPassword");
    QTest::newRow("username field") << false;
    QTest::newRow("password field") << true;
}

void TestLogin::enterInEitherFieldLogsIn() {
    QFETCH(bool, inPassword);
    login_.dlg->edtUsername->setText(StoreServerProcess::kUser);
    login_.dlg->edtPassword->setText(StoreServerProcess::kPassword);
    QTest::keyClick(inPassword ? login_.dlg->edtPassword : login_.dlg->edtUsername, Qt::Key_Return);
    QCOMPARE(login_.dlg->result(), int(QDialog::Accepted));
    QCOMPARE(login_.main->settingsReads, 1); // one login, not two
}

// After a successful login hides the dialog, showing it again must clear both fields, re-enable
// the button, keep the password masked and focus the username. Tab then moves from username to
// password to the button, in that order.
void TestLogin::showResetsInputAndFocus() {
    login_.logIn();
    QVERIFY(login_.dlg->isHidden());
    // A later login (after a logout) starts clean with LOGIN enabled.
    login_.dlg->show();
    // QApplication::focusWidget reports focus only within the active window, so the focus checks
    // wait until the dialog is active.
    QVERIFY(QTest::qWaitForWindowActive(login_.dlg.get()));
    QCOMPARE(login_.dlg->edtUsername->text(), QString());
    QCOMPARE(login_.dlg->edtPassword->text(), QString());
    QVERIFY(login_.dlg->btnLogin->isEnabled());
    QVERIFY(!login_.dlg->waiting());
    QCOMPARE(login_.dlg->edtPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(QApplication::focusWidget(), login_.dlg->edtUsername);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), login_.dlg->edtPassword);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), login_.dlg->btnLogin);
    QCOMPARE(login_.dlg->windowTitle(), QStringLiteral("Login ZEMA"));
}

// Escape must not dismiss the dialog, while closing it through the window counts as exactly one
// program exit on the main window.
void TestLogin::closeBoxEndsProgram() {
    QTest::keyClick(login_.dlg->edtUsername, Qt::Key_Escape);
    QVERIFY(login_.dlg->isVisible());
    QCOMPARE(login_.main->exits, 0);
    login_.dlg->close();
    QCOMPARE(login_.main->exits, 1);
}

ZEMA_TEST_MAIN(TestLogin)
#include "tst_login.moc"
