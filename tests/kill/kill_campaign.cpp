#include "kill_campaign.h"

#include "sale_audit.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "sync/server_client.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "common/login_record.h"
#include "storage/catalogue.h"
#include "storage/settings.h"
#include "sync/net.h"
#include "tests/power/power_cut.h"
#include "tests/support/test_support.h"
#include "tests/sync/store_server_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace zema::test {

namespace {

constexpr int kRefreshMs = 1500; // the service's login refresh; its upload follows a second later
constexpr int kEventLimitMs = 60000;
// Power cuts: the cut point is drawn from a program's first ops after its start (measured with
// ZEMA_POWER_TRACE: a start-up, then a sale, a settings write or an upload every few dozen).
constexpr int kZemaOps = 300, kServiceOps = 200;
constexpr int kCutLimitMs = 5000; // a program that has not reached its cut point by then is cut from outside

void say(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

QString rowsText(const SaleRows& s) {
    return QStringLiteral("rows %1 status %2 lines %3/%4 payments %5 cash flows %6")
        .arg(s.rows)
        .arg(s.status)
        .arg(s.paidLines)
        .arg(s.lines)
        .arg(s.payments)
        .arg(s.cashflows);
}

class Campaign {
public:
    explicit Campaign(const CampaignOptions& options)
        : options_(options), rng_(options.seed), server_(QStringList{"--products", "5"}) {}
    ~Campaign();
    void setUp();
    CampaignCounts run();

private:
    enum class Victim { Zema, Service, Both };

    QString file(const QString& name) const { return till_ + u'/' + name; }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    QProcessEnvironment environment() const;

    // Processes; cutAt > 0: the power goes off at that op of the program.
    void startZema(int cutAt = 0);
    bool zemaRunning() const { return zema_.state() != QProcess::NotRunning; }
    QList<qint64> servicePids() const;
    void startService(int cutAt = 0);
    void ensureRunning();
    void killZema();
    void killService();

    // Waiting, with Zema's lines read and the channel served all the while.
    void readZema();
    void pump(int ms);
    bool waitForZema(const QString& word, int limitMs);
    template <typename Done> bool waitUntil(Done done, int limitMs);
    qint64 uploadsOnServer();

    // One kill at a moment chosen by the seed; returns how it was chosen.
    QString killOnce();
    // One power cut: the till starts, the power goes off, both programs are down, the files are
    // what survives; returns what the cut fell on.
    QString cutOnce();
    void powerEnvironment(QProcessEnvironment& env, const QString& program, int cutAt) const;
    void audit(const QString& at, bool atEnd);
    void fault(const QString& text);
    void finish();

    CampaignOptions options_;
    std::mt19937_64 rng_;
    StoreServerProcess server_;
    QTemporaryDir root_;
    QString till_, runtime_, temp_, power_, serviceExe_, productCode_, token_;
    ipc::MessageChannel channel_;
    QProcess zema_;
    QMap<QString, int> zemaWords_;            // lines seen per first word since Zema's start
    bool zemaUp_ = false, serviceUp_ = false; // started and not yet killed by the campaign
    QElapsedTimer serviceClock_;              // since the campaign last started the service program
    Database serverDb_;
    QSet<QString> lost_, doubled_, shared_;
    QSet<QString> seenPaid_, seenPaidLost_; // change dialog shown (Zema's BACK lines)
    CampaignCounts counts_;
};

Campaign::~Campaign() {
    if (zemaRunning()) {
        zema_.kill();
        zema_.waitForFinished(30000);
    }
    for (qint64 pid : servicePids())
        ::kill(pid_t(pid), SIGKILL);
    setServerBaseUrlForTesting(QString());
    setAppFolderForTesting(QString());
}

void Campaign::setUp() {
    if (!root_.isValid()) throw std::runtime_error("no temporary folder");
    till_ = root_.filePath("till");
    runtime_ = root_.filePath("run");
    temp_ = root_.filePath("tmp");
    for (const QString& dir : {till_, runtime_, temp_})
        if (!QDir().mkpath(dir)) throw std::runtime_error("cannot make " + dir.toStdString());
    QFile::setPermissions(runtime_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!server_.start()) throw std::runtime_error("store server: " + server_.failure().toStdString());
    server_.trustIn(till_);
    setAppFolderForTesting(till_);
    setServerBaseUrlForTesting(server_.baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    token_ = login.post({{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                 .text("token");
    if (token_.size() < 6) throw std::runtime_error("no token from the store server");

    for (const auto& [from, to] : {std::pair{QStringLiteral(ZEMA_PAY_DRIVER), QStringLiteral("Zema")},
                                   std::pair{QStringLiteral(SERVICE_UNDER_TEST), QStringLiteral("VerkoIDServices")}})
        if (!QFile::copy(from, file(to))) throw std::runtime_error("cannot copy " + from.toStdString());
    serviceExe_ = QFileInfo(file("VerkoIDServices")).canonicalFilePath();
    {
        Database db(file("database.db"));
        createSchema(db);
    }
    QFile::copy(file("database.db"), file("data.db"));
    QFile::copy(file("database.db"), file("master.db"));
    {
        // The till starts with the server's products, as after a complete download.
        Database data(file("data.db"));
        Statement attach = data.prepare(QStringLiteral("ATTACH DATABASE ? AS srv"));
        attach.bindText(1, server_.dbFile());
        attach.execute();
        attach.finalize();
        data.exec(QStringLiteral("INSERT INTO main.table_product SELECT * FROM srv.table_product"));
        Statement code = data.prepare(QStringLiteral(
            "SELECT product_code FROM main.table_product WHERE product_type <> 'PACK' AND product_sale_price > 0 "
            "ORDER BY product_id LIMIT 1"));
        if (code.step()) productCode_ = code.columnText(0);
        code.finalize();
        data.exec(QStringLiteral("DETACH DATABASE srv"));
    }
    if (productCode_.isEmpty()) throw std::runtime_error("the store server has no product to scan");
    Settings s(file("ZEMA.ini"));
    s.setScrambled(key::token, token_);
    s.setScrambled(key::loginDetail, asciiJson(demoLoginRecord()));
    s.setText(key::updateTimestamp, server_.admin({"version"}).trimmed());
    s.setText(key::onChange, "0");
    s.setText(key::onUpload, "0");
    serverDb_.open(server_.dbFile());
    if (options_.power) {
        power_ = root_.filePath("power");
        powerCutReset(power_); // what the till holds now is on the disk
    }
    // The campaign is a member of the port: it sends "UPLOAD" as the cashier program does.
    if (!channel_.join(ipc::kPort, runtime_))
        throw std::runtime_error("channel: " + channel_.errorText().toStdString());
}

QProcessEnvironment Campaign::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "qt.qpa.*=false;zema.*.warning=true");
    env.insert("XDG_RUNTIME_DIR", runtime_);
    env.insert("TMPDIR", temp_);
    env.insert("CUPS_SERVER", "/nonexistent/zema-test-cups.sock");
    env.insert("ZEMA_DRIVER_PRODUCT", productCode_);
    env.insert("ZEMA_TEST_SERVER_URL", server_.baseUrl());
    env.insert("ZEMA_TEST_REFRESH_MS", QString::number(kRefreshMs));
    return env;
}

void Campaign::powerEnvironment(QProcessEnvironment& env, const QString& program, int cutAt) const {
    if (!options_.power) return;
    env.insert("ZEMA_POWER_DIR", power_);
    env.insert("ZEMA_POWER_FOLDER", till_);
    env.insert("ZEMA_POWER_NAME", program);
    if (cutAt > 0) env.insert("ZEMA_POWER_CUT_AT", QString::number(cutAt));
}

void Campaign::startZema(int cutAt) {
    QProcessEnvironment env = environment();
    powerEnvironment(env, QStringLiteral("Zema"), cutAt);
    // Now and then a pause between sales long enough for the window's own upload timer.
    env.insert("ZEMA_DRIVER_PAUSE_MS", uniform(0, 9) < 3 ? "1200" : "0");
    zema_.setProcessEnvironment(env);
    zema_.setWorkingDirectory(till_);
    zema_.setStandardErrorFile(root_.filePath("zema.log"), QIODevice::Append);
    zema_.start(file("Zema"), {});
    if (!zema_.waitForStarted(30000)) throw std::runtime_error("Zema did not start");
    zemaWords_.clear();
}

QList<qint64> Campaign::servicePids() const { return processesOf(serviceExe_); }

void Campaign::startService(int cutAt) {
    QProcess p;
    p.setProgram(serviceExe_);
    p.setWorkingDirectory(till_);
    QProcessEnvironment env = environment();
    powerEnvironment(env, QStringLiteral("service"), cutAt);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(root_.filePath("service.log"), QIODevice::Append);
    p.setStandardErrorFile(root_.filePath("service.log"), QIODevice::Append);
    if (!p.startDetached()) throw std::runtime_error("the service program did not start");
}

void Campaign::ensureRunning() {
    if (zemaUp_ && !zemaRunning()) fault(QStringLiteral("Zema ended by itself, exit code %1").arg(zema_.exitCode()));
    if (serviceUp_ && servicePids().isEmpty()) fault(QStringLiteral("the service program ended by itself"));
    // The service program first: a Zema that finds none starts its own, and then two might race.
    if (servicePids().isEmpty()) {
        startService();
        serviceClock_.start();
        if (!waitUntil([this] { return !servicePids().isEmpty(); }, kEventLimitMs))
            fault(QStringLiteral("the service program did not come up"));
    }
    serviceUp_ = true;
    if (!zemaRunning()) startZema();
    zemaUp_ = true;
}

void Campaign::killZema() {
    zemaUp_ = false;
    if (!zemaRunning()) return;
    ::kill(pid_t(zema_.processId()), SIGKILL);
    zema_.waitForFinished(30000);
    readZema();
}

void Campaign::killService() {
    serviceUp_ = false;
    const QList<qint64> victims = servicePids();
    for (qint64 pid : victims)
        ::kill(pid_t(pid), SIGKILL);
    // One that a Zema started just before it was killed may come up meanwhile: it is no victim.
    auto gone = [&] {
        const QList<qint64> now = servicePids();
        return std::none_of(victims.begin(), victims.end(), [&](qint64 pid) { return now.contains(pid); });
    };
    if (!waitUntil(gone, kEventLimitMs)) fault(QStringLiteral("the service program outlived SIGKILL"));
}

void Campaign::readZema() {
    while (zema_.canReadLine()) {
        const QString line = QString::fromUtf8(zema_.readLine()).trimmed();
        const QString word = line.section(u' ', 0, 0);
        ++zemaWords_[word];
        if (word == QStringLiteral("ERROR")) fault(QStringLiteral("Zema showed a message: ") + line.mid(6));
        if (word == QStringLiteral("BACK")) seenPaid_ << line.section(u' ', 1, 1);
    }
}

void Campaign::pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (zemaRunning()) zema_.waitForReadyRead(2);
        else QThread::msleep(2);
        readZema();
    } while (t.elapsed() < ms);
}

template <typename Done> bool Campaign::waitUntil(Done done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        pump(5);
    }
    return true;
}

bool Campaign::waitForZema(const QString& word, int limitMs) {
    const int before = zemaWords_.value(word);
    QElapsedTimer t;
    t.start();
    while (zemaWords_.value(word) == before) {
        if (!zemaRunning() || t.elapsed() > limitMs) return false;
        // Tight: the kill that follows is timed from this line.
        if (!zema_.waitForReadyRead(1)) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        readZema();
    }
    return true;
}

qint64 Campaign::uploadsOnServer() {
    Statement st = serverDb_.prepare(QStringLiteral("SELECT COUNT(*) FROM upload"));
    return st.step() ? st.columnInt(0) : 0;
}

QString Campaign::killOnce() {
    ensureRunning();
    const int v = uniform(0, 99);
    const Victim victim = v < 45 ? Victim::Zema : v < 85 ? Victim::Service : Victim::Both;
    const int how = uniform(0, 99);
    // A short, exact wait (no events): "<n> ms".
    auto nudge = [this](int maxUs) {
        const int us = uniform(0, maxUs);
        if (us > 0) QThread::usleep(ulong(us));
        return QStringLiteral("%1 ms").arg(us / 1000.0, 0, 'f', 1);
    };
    // Anywhere in the programs' run, start-up included.
    auto anyMoment = [this](int maxMs, const QString& who) {
        const int ms = uniform(0, maxMs);
        pump(ms);
        return QStringLiteral("%1, %2 ms into the run").arg(who).arg(ms);
    };
    QString moment;
    if (victim == Victim::Zema) {
        // From one of the driver's lines on.
        auto afterLine = [&](const QString& word, int maxUs, const QString& what) {
            if (!waitForZema(word, kEventLimitMs)) fault(QStringLiteral("Zema wrote no %1 line").arg(word));
            return QStringLiteral("Zema, ") + nudge(maxUs) + QStringLiteral(" after ") + what;
        };
        if (how < 40) moment = afterLine(QStringLiteral("PAY"), 25000, QStringLiteral("BAYAR")); // the commit
        else if (how < 60)
            moment = afterLine(QStringLiteral("BACK"), 8000, QStringLiteral("SELESAI")); // new sale, pending mark
        else moment = anyMoment(3000, QStringLiteral("Zema"));
        killZema();
        ++counts_.zemaKills;
    } else if (victim == Victim::Service) {
        // An upload needs the service program's start-up done (a second, then its first refresh).
        if (how < 70) pump(int(qMax<qint64>(0, 2000 - serviceClock_.elapsed())));
        if (how < 35) {
            // Snapshot and transfer of an upload.
            channel_.sendText(ipc::command::upload);
            moment = QStringLiteral("service, ") + nudge(150000) + QStringLiteral(" after UPLOAD");
        } else if (how < 70) {
            // The server has taken the ledger; the till has yet to delete what it sent.
            const qint64 before = uploadsOnServer();
            channel_.sendText(ipc::command::upload);
            const bool taken = waitUntil([&] { return uploadsOnServer() > before; }, 15000);
            moment = QStringLiteral("service, ") + nudge(3000) +
                     (taken ? QStringLiteral(" after the server took an upload")
                            : QStringLiteral(" after no upload in 15 s"));
        } else {
            moment = anyMoment(2500, QStringLiteral("service"));
        }
        killService();
        ++counts_.serviceKills;
    } else {
        moment = anyMoment(1500, QStringLiteral("both"));
        killZema();
        killService();
        ++counts_.bothKills;
    }
    ++counts_.kills;
    return moment;
}

QString Campaign::cutOnce() {
    // A power cut takes both programs down, so every round starts the till anew: the service
    // program first (as ensureRunning does), one of the two carrying the cut point, or neither
    // and the cut comes from outside at a random moment.
    const int v = uniform(0, 99);
    const int zemaCut = v < 50 ? uniform(1, kZemaOps) : 0;
    const int serviceCut = v >= 50 && v < 85 ? uniform(1, kServiceOps) : 0;
    auto powerIsOff = [this] { return !powerCutDescription(power_).isEmpty(); };
    startService(serviceCut);
    serviceClock_.start();
    if (!waitUntil([&] { return !servicePids().isEmpty() || powerIsOff(); }, kEventLimitMs))
        fault(QStringLiteral("the service program did not come up"));
    startZema(zemaCut);
    // Uploads asked for now and then, so that cuts fall into snapshots and deletions too.
    const int firstUploadMs = uniform(1000, 2500);
    int nextUploadMs = firstUploadMs;
    const int outsideMs = zemaCut || serviceCut ? kCutLimitMs : uniform(0, 3000);
    while (!powerIsOff() && serviceClock_.elapsed() < outsideMs) {
        pump(5);
        if (serviceClock_.elapsed() > nextUploadMs) {
            channel_.sendText(ipc::command::upload);
            nextUploadMs += 1000;
        }
    }
    if (!powerIsOff()) {
        if (zemaCut || serviceCut)
            powerOff(power_, QStringLiteral("outside: %1 did not reach op %2 in %3 ms")
                                 .arg(zemaCut ? "Zema" : "service")
                                 .arg(zemaCut + serviceCut)
                                 .arg(kCutLimitMs));
        else powerOff(power_, QStringLiteral("outside: %1 ms into the run").arg(outsideMs));
    }
    // Whatever the cut did not take down yet, the dark machine does.
    killZema();
    killService();
    const QString what = powerCutDescription(power_);
    try {
        const RestoreCounts r = powerCutRestore(power_, till_);
        counts_.filesRolledBack += r.filesRolledBack;
        counts_.namesUndone += r.namesUndone;
    } catch (const std::exception& e) {
        fault(QStringLiteral("power-cut model: ") + QString::fromUtf8(e.what()));
    }
    if (what.startsWith(QStringLiteral("Zema op"))) ++counts_.cutsInZema;
    else if (what.startsWith(QStringLiteral("service op"))) ++counts_.cutsInService;
    else ++counts_.cutsFromOutside;
    // "Zema op 123: write data.db-journal" is a cut in Zema at a write of the journal.
    const QString place = what.startsWith(QStringLiteral("outside"))
                              ? QStringLiteral("outside")
                              : what.section(u' ', 0, 0) + QStringLiteral(": ") + what.section(QStringLiteral(": "), 1);
    ++counts_.cutPlaces[place];
    ++counts_.kills;
    return what;
}

void Campaign::fault(const QString& text) {
    if (counts_.faults.size() < 200) say(QStringLiteral("FAULT ") + text);
    counts_.faults << text;
}

void Campaign::audit(const QString& at, bool atEnd) {
    ++counts_.audits;
    const QString where = at + QStringLiteral(": ");
    // Read in this order: a sale paid in the first read is in the ledger at the second or, if the
    // service deleted it meanwhile, already on the server at the third.
    Database data(file("data.db"));
    Database master(file("master.db"));
    if (const QString v = integrity(data); v != QStringLiteral("ok")) fault(where + "data.db integrity: " + v);
    if (const QString v = integrity(master); v != QStringLiteral("ok")) fault(where + "master.db integrity: " + v);
    for (const QString& id : identifiersOfTwoSales(data))
        if (!shared_.contains(id)) {
            shared_ << id;
            fault(where + id + " carried by rows of two sales in data.db");
        }
    SalesByUxid inData = salesIn(data);
    const SalesByUxid inLedger = salesIn(master);
    const SalesByUxid onServer = salesOnServer(serverDb_);
    // Only a sale paid at the first read must be in one of the two: Zema runs on during the
    // audit, and a sale it pays after the ledger was read is in neither read yet.
    QSet<QString> paidAtFirstRead;
    for (const auto& [uxid, s] : inData)
        if (s.status == QStringLiteral("OK")) paidAtFirstRead << uxid;
    // A sale paid after the first read is in the ledger but new or unpaid there: read again.
    for (const auto* place : {&inLedger, &onServer}) {
        bool stale = false;
        for (const auto& [uxid, s] : *place) {
            auto d = inData.find(uxid);
            stale = stale || d == inData.end() || d->second.payments == 0;
        }
        if (stale) {
            inData = salesIn(data);
            break;
        }
    }

    auto doubledSale = [&](const QString& uxid, const QString& text) {
        if (!doubled_.contains(uxid)) fault(where + uxid + u' ' + text);
        doubled_ << uxid;
    };
    // A copy of a paid sale (ledger or server) must match its rows in data.db.
    // partialOk: what an interrupted deletion leaves of a sale the server holds.
    auto checkCopy = [&](const QString& uxid, const SaleRows& paid, const SaleRows& copy, const char* place,
                         bool partialOk) {
        const QString in = QLatin1String(place);
        if (copy.rows > 1 || copy.payments > 1 || copy.cashflows > 1 || copy.lines > paid.lines)
            doubledSale(uxid, "doubled in " + in + ": " + rowsText(copy));
        else if (partialOk) return;
        else if (copy.rows != 1 || copy.status != QStringLiteral("OK") || copy.lines != paid.lines ||
                 copy.paidLines != paid.lines || copy.payments != 1 || copy.cashflows != 1)
            fault(where + uxid + " incomplete in " + in + ": " + rowsText(copy));
    };

    int paid = 0, paidDuringAudit = 0;
    for (const auto& [uxid, s] : inData) {
        if (s.rows == 0) {
            fault(where + uxid + " rows without their sale in data.db: " + rowsText(s));
            continue;
        }
        if (s.rows > 1 || s.payments > 1 || s.cashflows > 1) {
            doubledSale(uxid, "doubled in data.db: " + rowsText(s));
            continue;
        }
        const auto ledger = inLedger.find(uxid);
        const auto server = onServer.find(uxid);
        if (s.status == QStringLiteral("OK")) {
            ++paid;
            if (s.payments != 1 || s.cashflows != 1 || s.lines == 0 || s.paidLines != s.lines)
                fault(where + uxid + " paid but incomplete in data.db: " + rowsText(s));
            if (ledger == inLedger.end() && server == onServer.end()) {
                if (!paidAtFirstRead.contains(uxid)) {
                    ++paidDuringAudit;
                } else {
                    if (!lost_.contains(uxid)) fault(where + uxid + " paid but neither in master.db nor on the server");
                    lost_ << uxid;
                }
            }
            // The deletion after an accepted upload commits in slices; the rest goes again.
            if (ledger != inLedger.end()) checkCopy(uxid, s, ledger->second, "master.db", server != onServer.end());
            if (server != onServer.end()) checkCopy(uxid, s, server->second, "the server", false);
            if (atEnd && ledger != inLedger.end()) fault(where + uxid + " still in master.db");
            if (atEnd && server == onServer.end()) fault(where + uxid + " paid but not on the server");
        } else if (s.status != QStringLiteral("TEMP") || s.payments != 0 || s.cashflows != 0 || s.paidLines != 0) {
            fault(where + uxid + " neither unpaid nor paid in data.db: " + rowsText(s));
        } else if (ledger != inLedger.end() || server != onServer.end()) {
            fault(where + uxid + " unpaid but in master.db or on the server");
        }
    }
    // What the cashier saw paid stays paid.
    for (const QString& uxid : std::as_const(seenPaid_)) {
        const auto d = inData.find(uxid);
        if (d != inData.end() && d->second.status == QStringLiteral("OK")) continue;
        if (!seenPaidLost_.contains(uxid))
            fault(where + uxid + " shown paid (change dialog) but " +
                  (d == inData.end() ? QStringLiteral("gone from data.db") : QStringLiteral("not paid in data.db")));
        seenPaidLost_ << uxid;
    }
    for (const auto* place : {&inLedger, &onServer})
        for (const auto& [uxid, s] : *place)
            if (!inData.count(uxid))
                fault(where + uxid + (place == &inLedger ? " in master.db" : " on the server") + " but not in data.db");

    // The settings file: parsed whole, still holding the token and a login record.
    QFile ini(file("ZEMA.ini"));
    if (!ini.open(QIODevice::ReadOnly)) {
        fault(where + "ZEMA.ini cannot be read");
    } else {
        bool section = false;
        for (const ini::Section& sec : ini::parse(ini.readAll()))
            section = section || sec.name.compare(Settings::kSection, Qt::CaseInsensitive) == 0;
        const Settings s(file("ZEMA.ini"));
        if (!section) fault(where + "ZEMA.ini has no section ZEMA");
        if (s.scrambled(key::token) != token_) fault(where + "ZEMA.ini lost the token");
        if (LoginRecord::parse(s.scrambled(key::loginDetail)).workerUxid.isEmpty())
            fault(where + "ZEMA.ini lost the login record");
    }

    if (atEnd) {
        counts_.salesPaid = paid;
        counts_.salesOnServer = int(onServer.size());
        if (!inLedger.empty()) fault(where + QString::number(inLedger.size()) + " sales left in master.db");
    }
    if (options_.verbose)
        say(QStringLiteral(
                "  %1: paid %2 (%3 paid during the audit, in neither read yet), in master.db %4, on the server %5")
                .arg(at)
                .arg(paid)
                .arg(paidDuringAudit)
                .arg(inLedger.size())
                .arg(onServer.size()));
}

void Campaign::finish() {
    // The till runs on without kills: the driver stops before its next sale, the programs send
    // and retry on their own, and the ledger must drain to the server.
    ensureRunning();
    QFile stop(file("driver.stop"));
    stop.open(QIODevice::WriteOnly);
    stop.close();
    if (!waitForZema(QStringLiteral("IDLE"), kEventLimitMs)) fault(QStringLiteral("Zema did not stop paying"));
    auto ledgerRows = [this] {
        Database master(file("master.db"));
        int n = 0;
        for (const char* t : {"table_transaction", "table_cart", "table_payment", "table_cashflow"})
            n += countRows(master, t);
        return n;
    };
    if (!waitUntil([&] { return ledgerRows() == 0; }, 3 * kEventLimitMs)) {
        const Settings s(file("ZEMA.ini"));
        fault(QStringLiteral("the running till left %1 ledger rows unsent (on_change %2, on_upload %3)")
                  .arg(ledgerRows())
                  .arg(s.text(key::onChange), s.text(key::onUpload)));
    }
    audit(QStringLiteral("at the end"), true);
    counts_.uploads = int(uploadsOnServer());
    killZema();
    channel_.sendText(ipc::command::exit);
    if (!waitUntil([this] { return servicePids().isEmpty(); }, 10000)) killService();
    counts_.snapshotFoldersLeft = int(QDir(temp_).entryList({"zema-upload-*"}, QDir::Dirs).size());
    counts_.settingsFilesLeft = int(
        QDir(till_).entryList({"ZEMA.ini*"}, QDir::Files).filter(QRegularExpression("^ZEMA\\.ini\\.(?!lock$)")).size());
}

CampaignCounts Campaign::run() {
    const QString what = options_.power ? QStringLiteral("cut") : QStringLiteral("kill");
    say(QStringLiteral("%1 campaign: %2 %1s, seed %3, till %4")
            .arg(options_.power ? QStringLiteral("power-cut") : what)
            .arg(options_.kills)
            .arg(options_.seed)
            .arg(till_));
    for (int k = 1; k <= options_.kills; ++k) {
        const QString moment = options_.power ? cutOnce() : killOnce();
        if (options_.verbose) say(QStringLiteral("%1 %2: %3").arg(what).arg(k).arg(moment));
        audit(QStringLiteral("after %1 %2 (%3)").arg(what).arg(k).arg(moment), false);
    }
    finish();
    if (!counts_.faults.isEmpty()) {
        // The till folder and both programs' logs, for a look at what broke.
        root_.setAutoRemove(false);
        say(QStringLiteral("kept for a look: ") + root_.path());
    }
    counts_.salesLost = int(lost_.size());
    counts_.salesDoubled = int(doubled_.size());
    counts_.salesSeenPaid = int(seenPaid_.size());
    counts_.salesSeenPaidLost = int(seenPaidLost_.size());
    return counts_;
}

} // namespace

void useTmpfsForTemporaryFiles() {
    if (!qEnvironmentVariableIsSet("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
}

bool readCampaignArguments(const QStringList& args, CampaignOptions& options, const char* usage) {
    options.seed = QRandomGenerator::system()->generate64() % 1000000000;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--seed") && i + 1 < args.size()) options.seed = args[++i].toULongLong();
        else if (args[i] == QStringLiteral("--verbose")) options.verbose = true;
        else if (args[i].toInt() > 0) options.kills = args[i].toInt();
        else {
            std::fprintf(stderr, "usage: %s\n", usage);
            return false;
        }
    }
    return true;
}

CampaignCounts runKillCampaign(const CampaignOptions& options) {
    Campaign c(options);
    c.setUp();
    return c.run();
}

} // namespace zema::test
