// The search of the product and customer lists at a keystroke: from a changed search text to a
// filled list (query and rows), against a data.db of 1 000 000 products and 200 000 customers,
// for a one-letter, a common, a rare and a missing text and a whole code. Checks first that every
// list holds the rows, in the same order, as the plain text query. Prints median and 99th
// percentile per text, and the worst of them against the goals.
#include "register/lookups.h"
#include "register/ui/frm_lists.h"

#include "common/helpers.h"
#include "register/sales_window.h"
#include "storage/catalogue.h"
#include "storage/db.h"

#include "bench/support/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zema;

namespace {

const int kProducts =
    qEnvironmentVariableIsSet("BENCH_PRODUCTS") ? qEnvironmentVariableIntValue("BENCH_PRODUCTS") : 1000000;
const int kCustomers = kProducts / 5;
const int kRuns = qEnvironmentVariableIsSet("BENCH_RUNS") ? qEnvironmentVariableIntValue("BENCH_RUNS") : 200;

// Names as a shop has them: a few words recombined, so names repeat and many share a word.
const char* const kWords[] = {"Kopi", "Susu",  "Teh",   "Gula",   "Beras",  "Minyak",  "Sabun",
                              "Roti", "Mie",   "Kecap", "Saus",   "Sirup",  "Biskuit", "Coklat",
                              "Keju", "Telur", "Garam", "Tepung", "Sarden", "Deterjen"};
const char* const kKinds[] = {"Sachet", "Botol", "Kaleng", "Bungkus", "Dus", "Pouch", "Refill"};
const char* const kFirst[] = {"Budi", "Siti", "Agus", "Dewi", "Rina", "Joko", "Wati", "Andi", "Putri", "Hendra"};
const char* const kLast[] = {"Santoso", "Rahayu", "Wijaya", "Lestari", "Saputra", "Hidayat", "Kusuma", "Pratama"};

// Seven digits of i*7919 mod 10 000 000 follow "899": i = 1 gives "8990007919" and i = 2 gives
// "8990015838". The qint64 keeps i*7919 from overflowing int at a million products. Because 7919
// has no factor 2 or 5, every i below 10 000 000 gets its own code.
QString productCode(int i) { return QStringLiteral("899%1").arg(qint64(i) * 7919 % 10000000, 7, 10, QLatin1Char('0')); }

void fill(Database& db) {
    Transaction tx(db);
    Statement ins = db.prepare(tables::product().insertSql());
    for (int i = 0; i < kProducts; ++i) {
        RowValues v(tables::product());
        // The first word changes with every product, the second every 20, the kind every 400 and
        // the size (50 to 500 g) every 2800. So i = 0 is "Kopi Kopi Sachet 50g" and i = 21 is
        // "Susu Susu Sachet 50g"; the three strings fill %1 to %3 and the second arg fills %4.
        const QString name = QStringLiteral("%1 %2 %3 %4g")
                                 .arg(QLatin1String(kWords[i % 20]), QLatin1String(kWords[(i / 20) % 20]),
                                      QLatin1String(kKinds[(i / 400) % 7]))
                                 .arg(50 * (1 + (i / 2800) % 10));
        v.set("product_type", "ITEM")
            .set("product_uxid", QStringLiteral("PRD%1").arg(i, 7, 10, QLatin1Char('0')))
            .set("product_code", productCode(i))
            .set("product_name", name)
            .set("product_sale_price", 1500.0 + i % 700)
            .set("product_visible_in_sales", i % 10 == 9 ? "0" : "1");
        v.bindAll(ins);
        ins.execute();
    }
    Statement cus = db.prepare(tables::customer().insertSql());
    for (int i = 0; i < kCustomers; ++i) {
        RowValues v(tables::customer());
        // i*37 mod 100 000 repeats after 100 000 customers, so at 200 000 each code belongs to two
        // of them: "PLG00037" is both i = 1 and i = 100 001.
        v.set("customer_uxid", QStringLiteral("CUS%1").arg(i, 6, 10, QLatin1Char('0')))
            .set("customer_code", QStringLiteral("PLG%1").arg(i * 37 % 100000, 5, 10, QLatin1Char('0')))
            .set("customer_realname",
                 QStringLiteral("%1 %2").arg(QLatin1String(kFirst[i % 10]), QLatin1String(kLast[(i / 10) % 8])));
        v.bindAll(cus);
        cus.execute();
    }
    tx.commit();
}

// The statements as plain text with the search text joined in.
QString textQuery(bool product, const QString& t) {
    // The search text goes into each LIKE "%t%" as it stands, between double quotes. These
    // statements are the reference whose first 30 rows, in name order, the lists have to
    // reproduce.
    return product ? "SELECT product_code FROM table_product WHERE product_visible_in_sales = \"1\" AND (product_uxid "
                     "LIKE \"%" +
                         t + "%\" OR product_code LIKE \"%" + t + "%\" OR product_name LIKE \"%" + t +
                         "%\") ORDER BY product_name ASC LIMIT 30"
                   : "SELECT customer_uxid FROM table_customer WHERE customer_uxid LIKE \"%" + t +
                         "%\" OR customer_code LIKE \"%" + t + "%\" OR customer_realname LIKE \"%" + t +
                         "%\" ORDER BY customer_realname ASC LIMIT 30";
}

// A product row's key is compared with product_code and a customer row's key with customer_uxid.
// The lists must match in both rows and order for the result to be true.
bool sameAsText(Database& db, bool product, const QString& text) {
    Statement st = db.prepare(textQuery(product, text));
    QStringList expected;
    while (st.step())
        expected << st.columnText(0);
    QStringList got;
    for (const lookup::ListRow& r : product ? lookup::productRows(db, lookup::Search::of(text))
                                            : lookup::customerRows(db, lookup::Search::of(text)))
        got << r.key;
    return got == expected;
}

// Gives the list dialogs a SalesWindow whose every action does nothing and which holds its own
// SessionState, so they can be built without the real sales window.
struct NoWindow : SalesWindow {
    SessionState s;
    SessionState& state() override { return s; }
    void settingsRead() override {}
    void settingsOnChange(const QString&) override {}
    void transactionNew() override {}
    void transactionLoad() override {}
    void transactionRefresh() override {}
    void transactionRefreshIn(Database&) override {}
    void transactionOpen(const QString&) override {}
    void cartAddProductCode(const QString&) override {}
    void customerSet(const QString&) override {}
    void transactionPayBack() override {}
    void receiptPrint(const QString&, bool) override {}
    void dayClosePrint() override {}
    void unsentRefresh() override {}
    void exitApp() override {}
};

using bench::Figures;
using bench::measure;

// One keystroke's work, as the list window does it: the text changes, the list fills.
Figures keystrokes(DataListDialog& dlg, const QString& text, int* rows) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        {
            // The reset to "0" runs with signals blocked, so it fills no list and stays outside
            // the timing. Each timed setText is then a real change of text and sets off the
            // search.
            const QSignalBlocker block(dlg.edtSearch);
            dlg.edtSearch->setText(QStringLiteral("0"));
        }
        QElapsedTimer t;
        t.start();
        dlg.edtSearch->setText(text);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    *rows = dlg.lvData->topLevelItemCount();
    return measure(ms);
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is used unless a platform is already set, so the bench needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QElapsedTimer ready;
    ready.start();
    {
        // The database is closed when this block ends, before the check and the dialogs open their
        // own connections.
        Database db(QStringLiteral("data.db"));
        createSchema(db);
        fill(db);
    }
    std::printf("data.db with %d products and %d customers ready in %.1f s\n", kProducts, kCustomers,
                double(ready.elapsed()) / 1000);

    struct Case {
        bool product;
        const char* kind;
        QString text;
    };
    // The product code case is i = kProducts/3. At a million products that is i = 333 333, which
    // gives "8999664027". "CUS01234" matches the ten uxids CUS012340 to CUS012349.
    const std::vector<Case> cases = {{true, "one letter", "a"},
                                     {true, "common", "susu"},
                                     {true, "rare", "8990079"},
                                     {true, "none", "zzzz"},
                                     {true, "code", productCode(kProducts / 3)},
                                     {false, "one letter", "a"},
                                     {false, "common", "Budi"},
                                     {false, "rare", "CUS01234"},
                                     {false, "none", "zzzz"},
                                     {false, "code", QStringLiteral("PLG00037")}};
    {
        Database db(QStringLiteral("data.db"));
        // All cases are checked before anything is timed. The first mismatch ends the run with
        // code 1.
        for (const Case& c : cases)
            if (!sameAsText(db, c.product, c.text)) {
                std::fprintf(stderr, "rows differ from the text query: %s '%s'\n", c.product ? "products" : "customers",
                             qPrintable(c.text));
                return 1;
            }
    }
    std::printf("rows and order identical to the text query for every case\n\n");

    NoWindow main;
    frmDataProduct products(main);
    frmDataCustomer customers(main);
    std::printf("%-10s %-11s %-10s %6s %10s %10s\n", "list", "text", "", "rows", "median ms", "p99 ms");
    // The worst median and the worst p99 are tracked apart, so each may name a different case.
    Figures worst;
    QString worstMedian, worstP99;
    for (const Case& c : cases) {
        int rows = 0;
        // The cast to the common base gives both arms of the conditional one type.
        const Figures f = keystrokes(c.product ? static_cast<DataListDialog&>(products) : customers, c.text, &rows);
        const QString name = QStringLiteral("%1 %2").arg(c.product ? "products" : "customers", c.kind);
        std::printf("%-10s %-11s %-10s %6d %10.2f %10.2f\n", c.product ? "products" : "customers", c.kind,
                    qPrintable(c.text), rows, f.median, f.p99);
        // The comma operator stores the figure and the name of its case in one statement.
        if (f.median > worst.median) worst.median = f.median, worstMedian = name;
        if (f.p99 > worst.p99) worst.p99 = f.p99, worstP99 = name;
    }
    std::printf("\n");
    const QString where = QStringLiteral("%1 products, %2 customers").arg(kProducts).arg(kCustomers);
    bench::goal(QStringLiteral("search median, worst text (%1: %2)").arg(worstMedian, where), worst.median, " ms", "<",
                30);
    bench::goal(QStringLiteral("search p99, worst text (%1: %2)").arg(worstP99, where), worst.p99, " ms", "<", 60);

    // For comparison: the plain text query alone (no list filled), without the search indexes.
    Database db(QStringLiteral("data.db"));
    // The indexes are dropped only after the lists have been timed, because the lists use them.
    // Dropping them earlier would slow the figures checked against the goals.
    db.exec(QStringLiteral("DROP INDEX idx_table_product_search; DROP INDEX idx_table_customer_search"));
    std::printf("\nplain text query, query only, without the search indexes\n");
    for (const Case& c : cases) {
        std::vector<double> ms;
        // kRuns/40 runs, but never fewer than three: 200 runs give 5.
        for (int i = 0; i < std::max(3, kRuns / 40); ++i) {
            QElapsedTimer t;
            t.start();
            Statement st = db.prepare(textQuery(c.product, c.text));
            // Every row is stepped through and thrown away, so the whole query runs without any
            // list being filled.
            while (st.step()) {
            }
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const Figures f = measure(ms);
        std::printf("%-10s %-11s %-10s %6s %10.2f %10.2f\n", c.product ? "products" : "customers", c.kind,
                    qPrintable(c.text), "", f.median, f.p99);
    }
    return 0;
}
