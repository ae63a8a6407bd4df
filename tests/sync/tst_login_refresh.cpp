// The login record refresh as the service program runs it, against the real store server.
#include "store_server_process.h"
#include "test_app.h"

#include "sync/login_refresh.h"
#include "sync/service_state.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/till_number.h"
#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

// Runs the service program's login record refresh against a store server started once, checking
// the returned outcome, the refreshed and revoked signals, the till's settings and the in-memory
// ServiceState. init builds a fresh till, makes it trust the server, logs in directly to obtain a
// real token, and stores that token with a stale record and timestamp 1700000000. cleanup drops
// faults, the URL override and then the till. Each test builds a LoginRefresh with the service
// timeout, may inject a fault on the account-detail endpoint, and calls refresh once.
class TestLoginRefresh : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void okStoresRecordAndVersion_data();
    void okStoresRecordAndVersion();
    void revokedTokenEmptiesLogin_data();
    void revokedTokenEmptiesLogin();
    void otherAnswersStoreNothing_data();
    void otherAnswersStoreNothing();
    void emptyStoredTokenKeepsTheOneInMemory();
    void unreachableSendsNothing();
    void stalledServerThrowsAndFreesClient();

private:
    QString logIn();
    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    QString token_;
};

// Runs once for all tests; a failed start stops the run with the process's failure text.
void TestLoginRefresh::initTestCase() {
    server_ = std::make_unique<StoreServerProcess>(QStringList{"--products", "5"});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

// Gets a real token by posting the test account's credentials straight to the login endpoint,
// without the dialog, and reading the "token" field of the answer.
QString TestLoginRefresh::logIn() {
    ServerClient login(QStringLiteral("account/account_login/"));
    return login.post({{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
        .text("token");
}

// trustIn runs before the direct login, because the login goes over TLS and the fresh till must
// trust the server's certificate. The 6-character minimum checks that a real token came back.
void TestLoginRefresh::init() {
    till_ = std::make_unique<test::TillFixture>();
    QVERIFY(server_->trustIn(till_->path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    token_ = logIn();
    QVERIFY(token_.size() >= 6);
    // A stale record that the refresh must replace.
    till_->logIn(QJsonObject{{"login_worker_realname", "Lama"}}, token_, "1700000000");
}

void TestLoginRefresh::cleanup() {
    server_->clearFaults();
    setServerBaseUrlForTesting(QString());
    till_.reset();
}

// An empty body lets the server answer itself. The other rows inject bodies that omit
// software_version (stored as "0"), that carry version 11 with till number "05" (stored), or that
// carry till number "100", which is not accepted, so the old number stays. onChange "1" or "0"
// decides the refreshed signal's argument.
void TestLoginRefresh::okStoresRecordAndVersion_data() {
    QTest::addColumn<QString>("onChange");
    QTest::addColumn<QString>("body"); // empty: the server's own answer
    QTest::addColumn<QString>("softwareVersion");
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("till"); // "server": the number the store server handed out
    // The till held 77 before the refresh.
    QTest::newRow("server's answer, nothing pending") << "0"
                                                      << ""
                                                      << "10"
                                                      << "Dewi Kasir"
                                                      << "server";
    QTest::newRow("server's answer, ledger pending") << "1"
                                                     << ""
                                                     << "10"
                                                     << "Dewi Kasir"
                                                     << "server";
    QTest::newRow("no software_version, no till number")
        << "0"
        << R"({"status":"OK","login_detail":{"login_worker_realname":"Budi"}})"
        << "0"
        << "Budi"
        << "77";
    QTest::newRow("newer software, till number 05")
        << "0"
        << R"({"status":"OK","software_version":11,"login_detail":{"login_worker_realname":"Budi","till_number":"05"}})"
        << "11"
        << "Budi"
        << "05";
    QTest::newRow("till number not one")
        << "0"
        << R"({"status":"OK","login_detail":{"login_worker_realname":"Budi","till_number":"100"}})"
        << "0"
        << "Budi"
        << "77";
}

void TestLoginRefresh::okStoresRecordAndVersion() {
    QFETCH(QString, onChange);
    QFETCH(QString, body);
    QFETCH(QString, softwareVersion);
    QFETCH(QString, worker);
    QFETCH(QString, till);
    if (!body.isEmpty()) server_->fault("account/account_detail/", "body", body);
    // onChange and the till number are written after init's login, so each row starts from its own
    // values.
    till_->settings().setMany({{key::onChange, onChange}, {key::tillNumber, "77"}});
    ServiceState state;
    LoginRefresh refresh(kServiceDetailTimeoutMs);
    QSignalSpy refreshed(&refresh, &LoginRefresh::refreshed);
    QSignalSpy revoked(&refresh, &LoginRefresh::revoked);

    QCOMPARE(refresh.refresh(state), LoginRefresh::Outcome::Ok);
    const Settings s = till_->settings();
    QCOMPARE(jsonText(parseJsonObject(s.scrambled(key::loginDetail)), "login_worker_realname"), worker);
    QCOMPARE(state.edtLoginDetail, s.scrambled(key::loginDetail));
    QCOMPARE(s.text(key::softwareVersion), softwareVersion);
    // For the server's own answer the expected number is whatever till_number the stored record
    // holds. It is only checked to be a valid till number and to match the settings.
    if (till == "server") {
        till = jsonText(parseJsonObject(s.scrambled(key::loginDetail)), "till_number");
        QVERIFY2(isTillNumber(till), qPrintable(till));
    }
    QCOMPARE(s.text(key::tillNumber), till);
    // The refresh never stores a token or a data version.
    QCOMPARE(s.scrambled(key::token), token_);
    QCOMPARE(s.text(key::updateTimestamp), QStringLiteral("1700000000"));
    QCOMPARE(state.edtUpdateTimestamp, QStringLiteral("1700000000"));
    // Exactly one refreshed signal is expected; its argument mirrors the onChange flag, so "1"
    // gives true.
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.at(0).at(0).toBool(), onChange == "1");
    QCOMPARE(revoked.size(), 0);
}

// There are two ways to lose the login: revoking the token through the server's admin command, or
// an injected ERROR status.
void TestLoginRefresh::revokedTokenEmptiesLogin_data() {
    QTest::addColumn<bool>("revokeOnServer");
    QTest::newRow("token revoked on the server") << true;
    QTest::newRow("ERROR answer") << false;
}

void TestLoginRefresh::revokedTokenEmptiesLogin() {
    QFETCH(bool, revokeOnServer);
    if (revokeOnServer) server_->admin({"revoke-token", token_});
    else server_->fault("account/account_detail/", "status", "ERROR");
    ServiceState state;
    LoginRefresh refresh(kServiceDetailTimeoutMs);
    QSignalSpy refreshed(&refresh, &LoginRefresh::refreshed);
    QSignalSpy revoked(&refresh, &LoginRefresh::revoked);
    QString storedWhenRevoked;
    // The lambda runs inside the emit and records the raw stored token at that moment.
    connect(&refresh, &LoginRefresh::revoked, this, [&] { storedWhenRevoked = till_->settings().raw(key::token); });

    QCOMPARE(refresh.refresh(state), LoginRefresh::Outcome::Error);
    QCOMPARE(revoked.size(), 1);
    QCOMPARE(refreshed.size(), 0);
    // Emptied before "LOGIN" goes out, so the cashier program finds no login when it re-reads.
    QCOMPARE(storedWhenRevoked, QString(""));
    const Settings s = till_->settings();
    QCOMPARE(s.raw(key::loginDetail), QString(""));
    QVERIFY(state.edtLoginToken.isEmpty());
    QVERIFY(state.edtLoginDetail.isEmpty());
    // The stored update timestamp survives a revocation.
    QCOMPARE(s.text(key::updateTimestamp), QStringLiteral("1700000000"));
}

// These answers are neither OK nor a revocation: an unknown status, a lower-case ok, HTTP 500 and
// a malformed body.
void TestLoginRefresh::otherAnswersStoreNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("arg");
    QTest::newRow("other status") << "status"
                                  << "MAINTENANCE";
    QTest::newRow("lower-case ok") << "status"
                                   << "ok";
    QTest::newRow("500 page") << "http500"
                              << "";
    QTest::newRow("malformed") << "malformed"
                               << "";
}

void TestLoginRefresh::otherAnswersStoreNothing() {
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    server_->fault("account/account_detail/", kind, arg);
    const QString before = till_->settings().raw(key::loginDetail);
    ServiceState state;
    LoginRefresh refresh(kServiceDetailTimeoutMs);
    QSignalSpy refreshed(&refresh, &LoginRefresh::refreshed);
    QSignalSpy revoked(&refresh, &LoginRefresh::revoked);
    // Other leaves the stored record exactly as it was, stores no software version and emits no
    // signal, yet the stored token is still loaded into state.
    QCOMPARE(refresh.refresh(state), LoginRefresh::Outcome::Other);
    QCOMPARE(refreshed.size() + revoked.size(), 0);
    QCOMPARE(till_->settings().raw(key::loginDetail), before);
    QCOMPARE(till_->settings().raw(key::softwareVersion), QString());
    QCOMPARE(state.edtLoginToken, token_);
}

// The stored token and record are blanked while state already holds the token. The Ok outcome and
// the server's record arriving in state show that the in-memory token was used for the call and
// kept.
void TestLoginRefresh::emptyStoredTokenKeepsTheOneInMemory() {
    ServiceState state;
    state.edtLoginToken = token_;
    state.edtLoginDetail = QStringLiteral("{}");
    till_->settings().setMany({{key::token, ""}, {key::loginDetail, ""}});
    LoginRefresh refresh(kServiceDetailTimeoutMs);
    QCOMPARE(refresh.refresh(state), LoginRefresh::Outcome::Ok);
    QCOMPARE(state.edtLoginToken, token_);
    QCOMPARE(jsonText(parseJsonObject(state.edtLoginDetail), "login_worker_realname"), QStringLiteral("Dewi Kasir"));
}

// With the base URL pointed at test::closedPort, the outcome is NotSent and no refreshed signal
// follows.
void TestLoginRefresh::unreachableSendsNothing() {
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    ServiceState state;
    LoginRefresh refresh(kServiceDetailTimeoutMs);
    QSignalSpy refreshed(&refresh, &LoginRefresh::refreshed);
    QCOMPARE(refresh.refresh(state), LoginRefresh::Outcome::NotSent);
    QCOMPARE(refreshed.size(), 0);
    // The settings were still read into memory first.
    QCOMPARE(state.edtLoginToken, token_);
    QCOMPARE(state.edtUpdateTimestamp, QStringLiteral("1700000000"));
}

// A 3000 ms server delay against a 300 ms client timeout makes refresh throw TransferError instead
// of returning an outcome. The client must be left not busy and the stored token untouched.
void TestLoginRefresh::stalledServerThrowsAndFreesClient() {
    server_->fault("account/account_detail/", "delay", "3000");
    ServiceState state;
    LoginRefresh refresh(kServiceDetailTimeoutMs);
    refresh.client().setTimeoutMs(300);
    QVERIFY_THROWS_EXCEPTION(TransferError, refresh.refresh(state));
    QVERIFY(!refresh.client().isBusy());
    QCOMPARE(till_->settings().scrambled(key::token), token_);
}

ZEMA_TEST_MAIN(TestLoginRefresh)
#include "tst_login_refresh.moc"
