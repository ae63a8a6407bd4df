// The reference store server as the programs' peer: paging, tokens, the change log, the ledger
// upload and the injected faults, spoken to through the programs' own client.
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"

#include "sync/master_save.h"
#include "sync/server_client.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/net.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

namespace {
constexpr int kPageSize = 5;

void addSale(Database& db, const QString& uxid, double total) {
    RowValues t(tables::transaction());
    t.set("transaction_uxid", uxid).set("transaction_status", "OK").set("transaction_total", total).insert(db);
    RowValues c(tables::cart());
    c.set("cart_uxid", uxid + "-1").set("cart_transaction_uxid", uxid).set("cart_sale_total", total).insert(db);
}
} // namespace

class TestStoreServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pagingWalksEveryRecordOnce_data();
    void pagingWalksEveryRecordOnce();
    void pagingStartsAfterGivenId();
    void tokensAreCheckedAndRevocable();
    void passwordsStoredAsSaltedHashes();
    void changeCheckFollowsTheLog();
    void changeCheckDemandsDownload_data();
    void changeCheckDemandsDownload();
    void ledgerUploadImportsOnce();
    void ledgerUploadRefusesBadFiles_data();
    void ledgerUploadRefusesBadFiles();
    void uploadCanBeStopped();
    void faultsAnswerAsTold();
    void stalledReplyTimesOut();
    void clientBusyWhileWaiting();

private:
    ServerReply post(const QString& endpoint, const FormFields& fields) {
        ServerClient c(endpoint);
        return c.post(fields);
    }
    ServerReply check(const QString& version) {
        return post("master/check_data_update/", {{"token", token_}, {"update_timestamp", version}});
    }
    std::pair<ServerReply, QString> upload(const QString& token, const QString& file);

    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    QString token_;
    bool progressSeen_ = false;
};

void TestStoreServer::initTestCase() {
    server_ = std::make_unique<StoreServerProcess>(
        QStringList{"--products", "23", "--page-size", QString::number(kPageSize), "--log-keep", "3"});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

void TestStoreServer::init() {
    till_ = std::make_unique<test::TillFixture>();
    QVERIFY(server_->trustIn(till_->path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    const ServerReply r = post("account/account_login/",
                               {{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}});
    QVERIFY(r.isOk());
    token_ = r.text("token");
}

void TestStoreServer::cleanup() {
    server_->clearFaults();
    till_.reset();
}

void TestStoreServer::pagingWalksEveryRecordOnce_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("products") << int(MasterKind::Product);
    QTest::newRow("packs") << int(MasterKind::Pack);
    QTest::newRow("discounts") << int(MasterKind::Discount);
    QTest::newRow("levels") << int(MasterKind::Level);
    QTest::newRow("customers") << int(MasterKind::Customer);
}

void TestStoreServer::pagingWalksEveryRecordOnce() {
    QFETCH(int, kind);
    const MasterKindInfo& info = masterKind(MasterKind(kind));
    Database theirs(server_->dbFile());
    const int total = test::countRows(theirs, info.table->name);
    QVERIFY(total > 0);
    QString position = "0";
    QSet<QString> uxids;
    qint64 lastId = 0;
    for (int pages = 0; pages < 100; ++pages) {
        const ServerReply r = post(info.endpoint, {{"token", token_}, {info.pagingField, position}});
        QCOMPARE(r.status(), QStringLiteral("OK"));
        if (MasterKind(kind) == MasterKind::Product) QVERIFY(!r.text("update_timestamp").isEmpty());
        const auto items = r.array(info.arrayKey);
        QVERIFY(items);
        QVERIFY(items->size() <= kPageSize);
        if (items->isEmpty()) break;
        for (const QJsonValue& v : *items) {
            const QJsonObject o = v.toObject();
            for (const Column& c : info.table->columns)
                QVERIFY2(o.contains(c.name), qPrintable(c.name));
            const qint64 id = o.value(info.pagingField).toInteger();
            QVERIFY(id > lastId);
            lastId = id;
            uxids << o.value(info.uxidColumn).toString();
            position = QString::number(id);
        }
    }
    QCOMPARE(uxids.size(), total);
}

void TestStoreServer::pagingStartsAfterGivenId() {
    const ServerReply r = post("master/product_download/", {{"token", token_}, {"product_id", "7"}});
    const auto items = r.array("product_array");
    QVERIFY(items && !items->isEmpty());
    QCOMPARE(items->first().toObject().value("product_id").toInteger(), qint64(8));
    const ServerReply bad = post("master/product_download/", {{"token", token_}, {"product_id", "tujuh"}});
    QVERIFY(!bad.isOk());
    QVERIFY(!bad.array("product_array"));
}

void TestStoreServer::tokensAreCheckedAndRevocable() {
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("OK"));
    QCOMPARE(post("account/account_detail/", {{"token", token_ + "x"}}).status(), QStringLiteral("ERROR"));
    QCOMPARE(post("master/customer_download/", {{"token", "tidak-ada"}, {"customer_id", "0"}}).status(),
             QStringLiteral("ERROR"));
    // Each login has its own token; revoking one leaves the other.
    const QString second = post("account/account_login/",
                                {{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                               .text("token");
    QVERIFY(second != token_);
    QCOMPARE(server_->admin({"revoke-token", token_}).trimmed(), QStringLiteral("1 revoked"));
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("ERROR"));
    QCOMPARE(post("account/account_detail/", {{"token", second}}).status(), QStringLiteral("OK"));
    server_->admin({"revoke-user", StoreServerProcess::kUser});
    QCOMPARE(post("account/account_detail/", {{"token", second}}).status(), QStringLiteral("ERROR"));
}

void TestStoreServer::passwordsStoredAsSaltedHashes() {
    server_->admin({"add-account", "kembar1", "sandi-sama"});
    server_->admin({"add-account", "kembar2", "sandi-sama"});
    QFile f(server_->dbFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains("sandi-sama"));
    Database theirs(server_->dbFile());
    Statement st = theirs.prepare("SELECT hash FROM account WHERE username IN ('kembar1', 'kembar2')");
    QVERIFY(st.step());
    const QString first = st.columnText(0);
    QVERIFY(st.step());
    QVERIFY(first != st.columnText(0));
}

void TestStoreServer::changeCheckFollowsTheLog() {
    const QString v0 = server_->admin({"version"}).trimmed();
    ServerReply r = check(v0);
    QCOMPARE(r.status(), QStringLiteral("OK"));
    QCOMPARE(r.text("update_timestamp"), v0);
    QCOMPARE(r.array("product_array")->size(), 0);
    QCOMPARE(r.array("customer_array")->size(), 0);

    const QString code = post("master/product_download/", {{"token", token_}, {"product_id", "0"}})
                             .array("product_array")
                             ->first()
                             .toObject()
                             .value("product_code")
                             .toString();
    const QString v1 = server_->admin({"set-price", code, "4200"}).trimmed();
    QVERIFY(v1.toLongLong() > v0.toLongLong());
    server_->admin({"add-customer", "PLG9001", "Bu Ratna", "08123"});
    r = check(v0);
    QCOMPARE(r.status(), QStringLiteral("OK"));
    QVERIFY(r.text("update_timestamp").toLongLong() > v1.toLongLong());
    const QJsonArray products = *r.array("product_array");
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first().toObject().value("product_code").toString(), code);
    QCOMPARE(products.first().toObject().value("product_sale_price").toDouble(), 4200.0);
    QCOMPARE(r.array("customer_array")->size(), 1);
    QCOMPARE(r.array("customer_array")->first().toObject().value("customer_realname").toString(),
             QStringLiteral("Bu Ratna"));
    // From the newer version only the customer is new.
    r = check(v1);
    QCOMPARE(r.array("product_array")->size(), 0);
    QCOMPARE(r.array("customer_array")->size(), 1);
}

void TestStoreServer::changeCheckDemandsDownload_data() {
    QTest::addColumn<QString>("version");
    QTest::newRow("zero") << "0";
    QTest::newRow("not a number") << "kemarin";
    QTest::newRow("empty") << "";
    QTest::newRow("from the future") << "99999999999";
    QTest::newRow("older than the log keeps") << "old";
}

void TestStoreServer::changeCheckDemandsDownload() {
    QFETCH(QString, version);
    if (version == "old") {
        version = server_->admin({"version"}).trimmed();
        // The log keeps 3 entries: four changes later this version is out of reach.
        for (int i = 0; i < 4; ++i)
            server_->admin({"add-customer", QStringLiteral("PLGX%1").arg(i), "Pelanggan"});
    }
    const ServerReply r = check(version);
    QCOMPARE(r.status(), QStringLiteral("NEED_DOWNLOAD"));
    QCOMPARE(r.text("update_timestamp"), server_->admin({"version"}).trimmed());
}

std::pair<ServerReply, QString> TestStoreServer::upload(const QString& token, const QString& file) {
    FileUploader up;
    QSignalSpy done(&up, &FileUploader::finished);
    QSignalSpy progress(&up, &FileUploader::progress);
    if (!up.start(token, file)) return {ServerReply(), QStringLiteral("not started")};
    if (!up.isBusy()) return {ServerReply(), QStringLiteral("not busy")};
    if (!done.wait(20000)) return {ServerReply(), QStringLiteral("no end")};
    if (up.isBusy()) return {ServerReply(), QStringLiteral("still busy")};
    progressSeen_ = !progress.isEmpty();
    return {done.first().at(0).value<ServerReply>(), done.first().at(1).toString()};
}

void TestStoreServer::ledgerUploadImportsOnce() {
    {
        Database ledger = till_->master();
        addSale(ledger, "TRX-A", 15000);
        addSale(ledger, "TRX-B", 32500);
    }
    const int before = server_->admin({"list-sales"}).count(u'\n');
    auto [first, err1] = upload(token_, till_->file("master.db"));
    QCOMPARE(err1, QString());
    QCOMPARE(first.status(), QStringLiteral("OK"));
    QCOMPARE(first.text("message"), QStringLiteral("Upload berhasil, 2 transaksi baru"));
    QVERIFY(progressSeen_);
    // The same ledger again (an upload whose answer was lost) adds nothing.
    auto [second, err2] = upload(token_, till_->file("master.db"));
    QCOMPARE(second.status(), QStringLiteral("OK"));
    QCOMPARE(second.text("message"), QStringLiteral("Upload berhasil, 0 transaksi baru"));
    const QString sales = server_->admin({"list-sales"});
    QCOMPARE(sales.count(u'\n'), before + 2);
    QVERIFY(sales.contains("TRX-A") && sales.contains("TRX-B"));
}

void TestStoreServer::ledgerUploadRefusesBadFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("badToken");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database") << QByteArray("bukan database") << false << "File database tidak valid";
    QTest::newRow("zero bytes") << QByteArray() << false << "File database tidak valid";
    QTest::newRow("token refused") << QByteArray("ledger") << true << "Token tidak valid";
}

void TestStoreServer::ledgerUploadRefusesBadFiles() {
    QFETCH(QByteArray, content);
    QFETCH(bool, badToken);
    QFETCH(QString, message);
    const QString path = till_->file("ledger.bin");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    auto [r, err] = upload(badToken ? QStringLiteral("a&b=c d") : token_, path);
    QCOMPARE(err, QString());
    QCOMPARE(r.status(), QStringLiteral("FAILED"));
    QCOMPARE(r.text("message"), message);
}

void TestStoreServer::uploadCanBeStopped() {
    server_->fault("lite/db_upload/", "delay", "3000");
    FileUploader up;
    QSignalSpy done(&up, &FileUploader::finished);
    QVERIFY(up.start(token_, till_->file("master.db")));
    QVERIFY(!up.start(token_, till_->file("master.db"))); // busy
    QTimer::singleShot(200, &up, [&] { up.stop(); });
    QVERIFY(done.wait(5000));
    QVERIFY(!up.isBusy());
    QVERIFY(!done.first().at(0).value<ServerReply>().readable());
    QVERIFY(!done.first().at(1).toString().isEmpty());
}

void TestStoreServer::faultsAnswerAsTold() {
    server_->fault("account/account_detail/", "http500", "", 2);
    for (int i = 0; i < 2; ++i) {
        const ServerReply r = post("account/account_detail/", {{"token", token_}}); // no throw on 500
        QVERIFY(!r.readable());
    }
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("OK"));
    server_->fault("account/account_detail/", "malformed");
    QVERIFY(!post("account/account_detail/", {{"token", token_}}).readable());
    server_->fault("account/account_detail/", "status", "ok");
    const ServerReply lower = post("account/account_detail/", {{"token", token_}});
    QVERIFY(lower.readable() && !lower.isOk());
    QVERIFY(lower.object().contains("login_detail"));
}

void TestStoreServer::stalledReplyTimesOut() {
    server_->fault("account/account_detail/", "delay", "3000");
    ServerClient c("account/account_detail/", 400);
    try {
        c.post({{"token", token_}});
        QFAIL("a stalled server must raise");
    } catch (const TransferError& e) {
        QVERIFY2(e.text().contains("timed out", Qt::CaseInsensitive), qPrintable(e.text()));
    }
    QVERIFY(!c.isBusy());
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    QVERIFY(!serverReachable());
    QVERIFY_THROWS_EXCEPTION(TransferError, c.post({{"token", token_}}));
}

void TestStoreServer::clientBusyWhileWaiting() {
    server_->fault("account/account_detail/", "delay", "500");
    ServerClient c("account/account_detail/");
    bool busySeen = false;
    QTimer::singleShot(100, this, [&] { busySeen = c.isBusy(); });
    QCOMPARE(c.post({{"token", token_}}).status(), QStringLiteral("OK"));
    QVERIFY(busySeen);
    QVERIFY(!c.isBusy());
}

ZEMA_TEST_MAIN(TestStoreServer)
#include "tst_store_server.moc"
