/*
 * Runs several tills side by side against one store server process and checks that their sales
 * reach the server unmixed. Each till is a copy of Zema's pay driver with its own service program,
 * folder and cashier. setUp prepares the server, picks an item and a package, and gives each till
 * a schema, the server's master data and, unless it logs in through the dialogs, a stored login.
 * run starts every Zema, reads their output through pump, raises the item's price halfway and
 * waits until each till has sold at it. stopAll then drains and ends the tills, and audit compares
 * each till's data.db with the server's uploaded rows.
 */
#include "multi_till.h"

#include "sale_audit.h"

#include "sync/login_refresh.h"
#include "sync/server_client.h"

#include "common/helpers.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/settings.h"
#include "storage/till_number.h"
#include "sync/net.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>

namespace zema::test {

namespace {

constexpr int kStopLimitMs = 60000;   // a till's driver to finish its sale and go idle
constexpr int kDrainLimitMs = 180000; // a till's ledger to reach the server once it is idle
// Added to the item's current price at set-up; the sum is both the price run sends to the server
// and the price soldAtNewPrice looks for in cart lines.
constexpr double kPriceStep = 500;

// Flushed at once, so each line is out before whatever the run does next.
void say(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

// One till's state: its folder holds the copied programs, the databases and ZEMA.ini, while run
// and tmp become its Zema's XDG_RUNTIME_DIR and TMPDIR so tills share neither. number starts as
// the index and is replaced by the store's till number once that is known.
struct Till {
    int index = 0;
    QString dir, run, tmp, user, password, number;
    bool dialogLogin = false; // logs in through Zema's login and download dialogs
    std::unique_ptr<QProcess> zema;
    // Filled by readZema; run's verbose report takes the count of BACK lines as the till's sales
    // so far.
    QMap<QString, int> words; // the driver's lines per first word
    // Stays -1 until run sees the first sale at the new price; audit faults a till still at -1 and
    // keeps the largest value as priceDelayMaxMs.
    qint64 newPriceAtMs = -1; // since the price change, when its first sale at the new price was seen
    // Set by an IDLE line and never reset; stopAll waits on it after writing driver.stop.
    bool idle = false;
    QString file(const QString& name) const { return dir + u'/' + name; }
};

// A table row as the server stores it: every column of ours by its type.
QJsonObject rowObject(const Table& t, const Statement& st) {
    QJsonObject o;
    // The statement's columns are read one place after the table's column list, so the statement's
    // first column does not enter the object. Integer columns go in as doubles.
    for (int i = 0; i < t.columnCount(); ++i) {
        const auto& c = t.columns[size_t(i)];
        switch (c.type) {
        case ColType::Text: o.insert(c.name, st.columnText(i + 1)); break;
        case ColType::Real: o.insert(c.name, st.columnDouble(i + 1)); break;
        case ColType::Integer: o.insert(c.name, double(st.columnInt(i + 1))); break;
        }
    }
    return o;
}

// One ledger table for the audit: the column naming each row and the column naming the sale it
// belongs to; for sales themselves both are transaction_uxid.
struct LedgerKind {
    const Table& table;
    QString uxidColumn, saleColumn;
};

// Built once on first use; audit walks the four tables in this order for every till and again for
// the server's leftover rows.
const std::vector<LedgerKind>& kinds() {
    static const std::vector<LedgerKind> list = {
        {tables::transaction(), QStringLiteral("transaction_uxid"), QStringLiteral("transaction_uxid")},
        {tables::cart(), QStringLiteral("cart_uxid"), QStringLiteral("cart_transaction_uxid")},
        {tables::payment(), QStringLiteral("payment_uxid"), QStringLiteral("payment_parent_uxid")},
        {tables::cashflow(), QStringLiteral("cashflow_uxid"), QStringLiteral("cashflow_reference_uxid")}};
    return list;
}

class MultiTill {
public:
    explicit MultiTill(const MultiTillOptions& o) : options_(o), server_(QStringList{"--page-size", "200"}) {}
    ~MultiTill();
    void setUp();
    MultiTillCounts run();

private:
    void startZema(Till& t);
    void readZema(Till& t);
    void pump(int ms);
    template <typename Done> bool waitUntil(Done done, int limitMs);
    // Each till's copy sits in its own folder, so the lookup by that path finds only that till's
    // service programs.
    QList<qint64> servicePids(const Till& t) const { return processesOf(t.file(QStringLiteral("VerkoIDServices"))); }
    int ledgerRows(const Till& t);
    bool soldAtNewPrice(Till& t);
    void fault(const QString& text);
    void stopAll();
    void audit();

    MultiTillOptions options_;
    StoreServerProcess server_;
    QTemporaryDir root_;
    std::vector<Till> tills_;
    QString itemCode_, packCode_;
    double newPrice_ = 0;
    MultiTillCounts counts_;
};

MultiTill::~MultiTill() {
    // Runs on every way out of runMultiTill, throws included: any Zema still running is killed,
    // every service program found gets SIGKILL, and the testing hooks are cleared.
    for (Till& t : tills_) {
        if (t.zema && t.zema->state() != QProcess::NotRunning) {
            t.zema->kill();
            t.zema->waitForFinished(30000);
        }
        for (qint64 pid : servicePids(t))
            ::kill(pid_t(pid), SIGKILL);
    }
    setServerBaseUrlForTesting(QString());
    setAppFolderForTesting(QString());
}

void MultiTill::setUp() {
    // Any failure here throws; runMultiTill passes it on and the destructor ends whatever was
    // already started.
    if (!root_.isValid()) throw std::runtime_error("no temporary folder");
    if (!server_.start()) throw std::runtime_error("store server: " + server_.failure().toStdString());
    setServerBaseUrlForTesting(server_.baseUrl());
    {
        // An everyday item and a package with contents, both scanned in every sale.
        Database srv(server_.dbFile());
        // The first priced item that is not a package, by product_id; its price plus kPriceStep
        // becomes the price run sets later.
        Statement item = srv.prepare(QStringLiteral(
            "SELECT product_code, product_sale_price FROM table_product WHERE product_type <> 'PACK' AND "
            "product_sale_price > 0 ORDER BY product_id LIMIT 1"));
        if (item.step()) {
            itemCode_ = item.columnText(0);
            newPrice_ = item.columnDouble(1) + kPriceStep;
        }
        // The first priced package with at least one row in table_pack, so a sale of it also
        // carries content lines.
        Statement pack = srv.prepare(QStringLiteral(
            "SELECT product_code FROM table_product p WHERE product_type = 'PACK' AND product_sale_price > 0 AND "
            "EXISTS (SELECT 1 FROM table_pack WHERE pack_product_uxid = p.product_uxid) ORDER BY product_id LIMIT 1"));
        if (pack.step()) packCode_ = pack.columnText(0);
    }
    if (itemCode_.isEmpty() || packCode_.isEmpty()) throw std::runtime_error("the store server has no item or package");
    // Stored below as each till's updateTimestamp, as the existing comment's complete download
    // would leave it.
    const QString version = server_.admin({"version"}).trimmed();

    for (int i = 1; i <= options_.tills; ++i) {
        Till t;
        t.index = i;
        t.dir = root_.filePath(QStringLiteral("till%1").arg(i));
        t.run = root_.filePath(QStringLiteral("run%1").arg(i));
        t.tmp = root_.filePath(QStringLiteral("tmp%1").arg(i));
        for (const QString& d : {t.dir, t.run, t.tmp})
            if (!QDir().mkpath(d)) throw std::runtime_error("cannot make " + d.toStdString());
        // The runtime folder is made owner-only, as Qt expects of XDG_RUNTIME_DIR.
        QFile::setPermissions(t.run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto& [from, to] :
             {std::pair{QStringLiteral(ZEMA_PAY_DRIVER), QStringLiteral("Zema")},
              std::pair{QStringLiteral(SERVICE_UNDER_TEST), QStringLiteral("VerkoIDServices")}})
            if (!QFile::copy(from, t.file(to))) throw std::runtime_error("cannot copy " + from.toStdString());
        {
            // The schema is made once in database.db, and the block closes that file before it is
            // copied, so data.db and master.db start from the same empty schema.
            Database db(t.file(QStringLiteral("database.db")));
            createSchema(db);
        }
        QFile::copy(t.file(QStringLiteral("database.db")), t.file(QStringLiteral("data.db")));
        QFile::copy(t.file(QStringLiteral("database.db")), t.file(QStringLiteral("master.db")));
        {
            // The till starts with the server's master data, as after a complete download.
            Database data(t.file(QStringLiteral("data.db")));
            // The server's database is attached so each of the five master tables is copied whole
            // in one statement, then detached again.
            Statement attach = data.prepare(QStringLiteral("ATTACH DATABASE ? AS srv"));
            attach.bindText(1, server_.dbFile());
            attach.execute();
            attach.finalize();
            for (const char* table : {"table_product", "table_pack", "table_discount", "table_level", "table_customer"})
                data.exec(QStringLiteral("INSERT INTO main.%1 SELECT * FROM srv.%1").arg(QLatin1String(table)));
            data.exec(QStringLiteral("DETACH DATABASE srv"));
        }
        server_.trustIn(t.dir);
        // Each till its own cashier, logged in as the login dialog does it: the record (with the
        // store's till number) is stored by the programs' own code.
        t.user = QStringLiteral("kasir%1").arg(i);
        // e.g. the cashier kasir2 gets the password sandi-kasir2.
        t.password = "sandi-" + t.user;
        t.number = QString::number(i); // until the store's number is known
        server_.addAccount(t.user, t.password, {"--name", QStringLiteral("Kasir %1").arg(i)});
        // With dialogLogin the first till logs in through Zema's own login and download dialogs;
        // the others (all, without it) start as those dialogs would leave them.
        t.dialogLogin = options_.dialogLogin && i == 1;
        if (!t.dialogLogin) {
            // The app folder points at this till while the programs' own client code logs in and
            // fetches the login record; a token under six characters counts as a failed login.
            setAppFolderForTesting(t.dir);
            ServerClient login(QStringLiteral("account/account_login/"));
            const QString token = login.post({{"username", t.user}, {"password", t.password}}).text("token");
            if (token.size() < 6) throw std::runtime_error("no token for " + t.user.toStdString());
            Settings s(t.file(QStringLiteral("ZEMA.ini")));
            s.setScrambled(key::token, token);
            LoginRefresh detail;
            if (detail.fetchForLogin(token) != LoginRefresh::Outcome::Ok)
                throw std::runtime_error("no login record for " + t.user.toStdString());
            s.setMany({{key::updateTimestamp, version}, {key::onChange, "0"}, {key::onUpload, "0"}});
            // The till number is read back from the settings the login record filled; a value
            // isTillNumber rejects stops the set-up.
            t.number = s.text(key::tillNumber);
            if (!isTillNumber(t.number)) throw std::runtime_error("no till number for " + t.user.toStdString());
        }
        tills_.push_back(std::move(t));
    }
    // Cleared once all tills are made, so no later step works on the last till's folder.
    setAppFolderForTesting(QString());
}

void MultiTill::startZema(Till& t) {
    // Every Zema gets its own runtime and temporary folders, the offscreen platform and a CUPS
    // socket path that does not exist.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "qt.qpa.*=false;zema.*.warning=true");
    env.insert("XDG_RUNTIME_DIR", t.run);
    env.insert("TMPDIR", t.tmp);
    env.insert("CUPS_SERVER", "/nonexistent/zema-test-cups.sock");
    // The driver is given the item and the package, comma-separated, and this till's cashier to
    // log in as.
    env.insert("ZEMA_DRIVER_PRODUCT", itemCode_ + u',' + packCode_);
    env.insert("ZEMA_DRIVER_USER", t.user);
    env.insert("ZEMA_DRIVER_PASSWORD", t.password);
    // The service program, started by Zema, inherits these.
    env.insert("ZEMA_TEST_SERVER_URL", server_.baseUrl());
    env.insert("ZEMA_TEST_REFRESH_MS", QString::number(options_.refreshMs));
    t.zema = std::make_unique<QProcess>();
    t.zema->setProcessEnvironment(env);
    t.zema->setWorkingDirectory(t.dir);
    // Standard error is appended to zema.log in the till folder; standard output stays a pipe that
    // readZema reads line by line.
    t.zema->setStandardErrorFile(t.file(QStringLiteral("zema.log")), QIODevice::Append);
    t.zema->start(t.file(QStringLiteral("Zema")), {});
    if (!t.zema->waitForStarted(30000)) throw std::runtime_error("Zema did not start");
}

void MultiTill::readZema(Till& t) {
    // Only whole lines are taken, so a half-written line waits for the next call; the first word
    // decides what is counted, printed or faulted.
    while (t.zema->canReadLine()) {
        const QString line = QString::fromUtf8(t.zema->readLine()).trimmed();
        const QString word = line.section(u' ', 0, 0);
        ++t.words[word];
        // The steps of every sale are left out; the login, the download and anything that stalls are not.
        static const QStringList quiet = {
            "SCAN", "PAY", "BACK", "NEXT", "MODAL", "MODAL frmPayCash", "MODAL frmPayBack"};
        if (options_.verbose && !quiet.contains(word) && !quiet.contains(line))
            say(QStringLiteral("till %1: %2").arg(t.number, line));
        // mid(6) drops the word ERROR and the space after it.
        if (word == QStringLiteral("ERROR"))
            fault(QStringLiteral("till %1: Zema showed a message: %2").arg(t.number, line.mid(6)));
        if (word == QStringLiteral("IDLE")) t.idle = true;
    }
}

// Runs at least one round. Each round handles queued events, gives every running Zema up to 1 ms
// to send output, reads every till's lines and sleeps 10 ms, so 500 ms allows at most about fifty
// rounds.
void MultiTill::pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (Till& t : tills_) {
            // A till whose Zema has ended is still read, so lines left in its buffer are not lost.
            if (t.zema->state() != QProcess::NotRunning) t.zema->waitForReadyRead(1);
            readZema(t);
        }
        QThread::msleep(10);
    } while (timer.elapsed() < ms);
}

// done is checked before each pump(200), so a condition already met returns at once. The limit is
// only checked between steps, so false can come about 200 ms after it.
template <typename Done> bool MultiTill::waitUntil(Done done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) return false;
        pump(200);
    }
    return true;
}

// Opens master.db afresh on each call; stopAll takes zero rows across the four ledger tables as
// the whole ledger having reached the server.
int MultiTill::ledgerRows(const Till& t) {
    Database master(t.file(QStringLiteral("master.db")));
    int n = 0;
    for (const char* table : {"table_transaction", "table_cart", "table_payment", "table_cashflow"})
        n += countRows(master, QLatin1String(table));
    return n;
}

// True once data.db holds a paid cart line for the item at exactly newPrice_, compared as stored
// doubles.
bool MultiTill::soldAtNewPrice(Till& t) {
    Database data(t.file(QStringLiteral("data.db")));
    Statement st = data.prepare(QStringLiteral("SELECT 1 FROM table_cart WHERE cart_product_code = ? AND "
                                               "cart_product_sale_price = ? AND cart_status = 'OK' LIMIT 1"));
    st.bindText(1, itemCode_).bindDouble(2, newPrice_);
    return st.step();
}

// Only the first 200 faults are printed, but every one is kept in the counts.
void MultiTill::fault(const QString& text) {
    if (counts_.faults.size() < 200) say(QStringLiteral("FAULT ") + text);
    counts_.faults << text;
}

// driver.stop is written for every till before any wait, so all stop together. Each till is then
// waited for to go idle and then to drain, one after another, so the limits hold per till. Only
// then are the processes ended.
void MultiTill::stopAll() {
    for (Till& t : tills_) {
        QFile stop(t.file(QStringLiteral("driver.stop")));
        // An empty file is enough; opening it for writing creates it.
        stop.open(QIODevice::WriteOnly);
    }
    for (Till& t : tills_)
        if (!waitUntil([&] { return t.idle || t.zema->state() == QProcess::NotRunning; }, kStopLimitMs))
            fault(QStringLiteral("till %1 did not stop paying").arg(t.number));
    for (Till& t : tills_)
        if (!waitUntil([&] { return ledgerRows(t) == 0; }, kDrainLimitMs)) {
            // Read only to put the till's on_change and on_upload values into the fault line.
            const Settings s(t.file(QStringLiteral("ZEMA.ini")));
            fault(QStringLiteral("till %1 left %2 ledger rows unsent (on_change %3, on_upload %4)")
                      .arg(t.number)
                      .arg(ledgerRows(t))
                      .arg(s.text(key::onChange), s.text(key::onUpload)));
        }
    for (Till& t : tills_) {
        // A Zema that ended before this point is a fault; a running one is killed outright, its
        // ledger already drained.
        if (t.zema->state() == QProcess::NotRunning) {
            fault(QStringLiteral("till %1: Zema ended by itself, exit code %2").arg(t.number).arg(t.zema->exitCode()));
        } else {
            t.zema->kill();
            t.zema->waitForFinished(30000);
        }
        // Lines written before the end are still read, so a last ERROR counts.
        readZema(t);
        const QList<qint64> services = servicePids(t);
        // Every till must still have its service program at the end; SIGTERM gets 10 s before
        // SIGKILL.
        if (services.isEmpty()) fault(QStringLiteral("till %1: the service program was not running").arg(t.number));
        for (qint64 pid : services)
            ::kill(pid_t(pid), SIGTERM);
        if (!waitUntil([&] { return servicePids(t).isEmpty(); }, 10000))
            for (qint64 pid : servicePids(t))
                ::kill(pid_t(pid), SIGKILL);
    }
}

// Loads every uploaded row from the server, then walks each till's data.db. Rows of paid sales
// must carry the till's number in their identifiers, be on the server under that till and match it
// column by column. Last, the server rows that no till made are reported.
void MultiTill::audit() {
    // What the server holds: table -> uxid -> (row, till number).
    std::map<QString, std::map<QString, std::pair<QJsonObject, QString>>> server;
    {
        Database srv(server_.dbFile());
        Statement st = srv.prepare(QStringLiteral("SELECT table_name, uxid, row_json, till_number FROM uploaded_row"));
        while (st.step())
            server[st.columnText(0)][st.columnText(1)] = {QJsonDocument::fromJson(st.columnText(2).toUtf8()).object(),
                                                          st.columnText(3)};
        Statement up = srv.prepare(QStringLiteral("SELECT COUNT(*) FROM upload"));
        counts_.uploads = up.step() ? int(up.columnInt(0)) : 0;
    }
    // operator[] makes an empty entry for a table without uploaded rows, so this reads 0 then.
    counts_.salesOnServer = int(server[QStringLiteral("table_transaction")].size());

    std::map<QString, std::map<QString, int>> owner; // table -> uxid -> till index
    // dropped and merged hold sale identifiers so each sale is reported once however many of its
    // rows are wrong; numbers gathers invoice numbers across all tills.
    QSet<QString> dropped, merged, numbers, tillNumbers;
    // The first till to hold an identifier is recorded and false returned; any later sight returns
    // true so the row is skipped, and it is a fault only when another till holds it.
    auto sharedId = [&](const QString& table, const QString& uxid, const Till& t) {
        auto& o = owner[table];
        auto it = o.find(uxid);
        if (it == o.end()) {
            o[uxid] = t.index;
            return false;
        }
        if (it->second != t.index) {
            ++counts_.identifiersShared;
            fault(QStringLiteral("%1 %2 made by tills %3 and %4").arg(table, uxid).arg(it->second).arg(t.index));
        }
        return true;
    };

    for (Till& t : tills_) {
        const Settings s(t.file(QStringLiteral("ZEMA.ini")));
        // The dialog-login till learns its number inside Zema, so it is taken from ZEMA.ini here;
        // the others must still hold the number set-up read.
        if (t.dialogLogin) t.number = s.text(key::tillNumber);
        else if (s.text(key::tillNumber) != t.number)
            fault(QStringLiteral("till %1 changed its number to %2").arg(t.number, s.text(key::tillNumber)));
        if (!isTillNumber(t.number)) fault(QStringLiteral("till %1 holds no till number").arg(t.index));
        if (tillNumbers.contains(t.number)) fault(QStringLiteral("till number %1 held by two tills").arg(t.number));
        tillNumbers << t.number;
        Database data(t.file(QStringLiteral("data.db")));
        if (const QString v = integrity(data); v != QStringLiteral("ok"))
            fault(QStringLiteral("till %1: data.db integrity: %2").arg(t.number, v));
        // The paid sales of this till, and the identifier patterns its number gives.
        QSet<QString> paid;
        {
            Statement st =
                data.prepare(QStringLiteral("SELECT transaction_uxid, transaction_status FROM table_transaction"));
            while (st.step()) {
                // Only status OK counts as paid; any other sale found on the server is a fault.
                if (st.columnText(1) == QStringLiteral("OK")) paid << st.columnText(0);
                else if (server[QStringLiteral("table_transaction")].count(st.columnText(0)))
                    fault(QStringLiteral("till %1: unpaid sale %2 on the server").arg(t.number, st.columnText(0)));
            }
        }
        // e.g. "3: 41" for till 3 with 41 paid sales.
        counts_.salesPerTill << QStringLiteral("%1: %2").arg(t.number).arg(paid.size());
        counts_.salesPaid += int(paid.size());
        // Escaped before it goes into the patterns. For till 3 a sale identifier is TRS3 and at
        // least five digits, and its invoice is INV/, eight digits, a slash, six digits, 3 and two
        // digits.
        const QString n = QRegularExpression::escape(t.number);
        const QRegularExpression saleId(QStringLiteral("^TRS%1\\d{4}\\d+$").arg(n));
        const QRegularExpression invoice(QStringLiteral("^INV/\\d{8}/\\d{6}%1\\d{2}$").arg(n));
        const QRegularExpression lineId(QStringLiteral("^CRT%1\\d{4}\\d+$").arg(n));
        const QRegularExpression payId(QStringLiteral("^PAY%1\\d{2}\\d+$").arg(n));
        const QRegularExpression flowId(QStringLiteral("^CFL%1\\d{2}\\d+$").arg(n));
        // For a package's content line: a parent CRT3000012 of till 3 gives lines such as
        // CRT300001230007, the tail after the parent being the number and four digits.
        const QRegularExpression contentTail(QStringLiteral("^%1\\d{4}$").arg(n));

        for (const LedgerKind& k : kinds()) {
            auto& held = server[k.table.name];
            Statement st = data.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(k.table.name));
            const int uxidPos = k.table.position(k.uxidColumn);
            const int salePos = k.table.position(k.saleColumn);
            while (st.step()) {
                const QString uxid = st.columnText(uxidPos);
                const QString sale = st.columnText(salePos);
                // Registered before the paid check, so rows of unpaid sales also count as held by
                // a till in the final server check.
                if (sharedId(k.table.name, uxid, t)) continue;
                if (!paid.contains(sale)) continue;
                const QJsonObject mine = rowObject(k.table, st);
                // Made by this till: its number leads every run of random digits.
                bool format = true;
                if (k.table.name == QStringLiteral("table_transaction")) {
                    format = saleId.match(uxid).hasMatch() &&
                             invoice.match(mine.value(QStringLiteral("transaction_number")).toString()).hasMatch();
                    const QString number = mine.value(QStringLiteral("transaction_number")).toString();
                    // Invoice numbers must differ across all tills, not only within one.
                    if (numbers.contains(number)) {
                        ++counts_.numbersRepeated;
                        fault(QStringLiteral("invoice number %1 of two sales").arg(number));
                    }
                    numbers << number;
                } else if (k.table.name == QStringLiteral("table_cart")) {
                    const QString parent = mine.value(QStringLiteral("cart_parent_uxid")).toString();
                    format = parent.isEmpty()
                                 ? lineId.match(uxid).hasMatch()
                                 : uxid.startsWith(parent) && contentTail.match(uxid.mid(parent.size())).hasMatch();
                } else if (k.table.name == QStringLiteral("table_payment")) {
                    format = payId.match(uxid).hasMatch();
                } else {
                    format = flowId.match(uxid).hasMatch();
                }
                if (!format)
                    fault(QStringLiteral("till %1: %2 %3 does not carry its number").arg(t.number, k.uxidColumn, uxid));
                const auto found = held.find(uxid);
                // A row missing from the server marks its whole sale dropped; only the first
                // missing row of a sale is reported.
                if (found == held.end()) {
                    if (!dropped.contains(sale))
                        fault(QStringLiteral("till %1: %2 %3 of paid sale %4 not on the server")
                                  .arg(t.number, k.uxidColumn, uxid, sale));
                    dropped << sale;
                    continue;
                }
                const auto& [theirs, till] = found->second;
                // The server's till_number for the row must be the till that made it.
                if (till != t.number)
                    fault(QStringLiteral("%1 %2 recorded for till %3, made by till %4")
                              .arg(k.uxidColumn, uxid, till, t.number));
                // Each column must be equal as a JSON value; a difference marks the sale merged
                // and is reported once per sale, with both values as compact JSON.
                for (const auto& c : k.table.columns)
                    if (theirs.value(c.name) != mine.value(c.name)) {
                        if (!merged.contains(sale))
                            fault(QStringLiteral("till %1: %2 %3: %4 is %5 on the till, %6 on the server")
                                      .arg(t.number, k.uxidColumn, uxid, c.name,
                                           QString::fromUtf8(QJsonDocument(QJsonObject{{"v", mine.value(c.name)}})
                                                                 .toJson(QJsonDocument::Compact)),
                                           QString::fromUtf8(QJsonDocument(QJsonObject{{"v", theirs.value(c.name)}})
                                                                 .toJson(QJsonDocument::Compact))));
                        merged << sale;
                    }
            }
        }
        if (t.newPriceAtMs < 0) fault(QStringLiteral("till %1 never sold at the new price").arg(t.number));
        else counts_.priceDelayMaxMs = qMax(counts_.priceDelayMaxMs, int(t.newPriceAtMs));
        if (paid.isEmpty()) fault(QStringLiteral("till %1 sold nothing").arg(t.number));
    }
    // Every row the server holds belongs to a row of a till: nothing of one sale filed under another.
    for (const LedgerKind& k : kinds())
        for (const auto& [uxid, row] : server[k.table.name])
            if (!owner[k.table.name].count(uxid)) {
                // The sale named in such a row's sale column is counted merged.
                fault(QStringLiteral("%1 %2 on the server but in no till").arg(k.uxidColumn, uxid));
                merged << row.first.value(k.saleColumn).toString();
            }
    // Distinct sales, not rows.
    counts_.salesDropped = int(dropped.size());
    counts_.salesMerged = int(merged.size());
}

MultiTillCounts MultiTill::run() {
    counts_.tills = options_.tills;
    say(QStringLiteral("multi-till run: %1 tills, %2 s, refresh %3 ms, item %4, package %5, in %6")
            .arg(options_.tills)
            .arg(options_.seconds)
            .arg(options_.refreshMs)
            .arg(itemCode_, packCode_, root_.path()));
    for (Till& t : tills_)
        startZema(t);
    QElapsedTimer clock;
    clock.start();
    // Half the run in milliseconds: with seconds 120 the price changes at 60000 ms and the loop
    // gives up at 120000 + 120000 = 240000 ms.
    const qint64 changeAt = qint64(options_.seconds) * 500;
    QElapsedTimer sinceChange;
    bool changed = false;
    qint64 lastReport = 0;
    // Selling for the given time and on until every till has sold at the new price.
    const qint64 limit = qint64(options_.seconds) * 1000 + 120000;
    for (;;) {
        pump(500);
        const qint64 now = clock.elapsed();
        if (!changed && now >= changeAt) {
            // Ten tills uploading can hold the store longer than the admin command waits for it.
            for (int attempt = 1;; ++attempt) {
                try {
                    // The price goes to the server with no decimals.
                    server_.admin({"set-price", itemCode_, QString::number(newPrice_, 'f', 0)});
                    break;
                } catch (const std::exception& e) {
                    if (attempt == 20) throw;
                    say(QStringLiteral("price change tried again: ") +
                        QString::fromUtf8(e.what()).section(u'\n', 0, 0));
                    pump(500);
                }
            }
            // Started only once set-price is accepted, so each till's delay counts from the change
            // itself.
            sinceChange.start();
            changed = true;
            if (options_.verbose) say(QStringLiteral("price of %1 now %2").arg(itemCode_).arg(newPrice_));
        }
        bool allNew = changed;
        for (Till& t : tills_) {
            if (changed && t.newPriceAtMs < 0 && soldAtNewPrice(t)) t.newPriceAtMs = sinceChange.elapsed();
            allNew = allNew && t.newPriceAtMs >= 0;
            if (t.zema->state() == QProcess::NotRunning) allNew = true; // reported at the end
        }
        // Every ten seconds in verbose mode, with the count of BACK lines standing for each till's
        // sales.
        if (options_.verbose && now - lastReport >= 10000) {
            lastReport = now;
            QStringList paid;
            for (const Till& t : tills_)
                paid << QStringLiteral("%1:%2").arg(t.number).arg(t.words.value(QStringLiteral("BACK")));
            say(QStringLiteral("%1 s, sales %2").arg(now / 1000).arg(paid.join(u' ')));
        }
        // Ending normally needs both the full selling time and every till at the new price; the
        // limit ends the loop either way.
        if (now >= qint64(options_.seconds) * 1000 && allNew) break;
        if (now >= limit) break;
    }
    stopAll();
    audit();
    // With any fault the temporary folder is kept and its path printed.
    if (!counts_.faults.isEmpty()) {
        root_.setAutoRemove(false);
        say(QStringLiteral("kept for a look: ") + root_.path());
    }
    return counts_;
}

} // namespace

MultiTillCounts runMultiTill(const MultiTillOptions& options) {
    // The MultiTill lives only for this call; its destructor ends any process left and clears the
    // testing hooks, also when setUp or run throws.
    MultiTill m(options);
    m.setUp();
    return m.run();
}

} // namespace zema::test
