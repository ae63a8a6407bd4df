// The service program's frame in the test process: timers, settings, version check, start-up
// steps, its messages over a real channel, and ending.
#include "service/frm_main.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "sync/server_client.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"

#include "common/helpers.h"
#include "storage/settings.h"
#include "sync/net.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace zema;

namespace {

// One block as the cashier member receives it, together with its message type.
struct Message {
    QByteArray block;
    int type;
};

// The service frame on its own channel, and a member that plays the cashier program.
struct Service {
    // Fresh runtime folder that both members join under ipc::kPort.
    QTemporaryDir runtime;
    test::TillFixture till;
    // The member handed to the service frame. Its received blocks are counted in serviceGot.
    ipc::MessageChannel serviceChannel;
    // Plays the cashier program: every block it receives goes into toCashier.
    ipc::MessageChannel cashier;
    QList<Message> toCashier;
    int serviceGot = 0;
    std::unique_ptr<frmMain> form;
    // URLs the frame asked to open, caught here instead of opened.
    QList<QUrl> opened;

    // Joins both members before the frame is made, and throws when either join fails, which ends
    // the test function. It also routes the frame's URL opening into opened.
    explicit Service(int files = test::TillFixture::All) : till(files) {
        if (!serviceChannel.join(ipc::kPort, runtime.path()) || !cashier.join(ipc::kPort, runtime.path()))
            throw std::runtime_error("channel not joined");
        QObject::connect(&cashier, &ipc::MessageChannel::received, [this](qint64, const QByteArray& b, int t) {
            toCashier << Message{b, t};
        });
        QObject::connect(&serviceChannel, &ipc::MessageChannel::received, [this] { ++serviceGot; });
        form = std::make_unique<frmMain>(serviceChannel);
        frmMain::setUrlOpenerForTesting([this](const QUrl& u) { opened << u; });
    }
    // Restores the URL opener, so a later frame does not write into this object's list after it is
    // gone.
    ~Service() { frmMain::setUrlOpenerForTesting({}); }
    Settings settings() const { return till.settings(); }
};

} // namespace

class TestServiceFrame : public QObject {
    Q_OBJECT
private slots:
    // Every test starts from this base URL. The update check's expected address is built from it.
    void init() { setServerBaseUrlForTesting("https://127.0.0.1:1/zema_pc/"); }
    void cleanup() { setServerBaseUrlForTesting(QString()); }

    void timers_data();
    void timers();
    void firstShowCopiesTheTemplate_data();
    void firstShowCopiesTheTemplate();
    void firstShowMarksAPendingLedger_data();
    void firstShowMarksAPendingLedger();
    void settingsRead_data();
    void settingsRead();
    void settingsWritesOneKeyEach();
    void checkSoftwareUpdate_data();
    void checkSoftwareUpdate();
    void startUpSteps();
    void commandsFromTheCashierProgram_data();
    void commandsFromTheCashierProgram();
    void sendInfo_data();
    void sendInfo();
    void blankingTimerSendsOneSpace();
    void serverWorkReachesTheCashierProgram_data();
    void serverWorkReachesTheCashierProgram();
    void everyWayOfEndingStopsThePass_data();
    void everyWayOfEndingStopsThePass();
    void refresh_data();
    void refresh();
    void failedFirstRefreshStillStartsTheSchedule();

private:
    bool startServer();
    QString login();
    std::unique_ptr<test::StoreServerProcess> server_;
};

// Starts the store server process once for the whole class, with five products. Each call clears
// faults left by an earlier test and points the client at the server. It returns false only when
// the process would not start.
bool TestServiceFrame::startServer() {
    if (!server_) {
        server_ = std::make_unique<test::StoreServerProcess>(QStringList{"--products", "5"});
        if (!server_->start()) return false;
    }
    server_->clearFaults();
    setServerBaseUrlForTesting(server_->baseUrl());
    return true;
}

// A fresh token of the demo cashier.
QString TestServiceFrame::login() {
    // Posts the demo user's name and password to the login route and returns the reply's token
    // field as text. The callers check that it is not empty.
    ServerClient client(QStringLiteral("account/account_login/"));
    const ServerReply reply =
        client.post({{"username", test::StoreServerProcess::kUser}, {"password", test::StoreServerProcess::kPassword}});
    return reply.text(QStringLiteral("token"));
}

// Timers are found by object name. The rows give the interval, whether the timer is single shot,
// and whether it runs from creation, which only the start-up timer does.
void TestServiceFrame::timers_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("singleShot");
    QTest::addColumn<bool>("runningFromCreation");

    QTest::newRow("start-up") << "tmrDelayInit" << 1000 << true << true;
    QTest::newRow("login record refresh") << "tmrGetLoginDetail" << 60000 << false << false;
    QTest::newRow("change check") << "tmrDelayCheckDataUpdate" << 1000 << true << false;
    QTest::newRow("ledger upload") << "tmrDelayUploadDatabase" << 1000 << true << false;
    QTest::newRow("download pass") << "tmrDelayDownloadDatabase" << 1000 << true << false;
    QTest::newRow("blank status label") << "tmrDelayMSGblank" << 2000 << true << false;
}

void TestServiceFrame::timers() {
    QFETCH(QString, name);
    Service s;
    auto* timer = s.form->findChild<QTimer*>(name);
    QVERIFY(timer);
    QTEST(timer->interval(), "interval");
    QTEST(timer->isSingleShot(), "singleShot");
    QTEST(timer->isActive(), "runningFromCreation");
}

void TestServiceFrame::firstShowCopiesTheTemplate_data() {
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("masterCopied");
    QTest::addColumn<bool>("dataCopied");

    QTest::newRow("only the template") << int(test::TillFixture::Template) << true << true;
    QTest::newRow("master.db exists") << int(test::TillFixture::Template | test::TillFixture::Master) << false << true;
    QTest::newRow("both exist") << int(test::TillFixture::All) << false << false;
    QTest::newRow("no template: nothing copied") << int(test::TillFixture::None) << false << false;
}

void TestServiceFrame::firstShowCopiesTheTemplate() {
    QFETCH(int, files);
    QFETCH(bool, masterCopied);
    QFETCH(bool, dataCopied);
    Service s(files);
    const bool hadMaster = QFile::exists(s.till.file("master.db"));
    const bool hadData = QFile::exists(s.till.file("data.db"));
    // An existing file is never overwritten: mark it.
    if (hadMaster) QFile(s.till.file("master.db")).resize(QFile(s.till.file("master.db")).size() + 1);
    const qint64 masterSize = QFile(s.till.file("master.db")).size();

    // FormShow copies the database.db template only to databases that are missing, then keeps the
    // start-up timer running.
    s.form->FormShow();
    QCOMPARE(QFile::exists(s.till.file("master.db")), hadMaster || masterCopied);
    QCOMPARE(QFile::exists(s.till.file("data.db")), hadData || dataCopied);
    if (hadMaster) QCOMPARE(QFile(s.till.file("master.db")).size(), masterSize);
    // A fresh copy has the template's size.
    if (masterCopied) QCOMPARE(QFile(s.till.file("master.db")).size(), QFile(s.till.file("database.db")).size());
    QVERIFY(s.form->tmrDelayInit->isActive());
}

void TestServiceFrame::firstShowMarksAPendingLedger_data() {
    QTest::addColumn<bool>("ledgerRow");
    QTest::addColumn<QString>("onChange");
    QTest::newRow("sale left in the ledger: upload due") << true << "1";
    QTest::newRow("empty ledger: nothing due") << false << "0";
}

void TestServiceFrame::firstShowMarksAPendingLedger() {
    QFETCH(bool, ledgerRow);
    Service s;
    // A row left in the master's cash-flow table makes the first show set onChange to "1"; an
    // empty table sets "0".
    if (ledgerRow) {
        Database master = s.till.master();
        master.exec("INSERT INTO table_cashflow (cashflow_uxid) VALUES ('CF1')");
    }
    s.form->FormShow();
    QTEST(s.settings().text(key::onChange), "onChange");
}

void TestServiceFrame::settingsRead_data() {
    QTest::addColumn<QString>("storedToken");  // plain; null: key missing
    QTest::addColumn<QString>("storedRecord"); // plain; null: key missing
    QTest::addColumn<QString>("token");        // in memory afterwards
    QTest::addColumn<QString>("record");

    // Memory holds "OLD-TOKEN" and {"old":1} before each read.
    QTest::newRow("stored values replace memory") << "TOKEN-9"
                                                  << "{\"a\":\"b\"}"
                                                  << "TOKEN-9"
                                                  << "{\"a\":\"b\"}";
    QTest::newRow("empty stored values keep memory") << ""
                                                     << ""
                                                     << "OLD-TOKEN"
                                                     << "{\"old\":1}";
    QTest::newRow("missing keys keep memory") << QString() << QString() << "OLD-TOKEN"
                                              << "{\"old\":1}";
    QTest::newRow("empty token, new record") << ""
                                             << "{\"n\":2}"
                                             << "OLD-TOKEN"
                                             << "{\"n\":2}";
    // The leading space survives the read, so the stored token is not trimmed.
    QTest::newRow("token beginning with a space") << " T 1"
                                                  << ""
                                                  << " T 1"
                                                  << "{\"old\":1}";
}

void TestServiceFrame::settingsRead() {
    QFETCH(QString, storedToken);
    QFETCH(QString, storedRecord);
    Service s;
    Settings st = s.settings();
    // Null values leave the key out. Empty ones are written as empty text without scrambling, so
    // the read finds nothing and keeps what memory holds.
    for (const auto& [k, v] : {std::pair{key::token, storedToken}, std::pair{key::loginDetail, storedRecord}}) {
        if (v.isNull()) continue;
        st.setText(k, v.isEmpty() ? QString("") : scrambleText(v));
    }
    s.form->state().edtLoginToken = "OLD-TOKEN";
    s.form->state().edtLoginDetail = "{\"old\":1}";
    s.form->settingsRead();
    QTEST(s.form->state().edtLoginToken, "token");
    QTEST(s.form->state().edtLoginDetail, "record");
}

// SettingsWrite writes only the timestamp, and settingsOnUpload and settingsOnChange each write
// only their own key. The checks after each call show the other keys unchanged.
void TestServiceFrame::settingsWritesOneKeyEach() {
    Service s;
    Settings st = s.settings();
    st.setText(key::updateTimestamp, "1700000000");
    st.setText(key::onChange, "1");
    st.setText(key::onUpload, "1");
    s.form->settingsRead();
    QCOMPARE(s.form->state().edtUpdateTimestamp, QString("1700000000"));
    QCOMPARE(s.form->state().edtOnChange, QString("1"));

    s.form->state().edtUpdateTimestamp = "1800000000";
    s.form->SettingsWrite();
    QCOMPARE(st.text(key::updateTimestamp), QString("1800000000"));
    QCOMPARE(st.text(key::onChange), QString("1")); // only the one key
    s.form->settingsOnUpload("0");
    QCOMPARE(st.text(key::onUpload), QString("0"));
    s.form->settingsOnChange("0");
    QCOMPARE(st.text(key::onChange), QString("0"));
    QCOMPARE(st.text(key::updateTimestamp), QString("1800000000"));

    // Missing keys read as their defaults.
    QFile::remove(st.path());
    s.form->settingsRead();
    QCOMPARE(s.form->state().edtUpdateTimestamp, QString("0"));
    QCOMPARE(s.form->state().edtOnChange, QString("0"));
}

// The rows put the threshold at 10: the update page opens only for a stored version above it. The
// "9" row shows the comparison is numeric, since as text "9" would sort after "10". A non-number
// or a missing key opens nothing.
void TestServiceFrame::checkSoftwareUpdate_data() {
    QTest::addColumn<QString>("stored"); // null: no key
    QTest::addColumn<bool>("opens");

    QTest::newRow("newer version") << "11" << true;
    QTest::newRow("much newer") << "250" << true;
    QTest::newRow("same version") << "10" << false;
    QTest::newRow("older version") << "9" << false;
    QTest::newRow("zero from a reply without version") << "0" << false;
    QTest::newRow("no key") << QString() << false;
    QTest::newRow("not a number") << "sebelas" << false;
}

void TestServiceFrame::checkSoftwareUpdate() {
    QFETCH(QString, stored);
    QFETCH(bool, opens);
    Service s;
    if (!stored.isNull()) s.settings().setText(key::softwareVersion, stored);
    s.form->checkSoftwareUpdate();
    QCOMPARE(s.opened.size(), opens ? 1 : 0);
    // The page address is the base URL set in init() followed by "info/update/".
    if (opens) QCOMPARE(s.opened[0], QUrl("https://127.0.0.1:1/zema_pc/info/update/"));
}

void TestServiceFrame::startUpSteps() {
    Service s;
    s.till.logIn(test::demoLoginRecord(), "TOKEN-START");
    Settings st = s.settings();
    st.setText(key::onUpload, "1"); // the last run ended during an upload
    st.setText(key::onChange, "1");
    st.setText(key::softwareVersion, "11");

    // The start-up step reads the settings, runs the version check, clears onUpload and starts the
    // login refresh timer.
    s.form->tmrDelayInitTimer();
    QVERIFY(!s.form->tmrDelayInit->isActive());
    QCOMPARE(s.form->state().edtLoginToken, QString("TOKEN-START"));
    QCOMPARE(s.form->state().edtOnChange, QString("1"));
    QCOMPARE(s.opened.size(), 1); // once per start
    QVERIFY(s.form->tmrGetLoginDetail->isActive());
    // The first period a random bit longer, so tills started together spread their refreshes;
    // the next ones every minute.
    const int first = s.form->tmrGetLoginDetail->interval();
    QVERIFY2(first >= 60000 && first <= 65000, qPrintable(QString::number(first)));
    // Running the refresh step by hand resets the interval to the plain minute and keeps the timer
    // running.
    s.form->tmrGetLoginDetailTimer();
    QCOMPARE(s.form->tmrGetLoginDetail->interval(), 60000);
    QVERIFY(s.form->tmrGetLoginDetail->isActive());
    QCOMPARE(st.text(key::onUpload), QString("0"));
    QCOMPARE(st.text(key::softwareVersion), QString("11")); // the check writes nothing
}

// Each row sends one block from the cashier member. The token in memory differs from the stored
// one, so a changed token shows the settings were read. Only type 0 "UPLOAD" and "UPDATE" in upper
// case do so.
void TestServiceFrame::commandsFromTheCashierProgram_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("readsSettings");

    QTest::newRow("UPLOAD reads the settings first") << 0 << QByteArray("UPLOAD") << true;
    QTest::newRow("lower case upload does nothing") << 0 << QByteArray("upload") << false;
    QTest::newRow("UPLOAD as type 1 does nothing") << 1 << QByteArray("UPLOAD") << false;
    QTest::newRow("lower case exit does nothing") << 0 << QByteArray("exit") << false;
    QTest::newRow("UPDATE runs the change check, which reads them") << 0 << QByteArray("UPDATE") << true;
    QTest::newRow("EXIT as type 1 does nothing") << 1 << QByteArray("EXIT") << false;
}

void TestServiceFrame::commandsFromTheCashierProgram() {
    QFETCH(int, type);
    QFETCH(QByteArray, block);
    QFETCH(bool, readsSettings);
    Service s;
    // passAllowed starts true, so the final check shows that no command cleared it.
    s.form->state().passAllowed = true;
    s.till.logIn(test::demoLoginRecord(), "TOKEN-NEW");
    s.form->state().edtLoginToken = "TOKEN-OLD";

    QCOMPARE(s.cashier.sendBlock(type, block), 1);
    // Both receive handlers run in the same emission, so once the count rises the frame has
    // handled the block too.
    QTRY_COMPARE_WITH_TIMEOUT(s.serviceGot, 1, 30000);
    QCOMPARE(s.form->state().edtLoginToken, QString(readsSettings ? "TOKEN-NEW" : "TOKEN-OLD"));
    QVERIFY(s.form->state().passAllowed); // nothing here ends the program
}

void TestServiceFrame::sendInfo_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("arrives");
    QTest::newRow("progress text") << "Download paket..."
                                   << "Download paket...";
    QTest::newRow("300 characters arrive as 255") << QString(300, u'p') << QString(255, u'p');
}

void TestServiceFrame::sendInfo() {
    QFETCH(QString, text);
    QFETCH(QString, arrives);
    Service s;
    // The block must be a fixed 512 bytes of the progress type. Text beyond 255 characters is cut,
    // as the 300-character row shows, and the kProgressName record carries the name "MSG".
    s.form->sendInfo(ipc::kProgressName, text);
    QTRY_COMPARE_WITH_TIMEOUT(s.toCashier.size(), 1, 30000);
    QCOMPARE(s.toCashier[0].type, ipc::kTypeProgress);
    QCOMPARE(s.toCashier[0].block.size(), 512);
    const auto record = ipc::readProgressRecord(s.toCashier[0].block);
    QCOMPARE(record->name, QString("MSG"));
    QCOMPARE(record->text, arrives);
}

void TestServiceFrame::blankingTimerSendsOneSpace() {
    Service s;
    // An interval of 0 fires the timer on the next pass of the event loop instead of after two
    // seconds. Being single shot, it stops after it sends.
    s.form->tmrDelayMSGblank->setInterval(0);
    s.form->tmrDelayMSGblank->start();
    QTRY_COMPARE_WITH_TIMEOUT(s.toCashier.size(), 1, 30000);
    QVERIFY(!s.form->tmrDelayMSGblank->isActive());
    QCOMPARE(ipc::readProgressRecord(s.toCashier[0].block)->text, QString(" "));
}

// A command from the sync object reaches the cashier as a type 0 block of its text. An info text
// reaches it as a type 1 progress record, built the same way as the expected block.
void TestServiceFrame::serverWorkReachesTheCashierProgram_data() {
    QTest::addColumn<QString>("command"); // null: a progress text instead
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("login revoked") << "LOGIN" << QString() << 0 << QByteArray("LOGIN");
    QTest::newRow("complete download demanded") << "DOWNLOAD" << QString() << 0 << QByteArray("DOWNLOAD");
    QTest::newRow("progress of the pass")
        << QString() << "Download paket" << 1 << ipc::progressRecord("MSG", "Download paket");
}

void TestServiceFrame::serverWorkReachesTheCashierProgram() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    Service s;
    // Emitting the sync object's signals directly involves no server, so only the forwarding is
    // tested.
    if (!command.isNull()) emit s.form->sync().command(command);
    else emit s.form->sync().info("MSG", text);
    QTRY_COMPARE_WITH_TIMEOUT(s.toCashier.size(), 1, 30000);
    QTEST(s.toCashier[0].type, "type");
    QTEST(s.toCashier[0].block, "block");
}

void TestServiceFrame::everyWayOfEndingStopsThePass_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("EXIT from the cashier program") << "EXIT";
    QTest::newRow("exitApp") << "exitApp";
    QTest::newRow("close query") << "FormCloseQuery";
    QTest::newRow("close") << "FormClose";
}

// Each way of ending must clear passAllowed and stop the download timer started just before, so no
// further page step runs.
void TestServiceFrame::everyWayOfEndingStopsThePass() {
    QFETCH(QString, way);
    Service s;
    s.form->state().passAllowed = true;
    s.form->tmrDelayDownloadDatabase->start(); // a page step is due
    if (way == "EXIT") {
        QCOMPARE(s.cashier.sendText("EXIT"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(s.serviceGot, 1, 30000);
    } else if (way == "exitApp") {
        s.form->exitApp();
    } else if (way == "FormCloseQuery") {
        QVERIFY(s.form->FormCloseQuery()); // closing is never refused
    } else {
        s.form->FormClose();
    }
    QVERIFY(!s.form->state().passAllowed);
    QVERIFY(!s.form->tmrDelayDownloadDatabase->isActive()); // no further page
}

// Rows set the token, the onChange flag and a fault on the account detail route. They then say
// whether the record is stored, what softwareVersion is written, whether LOGIN goes out and which
// follow-up timer starts. For example, a valid token with onChange "1" stores the reply, writes
// "10" and starts the upload timer instead of the change check.
void TestServiceFrame::refresh_data() {
    QTest::addColumn<QString>("token"); // "valid": a token the server issued
    QTest::addColumn<QString>("onChange");
    QTest::addColumn<QString>("faultKind"); // on account/account_detail/, or "unreachable"
    QTest::addColumn<QString>("faultArg");
    QTest::addColumn<bool>("recordStored");
    QTest::addColumn<QString>("softwareVersion"); // null: not written
    QTest::addColumn<bool>("loginSent");
    QTest::addColumn<QString>("followUp"); // the timer started, or empty

    QTest::newRow("OK: change check a second later") << "valid"
                                                     << "0"
                                                     << ""
                                                     << "" << true << "10" << false << "tmrDelayCheckDataUpdate";
    QTest::newRow("OK with a ledger pending: upload a second later")
        << "valid"
        << "1"
        << ""
        << "" << true << "10" << false << "tmrDelayUploadDatabase";
    QTest::newRow("OK without software_version writes 0")
        << "valid"
        << "0"
        << "body"
        << R"({"status":"OK","login_detail":{"login_worker_realname":"Siti"}})" << true << "0" << false
        << "tmrDelayCheckDataUpdate";
    QTest::newRow("ERROR empties the login, then LOGIN") << "REVOKED-TOKEN"
                                                         << "1"
                                                         << ""
                                                         << "" << false << QString() << true << "";
    QTest::newRow("other status does nothing") << "valid"
                                               << "0"
                                               << "status"
                                               << "MAINTENANCE" << false << QString() << false << "";
    QTest::newRow("unreadable reply does nothing") << "valid"
                                                   << "0"
                                                   << "malformed"
                                                   << "" << false << QString() << false << "";
    QTest::newRow("server unreachable: nothing asked") << "valid"
                                                       << "0"
                                                       << "unreachable"
                                                       << "" << false << QString() << false << "";
}

void TestServiceFrame::refresh() {
    QFETCH(QString, token);
    QFETCH(QString, onChange);
    QFETCH(QString, faultKind);
    QFETCH(QString, faultArg);
    QFETCH(bool, recordStored);
    QFETCH(QString, softwareVersion);
    QFETCH(bool, loginSent);
    QFETCH(QString, followUp);

    QVERIFY2(startServer(), qPrintable(server_->failure()));
    Service s;
    // Its start-up steps refresh too: on a slow machine they would fire during the login below and
    // take the fault meant for the refresh under test.
    s.form->tmrDelayInit->stop();
    QVERIFY(server_->trustIn(s.till.path()));
    // "valid" is replaced by a fresh token from the running server. The revoked row keeps its own
    // text, which its row expects to be answered with ERROR.
    if (token == "valid") token = login();
    QVERIFY(!token.isEmpty());
    // The old record "Lama" differs from any reply, so a stored reply changes the setting.
    const QJsonObject old{{"login_worker_realname", "Lama"}};
    s.till.logIn(old, token);
    s.settings().setText(key::onChange, onChange);
    const QString storedBefore = s.settings().text(key::loginDetail);
    // "unreachable" points the base URL at a closed port; any other kind makes the server fault
    // that route.
    if (faultKind == "unreachable")
        setServerBaseUrlForTesting("https://127.0.0.1:" + QString::number(test::closedPort()) + "/zema_pc/");
    else if (!faultKind.isEmpty()) server_->fault("account/account_detail/", faultKind, faultArg);

    s.form->getLoginDetail();

    Settings st = s.settings();
    // The stored record changes when the reply is stored or when ERROR empties it, and in no other
    // row.
    QCOMPARE(st.text(key::loginDetail) != storedBefore, recordStored || loginSent);
    if (recordStored) {
        QVERIFY(unscrambleText(st.text(key::loginDetail)).contains("login_worker_realname"));
        QCOMPARE(s.form->state().edtLoginDetail, unscrambleText(st.text(key::loginDetail)));
    }
    // raw() reads without a default, so a null expectation means the key was never written.
    QCOMPARE(st.raw(key::softwareVersion), softwareVersion);
    // The refresh never stores a token; only "ERROR" empties it.
    QCOMPARE(st.text(key::token), loginSent ? QString("") : scrambleText(token));
    if (loginSent) {
        QCOMPARE(st.text(key::loginDetail), QString(""));
        QVERIFY(s.form->state().edtLoginToken.isEmpty());
        QVERIFY(s.form->state().edtLoginDetail.isEmpty());
    }
    QCOMPARE(s.form->tmrDelayCheckDataUpdate->isActive(), followUp == "tmrDelayCheckDataUpdate");
    QCOMPARE(s.form->tmrDelayUploadDatabase->isActive(), followUp == "tmrDelayUploadDatabase");
    // Stopping both follow-up timers keeps them from firing during the wait below.
    s.form->tmrDelayCheckDataUpdate->stop();
    s.form->tmrDelayUploadDatabase->stop();

    s.form->sendCommand("MARK"); // arrives after anything the refresh sent
    QTRY_VERIFY_WITH_TIMEOUT(!s.toCashier.isEmpty() && s.toCashier.last().block == "MARK", 30000);
    // Only LOGIN may arrive before MARK, and only in the ERROR row.
    QCOMPARE(s.toCashier.size(), loginSent ? 2 : 1);
    if (loginSent) QCOMPARE(s.toCashier[0].block, QByteArray("LOGIN"));
}

// A refresh that times out during the start-up step must still leave the schedule running, clear
// onUpload and show no error box.
void TestServiceFrame::failedFirstRefreshStillStartsTheSchedule() {
    QVERIFY2(startServer(), qPrintable(server_->failure()));
    Service s;
    s.form->tmrDelayInit->stop(); // run below by hand, once
    QVERIFY(server_->trustIn(s.till.path()));
    s.till.logIn(test::demoLoginRecord(), login());
    s.settings().setText(key::onUpload, "1");
    // The reply comes after 15 s; the service's request gives up after 10 s.
    server_->fault("account/account_detail/", "delay", "15000");

    // Returns only after the refresh inside the start-up step has given up.
    s.form->tmrDelayInitTimer();
    QVERIFY(s.settings().raw(key::softwareVersion).isNull()); // the late reply was never taken
    QVERIFY(s.form->tmrGetLoginDetail->isActive());
    QCOMPARE(s.settings().text(key::onUpload), QString("0"));
    QVERIFY(test::CatchingApplication::instance()->errors.isEmpty()); // no box
}

ZEMA_TEST_MAIN(TestServiceFrame)
#include "tst_service_frame.moc"
