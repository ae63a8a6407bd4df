// A real Zema killed (SIGKILL) at many moments around a cash payment, then started again: after
// every kill each paid sale is in the ledger exactly once with all its rows, every other sale is
// unpaid with its lines, and a ledger left with rows counts as pending at the next start.
#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/settings.h"
#include "tests/kill/sale_audit.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <map>
#include <unistd.h>

using namespace zema;
using namespace zema::test;

namespace {

const QString kProductCode = QStringLiteral("8991002");

} // namespace

class TestPaymentKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedAroundPayment();

private:
    QTemporaryDir till_;
    QTemporaryDir runtime_;
    QString file(const QString& name) const { return till_.filePath(name); }
    Settings settings() const { return Settings(file("ZEMA.ini")); }
    bool startZema(QProcess& p);
    // The next line of the driver that starts with the word; empty when the process ended or went silent.
    QString waitFor(QProcess& p, const QString& word);
    void checkFiles(int round, int* paidSales);
};

void TestPaymentKill::initTestCase() {
    QVERIFY(till_.isValid() && runtime_.isValid());
    QVERIFY(QFile::setPermissions(runtime_.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // The program takes its folder from its own file: a link (or copy) of it in the till folder.
    const QString exe = file("Zema");
    if (::link(ZEMA_PAY_DRIVER, QFile::encodeName(exe).constData()) != 0) QVERIFY(QFile::copy(ZEMA_PAY_DRIVER, exe));
    {
        Database db(file("database.db"));
        createSchema(db);
    }
    QVERIFY(QFile::copy(file("database.db"), file("data.db")));
    QVERIFY(QFile::copy(file("database.db"), file("master.db")));
    {
        Database db(file("data.db"));
        insertProduct(db, "PRD-TEH", kProductCode, "Teh Botol 350 ml", 3500, 3000);
    }
    Settings s = settings();
    s.setScrambled(key::token, "TOKEN-123456");
    s.setScrambled(key::loginDetail, asciiJson(demoLoginRecord()));
    s.setText(key::updateTimestamp, "1700000000");
    s.setText(key::onChange, "0");
}

bool TestPaymentKill::startZema(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime_.path());
    env.insert("ZEMA_DRIVER_PRODUCT", kProductCode);
    env.insert("CUPS_SERVER", "/nonexistent/zema-test-cups.sock");
    env.insert("QT_LOGGING_RULES", "qt.qpa.*=false");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(till_.path());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(file("Zema"), {});
    return p.waitForStarted(30000);
}

QString TestPaymentKill::waitFor(QProcess& p, const QString& word) {
    while (true) {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("ERROR "))) {
                qWarning() << "Zema reported:" << line;
                return QString();
            }
            if (line.startsWith(word + u' ') || line == word) return line;
        }
        if (p.state() != QProcess::Running || !p.waitForReadyRead(30000)) return QString();
    }
}

void TestPaymentKill::checkFiles(int round, int* paidSales) {
    const QString at = QStringLiteral("after kill %1: ").arg(round);
    Database data(file("data.db"));
    Database master(file("master.db"));
    QCOMPARE(integrity(data), QStringLiteral("ok"));
    QCOMPARE(integrity(master), QStringLiteral("ok"));
    const auto inData = salesIn(data);
    const auto inLedger = salesIn(master);
    int paid = 0;
    for (const auto& [uxid, s] : inData) {
        const QString sale = at + uxid + u' ';
        auto posted = inLedger.find(uxid);
        if (s.status == QStringLiteral("OK")) {
            ++paid;
            QVERIFY2(s.payments == 1 && s.cashflows == 1, qPrintable(sale + "paid without one payment and cash flow"));
            QVERIFY2(s.lines > 0 && s.paidLines == s.lines, qPrintable(sale + "paid with lines not closed"));
            QVERIFY2(posted != inLedger.end(), qPrintable(sale + "paid but not in the ledger"));
            const SaleRows& l = posted->second;
            QVERIFY2(l.status == QStringLiteral("OK"), qPrintable(sale + "ledger row status " + l.status));
            QVERIFY2(l.lines == s.lines && l.payments == 1 && l.cashflows == 1,
                     qPrintable(sale + "ledger rows incomplete or doubled"));
        } else {
            QVERIFY2(s.status == QStringLiteral("TEMP"), qPrintable(sale + "status " + s.status));
            QVERIFY2(s.payments == 0 && s.cashflows == 0 && s.paidLines == 0,
                     qPrintable(sale + "unpaid with payment rows"));
            QVERIFY2(posted == inLedger.end(), qPrintable(sale + "unpaid but in the ledger"));
        }
    }
    for (const auto& [uxid, l] : inLedger)
        QVERIFY2(inData.count(uxid), qPrintable(at + uxid + " in the ledger only"));
    *paidSales = paid;
}

void TestPaymentKill::killedAroundPayment() {
    // Kill points: from the Enter in the payment dialog on, in growing steps, so they fall before,
    // inside and after the commit, in the change dialog and after SELESAI; every third kill waits
    // for the second payment of its run.
    constexpr int kRounds = 30;
    int paidBefore = 0;
    for (int round = 0; round < kRounds; ++round) {
        const bool ledgerHeldRows = [&] {
            Database master(file("master.db"));
            return countRows(master, "table_transaction") > 0;
        }();
        settings().setText(key::onChange, "0");

        QProcess zema;
        QVERIFY2(startZema(zema), "Zema did not start");
        const QString ready = waitFor(zema, "READY");
        QVERIFY2(!ready.isEmpty(), "Zema did not report its start");
        // A ledger left with rows counts as pending as soon as the program starts.
        QCOMPARE(ready, QStringLiteral("READY ") + (ledgerHeldRows ? "1" : "0"));

        const int payments = round % 3 == 2 ? 2 : 1;
        for (int i = 0; i < payments; ++i)
            QVERIFY2(!waitFor(zema, "PAY").isEmpty(), "no payment reached");
        const int delayUs = (round * round * 40) % 25000; // 0 .. 25 ms, dense near the Enter
        if (delayUs > 0) QThread::usleep(ulong(delayUs));
        ::kill(pid_t(zema.processId()), SIGKILL);
        QVERIFY(zema.waitForFinished(30000));

        int paid = 0;
        checkFiles(round, &paid);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(paid >= paidBefore, "a paid sale went away");
        paidBefore = paid;
    }
    QVERIFY2(paidBefore > 0, "no payment ever committed");
}

QTEST_GUILESS_MAIN(TestPaymentKill)
#include "tst_payment_kill.moc"
