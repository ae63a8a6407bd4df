// The whole scan cycle (settings read, lookup, insert or raise, recompute, reload of the list)
// against a data.db of 100 000 products, for carts of 1, 50 and 200 lines; one line in ten is a
// package of three items. Prints median and 99th percentile per scan and, beside them, the bare
// statements one scan needs issued directly on the same file in the same run: the ratio of the
// two holds while the machine's load moves the absolute times. Then a chain's catalogue of
// 1 000 000 products, where the absolute times at 200 lines are what the cashier feels.
#include "register/sale_ops.h"

#include "bench/support/bench_support.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

using namespace zema;
using namespace zema::bench;

namespace {

// BENCH_PRODUCTS and BENCH_SCANS shrink a run for a profiler (instruction counts hardly depend
// on the table size); the figures to report come from the defaults.
const int kProducts =
    qEnvironmentVariableIsSet("BENCH_PRODUCTS") ? qEnvironmentVariableIntValue("BENCH_PRODUCTS") : 100000;
const int kScansPerSize = qEnvironmentVariableIsSet("BENCH_SCANS") ? qEnvironmentVariableIntValue("BENCH_SCANS") : 300;
// BENCH_CHAIN sets the chain's catalogue size; 0 leaves that suite out.
const int kChainProducts =
    qEnvironmentVariableIsSet("BENCH_CHAIN") ? qEnvironmentVariableIntValue("BENCH_CHAIN") : 1000000;

// The bare statements commit in the journal mode of the program's own writes.
Database openInMode(const QString& file) {
    Database db(file);
    db.exec(QStringLiteral("PRAGMA journal_mode = ") + Database::journalMode());
    return db;
}

// The statements one scan cannot do without, prepared once on one open connection of the same
// file: look up the code, find the sale's line of the product, insert it or raise its amount,
// the recompute's writes (the time fields copied onto every line, the scanned line's amounts,
// the sale's totals) and one commit. What the whole cycle costs beyond this is the price of its
// settings read, its checks, its reads for the recompute and its reload of the list.
class BareScan {
public:
    explicit BareScan(const QString& saleUxid)
        : db_(openInMode(QStringLiteral("data.db"))), sale_(saleUxid),
          lookup_(db_.prepare(QStringLiteral(
              "SELECT product_type, product_uxid, product_code, product_name, product_unit, product_weight, "
              "product_base_price, product_sale_price, product_discount_type, product_discount_value FROM "
              "table_product WHERE product_code = ? ORDER BY product_id DESC LIMIT 1"))),
          findLine_(db_.prepare(QStringLiteral(
              "SELECT cart_uxid, cart_amount FROM table_cart WHERE cart_group=\"TRS\" AND cart_product_uxid = ? "
              "AND cart_transaction_uxid = ? ORDER BY cart_id DESC LIMIT 1"))),
          raise_(db_.prepare(QStringLiteral("UPDATE table_cart SET cart_amount = ? WHERE cart_uxid = ?"))),
          insert_(db_.prepare(QStringLiteral(
              "INSERT INTO table_cart (cart_transaction_uxid, cart_group, cart_type, cart_flow, cart_uxid, "
              "cart_token, cart_product_type, cart_product_uxid, cart_product_code, cart_product_name, "
              "cart_product_unit, cart_product_weight, cart_product_base_price, cart_product_sale_price, "
              "cart_amount) VALUES (?, \"TRS\", \"SELL\", \"OUT\", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"))),
          times_(db_.prepare(
              QStringLiteral("UPDATE table_cart SET cart_hour = ?1, cart_day = ?2, cart_month = ?3, cart_year = ?4, "
                             "cart_timestamp = ?5 WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ?6"))),
          amounts_(db_.prepare(
              QStringLiteral("UPDATE table_cart SET cart_weight = ?, cart_base_value = ?, cart_sale_value = ?, "
                             "cart_discount_price_unit = ?, cart_discount_price_total = ?, cart_base_total = ?, "
                             "cart_sale_total = ?, cart_profit = ? WHERE cart_uxid = ?"))),
          totals_(db_.prepare(QStringLiteral(
              "UPDATE table_transaction SET transaction_weight = ?, transaction_value = ?, transaction_profit = ?, "
              "transaction_total = ?, transaction_timestamp = ? WHERE transaction_uxid = ?"))) {}

    // One scan of `code` at `timestamp`; returns the line's uxid.
    QString scan(const QString& code, qint64 timestamp) {
        db_.exec(QStringLiteral("BEGIN"));
        lookup_.bindText(1, code);
        if (!lookup_.step()) throw std::runtime_error("unknown code");
        const QString productUxid = lookup_.columnText(1);
        const double weight = lookup_.columnDouble(5), base = lookup_.columnDouble(6), price = lookup_.columnDouble(7);
        findLine_.bindText(1, productUxid).bindText(2, sale_);
        QString line;
        double amount = 1;
        if (findLine_.step()) {
            line = findLine_.columnText(0);
            amount = findLine_.columnDouble(1) + 1;
            raise_.bindDouble(1, amount).bindText(2, line);
            raise_.execute();
        } else {
            line = QStringLiteral("BARE") + QString::number(++inserted_);
            insert_.bindText(1, sale_).bindText(2, line).bindText(3, line);
            for (int c = 0; c < 8; ++c)
                insert_.bindText(4 + c, lookup_.columnText(c));
            insert_.execute();
        }
        findLine_.reset();
        lookup_.reset();
        const QDateTime at = QDateTime::fromSecsSinceEpoch(timestamp);
        times_.bindText(1, QString::number(at.time().hour()))
            .bindText(2, QString::number(at.date().day()))
            .bindText(3, QString::number(at.date().month()))
            .bindText(4, QString::number(at.date().year()))
            .bindInt(5, timestamp)
            .bindText(6, sale_);
        times_.execute();
        amounts_.bindDouble(1, weight * amount)
            .bindDouble(2, base)
            .bindDouble(3, price)
            .bindDouble(4, 0)
            .bindDouble(5, 0)
            .bindDouble(6, base * amount)
            .bindDouble(7, price * amount)
            .bindDouble(8, (price - base) * amount)
            .bindText(9, line);
        amounts_.execute();
        totals_.bindDouble(1, weight * amount)
            .bindDouble(2, price * amount)
            .bindDouble(3, (price - base) * amount)
            .bindDouble(4, price * amount)
            .bindInt(5, timestamp)
            .bindText(6, sale_);
        totals_.execute();
        db_.exec(QStringLiteral("COMMIT"));
        return line;
    }

    void removeLine(const QString& line) {
        Statement st = db_.prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_uxid = ?"));
        st.bindText(1, line);
        st.execute();
    }

private:
    Database db_;
    QString sale_;
    Statement lookup_, findLine_, raise_, insert_, times_, amounts_, totals_;
    int inserted_ = 0;
};

// What a run leaves for the summary: the figures at the largest cart.
struct SuiteResult {
    int lines = 0;
    double commit = 0; // one-row commit, median ms
    Figures raise, bareRaise, add, bareAdd;
    Figures firstRaise; // the raise at the smallest cart
    int firstLines = 0;
};

void printRow(int lines, const char* scan, const Figures& cycle, const Figures& bare) {
    std::printf("%-8d %-10s %10.3f %10.3f %12.3f %12.3f %8.2f\n", lines, scan, cycle.median, cycle.p99, bare.median,
                bare.p99, cycle.median / bare.median);
}

// One suite in a fresh till folder, every write in journalMode: the program's own mode, or "WAL"
// to show what the journal mode alone would change.
int runSuite(const QString& journalMode, int products, bool phases, SuiteResult& result) {
    const QString modeInUse = Database::journalMode();
    Database::setJournalModeForTesting(journalMode);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    setAppFolderForTesting(dir.path());
    {
        Database db(QStringLiteral("data.db"));
        createSchema(db);
        db.exec(QStringLiteral("PRAGMA journal_mode=%1").arg(journalMode));
        QElapsedTimer t;
        t.start();
        fillProducts(db, products);
        std::printf("\njournal %s: data.db with %d products ready in %.1f s\n", qPrintable(journalMode), products,
                    double(t.elapsed()) / 1000.0);
        // What one small commit costs on this disk right now: the floor under every figure below.
        db.exec(QStringLiteral("CREATE TABLE bench_probe (v INTEGER)"));
        std::vector<double> commit;
        for (int i = 0; i < 50; ++i) {
            t.start();
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO bench_probe VALUES (1)"));
            tx.commit();
            commit.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        db.exec(QStringLiteral("DROP TABLE bench_probe"));
        result.commit = measure(commit).median;
        std::printf("one-row commit: median %.3f ms\n", result.commit);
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

    std::printf("%-8s %-10s %10s %10s %12s %12s %8s\n", "lines", "scan", "median ms", "p99 ms", "bare med ms",
                "bare p99 ms", "ratio");
    // BENCH_SIZES="200" picks cart sizes (for profiling one size); default 1, 50 and 200.
    std::vector<int> sizes = {1, 50, 200};
    if (qEnvironmentVariableIsSet("BENCH_SIZES")) {
        sizes.clear();
        for (const QString& n : qEnvironmentVariable("BENCH_SIZES").split(u','))
            sizes.push_back(n.toInt());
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
        // The cycle and the bare statements take turns, scan by scan, so a change of the
        // machine's load falls on both alike.
        BareScan bare(state.transactionUxidOpen);
        std::vector<double> raise, bareRaise;
        for (int i = 0; i < kScansPerSize; ++i) {
            const QString& code = codes[size_t(i) % codes.size()];
            ++second;
            t.start();
            ops.cartAddProductCode(code);
            raise.push_back(double(t.nsecsElapsed()) / 1e6);
            ++second;
            t.start();
            bare.scan(code, start.addSecs(second).toSecsSinceEpoch());
            bareRaise.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const Figures f = measure(raise), fb = measure(bareRaise);
        printRow(lines, "raise", f, fb);

        // A new line at this size: scan a product not in the cart, then take the line off again.
        std::vector<double> add, bareAdd;
        for (int i = 0; i < 50; ++i) {
            const QString code = codeOf(products - 1 - i);
            ++second;
            t.start();
            ops.cartAddProductCode(code);
            add.push_back(double(t.nsecsElapsed()) / 1e6);
            {
                Database db(QStringLiteral("data.db"));
                Statement st = db.prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_product_code = ?"));
                st.bindText(1, code);
                st.execute();
            }
            ++second;
            t.start();
            const QString line = bare.scan(code, start.addSecs(second).toSecsSinceEpoch());
            bareAdd.push_back(double(t.nsecsElapsed()) / 1e6);
            bare.removeLine(line);
        }
        const Figures g = measure(add), gb = measure(bareAdd);
        printRow(lines, "new line", g, gb);
        const Figures first = result.firstLines ? result.firstRaise : f;
        const int firstLines = result.firstLines ? result.firstLines : lines;
        result = {lines, result.commit, f, fb, g, gb, first, firstLines};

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
    Database::setJournalModeForTesting(modeInUse);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // PHASES=1 also prints the parts of a scan: settingsRead, refresh, load.
    const bool phases = qEnvironmentVariableIsSet("PHASES");
    SuiteResult shop, wal, chain;
    const QString mode = Database::journalMode();
    if (int rc = runSuite(mode, kProducts, phases, shop)) return rc;
    if (!qEnvironmentVariableIsSet("BENCH_SIZES"))
        if (int rc = runSuite(QStringLiteral("WAL"), kProducts, phases, wal)) return rc;
    if (kChainProducts > 0)
        if (int rc = runSuite(mode, kChainProducts, phases, chain)) return rc;

    std::printf("\nfloor: one-row commit %.3f ms (journal %s), beside the %d-line scan's %.3f ms median\n", shop.commit,
                qPrintable(mode), shop.lines, shop.raise.median);
    goal(QStringLiteral("scan cycle / bare statements (median, %1 lines, %2 products)").arg(shop.lines).arg(kProducts),
         shop.raise.median / shop.bareRaise.median, "x", "<=", 3);
    // A scan costs the same at any size of the sale: against the smallest cart and the bare
    // statements, at the shop's and at the chain's catalogue.
    for (const auto& [r, products] : {std::pair{&shop, kProducts}, std::pair{&chain, kChainProducts}}) {
        if (products <= 0 || r->lines == r->firstLines) continue;
        goal(QStringLiteral("scan median %1 lines / %2 line(s) (%3 products)")
                 .arg(r->lines)
                 .arg(r->firstLines)
                 .arg(products),
             r->raise.median / r->firstRaise.median, "x", "<=", 1.3);
        goal(QStringLiteral("scan / bare statements, flat goal (median, %1 lines, %2 products)")
                 .arg(r->lines)
                 .arg(products),
             r->raise.median / r->bareRaise.median, "x", "<=", 2);
    }
    if (kChainProducts > 0) {
        const QString where = QStringLiteral("%1 lines, %2 products").arg(chain.lines).arg(kChainProducts);
        goal(QStringLiteral("scan median (%1)").arg(where), chain.raise.median, " ms", "<", 5);
        goal(QStringLiteral("scan p99 (%1)").arg(where), chain.raise.p99, " ms", "<", 15);
    }
    return 0;
}
