// The complete master data download against the real store server over TLS.
#include "store_server_process.h"
#include "test_app.h"

#include "common/helpers.h"
#include "sync/server_client.h"
#include "sync/ui/busy_indicator.h"
#include "sync/ui/frm_download_database.h"
#include "widgets/message_box.h"

#include "sync/net.h"
#include "tests/support/fake_sales_window.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

using namespace zema;
using test::StoreServerProcess;

namespace {
// The page size handed to the server; with 30 products every kind except packs spans several
// pages, so the paging is exercised.
constexpr int kPageSize = 4;
// The five master kinds in download order; failedReplyClosesSilently uses an index into this list
// to say how many kinds finished before the failure.
const MasterKind kKinds[] = {MasterKind::Product, MasterKind::Pack, MasterKind::Discount, MasterKind::Level,
                             MasterKind::Customer};

// Every column but the row key, in row-key order.
QList<QVariantList> tableRows(Database& db, const Table& t, const QString& where = QString()) {
    QList<QVariantList> rows;
    // The optional where is added as a WHERE clause; ordering by the row key makes the lists from
    // the till and the server comparable row by row.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1%2 ORDER BY %3")
                                  .arg(t.name, where.isEmpty() ? QString() : " WHERE " + where, t.idColumn));
    while (st.step()) {
        QVariantList r;
        // columns[i] is read from result column i + 1, skipping the first result column, and each
        // value is read with its declared type, so lists from both databases compare equal.
        for (int i = 0; i < t.columnCount(); ++i) {
            switch (t.columns[size_t(i)].type) {
            case ColType::Text: r << st.columnText(i + 1); break;
            case ColType::Real: r << st.columnDouble(i + 1); break;
            case ColType::Integer: r << st.columnInt(i + 1); break;
            }
        }
        rows << r;
    }
    return rows;
}
} // namespace

// Each test gets a fresh till, fake sales window and dialog from init(), while the server process
// and its login token are shared by the whole run.
class TestDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogWiring();
    void completeDownloadEqualsServer();
    void emptyFirstProductPage();
    void failedReplyClosesSilently_data();
    void failedReplyClosesSilently();
    void interruptedDownloadIsRepeated();
    void escapeDoesNotEndTheDownload();
    void closingDuringPriceLevels();
    void unreachableWhenOpened();
    void shortTokenClosesSilently();
    void transferFailureFromTimerKeepsDialogOpen();
    void transferFailureAfterEmptyPageCloses();
    void busyKindWaits();

private:
    void startDownload();
    void waitClosed(int ms = 30000);
    Database serverDb() const { return Database(server_->dbFile()); }
    // Counts rows of a kind's table in the till's own database, optionally filtered by a WHERE
    // condition.
    int count(MasterKind k, const QString& where = QString()) {
        Database db = till_->data();
        return test::countRows(db, masterKind(k).table->name, where);
    }

    std::unique_ptr<StoreServerProcess> server_;
    // The token from the single login in initTestCase, given to every test's till.
    QString token_;
    std::unique_ptr<test::TillFixture> till_;
    std::unique_ptr<test::FakeSalesWindow> main_;
    std::unique_ptr<frmDownloadDatabase> dlg_;
    // The texts the programs would have shown the user, collected through the hook set in init().
    QStringList messages_;
};

// Starts one server with 30 products and page size 4, then logs in once as the demo user to obtain
// the token.
void TestDownload::initTestCase() {
    server_ = std::make_unique<StoreServerProcess>(
        QStringList{"--products", "30", "--page-size", QString::number(kPageSize)});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
    test::TillFixture till;
    // The throwaway till folder gets the server's certificate before the login request is made.
    QVERIFY(server_->trustIn(till.path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    const ServerReply r =
        login.post({{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}});
    QVERIFY(r.isOk());
    token_ = r.text("token");
}

// Each test starts from a new till logged in with the shared token and an empty message and error
// record.
void TestDownload::init() {
    till_ = std::make_unique<test::TillFixture>();
    QVERIFY(server_->trustIn(till_->path()));
    till_->logIn(test::demoLoginRecord(), token_, "1700000000");
    setServerBaseUrlForTesting(server_->baseUrl());
    messages_.clear();
    setInformUserForTesting([this](const QString& m) { messages_ << m; });
    test::CatchingApplication::instance()->errors.clear();
    main_ = std::make_unique<test::FakeSalesWindow>();
    main_->settingsRead();
    // The dialog is built for the fake window only after its settings were read.
    dlg_ = std::make_unique<frmDownloadDatabase>(*main_);
    // The one-second gaps are the server's pace, not what is under test.
    for (QTimer* t : dlg_->findChildren<QTimer*>())
        t->setInterval(t == dlg_->tmrDelay ? 20 : 10);
}

// Faults are cleared on the server after every test because the server outlives the tests; the
// message hook is removed before the till is destroyed.
void TestDownload::cleanup() {
    if (dlg_) dlg_->hide();
    dlg_.reset();
    main_.reset();
    server_->clearFaults();
    setInformUserForTesting({});
    till_.reset();
}

void TestDownload::startDownload() { dlg_->show(); }

// The dialog hides itself when the download ends, successfully or not, so this waits up to ms for
// that.
void TestDownload::waitClosed(int ms) { QTRY_VERIFY_WITH_TIMEOUT(dlg_->isHidden(), ms); }

// Checks a dialog as built and not yet shown; unlike dlg_, its timers keep their original
// intervals because init() shortened only dlg_'s.
void TestDownload::dialogWiring() {
    frmDownloadDatabase fresh(*main_);
    QCOMPARE(fresh.windowTitle(), QStringLiteral("Download Database"));
    QCOMPARE(fresh.lblInfo->text(), QStringLiteral("loading..."));
    QVERIFY(fresh.aniWait->animate());
    QStringList texts;
    for (QLabel* l : fresh.findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains("Mohon sabar menunggu..."));
    QVERIFY(texts.contains("Form akan menutup sendiri setelah proses selesai"));
    const std::pair<QTimer*, int> timers[] = {{fresh.tmrDelay, 2000},
                                              {fresh.tmrDelayDownloadProduct, 1000},
                                              {fresh.tmrDelayDownloadPack, 1000},
                                              {fresh.tmrDelayDownloadDiscount, 1000},
                                              {fresh.tmrDelayDownloadLevel, 1000},
                                              {fresh.tmrDelayDownloadCustomer, 1000}};
    for (const auto& [t, ms] : timers) {
        QCOMPARE(t->interval(), ms);
        QVERIFY(t->isSingleShot());
        QVERIFY(!t->isActive());
        QVERIFY(!t->objectName().isEmpty());
    }
    QVERIFY(fresh.findChildren<QPushButton*>().isEmpty());
}

void TestDownload::completeDownloadEqualsServer() {
    {
        Database db = till_->data();
        // STALE rows must disappear with the download, CST-LOCAL must survive, and CST00000001
        // must take the server's values.
        test::insertProduct(db, "STALE", "0001", "Barang lama", 1000);
        RowValues stalePack(tables::pack());
        stalePack.set("pack_uxid", "STALE-PACK").insert(db);
        RowValues local(tables::customer());
        local.set("customer_uxid", "CST-LOCAL").set("customer_realname", "Pelanggan lokal").insert(db);
        RowValues known(tables::customer());
        known.set("customer_uxid", "CST00000001").set("customer_realname", "Nama lama").insert(db);
    }
    QSet<QString> seen;
    QSet<QString> versionsWhileRunning;
    // Connected after the dialog's own label: the label shows the text when this runs.
    auto watch = connect(&dlg_->download(), &MasterDownload::statusText, this, [&] {
        const QString text = dlg_->lblInfo->text();
        // The till's version is sampled the first time each status text shows, so the set records
        // its values during the download.
        if (!seen.contains(text)) versionsWhileRunning << till_->settings().text(key::updateTimestamp);
        seen << text;
    });
    startDownload();
    waitClosed();
    disconnect(watch);

    QVERIFY(messages_.isEmpty());
    QVERIFY(test::CatchingApplication::instance()->errors.isEmpty());
    Database mine = till_->data();
    Database theirs = serverDb();
    for (MasterKind k : {MasterKind::Product, MasterKind::Pack, MasterKind::Discount, MasterKind::Level}) {
        const Table& t = *masterKind(k).table;
        const auto expected = tableRows(theirs, t);
        // Every kind except packs must hold more than two pages, i.e. over 8 rows at page size 4,
        // so several page requests were compared.
        QVERIFY2(expected.size() > 2 * kPageSize || k == MasterKind::Pack, qPrintable(t.name));
        QCOMPARE(tableRows(mine, t), expected);
    }
    // Customers are re-inserted, never emptied: the local one stays, the known one is replaced.
    const auto serverCustomers = tableRows(theirs, tables::customer());
    // The local-only customer is filtered out; everything else must equal the server's customers
    // exactly, including the replaced name.
    QCOMPARE(tableRows(mine, tables::customer(), "customer_uxid <> 'CST-LOCAL'"), serverCustomers);
    QCOMPARE(test::countRows(mine, "table_customer", "customer_uxid = 'CST-LOCAL'"), 1);
    // The admin version command prints the server's catalogue version, which the till must now
    // hold.
    QCOMPARE(till_->settings().text(key::updateTimestamp), server_->admin({"version"}).trimmed());
    QCOMPARE(dlg_->position(MasterKind::Customer), QString::number(serverCustomers.size()));
    // Each of these status texts must have shown at least once during the download.
    for (const char* text : {"Download produk..", "Download produk...", "Download paket..", "Download paket...",
                             "Download diskon..", "Download level..", "Download customer..", "Download customer..."})
        QVERIFY2(seen.contains(QString::fromLatin1(text)), text);
    QVERIFY(!dlg_->running());
    // Until the customers were done the version said "download due".
    QCOMPARE(versionsWhileRunning, QSet<QString>{"0"});
}

void TestDownload::emptyFirstProductPage() {
    // Only the first product reply is replaced (times defaults to 1): an empty first page still
    // ends the product step, keeping the reply's version 77.
    server_->fault("master/product_download/", "body", R"({"status":"OK","update_timestamp":"77","product_array":[]})");
    startDownload();
    waitClosed();
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("77"));
    QCOMPARE(count(MasterKind::Product), 0);
    Database theirs = serverDb();
    // The later kinds still download completely after the empty product step.
    QCOMPARE(count(MasterKind::Pack), test::countRows(theirs, "table_pack"));
    QCOMPARE(count(MasterKind::Customer), test::countRows(theirs, "table_customer"));
    QVERIFY(messages_.isEmpty());
}

// Each row names a faulty endpoint and how many kinds, in download order, must be complete before
// the failure.
void TestDownload::failedReplyClosesSilently_data() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<int>("kindsDone"); // kinds complete before the failure, in download order
    const QString p = "master/product_download/";
    QTest::newRow("products 500") << p << "http500"
                                  << "" << 0;
    QTest::newRow("products malformed") << p << "malformed"
                                        << "" << 0;
    QTest::newRow("products lower-case ok") << p << "status"
                                            << "ok" << 0;
    QTest::newRow("products token refused") << p << "status"
                                            << "ERROR" << 0;
    QTest::newRow("array missing") << p << "body"
                                   << R"({"status":"OK","update_timestamp":"99"})" << 0;
    QTest::newRow("array is an object") << p << "body"
                                        << R"({"status":"OK","update_timestamp":"99","product_array":{"a":1}})" << 0;
    QTest::newRow("reply is an array") << p << "body"
                                       << R"([{"status":"OK"}])" << 0;
    QTest::newRow("items not objects") << p << "body"
                                       << R"({"status":"OK","update_timestamp":"99","product_array":[1,"x"]})" << 0;
    QTest::newRow("packs 500 after products") << "master/pack_download/"
                                              << "http500"
                                              << "" << 1;
    QTest::newRow("customers 500 after the rest") << "master/customer_download/"
                                                  << "http500"
                                                  << "" << 4;
}

void TestDownload::failedReplyClosesSilently() {
    QFETCH(QString, endpoint);
    QFETCH(QString, kind);
    QFETCH(QString, arg);
    QFETCH(int, kindsDone);
    // times is 0 for every row, unlike the default of 1 used elsewhere.
    server_->fault(endpoint, kind, arg, 0);
    startDownload();
    waitClosed();
    QVERIFY(messages_.isEmpty());
    QVERIFY(test::CatchingApplication::instance()->errors.isEmpty());
    Database theirs = serverDb();
    // Kinds before the failing one must match the server's row counts; the failing kind and every
    // later one must stay empty.
    for (int i = 0; i < 5; ++i) {
        const MasterKind k = kKinds[i];
        QCOMPARE(count(k), i < kindsDone ? test::countRows(theirs, masterKind(k).table->name) : 0);
    }
    // An incomplete catalogue keeps the version "0": the next settings read downloads again.
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("0"));
}

void TestDownload::interruptedDownloadIsRepeated() {
    // A set version, as when the download is asked for from the menu or by the service.
    server_->fault("master/discount_download/", "http500", "", 1);
    startDownload();
    waitClosed();
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("0"));
    QCOMPARE(count(MasterKind::Discount), 0);
    // The repeat completes the catalogue and stores the server's version.
    startDownload();
    waitClosed();
    Database theirs = serverDb();
    for (MasterKind k : kKinds)
        QCOMPARE(count(k), test::countRows(theirs, masterKind(k).table->name));
    QCOMPARE(till_->settings().text(key::updateTimestamp), server_->admin({"version"}).trimmed());
}

void TestDownload::escapeDoesNotEndTheDownload() {
    // Holding back the first product reply by 300 ms keeps the download running while Escape is
    // pressed.
    server_->fault("master/product_download/", "delay", "300");
    startDownload();
    // Waits until the window is on screen so the key press reaches it.
    QVERIFY(QTest::qWaitForWindowExposed(dlg_.get()));
    QTest::keyClick(dlg_.get(), Qt::Key_Escape);
    QVERIFY(dlg_->isVisible());
    QVERIFY(dlg_->running());
    waitClosed();
    Database theirs = serverDb();
    QCOMPARE(count(MasterKind::Customer), test::countRows(theirs, "table_customer"));
    QCOMPARE(till_->settings().text(key::updateTimestamp), server_->admin({"version"}).trimmed());
}

void TestDownload::closingDuringPriceLevels() {
    bool closed = false;
    // The cashier closes the window as it shows the first price-level page coming.
    connect(&dlg_->download(), &MasterDownload::statusText, this, [&] {
        if (!closed && dlg_->lblInfo->text() == QStringLiteral("Download level..")) {
            closed = true;
            dlg_->close();
        }
    });
    startDownload();
    QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
    // The page in flight ends, its timer finds the window closed, and nothing follows: no
    // transfer runs and no timer of the download is left to start one.
    const QList<QTimer*> timers = dlg_->download().findChildren<QTimer*>();
    // Makes sure the none_of check below is not passed by an empty list.
    QVERIFY(!timers.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!dlg_->client(MasterKind::Level).isBusy() &&
                                 std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }),
                             30000);
    QCOMPARE(count(MasterKind::Customer), 0);
    // Only the one level page in flight may have been stored.
    QVERIFY(count(MasterKind::Level) <= kPageSize);
    // Discounts, downloaded before levels, were already done.
    QVERIFY(count(MasterKind::Discount) > 0);
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("0"));
    QVERIFY(messages_.isEmpty());
    QVERIFY(test::CatchingApplication::instance()->errors.isEmpty());
}

// With the server unreachable, the product already in the till survives, one connection message is
// shown and the version stays "0".
void TestDownload::unreachableWhenOpened() {
    {
        Database db = till_->data();
        test::insertProduct(db, "P1", "0001", "Tetap ada", 1000);
    }
    // Points the client at a local port where nothing listens.
    setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    startDownload();
    waitClosed();
    QCOMPARE(messages_, QStringList{"Gagal melakukan koneksi ke server\nServer tidak menjawab"});
    QCOMPARE(count(MasterKind::Product), 1);
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("0"));
}

void TestDownload::shortTokenClosesSilently() {
    // A five-character token is set on the window's state before the dialog opens.
    main_->state().edtLoginToken = QStringLiteral("abcde");
    startDownload();
    waitClosed();
    QVERIFY(messages_.isEmpty());
    QCOMPARE(count(MasterKind::Product), 0);
    // The tables were emptied when the dialog opened: the download is still due.
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("0"));
}

void TestDownload::transferFailureFromTimerKeepsDialogOpen() {
    // The answer comes long after the client's time-out, however slowly this process runs.
    server_->fault("master/product_download/", "delay", "60000");
    // The product client gives up after 300 ms, long before the delayed answer.
    dlg_->client(MasterKind::Product).setTimeoutMs(300);
    startDownload();
    // The time-out raised from the timer's handler reaches the error sink instead of a message,
    // and the dialog stays open on the first product text.
    QTRY_VERIFY_WITH_TIMEOUT(!test::CatchingApplication::instance()->errors.isEmpty(), 10000);
    QVERIFY(dlg_->isVisible());
    QCOMPARE(dlg_->lblInfo->text(), QStringLiteral("Download produk.."));
    QVERIFY(messages_.isEmpty());
    // The failed request no longer marks the client busy.
    QVERIFY(!dlg_->client(MasterKind::Product).isBusy());
}

void TestDownload::transferFailureAfterEmptyPageCloses() {
    // The product step ends on an empty page with version 5, then the first pack request times out
    // after 300 ms.
    server_->fault("master/product_download/", "body", R"({"status":"OK","update_timestamp":"5","product_array":[]})");
    server_->fault("master/pack_download/", "delay", "60000");
    dlg_->client(MasterKind::Pack).setTimeoutMs(300);
    startDownload();
    waitClosed(10000);
    QVERIFY(messages_.isEmpty());
    QVERIFY(test::CatchingApplication::instance()->errors.isEmpty());
    // The dialog still closes, and the version from the product reply is not kept.
    QCOMPARE(till_->settings().text(key::updateTimestamp), QStringLiteral("0"));
}

// Calling productDownload while the product client is busy must show "Wait..." and re-arm its
// timer instead of sending a second request; the products still end up equal to the server's.
void TestDownload::busyKindWaits() {
    server_->fault("master/product_download/", "delay", "800");
    QString textWhileBusy;
    bool retryArmed = false;
    bool probed = false;
    bool busy = false;
    // The first product page is announced just before its request; the zero timer then fires
    // inside the wait for the answer, which the server holds back.
    connect(&dlg_->download(), &MasterDownload::statusText, this, [&](const QString& text) {
        // probed ensures the probe is scheduled only once, on the first "Download produk.." text.
        if (probed || text != QStringLiteral("Download produk..")) return;
        probed = true;
        QTimer::singleShot(0, this, [&] {
            busy = dlg_->client(MasterKind::Product).isBusy();
            dlg_->productDownload();
            textWhileBusy = dlg_->lblInfo->text();
            // Whether the retry timer is running is read right after the busy call.
            retryArmed = dlg_->tmrDelayDownloadProduct->isActive();
        });
    });
    startDownload();
    waitClosed();
    QVERIFY(busy);
    QCOMPARE(textWhileBusy, QStringLiteral("Wait..."));
    QVERIFY(retryArmed);
    Database theirs = serverDb();
    Database mine = till_->data();
    QCOMPARE(tableRows(mine, tables::product()), tableRows(theirs, tables::product()));
}

// Expands to main() with a CatchingApplication and this test object.
ZEMA_TEST_MAIN(TestDownload)
#include "tst_download.moc"
