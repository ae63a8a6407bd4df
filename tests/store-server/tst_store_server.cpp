// The reference store server as the programs' peer: paging, tokens, the change log, the ledger
// upload and the injected faults, spoken to through the programs' own client.
#include "tests/sync/store_server_process.h"
#include "tests/sync/test_app.h"

#include "sync/master_save.h"
#include "sync/server_client.h"

#include "storage/catalogue.h"
#include "storage/db.h"
#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

namespace {
// Passed as --page-size. No page of a download may hold more than this.
constexpr int kPageSize = 5;
// Passed as --row-cap. A paid sale with one line is four rows, so 15 sales sit at the cap and 16
// exceed it.
constexpr int kRowCap = 60;

// One sale and one line "<uxid>-1", with no payment or cash flow. Enough for counting new
// transactions in an upload.
void addSale(Database& db, const QString& uxid, double total) {
    RowValues t(tables::transaction());
    t.set("transaction_uxid", uxid).set("transaction_status", "OK").set("transaction_total", total).insert(db);
    RowValues c(tables::cart());
    c.set("cart_uxid", uxid + "-1").set("cart_transaction_uxid", uxid).set("cart_sale_total", total).insert(db);
}

// A paid sale as the till's ledger holds it: the sale, `lines` lines, its payment and cash flow.
void addPaidSale(Database& db, const QString& uxid, double total, int lines = 1, const QString& worker = "Dewi",
                 const QString& day = "14") {
    // Writes one sale, `lines` lines "<uxid>-L1"…, a payment "PAY-<uxid>" and a cash flow
    // "CFL-<uxid>". With lines = 1 that is four rows. Each line carries total / lines: 20000 over
    // 2 lines gives 10000 each.
    RowValues t(tables::transaction());
    t.set("transaction_uxid", uxid).set("transaction_status", "OK").set("transaction_total", total).insert(db);
    for (int i = 1; i <= lines; ++i)
        RowValues(tables::cart())
            .set("cart_uxid", uxid + "-L" + QString::number(i))
            .set("cart_transaction_uxid", uxid)
            .set("cart_sale_total", total / lines)
            .insert(db);
    RowValues(tables::payment())
        .set("payment_uxid", "PAY-" + uxid)
        .set("payment_parent_uxid", uxid)
        .set("payment_value", total)
        .insert(db);
    RowValues(tables::cashflow())
        .set("cashflow_uxid", "CFL-" + uxid)
        .set("cashflow_reference_uxid", uxid)
        .set("cashflow_payment_uxid", "PAY-" + uxid)
        .set("cashflow_in", total)
        .set("cashflow_worker_realname", worker)
        .set("cashflow_day", day)
        .set("cashflow_month", "12")
        .set("cashflow_year", "2026")
        .insert(db);
}

// The form the server keeps a token in.
QString hashOf(const QString& token) {
    // Lower-case hex of the SHA-256 of the token's UTF-8 bytes, 64 characters. Tests use it to
    // find a token's row, since the token table does not hold the token as issued.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Opens the server's store file directly and counts rows of uploaded_row for that table and uxid.
// It returns 0 when there are none. The connection is closed when the function returns.
int storedRows(const QString& serverDb, const QString& table, const QString& uxid) {
    Database theirs(serverDb);
    Statement st = theirs.prepare("SELECT COUNT(*) FROM uploaded_row WHERE table_name = ? AND uxid = ?");
    st.bindText(1, table).bindText(2, uxid);
    st.step();
    return int(st.columnInt(0));
}
} // namespace

// The server starts once for the whole case, while each test gets a new till folder and login in
// init(). Accounts and stored sales therefore carry over from test to test, which is why several
// tests tag their uxids and account names per run.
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
    void tokensStoredAsHashesExpireWhenIdle_data();
    void tokensStoredAsHashesExpireWhenIdle();
    void loginBacksOffAfterFailures();
    void passwordNeverAnArgument_data();
    void passwordNeverAnArgument();
    void storeFilesArePrivate();
    void changeCheckFollowsTheLog();
    void changeCheckDemandsDownload_data();
    void changeCheckDemandsDownload();
    void ledgerUploadImportsOnce();
    void ledgerUploadRefusesBadFiles_data();
    void ledgerUploadRefusesBadFiles();
    void ledgerUploadNeverDropsOrMerges_data();
    void ledgerUploadNeverDropsOrMerges();
    void ledgerUploadReadsColumnsByName();
    void ledgerUploadRefusesCodeAndSize_data();
    void ledgerUploadRefusesCodeAndSize();
    void busyStoreAnswersBusy();
    void sessionsHoldDistinctTillNumbers();
    void accountsAreTheirOwnWorkers();
    void salesAndTakingsNameTillAndCashier();
    void uploadCanBeStopped();
    void faultsAnswerAsTold();
    void stalledReplyTimesOut();
    void clientBusyWhileWaiting();

private:
    // Each call builds its own client for the endpoint and returns the reply once it has arrived.
    ServerReply post(const QString& endpoint, const FormFields& fields) {
        ServerClient c(endpoint);
        return c.post(fields);
    }
    // Asks for the changes since `version` with the login of the current test.
    ServerReply check(const QString& version) {
        return post("master/check_data_update/", {{"token", token_}, {"update_timestamp", version}});
    }
    std::pair<ServerReply, QString> upload(const QString& token, const QString& file);
    // Yields an empty string when the login is refused, since the reply carries no token.
    QString loginAs(const QString& user, const QString& password) {
        return post("account/account_login/", {{"username", user}, {"password", password}}).text("token");
    }
    // Returns an empty object for any reply that is not OK, so a refused token reads as a missing
    // till number or worker.
    QJsonObject detailOf(const QString& token) {
        const ServerReply r = post("account/account_detail/", {{"token", token}});
        return r.isOk() ? r.object().value("login_detail").toObject() : QJsonObject();
    }
    // A ledger file of its own in the till folder, filled by `fill`.
    template <typename Fill> QString ledgerFile(const QString& name, Fill fill) {
        // The inner scope closes the database before the path is returned, so the ledger is
        // complete on disk when an upload reads it.
        const QString path = till_->file(name);
        {
            Database db(path);
            createSchema(db);
            fill(db);
        }
        return path;
    }

    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    QString token_;
    // Set by each upload() call: true when at least one progress signal came.
    bool progressSeen_ = false;
};

void TestStoreServer::initTestCase() {
    // 23 products with pages of 5 come back as 5, 5, 5, 5 and 3, and then an empty page ends the
    // walk. --log-keep 3 is what the "old" row of changeCheckDemandsDownload relies on.
    server_ =
        std::make_unique<StoreServerProcess>(QStringList{"--products", "23", "--page-size", QString::number(kPageSize),
                                                         "--log-keep", "3", "--row-cap", QString::number(kRowCap)});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

// Trust and base URL come before the login, which is the first request of each test.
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
    // Faults set in one test would otherwise answer the requests of the next.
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

// Walks the pages of one kind from position "0", passing the last id seen as the next position.
// Ids must rise strictly, every local column must appear in each item, and the distinct uxids must
// equal the server table's row count. For 23 products that takes six requests.
void TestStoreServer::pagingWalksEveryRecordOnce() {
    QFETCH(int, kind);
    const MasterKindInfo& info = masterKind(MasterKind(kind));
    Database theirs(server_->dbFile());
    const int total = test::countRows(theirs, info.table->name);
    QVERIFY(total > 0);
    QString position = "0";
    QSet<QString> uxids;
    qint64 lastId = 0;
    // The bound of 100 pages ends the walk should the server never return an empty page; the count
    // check then fails.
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
            // Strictly rising ids mean no record is handed out on two pages.
            QVERIFY(id > lastId);
            lastId = id;
            uxids << o.value(info.uxidColumn).toString();
            position = QString::number(id);
        }
    }
    // A uxid repeated or skipped would leave the set smaller than the table.
    QCOMPARE(uxids.size(), total);
}

void TestStoreServer::pagingStartsAfterGivenId() {
    const ServerReply r = post("master/product_download/", {{"token", token_}, {"product_id", "7"}});
    const auto items = r.array("product_array");
    QVERIFY(items && !items->isEmpty());
    // Position 7 starts the page at id 8: the given id itself is excluded.
    QCOMPARE(items->first().toObject().value("product_id").toInteger(), qint64(8));
    // A position that is not a number is refused, and the reply carries no product array at all,
    // not an empty one.
    const ServerReply bad = post("master/product_download/", {{"token", token_}, {"product_id", "tujuh"}});
    QVERIFY(!bad.isOk());
    QVERIFY(!bad.array("product_array"));
}

void TestStoreServer::tokensAreCheckedAndRevocable() {
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("OK"));
    // One character more than an issued token is already refused.
    QCOMPARE(post("account/account_detail/", {{"token", token_ + "x"}}).status(), QStringLiteral("ERROR"));
    QCOMPARE(post("master/customer_download/", {{"token", "tidak-ada"}, {"customer_id", "0"}}).status(),
             QStringLiteral("ERROR"));
    // Each login has its own token; revoking one leaves the other.
    const QString second = post("account/account_login/",
                                {{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                               .text("token");
    QVERIFY(second != token_);
    // The admin command reports how many tokens it ended.
    QCOMPARE(server_->admin({"revoke-token", token_}).trimmed(), QStringLiteral("1 revoked"));
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("ERROR"));
    QCOMPARE(post("account/account_detail/", {{"token", second}}).status(), QStringLiteral("OK"));
    // revoke-user ends every remaining session of the account, here the second login.
    server_->admin({"revoke-user", StoreServerProcess::kUser});
    QCOMPARE(post("account/account_detail/", {{"token", second}}).status(), QStringLiteral("ERROR"));
}

// Two accounts share a password. The password never appears in the store file's bytes, and the two
// stored hashes differ, as a per-account salt makes them. Only inequality is checked, so the order
// of the two rows does not matter.
void TestStoreServer::passwordsStoredAsSaltedHashes() {
    server_->addAccount("kembar1", "sandi-sama");
    server_->addAccount("kembar2", "sandi-sama");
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

void TestStoreServer::tokensStoredAsHashesExpireWhenIdle_data() {
    QTest::addColumn<int>("idleDays");
    QTest::addColumn<bool>("live");
    QTest::newRow("used today") << 0 << true;
    // The rows sit on either side of a 30-day idle limit.
    QTest::newRow("idle 29 days") << 29 << true;
    QTest::newRow("idle 31 days") << 31 << false;
}

void TestStoreServer::tokensStoredAsHashesExpireWhenIdle() {
    QFETCH(int, idleDays);
    QFETCH(bool, live);
    const QString token = loginAs(StoreServerProcess::kUser, StoreServerProcess::kPassword);
    QVERIFY(!token.isEmpty());
    {
        Database theirs(server_->dbFile());
        // No row holds the token as issued, so the raw token is not what the table stores.
        QCOMPARE(test::countRows(theirs, "token", QStringLiteral("token = '%1'").arg(token)), 0);
        Statement st = theirs.prepare("UPDATE token SET last_used = last_used - ? WHERE token = ?");
        // last_used is moved back by idleDays × 86400 seconds: 31 days is 2,678,400 s. changes()
        // == 1 shows that exactly one row matched the hash.
        st.bindInt(1, qint64(idleDays) * 24 * 3600).bindText(2, hashOf(token));
        st.execute();
        QCOMPARE(theirs.changes(), 1);
    }
    QFile f(server_->dbFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains(token.toLatin1()));
    const ServerReply detail = post("account/account_detail/", {{"token", token}});
    const ServerReply page = post("master/customer_download/", {{"token", token}, {"customer_id", "0"}});
    if (live) {
        QCOMPARE(detail.status(), QStringLiteral("OK"));
        QCOMPARE(page.status(), QStringLiteral("OK"));
        return;
    }
    // An expired token is answered as a revoked one.
    QCOMPARE(detail.status(), QStringLiteral("ERROR"));
    // account_detail names the ended session, while the download and the upload below answer with
    // the plain invalid-token message.
    QCOMPARE(detail.text("message"), QStringLiteral("Sesi login sudah berakhir"));
    QCOMPARE(page.status(), QStringLiteral("ERROR"));
    QCOMPARE(page.text("message"), QStringLiteral("Token tidak valid"));
    auto [up, err] = upload(token, till_->file("master.db"));
    QCOMPARE(err, QString());
    QCOMPARE(up.text("message"), QStringLiteral("Token tidak valid"));
}

void TestStoreServer::loginBacksOffAfterFailures() {
    server_->addAccount("tebak", "sandi-tebak");
    server_->addAccount("tetangga", "sandi-tetangga");
    // Five wrong passwords in a row are enough to start the back-off.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(post("account/account_login/", {{"username", "tebak"}, {"password", "salah"}}).text("message"),
                 QStringLiteral("Username atau password salah"));
    // The right password waits too, without being tried; another user of the same address does not.
    const ServerReply r = post("account/account_login/", {{"username", "tebak"}, {"password", "sandi-tebak"}});
    // Refused with FAILED and a back-off message, and no token is handed out even though the
    // password is right.
    QCOMPARE(r.status(), QStringLiteral("FAILED"));
    QVERIFY2(r.text("message").startsWith("Terlalu banyak percobaan login"), qPrintable(r.text("message")));
    QVERIFY(r.text("token").isEmpty());
    QVERIFY(!loginAs("tetangga", "sandi-tetangga").isEmpty());
}

void TestStoreServer::passwordNeverAnArgument_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("add-account USER PASSWORD") << QStringList{"add-account", "argumen", "sandi-argumen"};
    QTest::newRow("serve --demo-password") << QStringList{"serve", "--port", "0", "--demo-password", "sandi-argumen"};
}

// Runs the server program on a fresh data folder with a password on its command line. It must exit
// non-zero and say why on stderr.
void TestStoreServer::passwordNeverAnArgument() {
    QFETCH(QStringList, args);
    QTemporaryDir dir;
    QProcess p;
    p.start(StoreServerProcess::program(), QStringList{"--data", dir.filePath("data")} + args);
    // With stdin closed, a prompt for a password reads end of input instead of waiting until the
    // 30 s run out.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY2(p.readAllStandardError().contains("never"), "the refusal says why");
}

void TestStoreServer::storeFilesArePrivate() {
    const QFileInfo folder(QFileInfo(server_->dbFile()).absolutePath());
    // The folder must be 0x7000 under the mask, owner read, write and execute only. The store and
    // key files must be 0x6000, owner read and write only.
    QCOMPARE(int(folder.permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const QString& name : {QStringLiteral("store.db"), QStringLiteral("server-key.pem")}) {
        const QFileInfo f(folder.filePath() + u'/' + name);
        QVERIFY2(f.exists(), qPrintable(name));
        QCOMPARE(int(f.permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    }
}

void TestStoreServer::changeCheckFollowsTheLog() {
    // v0 is the current version, so checking from it must return the same version and two empty
    // arrays.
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
    // set-price prints the version it created. That version must be newer than v0, and the added
    // customer raises it again.
    const QString v1 = server_->admin({"set-price", code, "4200"}).trimmed();
    QVERIFY(v1.toLongLong() > v0.toLongLong());
    server_->admin({"add-customer", "PLG9001", "Bu Ratna", "08123"});
    r = check(v0);
    QCOMPARE(r.status(), QStringLiteral("OK"));
    // The reply's version is newer than v1 because the customer was added after the price change.
    QVERIFY(r.text("update_timestamp").toLongLong() > v1.toLongLong());
    const QJsonArray products = *r.array("product_array");
    QCOMPARE(products.size(), 1);
    QCOMPARE(products.first().toObject().value("product_code").toString(), code);
    // The product comes back with its new price, not the one it was downloaded with.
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
    // Zero, text, empty and a version newer than the log all fall outside it. Each must be
    // answered with NEED_DOWNLOAD and the current version.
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
    // The version is read after the check, so the till is told the version it must download to.
    QCOMPARE(r.text("update_timestamp"), server_->admin({"version"}).trimmed());
}

// Returns the reply and error text from FileUploader::finished, or an empty reply with a short
// reason when the upload cannot start, is not busy at once, does not end within 20 s, or is still
// busy after ending. An empty error text means a normal end.
std::pair<ServerReply, QString> TestStoreServer::upload(const QString& token, const QString& file) {
    FileUploader up;
    QSignalSpy done(&up, &FileUploader::finished);
    QSignalSpy progress(&up, &FileUploader::progress);
    if (!up.start(token, file)) return {ServerReply(), QStringLiteral("not started")};
    if (!up.isBusy()) return {ServerReply(), QStringLiteral("not busy")};
    if (!done.wait(20000)) return {ServerReply(), QStringLiteral("no end")};
    if (up.isBusy()) return {ServerReply(), QStringLiteral("still busy")};
    progressSeen_ = !progress.isEmpty();
    // Takes the first finished emission: argument 0 is the ServerReply and argument 1 the error
    // text.
    return {done.first().at(0).value<ServerReply>(), done.first().at(1).toString()};
}

void TestStoreServer::ledgerUploadImportsOnce() {
    {
        Database ledger = till_->master();
        addSale(ledger, "TRX-A", 15000);
        addSale(ledger, "TRX-B", 32500);
    }
    // Counts output lines before the upload, so only the difference matters and sales from earlier
    // tests do not.
    const int before = server_->admin({"list-sales"}).count(u'\n');
    auto [first, err1] = upload(token_, till_->file("master.db"));
    QCOMPARE(err1, QString());
    QCOMPARE(first.status(), QStringLiteral("OK"));
    QCOMPARE(first.text("message"), QStringLiteral("Upload berhasil, 2 transaksi baru"));
    // The uploader reported progress at least once during the transfer.
    QVERIFY(progressSeen_);
    // The same ledger again (an upload whose answer was lost) adds nothing.
    auto [second, err2] = upload(token_, till_->file("master.db"));
    QCOMPARE(second.status(), QStringLiteral("OK"));
    QCOMPARE(second.text("message"), QStringLiteral("Upload berhasil, 0 transaksi baru"));
    const QString sales = server_->admin({"list-sales"});
    // Two lines more over both uploads: the second upload stored nothing.
    QCOMPARE(sales.count(u'\n'), before + 2);
    QVERIFY(sales.contains("TRX-A") && sales.contains("TRX-B"));
}

void TestStoreServer::ledgerUploadRefusesBadFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("badToken");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a database") << QByteArray("bukan database") << false << "File database tidak valid";
    QTest::newRow("zero bytes") << QByteArray() << false << "File database tidak valid";
    // A token with '&', '=' and a space is refused as a token, not taken for something else, and
    // the test expects it to come back as FAILED.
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
    // These refusals answer FAILED, whereas the uxid clashes below answer ERROR.
    auto [r, err] = upload(badToken ? QStringLiteral("a&b=c d") : token_, path);
    QCOMPARE(err, QString());
    QCOMPARE(r.status(), QStringLiteral("FAILED"));
    QCOMPARE(r.text("message"), message);
}

void TestStoreServer::ledgerUploadNeverDropsOrMerges_data() {
    // First this till uploads sale A (2 lines); then `who` uploads the second ledger.
    QTest::addColumn<QString>("who"); // "same till" or "other till"
    QTest::addColumn<QString>("second");
    // For a refusal, the uxid the message must name. "NM-" in it is replaced by the row's tag.
    QTest::addColumn<QString>("refusedUxid"); // empty: accepted
    QTest::newRow("resend unchanged") << "same till"
                                      << "resend"
                                      << "";
    QTest::newRow("sale uxid of another till, other content") << "other till"
                                                              << "sale clash"
                                                              << "NM-A";
    QTest::newRow("same sale uxid, same content from another till") << "other till"
                                                                    << "resend"
                                                                    << "";
    QTest::newRow("payment uxid held with other content") << "other till"
                                                          << "payment clash"
                                                          << "PAY-NM-A";
    QTest::newRow("line uxid held with other content") << "same till"
                                                       << "line clash"
                                                       << "NM-A-L1";
    QTest::newRow("same uxid twice in one ledger") << "same till"
                                                   << "twice"
                                                   << "NM-T";
    QTest::newRow("line of a sale stored from this till") << "same till"
                                                          << "late line"
                                                          << "";
    QTest::newRow("line of a sale stored from another till") << "other till"
                                                             << "late line"
                                                             << "NM-A-L9";
    QTest::newRow("payment of no sale") << "same till"
                                        << "orphan payment"
                                        << "PAY-X";
    QTest::newRow("empty uxid") << "same till"
                                << "empty uxid"
                                << "cashflow_uxid";
}

// A first ledger with sale A is uploaded and accepted. A second ledger, built for the row, is then
// sent by the same account or by the demo account. A refused ledger must store nothing and name
// the uxid, and in every row sale A must stay as first stored.
void TestStoreServer::ledgerUploadNeverDropsOrMerges() {
    QFETCH(QString, who);
    QFETCH(QString, second);
    QFETCH(QString, refusedUxid);
    // Each row gets its own account and sessions, so the tills of other rows stay out of it.
    static int round = 0;
    const QString user = QStringLiteral("kasir-nm%1").arg(++round);
    server_->addAccount(user, "sandi-nm");
    const QString mine = loginAs(user, "sandi-nm");
    const QString other =
        who == "other till" ? loginAs(StoreServerProcess::kUser, StoreServerProcess::kPassword) : mine;
    QVERIFY(!mine.isEmpty() && !other.isEmpty());
    // The sales of earlier rows are already stored: this row's uxids are its own.
    const QString tag = QString::number(round);
    // Replaces "NM-" with "NM<round>-": in round 3, "PAY-NM-A" becomes "PAY-NM3-A". "PAY-X" and
    // "cashflow_uxid" hold no "NM-" and stay as written.
    auto id = [&](QString u) { return u.replace("NM-", "NM" + tag + "-"); };
    refusedUxid = id(refusedUxid);

    // Stores A, lines A-L1 and A-L2 of 10000 each, PAY-A and CFL-A, with a total of 20000.
    const QString first = ledgerFile("first.db", [&](Database& db) { addPaidSale(db, id("NM-A"), 20000, 2); });
    auto [r1, e1] = upload(mine, first);
    QCOMPARE(e1, QString());
    QCOMPARE(r1.status(), QStringLiteral("OK"));
    QCOMPARE(r1.text("message"), QStringLiteral("Upload berhasil, 1 transaksi baru"));

    // "resend" sends the same file again. Every other row builds a second ledger that holds sale B
    // plus the row's own extra rows.
    const QString secondFile = second == "resend" ? first : ledgerFile("second.db", [&](Database& db) {
        addPaidSale(db, id("NM-B"), 5000);
        // Sale A again with a total of 7500, where the stored one has 20000.
        if (second == "sale clash") addPaidSale(db, id("NM-A"), 7500);
        // A's payment uxid, now attached to sale B.
        if (second == "payment clash")
            RowValues(tables::payment())
                .set("payment_uxid", id("PAY-NM-A"))
                .set("payment_parent_uxid", id("NM-B"))
                .set("payment_value", 5000.0)
                .insert(db);
        // A's first line with a sale total of 1.0, where the stored one has 10000.
        if (second == "line clash")
            RowValues(tables::cart())
                .set("cart_uxid", id("NM-A-L1"))
                .set("cart_transaction_uxid", id("NM-A"))
                .set("cart_sale_total", 1.0)
                .insert(db);
        // Two sales under one uxid with different totals inside the same file.
        if (second == "twice") {
            RowValues(tables::transaction())
                .set("transaction_uxid", id("NM-T"))
                .set("transaction_total", 1.0)
                .insert(db);
            RowValues(tables::transaction())
                .set("transaction_uxid", id("NM-T"))
                .set("transaction_total", 2.0)
                .insert(db);
        }
        // A new line of the stored sale A. It is accepted from the account that stored A and
        // refused from another.
        if (second == "late line")
            RowValues(tables::cart())
                .set("cart_uxid", id("NM-A-L9"))
                .set("cart_transaction_uxid", id("NM-A"))
                .insert(db);
        // Its parent uxid matches no sale in the ledger.
        if (second == "orphan payment")
            RowValues(tables::payment())
                .set("payment_uxid", "PAY-X")
                .set("payment_parent_uxid", "TRS-TIDAK-ADA")
                .insert(db);
        // A cash flow row with no cashflow_uxid set. The refusal names the column.
        if (second == "empty uxid")
            RowValues(tables::cashflow()).set("cashflow_reference_uxid", id("NM-B")).set("cashflow_in", 1.0).insert(db);
    });
    // Snapshot to show that a refused upload adds no sale.
    const QString salesBefore = server_->admin({"list-sales"});
    auto [r2, e2] = upload(other, secondFile);
    QCOMPARE(e2, QString());
    if (refusedUxid.isEmpty()) {
        QCOMPARE(r2.status(), QStringLiteral("OK"));
        if (second == "late line") QCOMPARE(storedRows(server_->dbFile(), "table_cart", id("NM-A-L9")), 1);
    } else {
        // Refused as a whole: the till keeps its ledger and shows why.
        QCOMPARE(r2.status(), QStringLiteral("ERROR"));
        QVERIFY2(r2.text("message").contains(refusedUxid), qPrintable(r2.text("message")));
        QCOMPARE(server_->admin({"list-sales"}), salesBefore);
        // B came only with the refused ledger, so none of its rows may be stored.
        QCOMPARE(storedRows(server_->dbFile(), "table_cart", id("NM-B-L1")), 0);
    }
    // Sale A is stored once, with what the first upload carried.
    QCOMPARE(storedRows(server_->dbFile(), "table_transaction", id("NM-A")), 1);
    QCOMPARE(storedRows(server_->dbFile(), "table_cart", id("NM-A-L1")), 1);
    QCOMPARE(storedRows(server_->dbFile(), "table_payment", id("PAY-NM-A")), 1);
    Database theirs(server_->dbFile());
    Statement st =
        theirs.prepare("SELECT row_json FROM uploaded_row WHERE table_name = 'table_transaction' AND uxid = ?");
    st.bindText(1, id("NM-A"));
    QVERIFY(st.step());
    // The stored row still holds the first upload's total of 20000, not the 7500 of the clash.
    QVERIFY(st.columnText(0).contains("\"transaction_total\":20000"));
}

void TestStoreServer::ledgerUploadReadsColumnsByName() {
    // One column more than ours, in the middle: three lines stay three rows with their uxids.
    const QString extra = ledgerFile("extra.db", [](Database& db) {
        addPaidSale(db, "COL-A", 30000, 3);
        db.exec("ALTER TABLE table_cart ADD COLUMN cart_extra TEXT DEFAULT 'x'");
    });
    {
        Database db(extra);
        db.exec("CREATE TABLE t2 AS SELECT cart_extra, * FROM table_cart");
        db.exec("DROP TABLE table_cart");
        db.exec("ALTER TABLE t2 RENAME TO table_cart");
    }
    auto [ok, e1] = upload(token_, extra);
    QCOMPARE(e1, QString());
    QCOMPARE(ok.status(), QStringLiteral("OK"));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(storedRows(server_->dbFile(), "table_cart", QStringLiteral("COL-A-L%1").arg(i)), 1);
    // No cart row is stored under an empty uxid.
    QCOMPARE(storedRows(server_->dbFile(), "table_cart", ""), 0);

    // A column of ours missing: refused, naming it.
    const QString missing = ledgerFile("missing.db", [](Database& db) {
        addPaidSale(db, "COL-B", 1000);
        // payment_detail is dropped, so the server must refuse the upload and name that column.
        db.exec("ALTER TABLE table_payment DROP COLUMN payment_detail");
    });
    auto [refused, e2] = upload(token_, missing);
    QCOMPARE(e2, QString());
    QCOMPARE(refused.status(), QStringLiteral("ERROR"));
    QVERIFY2(refused.text("message").contains("payment_detail"), qPrintable(refused.text("message")));
    // The whole ledger is refused: not even its sale is stored.
    QCOMPARE(storedRows(server_->dbFile(), "table_transaction", "COL-B"), 0);
}

void TestStoreServer::ledgerUploadRefusesCodeAndSize_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // what the refusal names
    QTest::newRow("a view in place of the sales") << "view"
                                                  << "view \"table_transaction\"";
    QTest::newRow("a trigger") << "trigger"
                               << "trigger \"tr_cart\"";
    QTest::newRow("a view beside the tables") << "extra view"
                                              << "view \"v_slow\"";
    // The refusal must name the cap, "60".
    QTest::newRow("more rows than the cap") << "rows" << QString::number(kRowCap);
    QTest::newRow("rows at the cap") << "cap"
                                     << "";
}

// Builds a ledger holding code (a view or trigger) or too many rows. It must be refused naming the
// cause, with list-sales unchanged. The row at the cap must be accepted.
void TestStoreServer::ledgerUploadRefusesCodeAndSize() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    static int round = 0;
    // A tag per row, "CS1-", "CS2-" and so on, because stored sales carry over from earlier rows.
    const QString tag = QStringLiteral("CS%1-").arg(++round);
    const QString file = ledgerFile("code.db", [&](Database& db) {
        // 4 rows a sale: the cap is kRowCap rows in all.
        const int sales = kind == "rows" ? kRowCap / 4 + 1 : kind == "cap" ? kRowCap / 4 : 1;
        for (int i = 0; i < sales; ++i)
            addPaidSale(db, tag + QString::number(i), 1000);
        if (kind == "view") {
            // The real table is renamed and a view takes its name, so the name is there but is not
            // a table.
            db.exec("ALTER TABLE table_transaction RENAME TO t_real");
            db.exec("CREATE VIEW table_transaction AS SELECT * FROM t_real");
        }
        if (kind == "trigger")
            db.exec("CREATE TRIGGER tr_cart AFTER UPDATE ON table_cart BEGIN DELETE FROM table_payment; END");
        // Cross-joins the cart table with itself.
        if (kind == "extra view") db.exec("CREATE VIEW v_slow AS SELECT * FROM table_cart, table_cart");
    });
    const QString before = server_->admin({"list-sales"});
    auto [r, err] = upload(token_, file);
    QCOMPARE(err, QString());
    if (message.isEmpty()) {
        QCOMPARE(r.status(), QStringLiteral("OK"));
        QCOMPARE(storedRows(server_->dbFile(), "table_transaction", tag + "0"), 1);
        return;
    }
    // Refused as a whole, naming why; nothing stored.
    QCOMPARE(r.status(), QStringLiteral("ERROR"));
    QVERIFY2(r.text("message").contains(message), qPrintable(r.text("message")));
    QCOMPARE(server_->admin({"list-sales"}), before);
}

void TestStoreServer::busyStoreAnswersBusy() {
    const QString file = ledgerFile("busy.db", [](Database& db) { addPaidSale(db, "BUSY-1", 5000); });
    {
        // Another writer holds the store for longer than the server waits.
        Database theirs(server_->dbFile());
        // BEGIN IMMEDIATE takes the store's write lock. It is held until upload() has returned,
        // since upload() waits for the end of the transfer.
        theirs.exec("BEGIN IMMEDIATE");
        auto [r, err] = upload(token_, file);
        theirs.exec("ROLLBACK");
        QCOMPARE(err, QString());
        // A busy store answers FAILED with the busy message.
        QCOMPARE(r.status(), QStringLiteral("FAILED"));
        QCOMPARE(r.text("message"), QStringLiteral("Server sedang sibuk, coba lagi nanti"));
    }
    // Nothing of the refused ledger reached the store while it was locked.
    QCOMPARE(storedRows(server_->dbFile(), "table_transaction", "BUSY-1"), 0);
    // The till keeps its ledger and sends it again: taken once the store is free.
    auto [again, err2] = upload(token_, file);
    QCOMPARE(err2, QString());
    QCOMPARE(again.status(), QStringLiteral("OK"));
    QCOMPARE(storedRows(server_->dbFile(), "table_transaction", "BUSY-1"), 1);
}

// Sessions of one account get distinct two-digit till numbers from 01 to 99. The lowest free
// number goes first, a refresh keeps a number, and a revoked session or one idle past an hour
// frees its number.
void TestStoreServer::sessionsHoldDistinctTillNumbers() {
    server_->addAccount("kasir-till", "sandi-till");
    const QString a = loginAs("kasir-till", "sandi-till");
    const QString b = loginAs("kasir-till", "sandi-till");
    const QString tillA = detailOf(a).value("till_number").toString();
    const QString tillB = detailOf(b).value("till_number").toString();
    QVERIFY(QRegularExpression("^(0[1-9]|[1-9][0-9])$").match(tillA).hasMatch());
    QVERIFY2(tillB.toInt() > tillA.toInt(), qPrintable(tillA + " " + tillB)); // the lowest free first
    QCOMPARE(detailOf(a).value("till_number").toString(), tillA);             // a refresh keeps it
    // A revoked session gives its number back to the next one.
    server_->admin({"revoke-token", a});
    const QString c = loginAs("kasir-till", "sandi-till");
    QCOMPARE(detailOf(c).value("till_number").toString(), tillA);
    // So does a session idle for more than an hour; when it comes back it gets a free one.
    {
        Database theirs(server_->dbFile());
        // last_seen is moved back by 4000 s, more than an hour, so b's number becomes free while
        // b's token stays valid.
        Statement st = theirs.prepare("UPDATE token SET last_seen = last_seen - 4000 WHERE token = ?");
        st.bindText(1, hashOf(b));
        st.execute();
    }
    const QString d = loginAs("kasir-till", "sandi-till");
    // d takes b's number. c still holds a's old number, so this is the lowest free one.
    QCOMPARE(detailOf(d).value("till_number").toString(), tillB);
    // b is answered again, but with a free number that is neither of the two now held.
    const QString tillB2 = detailOf(b).value("till_number").toString();
    QVERIFY(!tillB2.isEmpty());
    QVERIFY(tillB2 != tillB && tillB2 != tillA);
}

// Workers are named from --name, falling back to the username, and each account gets a non-empty
// worker uxid of its own. Adding an existing name sets a new password, ends its sessions and keeps
// its worker uxid.
void TestStoreServer::accountsAreTheirOwnWorkers() {
    server_->addAccount("budi", "sandi-budi", {"--name", "Budi Santoso"});
    server_->addAccount("sari", "sandi-sari");
    const QJsonObject budi = detailOf(loginAs("budi", "sandi-budi"));
    const QJsonObject sari = detailOf(loginAs("sari", "sandi-sari"));
    const QJsonObject demo = detailOf(token_);
    QCOMPARE(budi.value("login_worker_realname").toString(), QStringLiteral("Budi Santoso"));
    QCOMPARE(sari.value("login_worker_realname").toString(), QStringLiteral("sari"));
    QCOMPARE(demo.value("login_worker_realname").toString(), QStringLiteral("Dewi Kasir"));
    const QSet<QString> workers{budi.value("login_worker_uxid").toString(), sari.value("login_worker_uxid").toString(),
                                demo.value("login_worker_uxid").toString()};
    QCOMPARE(workers.size(), 3);
    QVERIFY(!workers.contains(QString()));
    // The same name again is a new password for the same worker; the old sessions end.
    const QString old = loginAs("sari", "sandi-sari");
    server_->addAccount("sari", "sandi-baru");
    QCOMPARE(post("account/account_detail/", {{"token", old}}).status(), QStringLiteral("ERROR"));
    // No session was left to revoke: adding the account again had already ended them.
    QCOMPARE(server_->admin({"revoke-user", "sari"}).trimmed(), QStringLiteral("0 revoked"));
    QCOMPARE(loginAs("sari", "sandi-sari"), QString());
    // The worker uxid is the one the account had before its password changed.
    QCOMPARE(detailOf(loginAs("sari", "sandi-baru")).value("login_worker_uxid"), sari.value("login_worker_uxid"));
}

void TestStoreServer::salesAndTakingsNameTillAndCashier() {
    server_->addAccount("rina", "sandi-rina", {"--name", "Rina"});
    const QString rina = loginAs("rina", "sandi-rina");
    const QString till = detailOf(rina).value("till_number").toString();
    // Day 03 holds two sales paid in, 1,250,000 and 250,000, and one cash flow out of 500,000.
    const QString file = ledgerFile("takings.db", [](Database& db) {
        addPaidSale(db, "TK-1", 1250000, 1, "Rina", "03");
        addPaidSale(db, "TK-2", 250000, 1, "Rina", "03");
        RowValues(tables::cashflow())
            .set("cashflow_uxid", "CFL-OUT")
            .set("cashflow_reference_uxid", "TK-2")
            .set("cashflow_out", 500000.0)
            .set("cashflow_worker_realname", "Rina")
            .set("cashflow_day", "03")
            .set("cashflow_month", "12")
            .set("cashflow_year", "2026")
            .insert(db);
    });
    auto [r, e] = upload(rina, file);
    QCOMPARE(e, QString());
    QCOMPARE(r.status(), QStringLiteral("OK"));
    bool seen = false;
    // list-sales prints one JSON object per line. The sale must name the till number and account
    // of the session that uploaded it.
    for (const QString& line : server_->admin({"list-sales"}).split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
        if (o.value("transaction_uxid").toString() != "TK-1") continue;
        seen = true;
        QCOMPARE(o.value("upload_till_number").toString(), till);
        QCOMPARE(o.value("upload_account").toString(), QStringLiteral("rina"));
    }
    QVERIFY(seen);
    const QStringList lines = server_->admin({"takings", "--day", "2026-12-03"}).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2); // the header and one line
    // 1500000.00 is the sum of 1,250,000 and 250,000 paid in; 1000000.00 is that sum less the
    // 500,000 paid out.
    QCOMPARE(lines[1], QStringLiteral("2026-12-03\t%1\trina\tRina\t3\t1500000.00\t500000.00\t1000000.00").arg(till));
}

void TestStoreServer::uploadCanBeStopped() {
    // The server holds the answer far longer than any stall of this process: the stop that
    // follows the first bytes sent always comes while the transfer runs.
    server_->fault("lite/db_upload/", "delay", "60000");
    FileUploader up;
    QSignalSpy done(&up, &FileUploader::finished);
    // Stops the upload from inside the first progress signal, while the transfer is still running.
    connect(&up, &FileUploader::progress, &up, [&] { up.stop(); });
    QVERIFY(up.start(token_, till_->file("master.db")));
    // A second start is refused while the first upload is busy.
    QVERIFY(!up.start(token_, till_->file("master.db"))); // busy
    QVERIFY(done.wait(30000));
    // Stopping ends the upload with exactly one finished signal: no reply is readable, and an
    // error text is given.
    QCOMPARE(done.size(), 1);
    QVERIFY(!up.isBusy());
    QVERIFY(!done.first().at(0).value<ServerReply>().readable());
    QVERIFY(!done.first().at(1).toString().isEmpty());
}

void TestStoreServer::faultsAnswerAsTold() {
    // The last argument limits the fault to two requests, so the third is answered normally.
    server_->fault("account/account_detail/", "http500", "", 2);
    for (int i = 0; i < 2; ++i) {
        const ServerReply r = post("account/account_detail/", {{"token", token_}}); // no throw on 500
        QVERIFY(!r.readable());
    }
    QCOMPARE(post("account/account_detail/", {{"token", token_}}).status(), QStringLiteral("OK"));
    server_->fault("account/account_detail/", "malformed");
    // A malformed body is unreadable, not merely refused.
    QVERIFY(!post("account/account_detail/", {{"token", token_}}).readable());
    server_->fault("account/account_detail/", "status", "ok");
    const ServerReply lower = post("account/account_detail/", {{"token", token_}});
    // A status of "ok" in lower case is readable but not OK, though the body still carries
    // login_detail.
    QVERIFY(lower.readable() && !lower.isOk());
    QVERIFY(lower.object().contains("login_detail"));
}

void TestStoreServer::stalledReplyTimesOut() {
    // The answer comes long after the client's time-out, however slowly this process runs.
    server_->fault("account/account_detail/", "delay", "60000");
    // 400 is passed to the client, while the reply is held back for 60 s.
    ServerClient c("account/account_detail/", 400);
    try {
        c.post({{"token", token_}});
        QFAIL("a stalled server must raise");
    } catch (const TransferError& e) {
        QVERIFY2(e.text().contains("timed out", Qt::CaseInsensitive), qPrintable(e.text()));
    }
    // The client is no longer busy after the time-out.
    QVERIFY(!c.isBusy());
    // Points at a closed port. The URL is not restored here; init() sets it again for the next
    // test.
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    QVERIFY(!serverReachable());
    // A refused connection also raises TransferError, like the time-out.
    QVERIFY_THROWS_EXCEPTION(TransferError, c.post({{"token", token_}}));
}

void TestStoreServer::clientBusyWhileWaiting() {
    // A 500 ms delay keeps post() waiting across several turns of the event loop.
    server_->fault("account/account_detail/", "delay", "500");
    ServerClient c("account/account_detail/");
    bool busySeen = false;
    // Fires at the first turn of the event loop that post() runs while it waits for the answer.
    QTimer::singleShot(0, this, [&] { busySeen = c.isBusy(); });
    QCOMPARE(c.post({{"token", token_}}).status(), QStringLiteral("OK"));
    QVERIFY(busySeen);
    // The client is busy while post() waits and no longer busy once it has returned.
    QVERIFY(!c.isBusy());
}

ZEMA_TEST_MAIN(TestStoreServer)
#include "tst_store_server.moc"
