// What a commit costs under each rollback journal mode (DELETE, TRUNCATE, PERSIST): a one-row
// commit on data.db (the disk's floor), a scan that raises a line of a 50-line sale, and a cash
// payment that commits data.db and the attached master.db together. The three tills take turns
// sample by sample, so a change of the machine's load falls on every mode alike. Ends with the
// mode in use against the fastest of the three.
#include "checkout/payment.h"
#include "register/sale_ops.h"

#include "bench/support/bench_support.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zema;
using namespace zema::bench;

namespace {

const int kProducts =
    qEnvironmentVariableIsSet("BENCH_PRODUCTS") ? qEnvironmentVariableIntValue("BENCH_PRODUCTS") : 20000;
const int kRounds = qEnvironmentVariableIsSet("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 150;
constexpr int kLines = 50;

const QJsonObject kLogin{{"login_worker_type", "CASHIER"},
                         {"login_worker_uxid", "WRK1"},
                         {"login_worker_realname", "Kasir"},
                         {"login_tax_enable", "1"},
                         {"login_tax_percent", "10"}};

struct Till {
    QString mode;
    QTemporaryDir dir;
    SessionState state;
    SaleHost host;
    std::unique_ptr<SaleOps> ops;
    std::vector<double> commit, scan, pay;
    int sales = 0;

    void enter() {
        QDir::setCurrent(dir.path());
        setAppFolderForTesting(dir.path());
        Database::setJournalModeForTesting(mode);
    }

    explicit Till(const QString& m) : mode(m) {
        enter();
        {
            Database db(kDataDb);
            createSchema(db);
            fillProducts(db, kProducts);
            db.exec(QStringLiteral("CREATE TABLE bench_probe (v INTEGER)"));
            Database master(kMasterDb);
            createSchema(master);
        }
        Settings s;
        s.setScrambled(key::token, QStringLiteral("TOKEN"));
        s.setScrambled(key::loginDetail, asciiJson(kLogin));
        s.setText(key::updateTimestamp, QStringLiteral("1700000000"));
        ops = std::make_unique<SaleOps>(state, host);
        ops->settingsRead();
        for (int n = 0; n < kLines; ++n)
            ops->cartAddProductCode(codeOf(n * 10 + 3));
    }

    // A sale of ten lines to pay, written outside the timing.
    QString unpaidSale() {
        const QString uxid = QStringLiteral("TRS-PAY-%1").arg(++sales);
        Database db(kDataDb);
        Transaction tx(db);
        RowValues sale(tables::transaction());
        sale.set("transaction_type", "SELL")
            .set("transaction_uxid", uxid)
            .set("transaction_total", 75000.0)
            // A sale's own second, as the till gives it: the payment's identifiers are drawn
            // per till and second, and a bench paying hundreds a second would run out of them.
            .set("transaction_timestamp", 1700000000.0 + sales)
            .set("transaction_status", "TEMP");
        sale.insert(db);
        for (int i = 0; i < 10; ++i) {
            RowValues cart(tables::cart());
            cart.set("cart_transaction_uxid", uxid)
                .set("cart_group", "TRS")
                .set("cart_uxid", uxid + QStringLiteral("-%1").arg(i))
                .set("cart_amount", 2.0)
                .set("cart_product_sale_price", 3750.0)
                .set("cart_sale_total", 7500.0);
            cart.insert(db);
        }
        tx.commit();
        return uxid;
    }

    void sample(int round) {
        enter();
        QElapsedTimer t;
        {
            Database db(kDataDb);
            t.start();
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO bench_probe VALUES (1)"));
            tx.commit();
            commit.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        t.start();
        ops->cartAddProductCode(codeOf((round % kLines) * 10 + 3));
        scan.push_back(double(t.nsecsElapsed()) / 1e6);

        const QString uxid = unpaidSale();
        const QString login = asciiJson(kLogin);
        t.start();
        if (!cashPaymentWrite(login, uxid, 100000)) throw std::runtime_error("payment not written");
        pay.push_back(double(t.nsecsElapsed()) / 1e6);
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString inUse = Database::journalMode();
    std::vector<std::unique_ptr<Till>> tills;
    for (const char* mode : {"DELETE", "TRUNCATE", "PERSIST"})
        tills.push_back(std::make_unique<Till>(QLatin1String(mode)));
    for (int r = 0; r < kRounds; ++r)
        for (size_t k = 0; k < tills.size(); ++k)
            tills[(size_t(r) + k) % tills.size()]->sample(r); // each mode goes first in turn
    Database::setJournalModeForTesting(inUse);
    setAppFolderForTesting(QString());

    std::printf("%d products, %d-line sale, %d samples per mode\n", kProducts, kLines, kRounds);
    std::printf("%-9s %14s %12s %10s %14s %10s\n", "journal", "1-row commit", "scan median", "scan p99",
                "payment median", "pay p99");
    double best = 0, current = 0;
    QString bestMode;
    for (const auto& t : tills) {
        const Figures c = measure(t->commit), s = measure(t->scan), p = measure(t->pay);
        std::printf("%-9s %14.3f %12.3f %10.3f %14.3f %10.3f\n", qPrintable(t->mode), c.median, s.median, s.p99,
                    p.median, p.p99);
        const double cost = s.median + p.median;
        if (bestMode.isEmpty() || cost < best) best = cost, bestMode = t->mode;
        if (t->mode == inUse) current = cost;
    }
    std::printf("fastest for a scan and a payment: %s; in use: %s\n", qPrintable(bestMode), qPrintable(inUse));
    goal(QStringLiteral("commit: journal %1 in use / fastest mode %2 (scan + payment median)").arg(inUse, bestMode),
         current / best, "x", "<=", 1.05);
    return 0;
}
