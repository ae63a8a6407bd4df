// The service program's work with the server, without its window: change check, partial
// download pass and automatic upload, against the real store server over TLS.
#include "ledger_rows.h"
#include "store_server_process.h"
#include "test_app.h"

#include "sync/master_download.h"
#include "sync/service_sync.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

namespace {
// Every column but the row key, in row-key order, as text.
QStringList tableRows(Database& db, const Table& t) {
    // Each row's values are joined with '|', so two databases' tables compare as plain string
    // lists.
    QStringList rows;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.name, t.idColumn));
    while (st.step()) {
        QStringList r;
        for (int i = 1; i <= t.columnCount(); ++i)
            r << st.columnText(i);
        rows << r.join(u'|');
    }
    return rows;
}
double productPrice(Database& db, const QString& code) {
    Statement st = db.prepare("SELECT product_sale_price FROM table_product WHERE product_code = ?");
    st.bindText(1, code);
    // -1 means no product has that code, which keeps it apart from a price of 0.
    return st.step() ? st.columnDouble(0) : -1;
}
} // namespace

// Drives ServiceSync against a real store server of 30 products served 6 per page, so every
// download needs several pages.
class TestServiceSync : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timersAsNamed();
    void priceChangeReachesDataDb();
    void packProductRefetchesItsKinds();
    void okWithEmptyArraysOnlyMovesVersion();
    void needDownloadAsksForCompleteDownload();
    void checkStopsEarly_data();
    void checkStopsEarly();
    void otherAnswersStillRunThePass_data();
    void otherAnswersStillRunThePass();
    void transferFailureStartsNoPass();
    void failedPageKeepsKindPending();
    void exitStopsThePass();
    void revokedLoginSendsLogin();
    void refreshSchedulesUploadWhenPending();
    void automaticUpload_data();
    void automaticUpload();
    void automaticUploadNeedsPendingLedger();
    void saleAfterDeletionStaysPending();
    void busyTillChecksAfterUpload();

private:
    void completeDownload();
    void shortenTimers();
    // Opens the server's own database file directly, so till tables can be compared with the
    // server's.
    Database serverDb() const { return Database(server_->dbFile()); }

    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    std::unique_ptr<ServiceSync> sync_;
    // The token of a real login made in init. Its length is checked against the 6-character
    // minimum the tests use.
    QString token_;
    // Texts of info signals in order. " " is the last text a finished download pass sends.
    QStringList infos_;
    // Command words the service asks for, such as DOWNLOAD or LOGIN.
    QStringList commands_;
};

void TestServiceSync::initTestCase() {
    // Needed so QSignalSpy can hold uploadEnded's Result argument.
    qRegisterMetaType<LedgerUpload::Result>();
    server_ = std::make_unique<StoreServerProcess>(QStringList{"--products", "30", "--page-size", "6"});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

void TestServiceSync::init() {
    // A fresh till for every test, made to trust the server's CA before any request.
    till_ = std::make_unique<test::TillFixture>();
    QVERIFY(server_->trustIn(till_->path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    token_ = login.post({{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                 .text("token");
    QVERIFY(token_.size() >= 6);
    // The till starts logged in with version "0" passed to logIn.
    till_->logIn(test::demoLoginRecord(), token_, "0");
    infos_.clear();
    commands_.clear();
    sync_ = std::make_unique<ServiceSync>();
    connect(sync_.get(), &ServiceSync::info, this, [this](const QString& name, const QString& text) {
        // Every info in these tests is named MSG. Any other name fails the test.
        QCOMPARE(name, QStringLiteral("MSG"));
        infos_ << text;
    });
    connect(sync_.get(), &ServiceSync::command, this, [this](const QString& w) { commands_ << w; });
}

void TestServiceSync::cleanup() {
    // The service goes first, while the till it works on still exists. The faults are then cleared
    // so none carries into the next test.
    sync_.reset();
    server_->clearFaults();
    setServerBaseUrlForTesting(QString());
    till_.reset();
}

// The one-second gaps are the pace, not what is under test.
void TestServiceSync::shortenTimers() {
    // Every child timer, named or not, drops to 5 ms.
    for (QTimer* t : sync_->findChildren<QTimer*>())
        t->setInterval(5);
}

// What the cashier program's download dialog leaves behind: the catalogue and the version.
void TestServiceSync::completeDownload() {
    MasterDownload dl([this] { return token_; });
    // Its own pacing timers shrink to 1 ms, so the full download stays quick.
    for (QTimer* t : dl.findChildren<QTimer*>())
        t->setInterval(1);
    QSignalSpy finished(&dl, &MasterDownload::finished);
    dl.start();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // The stored version now equals what the server reports through its admin command.
    QCOMPARE(till_->settings().text(key::updateTimestamp), server_->admin({"version"}).trimmed());
}

void TestServiceSync::timersAsNamed() {
    // Each named timer with its default interval in ms.
    const std::pair<QTimer*, int> timers[] = {{sync_->tmrDelayCheckDataUpdate, 1000},
                                              {sync_->tmrDelayUploadDatabase, 1000},
                                              {sync_->tmrDelayDownloadDatabase, 1000},
                                              {sync_->tmrDelayMSGblank, 2000}};
    for (const auto& [t, ms] : timers) {
        QCOMPARE(t->interval(), ms);
        QVERIFY(t->isSingleShot());
        QVERIFY(!t->isActive());
        // Each timer has an object name and is a child of sync_, so findChild finds exactly it.
        QCOMPARE(sync_->findChild<QTimer*>(t->objectName()), t);
    }
}

void TestServiceSync::priceChangeReachesDataDb() {
    completeDownload();
    server_->admin({"set-price", "8990000000013", "3300"});
    shortenTimers();
    // The minute's refresh; the change check follows by itself a moment later.
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Ok);
    // Waits until the check has both fired and finished its request.
    QTRY_VERIFY_WITH_TIMEOUT(!sync_->tmrDelayCheckDataUpdate->isActive() && !sync_->changeCheck().client().isBusy(),
                             30000);
    Database db = till_->data();
    QTRY_COMPARE_WITH_TIMEOUT(productPrice(db, "8990000000013"), 3300.0, 30000);
    // The update replaced the product instead of adding a second row.
    QCOMPARE(test::countRows(db, "table_product", "product_code = '8990000000013'"), 1);
    QCOMPARE(till_->settings().text(key::updateTimestamp), server_->admin({"version"}).trimmed());
    // A successful check never asks for a complete download or a new login.
    QVERIFY(commands_.isEmpty());
}

void TestServiceSync::packProductRefetchesItsKinds() {
    completeDownload();
    Database db = till_->data();
    // Local rows the server does not have: the emptied tables lose them, table_level keeps its.
    RowValues(tables::pack()).set("pack_uxid", "LOCAL-PACK").insert(db);
    RowValues(tables::discount()).set("discount_uxid", "LOCAL-DISC").insert(db);
    RowValues(tables::level()).set("level_uxid", "LOCAL-LEVEL").insert(db);
    const QStringList levelsBefore = tableRows(db, tables::level());
    // Turns a product into a pack with discount cart item 2 and price level item 0.
    server_->admin({"set-product", "8990000000013", "product_type=PACK", "product_discount_cart_item=2",
                    "product_price_level_item=0"});
    shortenTimers();
    QCOMPARE(sync_->checkDataUpdate(), ChangeCheck::Outcome::Ok);
    // The check marks pack and discount pending but leaves level alone.
    QVERIFY(sync_->pass().pending(MasterKind::Pack));
    QVERIFY(sync_->pass().pending(MasterKind::Discount));
    QVERIFY(!sync_->pass().pending(MasterKind::Level));
    QVERIFY(sync_->state().passAllowed);
    // A " " info marks the end of the download pass.
    QTRY_VERIFY_WITH_TIMEOUT(infos_.contains(" "), 30000);
    QVERIFY(!sync_->pass().pending(MasterKind::Pack));
    QVERIFY(!sync_->pass().pending(MasterKind::Discount));
    Database theirs = serverDb();
    // After the refetch the pack and discount tables equal the server's, so the local rows are
    // gone.
    QCOMPARE(tableRows(db, tables::pack()), tableRows(theirs, tables::pack()));
    QCOMPARE(tableRows(db, tables::discount()), tableRows(theirs, tables::discount()));
    QCOMPARE(tableRows(db, tables::level()), levelsBefore);
    Statement type = db.prepare("SELECT product_type FROM table_product WHERE product_code = '8990000000013'");
    QVERIFY(type.step());
    QCOMPARE(type.columnText(0), QStringLiteral("PACK"));
    // Progress texts grow by one dot per page.
    for (const char* t : {"Download paket", "Download paket...", "Download diskon", "Download diskon.."})
        QVERIFY2(infos_.contains(QString::fromLatin1(t)), t);
    QVERIFY(!infos_.contains("Download level"));
    QCOMPARE(infos_.last(), QStringLiteral(" "));
}

void TestServiceSync::okWithEmptyArraysOnlyMovesVersion() {
    completeDownload();
    Database db = till_->data();
    const QStringList products = tableRows(db, tables::product());
    // The fault replaces the server's reply with this body.
    server_->fault("master/check_data_update/", "body",
                   R"({"status":"OK","update_timestamp":"555","product_array":[],"customer_array":[]})");
    QCOMPARE(sync_->checkDataUpdate(), ChangeCheck::Outcome::Ok);
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("555"));
    QCOMPARE(sync_->state().edtUpdateTimestamp, QStringLiteral("555"));
    // Empty arrays change no rows. Only the version moves.
    QCOMPARE(tableRows(db, tables::product()), products);
    // The pass starts and ends at once: nothing pending.
    QVERIFY(sync_->tmrDelayDownloadDatabase->isActive());
    shortenTimers();
    // The only info is the end mark: nothing was pending, so nothing was downloaded.
    QTRY_VERIFY_WITH_TIMEOUT(infos_ == QStringList{" "}, 30000);
}

void TestServiceSync::needDownloadAsksForCompleteDownload() {
    till_->settings().setText(key::updateTimestamp, "1700000000");
    server_->fault("master/check_data_update/", "status", "NEED_DOWNLOAD");
    QString versionWhenSent;
    // Records the version at the moment the command goes out.
    connect(sync_.get(), &ServiceSync::command, this,
            [&] { versionWhenSent = till_->settings().text(key::updateTimestamp); });
    QCOMPARE(sync_->checkDataUpdate(), ChangeCheck::Outcome::NeedDownload);
    QCOMPARE(commands_, QStringList{"DOWNLOAD"});
    // The version is already reset to "0" when DOWNLOAD is sent.
    QCOMPARE(versionWhenSent, QStringLiteral("0"));
    QCOMPARE(sync_->state().edtUpdateTimestamp, QStringLiteral("0"));
    // No further check until the complete download has stored a version.
    QCOMPARE(sync_->checkDataUpdate(), ChangeCheck::Outcome::NotSent);
    QCOMPARE(commands_.size(), 1);
}

void TestServiceSync::checkStopsEarly_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("reachable");
    // A logged-in till still at version "0" sends nothing.
    QTest::newRow("version 0") << ""
                               << "0" << true;
    // Five characters is one short of the six a token needs.
    QTest::newRow("short token") << "abcde"
                                 << "1700000000" << true;
    // The till's version is fine, but nothing answers at the server address.
    QTest::newRow("unreachable") << ""
                                 << "1700000000" << false;
}

void TestServiceSync::checkStopsEarly() {
    QFETCH(QString, token);
    QFETCH(QString, version);
    QFETCH(bool, reachable);
    // Rows with a token log in again with it. The others keep init's token and set only the
    // version.
    if (!token.isEmpty()) till_->logIn(test::demoLoginRecord(), token, version);
    else till_->settings().setText(key::updateTimestamp, version);
    // A port with nothing listening on it.
    if (!reachable) setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    QCOMPARE(sync_->checkDataUpdate(), ChangeCheck::Outcome::NotSent);
    QVERIFY(!sync_->tmrDelayDownloadDatabase->isActive());
    QVERIFY(!sync_->state().passAllowed);
    // The version is left as it was in every row.
    QCOMPARE(till_->settings().text(key::updateTimestamp), version);
}

void TestServiceSync::otherAnswersStillRunThePass_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("arg");
    QTest::newRow("other status") << "status"
                                  << "FAILED";
    QTest::newRow("500 page") << "http500"
                              << "";
    QTest::newRow("malformed") << "malformed"
                               << "";
    // OK, but with product_array only and none of the other arrays.
    QTest::newRow("array missing") << "body"
                                   << R"({"status":"OK","update_timestamp":"9","product_array":[]})";
}

void TestServiceSync::otherAnswersStillRunThePass() {
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    till_->settings().setText(key::updateTimestamp, "1700000000");
    {
        Database db = till_->data();
        // Kept in its own block so this handle is closed before the service works on the data.
        RowValues(tables::level()).set("level_uxid", "OLD-LEVEL").insert(db);
    }
    // Left pending by an earlier, unfinished pass: emptied and paged again from "0".
    sync_->pass().setPending(MasterKind::Level, true);
    server_->fault("master/check_data_update/", kind, arg);
    // None of these answers is a proper OK, yet the pass is still scheduled.
    QCOMPARE(sync_->checkDataUpdate(), ChangeCheck::Outcome::Other);
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("1700000000"));
    QVERIFY(sync_->tmrDelayDownloadDatabase->isActive());
    Database db = till_->data();
    // A pending kind is emptied and set back to page position "0" as soon as the pass is prepared.
    QCOMPARE(test::countRows(db, "table_level"), 0);
    QCOMPARE(sync_->pass().position(MasterKind::Level), QStringLiteral("0"));
    shortenTimers();
    QTRY_VERIFY_WITH_TIMEOUT(infos_.contains(" "), 30000);
    Database theirs = serverDb();
    QCOMPARE(tableRows(db, tables::level()), tableRows(theirs, tables::level()));
}

void TestServiceSync::transferFailureStartsNoPass() {
    till_->settings().setText(key::updateTimestamp, "1700000000");
    // The server waits 3000 ms, far beyond the client's 300 ms timeout, so the check throws.
    server_->fault("master/check_data_update/", "delay", "3000");
    sync_->changeCheck().client().setTimeoutMs(300);
    QVERIFY_THROWS_EXCEPTION(TransferError, sync_->checkDataUpdate());
    QVERIFY(!sync_->tmrDelayDownloadDatabase->isActive());
    // After the failure the client is idle again, ready for the next check.
    QVERIFY(!sync_->changeCheck().client().isBusy());
}

void TestServiceSync::failedPageKeepsKindPending() {
    till_->settings().setText(key::updateTimestamp, "1700000000");
    sync_->pass().setPending(MasterKind::Discount, true);
    // A failed check still runs the pass for the pending discount kind.
    server_->fault("master/check_data_update/", "status", "FAILED");
    server_->fault("master/discount_download/", "status", "FAILED");
    shortenTimers();
    sync_->checkDataUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(infos_.contains(" "), 30000);
    // Exactly the start text and the end mark: the failed page adds no dots.
    QCOMPARE(infos_, (QStringList{"Download diskon", " "}));
    // The kind stays pending and its table stays empty.
    QVERIFY(sync_->pass().pending(MasterKind::Discount));
    Database db = till_->data();
    QCOMPARE(test::countRows(db, "table_discount"), 0);
    // The next check empties it again and completes it from "0".
    infos_.clear();
    sync_->checkDataUpdate();
    QTRY_VERIFY_WITH_TIMEOUT(infos_.contains(" "), 30000);
    QVERIFY(!sync_->pass().pending(MasterKind::Discount));
    Database theirs = serverDb();
    QCOMPARE(tableRows(db, tables::discount()), tableRows(theirs, tables::discount()));
}

void TestServiceSync::exitStopsThePass() {
    // Makes the pass allowed and pending so databaseDownloadUpdate schedules the dispatcher.
    sync_->state().passAllowed = true;
    sync_->pass().setPending(MasterKind::Pack, true);
    sync_->pass().databaseDownloadUpdate();
    // exitApp stops the timer that databaseDownloadUpdate started.
    sync_->exitApp();
    QVERIFY(!sync_->tmrDelayDownloadDatabase->isActive());
    // A dispatcher run that was already due requests nothing.
    sync_->pass().dispatch();
    QVERIFY(infos_.isEmpty());
    QVERIFY(!sync_->tmrDelayDownloadDatabase->isActive());
    // Pack remains pending for a later start.
    QVERIFY(sync_->pass().pending(MasterKind::Pack));
}

void TestServiceSync::revokedLoginSendsLogin() {
    // The server forgets the token, so the next refresh is rejected.
    server_->admin({"revoke-token", token_});
    QString tokenWhenSent = "unset";
    connect(sync_.get(), &ServiceSync::command, this, [&] { tokenWhenSent = till_->settings().raw(key::token); });
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Error);
    QCOMPARE(commands_, QStringList{"LOGIN"});
    // The token is already cleared when LOGIN is emitted.
    QCOMPARE(tokenWhenSent, QString(""));
    QVERIFY(!sync_->tmrDelayCheckDataUpdate->isActive());
    // A rejected refresh schedules neither a check nor an upload.
    QVERIFY(!sync_->tmrDelayUploadDatabase->isActive());
}

void TestServiceSync::refreshSchedulesUploadWhenPending() {
    till_->settings().setText(key::onChange, "1");
    // With the ledger marked changed, the refresh schedules the upload instead of the check.
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Ok);
    QVERIFY(sync_->tmrDelayUploadDatabase->isActive());
    QVERIFY(!sync_->tmrDelayCheckDataUpdate->isActive());
    till_->settings().setText(key::onChange, "0");
    // Stopped so the second refresh's choice can be seen on its own.
    sync_->tmrDelayUploadDatabase->stop();
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Ok);
    QVERIFY(!sync_->tmrDelayUploadDatabase->isActive());
    QVERIFY(sync_->tmrDelayCheckDataUpdate->isActive());
}

void TestServiceSync::automaticUpload_data() {
    QTest::addColumn<QString>("faultKind");
    QTest::addColumn<QString>("faultArg");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << ""
                              << "" << true;
    QTest::newRow("other status") << "body"
                                  << R"({"status":"FAILED","message":"Ditolak"})" << false;
    QTest::newRow("500 page") << "http500"
                              << "" << false;
}

void TestServiceSync::automaticUpload() {
    QFETCH(QString, faultKind);
    QFETCH(QString, faultArg);
    QFETCH(bool, accepted);
    {
        Database master = till_->master();
        // Each row's sale gets its own code built from the data tag, with spaces replaced by
        // underscores.
        test::postLedgerSale(master, "AUTO-" + QString(QTest::currentDataTag()).replace(' ', '_'));
    }
    if (!faultKind.isEmpty()) server_->fault("lite/db_upload/", faultKind, faultArg);
    till_->settings().setMany({{key::onChange, "1"}, {key::onUpload, "0"}});
    QSignalSpy ended(sync_.get(), &ServiceSync::uploadEnded);
    shortenTimers();
    // The refresh finds the ledger pending and the upload follows.
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Ok);
    // A fast upload may end before the wait sees it busy, so either outcome ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(sync_->upload().isBusy() || !ended.isEmpty(), 30000);
    // While uploading, the till records that an upload is under way.
    if (sync_->upload().isBusy()) QCOMPARE(till_->settings().text(key::onUpload), QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    const Settings s = till_->settings();
    QCOMPARE(s.text(key::onUpload), QStringLiteral("0"));
    // The changed mark is cleared only when the upload is accepted.
    QCOMPARE(s.text(key::onChange), accepted ? QStringLiteral("0") : QStringLiteral("1"));
    Database master = till_->master();
    // The ledger is emptied only on acceptance.
    QCOMPARE(test::countRows(master, "table_transaction"), accepted ? 0 : 1);
    QCOMPARE(test::countRows(master, "table_cashflow"), accepted ? 0 : 1);
    if (accepted) {
        QCOMPARE(infos_.value(0), QStringLiteral("Posting..."));
        QTRY_COMPARE_WITH_TIMEOUT(infos_, (QStringList{"Posting...", " "}), 30000);
    } else {
        QVERIFY(infos_.isEmpty());
        // Refused: no check in its place; the next refresh tries again.
        QVERIFY(!sync_->tmrDelayCheckDataUpdate->isActive());
    }
}

void TestServiceSync::automaticUploadNeedsPendingLedger() {
    {
        Database master = till_->master();
        test::postLedgerSale(master, "IDLE");
    }
    till_->settings().setText(key::onChange, "0");
    // Nothing is pending, so nothing starts and onUpload is never written.
    QVERIFY(!sync_->uploadDatabase());
    QCOMPARE(till_->settings().raw(key::onUpload), QString());
    // Pending, but master.db is gone: nothing starts either.
    till_->settings().setText(key::onChange, "1");
    QVERIFY(QFile::remove(till_->file("master.db")));
    QVERIFY(!sync_->uploadDatabase());
    // The attempt does not create master.db again.
    QVERIFY(!QFile::exists(till_->file("master.db")));
    QVERIFY(!sync_->upload().isBusy());
}

// A sale paid after the accepted upload's deletion had counted the ledger empty: its pending
// mark may already be written when the service writes "0"; the ledger stays pending all the same.
void TestServiceSync::saleAfterDeletionStaysPending() {
    {
        Database master = till_->master();
        test::postLedgerSale(master, "LATE");
    }
    till_->settings().setText(key::onChange, "1");
    // outcome is the only field set. The rest keeps Result's defaults.
    LedgerUpload::Result accepted;
    accepted.outcome = LedgerUpload::Outcome::Accepted; // deletion.rowsLeft 0: nothing was left then
    // Emitting the signal directly plays the end of an upload without a server.
    emit sync_->upload().finished(accepted);
    // The sale still in the ledger keeps the changed mark, though the upload was accepted.
    QCOMPARE(till_->settings().text(key::onChange), QStringLiteral("1"));
    QCOMPARE(till_->settings().text(key::onUpload), QStringLiteral("0"));
    // With the ledger empty the same answer leaves nothing pending.
    {
        Database master = till_->master();
        // Empties all four ledger tables, so the same answer now finds nothing left.
        master.exec("DELETE FROM table_transaction; DELETE FROM table_cart; DELETE FROM table_payment; "
                    "DELETE FROM table_cashflow");
    }
    emit sync_->upload().finished(accepted);
    QCOMPARE(till_->settings().text(key::onChange), QStringLiteral("0"));
}

// A till with a sale pending at every refresh uploads instead of checking; the accepted upload
// brings the check, once per refresh, so a price change reaches the till while it sells.
void TestServiceSync::busyTillChecksAfterUpload() {
    completeDownload();
    server_->admin({"set-price", "8990000000013", "4100"});
    {
        Database master = till_->master();
        test::postLedgerSale(master, "BUSY-1");
    }
    till_->settings().setMany({{key::onChange, "1"}, {key::onUpload, "0"}});
    QSignalSpy ended(sync_.get(), &ServiceSync::uploadEnded);
    shortenTimers();
    // The changed ledger makes this refresh upload first.
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Ok);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 30000);
    QCOMPARE(ended.first().at(0).value<LedgerUpload::Result>().outcome, LedgerUpload::Outcome::Accepted);
    Database db = till_->data();
    // The new price can only arrive through the check that follows the accepted upload.
    QTRY_COMPARE_WITH_TIMEOUT(productPrice(db, "8990000000013"), 4100.0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!sync_->tmrDelayCheckDataUpdate->isActive() && !sync_->changeCheck().client().isBusy(),
                             30000);
    // The next sale's upload before the next refresh: no second check.
    LedgerUpload::Result accepted;
    accepted.outcome = LedgerUpload::Outcome::Accepted;
    // A second accepted upload within the same refresh starts no further check.
    emit sync_->upload().finished(accepted);
    QVERIFY(!sync_->tmrDelayCheckDataUpdate->isActive());
    // A refresh that checked by itself leaves nothing for the upload after it.
    till_->settings().setText(key::onChange, "0");
    QCOMPARE(sync_->getLoginDetail(), LoginRefresh::Outcome::Ok);
    // With nothing pending, the refresh schedules the check itself.
    QVERIFY(sync_->tmrDelayCheckDataUpdate->isActive());
    sync_->tmrDelayCheckDataUpdate->stop();
    // Run at once, so the upload that follows finds the check already done.
    sync_->checkDataUpdate();
    emit sync_->upload().finished(accepted);
    // The upload ending after a refresh that checked by itself adds no second check.
    QVERIFY(!sync_->tmrDelayCheckDataUpdate->isActive());
}

ZEMA_TEST_MAIN(TestServiceSync)
#include "tst_service_sync.moc"
