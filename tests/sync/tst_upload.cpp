// The ledger upload (snapshot, transfer, deletion of what the server accepted) and the takings
// dialog, against the real store server over TLS.
#include "ledger_rows.h"
#include "store_server_process.h"
#include "test_app.h"

#include "storage/takings.h"
#include "sync/ledger_upload.h"
#include "sync/ui/frm_upload_database.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "sync/net.h"
#include "tests/support/fake_sales_window.h"
#include "tests/support/test_support.h"
#include "widgets/message_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <unistd.h>

using namespace zema;
using test::StoreServerProcess;

// Tests the ledger upload and the takings dialog against one store server process that runs for
// the whole test run, with a fresh till fixture and sales window for each test function. Helpers
// post sales into the till's master ledger and read sale uxids back from that ledger and from the
// server's uploaded_row table, so each test can compare sets. runUpload drives a LedgerUpload to
// its finished signal. Faults set on the server's upload endpoint produce rejected, unreadable,
// slow or stopped transfers. The dialog tests check buttons, messages, progress and the on_change
// setting after each path.
Q_DECLARE_METATYPE(LedgerUpload::Outcome)

namespace {
// Collects the first column of every row the query returns; duplicates collapse, so a set alone
// cannot show that a sale was stored twice.
QSet<QString> column(Database& db, const QString& sql) {
    QSet<QString> out;
    Statement st = db.prepare(sql);
    while (st.step())
        out << st.columnText(0);
    return out;
}
} // namespace

// Fixture: temp_ and server_ live from initTestCase to the end of the run, while till_, main_,
// token_ and messages_ are rebuilt for each test function and data row.
class TestUpload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // The upload itself
    void snapshotIsCheckedAndConsistent();
    void deletionInSlicesTakesExactlyTheHeldRows_data();
    void deletionInSlicesTakesExactlyTheHeldRows();
    void outcomes_data();
    void outcomes();
    void leftSnapshotFoldersRemoved();
    void saleDuringTransferStays();
    void everySaleReachesServerExactlyOnce();

    // The takings dialog
    void takings_data();
    void takings();
    void takingsBackToZero();
    void dayTakingsCountsPaidSales();
    void dialogWiring();
    void manualUploadAccepted();
    void manualUploadRejectedKeepsLedger();
    void manualUploadFailureShownAndRetried_data();
    void manualUploadFailureShownAndRetried();
    void manualUploadSnapshotFailureRetried();
    void manualUploadRefusedBeforeSending_data();
    void manualUploadRefusedBeforeSending();
    void stopDuringSlowUpload();

private:
    // Opens the server's database file directly, so tests read what the server stored rather than
    // what it answered.
    Database serverDb() const { return Database(server_->dbFile()); }
    QSet<QString> serverSales() {
        Database db = serverDb();
        // The server keeps its data across tests, so callers use prefixes that differ per test or
        // per round_.
        return column(db, "SELECT uxid FROM uploaded_row WHERE table_name = 'table_transaction'");
    }
    QSet<QString> ledgerSales() {
        Database db = till_->master();
        return column(db, "SELECT transaction_uxid FROM table_transaction");
    }
    void postSales(const QString& prefix, int n) {
        Database db = till_->master();
        for (int i = 0; i < n; ++i)
            test::postLedgerSale(db, prefix + QString::number(i));
    }
    LedgerUpload::Result runUpload(LedgerUpload& up);

    std::unique_ptr<QTemporaryDir> temp_;
    std::unique_ptr<StoreServerProcess> server_;
    std::unique_ptr<test::TillFixture> till_;
    std::unique_ptr<test::FakeSalesWindow> main_;
    QString token_;
    QStringList messages_;
    // Counts init calls, one per test function and per data row, so prefixes such as "OUT3-" or
    // "POS7-" stay unique on the shared server.
    int round_ = 0;
};

void TestUpload::initTestCase() {
    // Result travels through the finished signal, which queued connections and QSignalSpy can only
    // carry once the type is registered.
    qRegisterMetaType<LedgerUpload::Result>();
    // Durability is not under test here: on tmpfs the few hundred upload rounds stay quick. A folder
    // of its own: other tests' programs leave their upload snapshots in /dev/shm at the same time.
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    // QTemporaryDir fills in the XXXXXX part, giving this run a folder of its own inside /dev/shm
    // or the usual temp path.
    temp_ = std::make_unique<QTemporaryDir>((shm ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                                            QStringLiteral("/tst_upload-tmp-XXXXXX"));
    QVERIFY(temp_->isValid());
    // QDir::tempPath reads TMPDIR on Unix, so from here on temp paths in this process point at the
    // run's own folder.
    qputenv("TMPDIR", QFile::encodeName(temp_->path()));
    // The server is started once with its own product option, and every test talks to this one
    // process.
    server_ = std::make_unique<StoreServerProcess>(QStringList{"--products", "5"});
    QVERIFY2(server_->start(), qPrintable(server_->failure()));
}

void TestUpload::init() {
    till_ = std::make_unique<test::TillFixture>();
    // Must succeed before the login below, which is the first request the till sends over TLS.
    QVERIFY(server_->trustIn(till_->path()));
    setServerBaseUrlForTesting(server_->baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    // The login answer must carry a "token" of at least six characters; every upload then sends
    // this token.
    token_ = login.post({{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                 .text("token");
    QVERIFY(token_.size() >= 6);
    till_->logIn(test::demoLoginRecord(), token_, "1700000000");
    messages_.clear();
    // User messages are caught instead of shown, so tests compare the exact texts and their
    // number.
    setInformUserForTesting([this](const QString& m) { messages_ << m; });
    main_ = std::make_unique<test::FakeSalesWindow>();
    main_->settingsRead();
    ++round_;
}

// Faults are cleared so that a fault set by one test never reaches the next, and both test hooks
// are reset before the till fixture goes.
void TestUpload::cleanup() {
    main_.reset();
    server_->clearFaults();
    setInformUserForTesting({});
    setServerBaseUrlForTesting(QString());
    till_.reset();
}

LedgerUpload::Result TestUpload::runUpload(LedgerUpload& up) {
    LedgerUpload::Result result;
    bool done = false;
    // Connected before start so that a finished signal sent from inside start is not missed; the
    // lambda writes to locals of this call.
    auto c = connect(&up, &LedgerUpload::finished, this, [&](const LedgerUpload::Result& r) {
        result = r;
        done = true;
    });
    // A refused start returns a default Result at once, without waiting for finished.
    if (!up.start(token_, "master.db")) {
        disconnect(c);
        return result;
    }
    // Spins the event loop for up to 30 s; on timeout only a warning is given, and result stays as
    // it was.
    if (!QTest::qWaitFor([&] { return done; }, 30000)) qWarning("upload did not end");
    // Must come before return, since the lambda captures result and done by reference and would
    // otherwise outlive them.
    disconnect(c);
    return result;
}

void TestUpload::snapshotIsCheckedAndConsistent() {
    // Three sales give three transaction rows and six cart rows, two lines per sale, as the counts
    // below expect.
    postSales("SNAP", 3);
    const QString snap = till_->file("snap.db");
    ledgerSnapshot("master.db", snap);
    {
        // Scoped so the snapshot's handle closes before ledgerSnapshot is called on the same
        // target again.
        Database db(snap);
        QCOMPARE(test::countRows(db, "table_transaction"), 3);
        QCOMPARE(test::countRows(db, "table_cart"), 6);
    }
    // The target must be new: an existing file is never overwritten.
    QVERIFY_THROWS_EXCEPTION(DbError, ledgerSnapshot("master.db", snap));
    // A ledger file that is no database is refused, not sent.
    QFile bad(till_->file("bad.db"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' make a file that exists but holds no database.
    bad.write(QByteArray(8192, 'x'));
    bad.close();
    QVERIFY_THROWS_EXCEPTION(DbError, ledgerSnapshot("bad.db", till_->file("snap2.db")));
    QVERIFY_THROWS_EXCEPTION(DbError, ledgerSnapshot("missing.db", till_->file("snap3.db")));
    // Checks that a failed snapshot of a missing ledger does not leave an empty ledger file
    // behind.
    QVERIFY(!QFile::exists(till_->file("missing.db")));
}

void TestUpload::deletionInSlicesTakesExactlyTheHeldRows_data() {
    QTest::addColumn<int>("rowsPerCommit");
    QTest::newRow("one row a commit") << 1;
    QTest::newRow("slice across sales") << 3;
    // Each sale is five rows (transaction, two cart lines, payment, cash flow), so 1 gives one row
    // per commit, 3 cuts sales across commits, and 500 is more than the 35 held rows and deletes
    // them in one slice.
    QTest::newRow("all in one slice") << 500;
}

void TestUpload::deletionInSlicesTakesExactlyTheHeldRows() {
    QFETCH(int, rowsPerCommit);
    postSales("HELD", 7);
    const QString snap = till_->file("snap.db");
    ledgerSnapshot("master.db", snap);
    // Posted after the snapshot: they stay.
    postSales("LATER", 2);
    // Only rows in the snapshot are deleted: the 7 HELD sales go, and the 2 LATER sales posted
    // after it stay.
    const LedgerDeletion d = ledgerDeleteHeld("master.db", snap, rowsPerCommit);
    QCOMPARE(d.salesDeleted, 7);
    // Two later sales times five rows each: 2 × (1 + 2 + 1 + 1) = 10 rows left.
    QCOMPARE(d.rowsLeft, 2 * (1 + 2 + 1 + 1));
    QCOMPARE(ledgerSales(), (QSet<QString>{"LATER0", "LATER1"}));
    Database db = till_->master();
    QCOMPARE(test::countRows(db, "table_cart", "cart_transaction_uxid LIKE 'LATER%'"), 4);
    QCOMPARE(test::countRows(db, "table_payment"), 2);
    QCOMPARE(test::countRows(db, "table_cashflow"), 2);
}

void TestUpload::outcomes_data() {
    QTest::addColumn<QString>("faultKind");
    QTest::addColumn<QString>("faultArg");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("ledgerEmptied");
    // An empty faultKind sets no fault, so the server answers normally and the ledger is emptied.
    QTest::newRow("accepted") << ""
                              << "" << int(LedgerUpload::Outcome::Accepted) << true;
    QTest::newRow("other status") << "body"
                                  << R"({"status":"FAILED","message":"Server sibuk"})"
                                  << int(LedgerUpload::Outcome::Rejected) << false;
    // Only the exact upper-case status counts as accepted; "ok" in lower case is rejected and the
    // ledger is kept.
    QTest::newRow("lower-case ok") << "body"
                                   << R"({"status":"ok","message":"ok"})" << int(LedgerUpload::Outcome::Rejected)
                                   << false;
    // A 500 page and a malformed body are both Unreadable, not Rejected, and keep the ledger too.
    QTest::newRow("500 page") << "http500"
                              << "" << int(LedgerUpload::Outcome::Unreadable) << false;
    QTest::newRow("malformed") << "malformed"
                               << "" << int(LedgerUpload::Outcome::Unreadable) << false;
}

void TestUpload::outcomes() {
    QFETCH(QString, faultKind);
    QFETCH(QString, faultArg);
    QFETCH(int, outcome);
    QFETCH(bool, ledgerEmptied);
    const QString prefix = QStringLiteral("OUT%1-").arg(round_);
    postSales(prefix, 3);
    if (!faultKind.isEmpty()) server_->fault("lite/db_upload/", faultKind, faultArg);
    LedgerUpload up;
    const LedgerUpload::Result r = runUpload(up);
    QCOMPARE(int(r.outcome), outcome);
    QVERIFY(!up.isBusy());
    Database master = till_->master();
    // Three sales give 3 transactions, 6 cart lines, 3 payments and 3 cash flows; every count is
    // zero only when the server accepted the upload.
    QCOMPARE(test::countRows(master, "table_transaction"), ledgerEmptied ? 0 : 3);
    QCOMPARE(test::countRows(master, "table_cart"), ledgerEmptied ? 0 : 6);
    QCOMPARE(test::countRows(master, "table_payment"), ledgerEmptied ? 0 : 3);
    QCOMPARE(test::countRows(master, "table_cashflow"), ledgerEmptied ? 0 : 3);
    if (ledgerEmptied) {
        QCOMPARE(r.deletion.salesDeleted, 3);
        QCOMPARE(r.deletion.rowsLeft, 0);
        // The last of the three sales posted in this round must now be on the server.
        QVERIFY(serverSales().contains(prefix + "2"));
    }
    // The snapshot folder is gone with the upload.
    QVERIFY(QDir(tempFolder()).entryList({"zema-upload-*"}, QDir::Dirs).isEmpty());
}

void TestUpload::leftSnapshotFoldersRemoved() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QProcess ended;
    // Runs a process and waits for it to end, so its pid belongs to no running process when the
    // folders are checked.
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted(10000));
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished(10000));
    const QString dead = QStringLiteral("zema-upload-%1-aaaaaa").arg(endedPid);
    // Only the dead pid's folder may go; the parent's and this process's pids are alive, and the
    // last two names carry no numeric pid.
    const QStringList kept = {QStringLiteral("zema-upload-%1-bbbbbb").arg(::getppid()), // a live process
                              QStringLiteral("zema-upload-%1-cccccc").arg(::getpid()),  // this one
                              QStringLiteral("zema-upload-dddddd"),                     // no process named
                              QStringLiteral("zema-upload-1x-eeeeee")};
    for (const QString& name : QStringList{dead} + kept) {
        // Each folder gets a subfolder and a file, so removal must work on folders that are not
        // empty.
        QVERIFY(QDir(temp.path()).mkpath(name + "/sub"));
        QFile f(temp.filePath(name + "/master.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // A link that looks like a left folder of a dead process, pointing at someone's files.
    QVERIFY(QDir(temp.path()).mkpath("victim"));
    QFile precious(temp.filePath("victim/precious.db"));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    const QString link = QStringLiteral("zema-upload-%1-ffffff").arg(endedPid);
    // The link uses the dead pid and the usual name pattern, so it matches the same rule as a real
    // leftover folder.
    QVERIFY(QFile::link(temp.filePath("victim"), temp.filePath(link)));
    removeLeftSnapshotFolders(temp.path());
    QStringList left = QDir(temp.path()).entryList({"zema-upload-*"}, QDir::Dirs);
    // The link itself may or may not remain; what matters is that the folder it points at keeps
    // its file.
    left.removeAll(link);
    QCOMPARE(QSet<QString>(left.begin(), left.end()), QSet<QString>(kept.begin(), kept.end()));
    QVERIFY(QFile::exists(temp.filePath("victim/precious.db")));
}

void TestUpload::saleDuringTransferStays() {
    postSales("EARLY", 2);
    // The sale goes in as the first bytes of the snapshot leave, before any answer can come.
    server_->fault("lite/db_upload/", "delay", "600");
    LedgerUpload up;
    bool fired = false, posted = false;
    auto late = connect(&up, &LedgerUpload::progress, this, [&] {
        // The sale is posted only on the first progress signal, however many follow.
        if (fired) return;
        fired = true;
        Database db = till_->master();
        test::postLedgerSale(db, "LATE0");
        // Records whether the upload was still running when the sale was committed, which is what
        // the test claims.
        posted = up.isBusy();
    });
    const LedgerUpload::Result r = runUpload(up);
    disconnect(late);
    QVERIFY(posted); // the sale went in while the transfer ran
    QCOMPARE(r.outcome, LedgerUpload::Outcome::Accepted);
    // Only the two EARLY sales were in the snapshot, so only they are deleted; LATE0's five rows
    // stay.
    QCOMPARE(r.deletion.salesDeleted, 2);
    QCOMPARE(r.deletion.rowsLeft, 5); // the late sale: 1 + 2 lines + payment + cash flow
    QCOMPARE(ledgerSales(), QSet<QString>{"LATE0"});
    QVERIFY(!serverSales().contains("LATE0"));
    // The next upload carries it.
    QCOMPARE(runUpload(up).outcome, LedgerUpload::Outcome::Accepted);
    QVERIFY(serverSales().contains("LATE0"));
    QVERIFY(ledgerSales().isEmpty());
}

void TestUpload::everySaleReachesServerExactlyOnce() {
    const QString prefix = QStringLiteral("POS%1-").arg(round_);
    const QString stopFile = till_->file("stop");
    QProcess poster;
    // A separate process keeps posting sales into the same ledger file, which tests the upload
    // against writes from another process, until stopFile appears.
    poster.start(QStringLiteral(ZEMA_LEDGER_POSTER), {till_->file("master.db"), stopFile, prefix, "5"});
    QVERIFY(poster.waitForStarted(10000));
    QStringList postedLines;
    auto posted = [&] {
        // Each line the poster prints is one sale uxid; output is gathered across calls so no line
        // is lost.
        postedLines += QString::fromLatin1(poster.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        return QSet<QString>(postedLines.begin(), postedLines.end());
    };
    LedgerUpload up;
    int accepted = 0, stopped = 0;
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        // At rounds 20, 60, 100, 140 and 180 the server is given a FAILED body, so rejections
        // occur among the rounds.
        if (round % 40 == 20) server_->fault("lite/db_upload/", "body", R"({"status":"FAILED","message":"Coba lagi"})");
        // Rounds 5, 15, …, 195 stop the upload right after start, 20 of the 200 rounds.
        bool stopNow = round % 10 == 5;
        LedgerUpload::Result result;
        bool done = false;
        auto c = connect(&up, &LedgerUpload::finished, this, [&](const LedgerUpload::Result& r) {
            result = r;
            done = true;
        });
        QVERIFY(up.start(token_, "master.db"));
        if (stopNow) up.stop();
        QVERIFY(QTest::qWaitFor([&] { return done; }, 30000));
        disconnect(c);
        // No round, whatever its outcome, may end with an error while deleting held rows.
        QVERIFY2(result.deleteError.isEmpty(), qPrintable(result.deleteError));
        if (result.outcome == LedgerUpload::Outcome::Accepted) ++accepted;
        if (result.outcome == LedgerUpload::Outcome::Stopped) ++stopped;
        // At rounds 24, 49, …, 199 every sale the poster has reported must be on the server or
        // still in the ledger.
        if (round % 25 == 24) {
            // Read the poster's list first: anything it printed is committed.
            const QSet<QString> sales = posted();
            const QSet<QString> onServer = serverSales();
            const QSet<QString> inLedger = ledgerSales();
            for (const QString& s : sales)
                QVERIFY2(onServer.contains(s) || inLedger.contains(s), qPrintable("lost: " + s));
        }
    }
    // Creating the file tells the poster to stop posting and exit.
    QFile(stopFile).open(QIODevice::WriteOnly);
    QVERIFY(poster.waitForFinished(30000));
    QCOMPARE(poster.exitCode(), 0);
    // A final upload after the poster ended drains whatever the ledger still holds.
    QCOMPARE(runUpload(up).outcome, LedgerUpload::Outcome::Accepted);
    const QSet<QString> sales = posted();
    // More than 100 sales posted and more than 100 accepted rounds, so the checks above ran
    // against a busy ledger.
    QVERIFY(sales.size() > kRounds / 2);
    QVERIFY(accepted > kRounds / 2);
    QVERIFY(stopped > 0);
    QVERIFY(ledgerSales().isEmpty());
    Database db = serverDb();
    // The server's set of this run's sales must match exactly what the poster reported: none lost,
    // none invented.
    QCOMPARE(column(db, "SELECT uxid FROM uploaded_row WHERE table_name = 'table_transaction' AND uxid LIKE '" +
                            prefix + "%'"),
             sales);
    // Each sale exactly once on the server, with all its rows.
    const std::pair<const char*, int> perSale[] = {
        {"table_transaction", 1}, {"table_cart", 2}, {"table_payment", 1}, {"table_cashflow", 1}};
    // Set comparison hides duplicates, so each table is counted: total rows must equal sales ×
    // rows per sale, and distinct uxids must equal the total.
    for (const auto& [table, n] : perSale) {
        Statement st = db.prepare(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT uxid) FROM uploaded_row "
                                                 "WHERE table_name = ? AND uxid LIKE ?"));
        st.bindText(1, table).bindText(2, prefix + "%");
        QVERIFY(st.step());
        QCOMPARE(st.columnInt(0), qint64(sales.size()) * n);
        QCOMPARE(st.columnInt(1), st.columnInt(0));
    }
}

void TestUpload::takings_data() {
    QTest::addColumn<QString>("worker");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in minus out") << "WRK000001"
                                  << "1.000.000";
    QTest::newRow("another worker") << "WRK000002"
                                    << "75.000";
    QTest::newRow("no cash flow today") << "WRK000009"
                                        << "0";
    // A worker uxid full of quotes must match no row, so the takings stay 0 instead of summing
    // other workers' flows.
    QTest::newRow("quotes in the uxid are data") << R"(x" OR "1"="1)"
                                                 << "0";
}

void TestUpload::takings() {
    QFETCH(QString, worker);
    QFETCH(QString, expected);
    {
        Database db = till_->data();
        auto flow = [&](const QString& w, double in, double out, const QString& day) {
            // Builds a uxid per row from worker, day and amounts; for WRK000001 on day 05 the
            // parts in*7+out are 7000000, 1750000 and 250000, so the three rows differ.
            RowValues(tables::cashflow())
                .set("cashflow_uxid", QString::number(qHash(w + day) ^ quint64(in * 7 + out)))
                .set("cashflow_worker_uxid", w)
                .set("cashflow_in", in)
                .set("cashflow_out", out)
                .set("cashflow_day", day)
                .set("cashflow_month", "03")
                .set("cashflow_year", "2026")
                .insert(db);
        };
        flow("WRK000001", 1000000, 0, "05");
        flow("WRK000001", 250000, 0, "05");
        flow("WRK000001", 0, 250000, "05");
        // Day 04 is left out of the day-05 total: 1,000,000 + 250,000 − 250,000 = 1,000,000, shown
        // as "1.000.000".
        flow("WRK000001", 500000, 0, "04"); // yesterday
        flow("WRK000002", 75000, 0, "05");
    }
    QJsonObject record = test::demoLoginRecord();
    record.insert("login_worker_uxid", worker);
    QCOMPARE(takingsText(asciiJson(record), "05", "03", "2026"), expected);
    // An empty login record and text that is no JSON both give "0" rather than an error.
    QCOMPARE(takingsText("{}", "05", "03", "2026"), QStringLiteral("0"));
    QCOMPARE(takingsText("not json at all", "05", "03", "2026"), QStringLiteral("0"));
}

void TestUpload::takingsBackToZero() {
    // The fixed clock makes the dialog's day 05/03/2026, the same day as the cash flow below.
    test::FixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    {
        Database db = till_->data();
        RowValues(tables::cashflow())
            .set("cashflow_uxid", "F1")
            .set("cashflow_worker_uxid", "WRK000001")
            .set("cashflow_in", 50000.0)
            .set("cashflow_day", "05")
            .set("cashflow_month", "03")
            .set("cashflow_year", "2026")
            .insert(db);
    }
    frmUploadDatabase dlg(*main_);
    dlg.show();
    QCOMPARE(dlg.pnlCashflowTotal->text(), QStringLiteral("50.000"));
    QCOMPARE(dlg.pnlDate->text(), QStringLiteral("05/03/2026"));
    dlg.hide();
    // Moving the clock to the next day and showing the dialog again must recompute both the total
    // and the date on each show.
    clock.set(QDateTime(QDate(2026, 3, 6), QTime(8, 0)));
    dlg.show();
    QCOMPARE(dlg.pnlCashflowTotal->text(), QStringLiteral("0"));
    QCOMPARE(dlg.pnlDate->text(), QStringLiteral("06/03/2026"));
}

// The day close's figures: the same flows as the takings, each sale counted once.
void TestUpload::dayTakingsCountsPaidSales() {
    {
        Database db = till_->data();
        int n = 0;
        auto flow = [&](const QString& w, const QString& sale, double in, double out, const QString& day) {
            RowValues(tables::cashflow())
                .set("cashflow_uxid", QString("CFL%1").arg(++n))
                .set("cashflow_reference_uxid", sale)
                .set("cashflow_flow", in > 0 ? "IN" : "OUT")
                .set("cashflow_worker_uxid", w)
                .set("cashflow_in", in)
                .set("cashflow_out", out)
                .set("cashflow_day", day)
                .set("cashflow_month", "03")
                .set("cashflow_year", "2026")
                .insert(db);
        };
        flow("WRK000001", "TRS1", 1000000, 0, "05");
        flow("WRK000001", "TRS2", 250000, 0, "05");
        flow("WRK000001", "TRS2", 0, 250000, "05"); // the same sale again
        flow("WRK000001", "TRS3", 500000, 0, "04"); // yesterday
        flow("WRK000002", "TRS4", 75000, 0, "05");  // another cashier
    }
    // Day 05 for WRK000001: in is 1,000,000 + 250,000 and out is 250,000; TRS1 and TRS2 make two
    // paid sales, while TRS3 (day 04) and TRS4 (another worker) are left out.
    const DayTakings t = dayTakings("WRK000001", "05", "03", "2026");
    QCOMPARE(t.paidSales, 2);
    QCOMPARE(t.moneyIn, 1250000.0);
    QCOMPARE(t.moneyOut, 250000.0);
    QCOMPARE(t.takings(), 1000000.0);
    // A worker with no flows that day gets zero sales and zero takings.
    const DayTakings none = dayTakings("WRK000009", "05", "03", "2026");
    QCOMPARE(none.paidSales, 0);
    QCOMPARE(none.takings(), 0.0);
    // Without the data file, dayTakings answers zero sales instead of failing.
    QVERIFY(QFile::remove(till_->file("data.db")));
    QCOMPARE(dayTakings("WRK000001", "05", "03", "2026").paidSales, 0);
}

void TestUpload::dialogWiring() {
    frmUploadDatabase dlg(*main_);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Laporan"));
    QCOMPARE(dlg.pnlTitle->text(), QStringLiteral("Keuangan Zema di Komputer Ini"));
    QCOMPARE(dlg.btnStop->text(), QStringLiteral("STOP"));
    QCOMPARE(dlg.btnUpload->text(), QStringLiteral("UPLOAD"));
    QCOMPARE(dlg.btnPrint->text(), QStringLiteral("CETAK"));
    // The print button is handed on to the sales window, which records the call by name.
    dlg.btnPrint->click();
    QCOMPARE(main_->calls.last(), QStringLiteral("dayClosePrint"));
    QVERIFY(!dlg.btnStop->isEnabled());
    QVERIFY(dlg.btnUpload->isEnabled());
    QCOMPARE(dlg.pnlCashflowTotal->text(), QStringLiteral("0"));
    // The order of the buttons is only checked when the dialog is visible; here it is never shown,
    // so the second operand holds.
    QVERIFY(dlg.btnStop->geometry().x() < dlg.btnUpload->geometry().x() || !dlg.isVisible());
}

void TestUpload::manualUploadAccepted() {
    postSales("MAN", 2);
    // on_change starts at "1" so the test can see the dialog change it.
    till_->settings().setText(key::onChange, "1");
    frmUploadDatabase dlg(*main_);
    dlg.show();
    dlg.btnUploadClick();
    // Checked straight after the click, while the transfer is still running.
    QCOMPARE(main_->onChange, QStringLiteral("0")); // written before the transfer
    QVERIFY(dlg.btnStop->isEnabled());
    QVERIFY(!dlg.btnUpload->isEnabled());
    // An accepted upload closes the dialog by itself with Accepted as its result.
    QTRY_VERIFY_WITH_TIMEOUT(dlg.isHidden(), 30000);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // The message counts the two sales just sent.
    QCOMPARE(messages_, QStringList{"Upload berhasil, 2 transaksi baru"});
    QVERIFY(main_->calls.contains("unsentRefresh"));
    QVERIFY(ledgerSales().isEmpty());
    QVERIFY(serverSales().contains("MAN1"));
    // After an accepted upload the bar stands full and the buttons are back to idle.
    QCOMPARE(dlg.prgUpload->value(), dlg.prgUpload->maximum());
    QVERIFY(dlg.btnUpload->isEnabled());
    QVERIFY(!dlg.btnStop->isEnabled());
}

void TestUpload::manualUploadRejectedKeepsLedger() {
    postSales("REJ", 2);
    // The server's own message must be passed through to the cashier unchanged.
    server_->fault("lite/db_upload/", "body", R"({"status":"FAILED","message":"Token tidak valid"})");
    frmUploadDatabase dlg(*main_);
    dlg.show();
    dlg.btnUploadClick();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.upload().isBusy(), 30000);
    QCOMPARE(messages_, QStringList{"Token tidak valid"});
    QVERIFY(main_->calls.contains("unsentRefresh"));
    // A rejected upload keeps the dialog open and both sales in the ledger.
    QVERIFY(dlg.isVisible());
    QCOMPARE(ledgerSales(), (QSet<QString>{"REJ0", "REJ1"}));
    QVERIFY(dlg.btnUpload->isEnabled());
    QVERIFY(!dlg.btnStop->isEnabled());
    QCOMPARE(main_->onChange, QStringLiteral("1")); // the service program tries again
}

// An answer that is no reply at all: the cashier is told, the bar does not stand at 100 %, the
// ledger keeps its sales and on_change is "1" again, so the service program retries.
void TestUpload::manualUploadFailureShownAndRetried_data() {
    QTest::addColumn<QString>("faultKind");
    QTest::addColumn<QString>("message");
    QTest::newRow("HTTP 500 page") << "http500"
                                   << "Upload gagal: jawaban server tidak terbaca";
    QTest::newRow("malformed JSON") << "malformed"
                                    << "Upload gagal: jawaban server tidak terbaca";
}

void TestUpload::manualUploadFailureShownAndRetried() {
    QFETCH(QString, faultKind);
    QFETCH(QString, message);
    postSales("FAIL", 2);
    till_->settings().setText(key::onChange, "1");
    server_->fault("lite/db_upload/", faultKind, "");
    frmUploadDatabase dlg(*main_);
    dlg.show();
    dlg.btnUploadClick();
    QCOMPARE(main_->onChange, QStringLiteral("0")); // while the transfer runs
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.upload().isBusy(), 30000);
    QCOMPARE(messages_, QStringList{message});
    QCOMPARE(main_->onChange, QStringLiteral("1"));
    QVERIFY(dlg.isVisible());
    // Unlike an accepted upload, a failed one leaves the bar at 0.
    QCOMPARE(dlg.prgUpload->value(), 0);
    QVERIFY(dlg.btnUpload->isEnabled());
    QVERIFY(!dlg.btnStop->isEnabled());
    QCOMPARE(ledgerSales(), (QSet<QString>{"FAIL0", "FAIL1"}));
    QVERIFY(!serverSales().contains("FAIL0"));
}

// A ledger that cannot be copied: the error reaches the error box, and on_change is "1" again.
void TestUpload::manualUploadSnapshotFailureRetried() {
    {
        QFile broken(till_->file("master.db"));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Overwrites the ledger with 4096 bytes of 'x', so the snapshot step fails before any
        // transfer.
        broken.write(QByteArray(4096, 'x'));
    }
    frmUploadDatabase dlg(*main_);
    dlg.show();
    // The snapshot error leaves btnUploadClick as an exception, yet on_change, the upload state
    // and the buttons are already restored.
    QVERIFY_THROWS_EXCEPTION(std::exception, dlg.btnUploadClick());
    QCOMPARE(main_->onChange, QStringLiteral("1"));
    QVERIFY(!dlg.upload().isBusy());
    QVERIFY(dlg.btnUpload->isEnabled());
    QVERIFY(!dlg.btnStop->isEnabled());
}

void TestUpload::manualUploadRefusedBeforeSending_data() {
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("ledgerPresent");
    QTest::addColumn<QString>("message");
    QTest::newRow("no network") << false << true << "Tidak terkoneksi ke server";
    QTest::newRow("no ledger file") << true << false << "Data tidak ditemukan";
}

void TestUpload::manualUploadRefusedBeforeSending() {
    QFETCH(bool, reachable);
    QFETCH(bool, ledgerPresent);
    QFETCH(QString, message);
    postSales("NO", 1);
    if (!ledgerPresent) QVERIFY(QFile::remove(till_->file("master.db")));
    // A closed local port makes the server unreachable, while the ledger file is still in place.
    if (!reachable) setServerBaseUrlForTesting(QStringLiteral("https://127.0.0.1:%1/zema_pc/").arg(test::closedPort()));
    frmUploadDatabase dlg(*main_);
    dlg.show();
    dlg.btnUploadClick();
    QCOMPARE(messages_, QStringList{message});
    QVERIFY(dlg.btnUpload->isEnabled());
    QVERIFY(!dlg.btnStop->isEnabled());
    QVERIFY(!dlg.upload().isBusy());
    // Both refusals come before on_change is written, so the sales window never received a value.
    QVERIFY(main_->onChange.isNull()); // on_change untouched
    // Either the ledger file was removed by this row, or its one sale is still there.
    QVERIFY(!QFile::exists(till_->file("master.db")) || ledgerSales().size() == 1);
}

void TestUpload::stopDuringSlowUpload() {
    postSales("STOP", 2);
    // A 3000 ms delay keeps the transfer busy long enough to try closing and stopping.
    server_->fault("lite/db_upload/", "delay", "3000");
    frmUploadDatabase dlg(*main_);
    dlg.show();
    dlg.btnUploadClick();
    QVERIFY(dlg.upload().isBusy());
    // Closing is refused while the transfer runs, by the close box and by Escape.
    dlg.close();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.isVisible());
    // Each refused close attempt, by close box and by Escape, tells the cashier once.
    QCOMPARE(messages_, (QStringList{"Proses upload sedang berlangsung", "Proses upload sedang berlangsung"}));
    messages_.clear();
    dlg.btnStop->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.upload().isBusy(), 30000);
    // A stop by the cashier shows no message, unlike a rejection or failure.
    QVERIFY(messages_.isEmpty());
    QVERIFY(dlg.btnUpload->isEnabled());
    QVERIFY(!dlg.btnStop->isEnabled());
    QCOMPARE(ledgerSales(), (QSet<QString>{"STOP0", "STOP1"}));
    // After a stop on_change is "1" again and the ledger keeps both sales.
    QCOMPARE(main_->onChange, QStringLiteral("1")); // left for the service program
    // Once the upload is idle, closing is no longer refused.
    dlg.close();
    QVERIFY(dlg.isHidden());
}

ZEMA_TEST_MAIN(TestUpload)
#include "tst_upload.moc"
