// The whole scan cycle (settings read, lookup, insert or raise, recompute, reload of the list)
// against a data.db of 100 000 products, for carts of 1, 50 and 200 lines; one line in ten is a
// package of three items. Prints median and 99th percentile per scan.
#include "register/sale_ops.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/helpers.h"
#include "common/json_read.h"
#include "common/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zema;

namespace {

// BENCH_PRODUCTS and BENCH_SCANS shrink a run for a profiler (instruction counts hardly depend
// on the table size); the figures to report come from the defaults.
const int kProducts = qEnvironmentVariableIsSet("BENCH_PRODUCTS") ? qEnvironmentVariableIntValue("BENCH_PRODUCTS")
                                                                  : 100000;
const int kScansPerSize = qEnvironmentVariableIsSet("BENCH_SCANS") ? qEnvironmentVariableIntValue("BENCH_SCANS") : 300;

QString codeOf(int i) { return QStringLiteral("BRG%1").arg(i, 6, 10, QLatin1Char('0')); }
bool isPackage(int i) { return i % 10 == 0; }

void fillProducts(Database& db) {
    Transaction tx(db);
    Statement ins = db.prepare(tables::product().insertSql());
    for (int i = 0; i < kProducts; ++i) {
        RowValues v(tables::product());
        v.set("product_type", isPackage(i) ? "PACK" : "ITEM")
            .set("product_uxid", QStringLiteral("PRD%1").arg(i))
            .set("product_code", codeOf(i))
            .set("product_name", QStringLiteral("Barang nomor %1").arg(i))
            .set("product_unit", "PCS")
            .set("product_weight", 100.0)
            .set("product_base_price", 1000.0 + i % 500)
            .set("product_sale_price", 1500.0 + i % 700)
            .set("product_discount_type", i % 3 ? "PERCENTAGE" : "MONEY")
            .set("product_discount_value", double(i % 4) * 5)
            .set("product_visible_in_sales", "1");
        v.bindAll(ins);
        ins.execute();
        if (isPackage(i)) {
            for (int k = 1; k <= 3; ++k) {
                RowValues p(tables::pack());
                p.set("pack_uxid", QStringLiteral("PCK%1-%2").arg(i).arg(k))
                    .set("pack_product_uxid", QStringLiteral("PRD%1").arg(i))
                    .set("pack_item_product_uxid", QStringLiteral("PRD%1").arg(i + k))
                    .set("pack_item_product_name", QStringLiteral("Isi %1").arg(k))
                    .set("pack_item_product_amount", double(k));
                p.insert(db);
            }
        }
    }
    tx.commit();
}

struct Figures {
    double median, p99;
};

Figures measure(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99)};
}

// One suite in a fresh till folder. journalMode "DELETE" is the file as the template ships it;
// "WAL" shows what the journal mode alone would change.
int runSuite(const char* journalMode, bool phases) {
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    setAppFolderForTesting(dir.path());
    {
        Database db(QStringLiteral("data.db"));
        createSchema(db);
        db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(QLatin1String(journalMode)));
        QElapsedTimer t;
        t.start();
        fillProducts(db);
        std::printf("\njournal %s: data.db with %d products ready in %.1f s\n", journalMode, kProducts,
                    double(t.elapsed()) / 1000.0);
        // What one small commit costs on this disk right now: the floor under every figure below.
        db.exec(QStringLiteral("CREATE TABLE bench_probe (v INTEGER)"));
        std::vector<double> commit;
        for (int i = 0; i < 50; ++i) {
            t.start();
            db.exec(QStringLiteral("INSERT INTO bench_probe VALUES (1)"));
            commit.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        db.exec(QStringLiteral("DROP TABLE bench_probe"));
        std::printf("one-row commit: median %.3f ms\n", measure(commit).median);
    }
    const QJsonObject login{{"login_worker_type", "CASHIER"},
                            {"login_worker_uxid", "WRK1"},
                            {"login_worker_realname", "Kasir"},
                            {"login_tax_enable", "1"},
                            {"login_tax_percent", "10"}};
    Settings s;
    s.setScrambled(key::token, QStringLiteral("TOKEN"));
    s.setScrambled(key::loginDetail, asciiJson(login));
    s.setText(key::updateTimestamp, QStringLiteral("1700000000"));

    // Every scan comes a second after the one before, as at a till: each recompute then has new
    // time fields to write on every line.
    const QDateTime start(QDate(2024, 3, 5), QTime(8, 0, 0));
    qint64 second = 0;
    setClockForTesting([&] { return start.addSecs(second); });

    SessionState state;
    SaleHost host;
    SaleOps ops(state, host);
    ops.settingsRead();

    std::printf("%-12s %-12s %12s %12s\n", "cart lines", "scan", "median ms", "p99 ms");
    // BENCH_SIZES="200" picks cart sizes (for profiling one size); default 1, 50 and 200.
    std::vector<int> sizes = {1, 50, 200};
    if (qEnvironmentVariableIsSet("BENCH_SIZES")) {
        sizes.clear();
        for (const QString& n : qEnvironmentVariable("BENCH_SIZES").split(u',')) sizes.push_back(n.toInt());
    }
    for (int lines : sizes) {
        ops.transactionNew();
        // Distinct products spread over the table; every tenth line a package of three items.
        std::vector<QString> codes;
        for (int n = 0; n < lines; ++n)
            codes.push_back(codeOf(n * 10 + (n % 10 == 0 ? 0 : 3)));
        for (const QString& c : codes)
            ops.cartAddProductCode(c);
        if (int(ops.screen().rows.size()) != lines) {
            std::fprintf(stderr, "cart has %d lines, expected %d\n", int(ops.screen().rows.size()), lines);
            return 1;
        }
        QElapsedTimer t;
        std::vector<double> raise;
        for (int i = 0; i < kScansPerSize; ++i) {
            ++second;
            t.start();
            ops.cartAddProductCode(codes[size_t(i) % codes.size()]);
            raise.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const Figures f = measure(raise);
        std::printf("%-12d %-12s %12.3f %12.3f\n", lines, "raise", f.median, f.p99);

        // A new line at this size: scan a product not in the cart, then take the line off again.
        std::vector<double> add;
        for (int i = 0; i < 50; ++i) {
            const QString code = codeOf(kProducts - 1 - i);
            ++second;
            t.start();
            ops.cartAddProductCode(code);
            add.push_back(double(t.nsecsElapsed()) / 1e6);
            Database db(QStringLiteral("data.db"));
            Statement st = db.prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_product_code = ?"));
            st.bindText(1, code);
            st.execute();
        }
        const Figures g = measure(add);
        std::printf("%-12d %-12s %12.3f %12.3f\n", lines, "new line", g.median, g.p99);

        if (phases) {
            const std::pair<const char*, std::function<void()>> parts[] = {
                {"settingsRead", [&] { ops.settingsRead(); }},
                {"refresh", [&] { ops.transactionRefresh(); }},
                {"load", [&] { ops.transactionLoad(); }}};
            for (const auto& [name, fn] : parts) {
                std::vector<double> v;
                for (int i = 0; i < 50; ++i) {
                    ++second;
                    t.start();
                    fn();
                    v.push_back(double(t.nsecsElapsed()) / 1e6);
                }
                std::printf("    %-20s %8.3f\n", name, measure(v).median);
            }
        }
    }
    setClockForTesting({});
    setAppFolderForTesting(QString());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // PHASES=1 also prints the parts of a scan: settingsRead, refresh, load.
    const bool phases = qEnvironmentVariableIsSet("PHASES");
    if (int rc = runSuite("DELETE", phases)) return rc;
    if (!qEnvironmentVariableIsSet("BENCH_SIZES"))
        if (int rc = runSuite("WAL", phases)) return rc;
    return 0;
}
