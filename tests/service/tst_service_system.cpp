// Both programs as one system: the real sales window in this process with its real channel, the
// real service program as a second process, a private runtime folder and till folder per test.
#include "register/ui/form_main.h"
#include "register/ui/service_link.h"
#include "register/ui/windows.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "tests/ipc/peer_process.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"

#include "common/helpers.h"
#include "storage/db.h"
#include "storage/settings.h"
#include "sync/master_download.h"
#include "sync/net.h"
#include "sync/server_client.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

using namespace zema;
using test::parseRecv;
using test::PeerProcess;

namespace {

// Processes running the service program of this till folder.
QList<qint64> servicePids(const QString& till) {
    const QString program = QFileInfo(till + "VerkoIDServices").canonicalFilePath();
    QList<qint64> pids;
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok) continue;
        if (QFile::symLinkTarget("/proc/" + e + "/exe") == program) pids << pid;
    }
    return pids;
}

double productPrice(const test::TillFixture& till, const QString& code) {
    Database db = till.data();
    Statement st = db.prepare("SELECT product_sale_price FROM table_product WHERE product_code = ?");
    st.bindText(1, code);
    return st.step() ? st.columnDouble(0) : -1;
}

// Counts the times a widget is shown: a dialog that closes by itself may be gone before a test looks.
class ShowCounter : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Show) ++shown;
        return false;
    }
};

} // namespace

class TestServiceSystem : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void zemaStartsTheServiceAndClosingEndsIt_data();
    void zemaStartsTheServiceAndClosingEndsIt();
    void closingZemaWhileTheServiceStartsEndsIt();
    void secondServiceStartLeavesExactlyOne();
    void serviceStartedWithoutZemaEnds();
    void messagesFromTheServiceSide_data();
    void messagesFromTheServiceSide();
    void uploadRequestOnlyWhenNoUploadRuns_data();
    void uploadRequestOnlyWhenNoUploadRuns();
    void revokedTokenBringsTheLoginDialogBack();
    void lowerCaseExitDoesNothing();
    void priceChangeReachesDataDbThroughTheService();
    void needDownloadOpensTheDownloadDialog();

private:
    void makeZema();
    // The store server, a logged-in till and a service program that refreshes every 3 s; with
    // the catalogue, the till holds the server's data and version before the service starts.
    bool startLoggedInSystem(bool withCatalogue = false);
    QString serverVersion() const { return server_->admin({"version"}).trimmed(); }
    bool refreshedOnce();
    std::unique_ptr<test::StoreServerProcess> server_;
    bool serviceJoined() { return !servicePids(till_->path()).isEmpty() && channel_->memberCount() == 1; }

    std::unique_ptr<QTemporaryDir> runtime_;
    std::unique_ptr<test::TillFixture> till_;
    std::unique_ptr<ipc::MessageChannel> channel_;
    std::unique_ptr<Form_Main> form_;
    QByteArray previousRuntime_;
};

void TestServiceSystem::init() {
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_->path()));
    till_ = std::make_unique<test::TillFixture>();
    QVERIFY(QFile::copy(SERVICE_UNDER_TEST, till_->file("VerkoIDServices")));
    QFile::setPermissions(till_->file("VerkoIDServices"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Nobody listens there: the service program's refreshes find no server.
    qputenv("ZEMA_TEST_SERVER_URL", "https://127.0.0.1:" + QByteArray::number(test::closedPort()) + "/zema_pc/");
    qunsetenv("ZEMA_TEST_REFRESH_MS");
    makeZema();
}

void TestServiceSystem::makeZema() {
    channel_ = std::make_unique<ipc::MessageChannel>();
    QVERIFY2(channel_->join(ipc::kPort), qPrintable(channel_->errorText()));
    form_ = std::make_unique<Form_Main>();
    createWindows(*form_);
    connectServiceChannel(*form_, *channel_);
    form_->setDialogRunnerForTesting([](QDialog* d) { d->show(); });
    form_->show();
    // The test starts the service program itself, by the timer's handler.
    form_->tmrDelayOpenServices->stop();
}

void TestServiceSystem::cleanup() {
    form_.reset();
    server_.reset();
    setServerBaseUrlForTesting(QString());
    channel_.reset();
    // Never leave a service program behind, whatever the test did.
    for (qint64 pid : servicePids(till_->path()))
        ::kill(pid_t(pid), SIGKILL);
    till_.reset();
    qunsetenv("ZEMA_TEST_SERVER_URL");
    qunsetenv("ZEMA_TEST_REFRESH_MS");
    qputenv("XDG_RUNTIME_DIR", previousRuntime_);
    runtime_.reset();
}

void TestServiceSystem::zemaStartsTheServiceAndClosingEndsIt_data() {
    QTest::addColumn<QString>("closedBy");
    QTest::newRow("main window") << "main window";
    QTest::newRow("login dialog's close box") << "login dialog";
}

void TestServiceSystem::zemaStartsTheServiceAndClosingEndsIt() {
    QFETCH(QString, closedBy);
    form_->tmrDelayOpenServicesTimer();
    QTRY_VERIFY_WITH_TIMEOUT(serviceJoined(), 30000);
    QCOMPARE(servicePids(till_->path()).size(), 1);

    if (closedBy == "main window") {
        form_->close();
    } else {
        QDialog* login = form_->dialogs().frmLogin;
        login->show();
        login->close();
    }
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
}

void TestServiceSystem::closingZemaWhileTheServiceStartsEndsIt() {
    // The service program is still loading when "EXIT" goes out, so it never gets it; it finds the
    // cashier program gone from the port and ends by itself.
    form_->tmrDelayOpenServicesTimer();
    form_->close();
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
    QVERIFY(QDir(runtime_->path() + "/VerkoID").entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty());
}

void TestServiceSystem::secondServiceStartLeavesExactlyOne() {
    form_->tmrDelayOpenServicesTimer();
    QTRY_VERIFY_WITH_TIMEOUT(serviceJoined(), 30000);
    const QList<qint64> first = servicePids(till_->path());

    // Another start, as a new cashier program would make it: it ends at once by itself.
    QProcess second;
    second.start(till_->file("VerkoIDServices"), {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(servicePids(till_->path()), first);
    QCOMPARE(channel_->memberCount(), 1);

    form_->close();
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
}

void TestServiceSystem::serviceStartedWithoutZemaEnds() {
    channel_->leave(); // no cashier program on the port
    QProcess service;
    service.start(till_->file("VerkoIDServices"), {});
    QVERIFY(service.waitForFinished(30000));
    QCOMPARE(service.exitCode(), 0);
}

void TestServiceSystem::messagesFromTheServiceSide_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("info");      // lblInfo afterwards
    QTest::addColumn<bool>("loginDropped"); // the window re-read the emptied settings: login dialog due
    QTest::addColumn<bool>("downloadTimer");

    const QString before = "sebelum";
    QTest::newRow("300-character progress text arrives cut to 255")
        << 1 << ipc::progressRecord("MSG", QString(255, u'a') + QString(45, u'b')) << QString(255, u'a') << false
        << false;
    QTest::newRow("progress record with another name")
        << 1 << ipc::progressRecord("INFO", "Posting...") << "Posting..." << false << false;
    QTest::newRow("one space blanks the label") << 1 << ipc::progressRecord("MSG", " ") << " " << false << false;
    QTest::newRow("record shorter than 512 bytes ignored")
        << 1 << ipc::progressRecord("MSG", "x").left(511) << before << false << false;
    QTest::newRow("LOGIN re-reads the settings") << 0 << QByteArray("LOGIN") << before << true << false;
    QTest::newRow("lower case login ignored") << 0 << QByteArray("login") << before << false << false;
    QTest::newRow("DOWNLOAD starts the download timer") << 0 << QByteArray("DOWNLOAD") << before << false << true;
    QTest::newRow("EXIT is not the cashier program's") << 0 << QByteArray("EXIT") << before << false << false;
    QTest::newRow("other type ignored") << 2 << QByteArray("LOGIN") << before << false << false;
}

void TestServiceSystem::messagesFromTheServiceSide() {
    QFETCH(int, type);
    QFETCH(QByteArray, block);
    QFETCH(QString, info);
    QFETCH(bool, loginDropped);
    QFETCH(bool, downloadTimer);

    till_->logIn(test::demoLoginRecord());
    form_->settingsRead();
    form_->tmrDelayDownloadDatabase->stop();
    form_->tmrDelayOpenLogin->stop();
    form_->setInfoText("sebelum");
    // The service program has emptied the login before it says so.
    till_->settings().setMany({{key::token, QString("")}, {key::loginDetail, QString("")}});

    int handled = 0; // connected after the window's handler, so it counts handled messages
    connect(channel_.get(), &ipc::MessageChannel::received, this, [&] { ++handled; });

    PeerProcess service;
    QVERIFY(service.start(runtime_->path(), ipc::kPort));
    service.command("block " + QByteArray::number(type) + ' ' + block.toHex());
    QCOMPARE(service.next("sent"), QByteArray("sent 1"));
    QTRY_COMPARE_WITH_TIMEOUT(handled, 1, 30000);

    QCOMPARE(form_->ui.lblInfo->text(), info);
    QCOMPARE(form_->tmrDelayOpenLogin->isActive(), loginDropped); // the login dialog follows
    QCOMPARE(form_->tmrDelayDownloadDatabase->isActive(), downloadTimer);
}

void TestServiceSystem::uploadRequestOnlyWhenNoUploadRuns_data() {
    QTest::addColumn<QString>("onUpload"); // null: key missing
    QTest::addColumn<bool>("sent");
    QTest::newRow("no upload running") << "0" << true;
    QTest::newRow("key missing reads as 0") << QString() << true;
    QTest::newRow("upload running") << "1" << false;
    QTest::newRow("not exactly 0") << "00" << false;
    QTest::newRow("empty") << "" << false;
}

void TestServiceSystem::uploadRequestOnlyWhenNoUploadRuns() {
    QFETCH(QString, onUpload);
    QFETCH(bool, sent);
    if (!onUpload.isNull()) till_->settings().setText(key::onUpload, onUpload);
    PeerProcess service;
    QVERIFY(service.start(runtime_->path(), ipc::kPort));

    form_->tmrDelayUploadDatabaseTimer();
    form_->seams().sendMessage("MARK"); // arrives after anything the handler sent
    if (sent) {
        const test::PeerMessage m = parseRecv(service.next("recv"));
        QCOMPARE(m.type, 0);
        QCOMPARE(m.block, QByteArray("UPLOAD"));
    }
    QCOMPARE(parseRecv(service.next("recv")).block, QByteArray("MARK"));
}

bool TestServiceSystem::startLoggedInSystem(bool withCatalogue) {
    server_ = std::make_unique<test::StoreServerProcess>(QStringList{"--products", "5"});
    if (!server_->start() || !server_->trustIn(till_->path())) return false;
    setServerBaseUrlForTesting(server_->baseUrl());
    ServerClient client(QStringLiteral("account/account_login/"));
    const QString token =
        client.post({{"username", test::StoreServerProcess::kUser}, {"password", test::StoreServerProcess::kPassword}})
            .text(QStringLiteral("token"));
    if (token.isEmpty()) return false;
    till_->logIn(test::demoLoginRecord(), token);
    form_->settingsRead();
    form_->tmrDelayOpenLogin->stop();
    form_->dialogs().frmLogin->hide();

    if (withCatalogue) {
        MasterDownload dl([token] { return token; });
        for (QTimer* t : dl.findChildren<QTimer*>())
            t->setInterval(1);
        QSignalSpy finished(&dl, &MasterDownload::finished);
        dl.start();
        QTRY_LOOP_IMPL(finished.size() == 1, 60000, 50);
        if (till_->settings().text(key::updateTimestamp) != serverVersion()) return false;
    }

    qputenv("ZEMA_TEST_SERVER_URL", server_->baseUrl().toUtf8());
    // Longer than the login dialog's one-second delay: each "LOGIN" restarts that delay.
    qputenv("ZEMA_TEST_REFRESH_MS", "3000");
    form_->tmrDelayOpenServicesTimer();
    return true;
}

// The service program stores the server's software_version at each successful refresh.
bool TestServiceSystem::refreshedOnce() {
    till_->settings().setText(key::softwareVersion, "");
    QTRY_LOOP_IMPL(till_->settings().text(key::softwareVersion) == "10", 30000, 50);
    return till_->settings().text(key::softwareVersion) == "10";
}

void TestServiceSystem::revokedTokenBringsTheLoginDialogBack() {
    QVERIFY2(startLoggedInSystem(), server_ ? qPrintable(server_->failure()) : "");
    QTRY_VERIFY_WITH_TIMEOUT(serviceJoined(), 30000);
    QVERIFY(refreshedOnce());
    QDialog* login = form_->dialogs().frmLogin;
    QVERIFY(!login->isVisible());

    server_->admin({"revoke-user", test::StoreServerProcess::kUser});
    // The settings are emptied before "LOGIN" goes out.
    QTRY_VERIFY_WITH_TIMEOUT(till_->settings().text(key::token).isEmpty(), 30000);
    QCOMPARE(till_->settings().text(key::loginDetail), QString(""));
    QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), 30000);
    QCOMPARE(servicePids(till_->path()).size(), 1); // it lost the login, not its life

    form_->close();
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
}

void TestServiceSystem::lowerCaseExitDoesNothing() {
    QVERIFY2(startLoggedInSystem(), server_ ? qPrintable(server_->failure()) : "");
    QTRY_VERIFY_WITH_TIMEOUT(serviceJoined(), 30000);
    const QList<qint64> service = servicePids(till_->path());

    QCOMPARE(channel_->sendText("exit"), 1);
    // Two refreshes later the word has long been handled; the program still runs.
    QVERIFY(refreshedOnce());
    QVERIFY(refreshedOnce());
    QCOMPARE(servicePids(till_->path()), service);
    QCOMPARE(channel_->memberCount(), 1);

    QCOMPARE(channel_->sendText("EXIT"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
}

void TestServiceSystem::priceChangeReachesDataDbThroughTheService() {
    QVERIFY2(startLoggedInSystem(true), server_ ? qPrintable(server_->failure()) : "");
    QTRY_VERIFY_WITH_TIMEOUT(serviceJoined(), 30000);
    const QString code = "8990000000013";
    QVERIFY(productPrice(*till_, code) > 0);
    QVERIFY(productPrice(*till_, code) != 3300);

    server_->admin({"set-price", code, "3300"});
    // No action at the till: the service's refresh and change check bring it.
    QTRY_COMPARE_WITH_TIMEOUT(productPrice(*till_, code), 3300.0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(till_->settings().text(key::updateTimestamp), serverVersion(), 30000);
    QVERIFY(!form_->dialogs().frmDownloadDatabase->isVisible());

    form_->close();
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
}

void TestServiceSystem::needDownloadOpensTheDownloadDialog() {
    ShowCounter download;
    form_->dialogs().frmDownloadDatabase->installEventFilter(&download);
    QVERIFY2(startLoggedInSystem(true), server_ ? qPrintable(server_->failure()) : "");
    server_->fault("master/check_data_update/", "status", "NEED_DOWNLOAD");
    // A product the till has never seen arrives only through the complete download.
    server_->admin({"add-product", "8991234567890", "Kopi Susu Gula Aren 250ml", "8000"});
    QTRY_VERIFY_WITH_TIMEOUT(serviceJoined(), 30000);

    QTRY_VERIFY_WITH_TIMEOUT(download.shown >= 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(productPrice(*till_, "8991234567890"), 8000.0, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(till_->settings().text(key::updateTimestamp), serverVersion(), 60000);
    QCOMPARE(download.shown, 1);

    form_->close();
    QTRY_VERIFY_WITH_TIMEOUT(servicePids(till_->path()).isEmpty(), 30000);
}

ZEMA_TEST_MAIN(TestServiceSystem)
#include "tst_service_system.moc"
