// Time from the cashier's Enter to a paid sale in the ledger, and the receipt layout.
#include "checkout/payment.h"
#include "devices/receipt_layout.h"

#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zema;

namespace {

const QJsonObject kLogin{{"login_worker_type", "CASHIER"},    {"login_worker_uxid", "WRK000001"},
                         {"login_worker_realname", "Siti"},   {"login_cashbox_default", "KAS"},
                         {"login_store_name", "Toko Sumber"}, {"login_receipt_footer1", "Terima kasih"}};

// A till folder with data.db and master.db, made current for the benchmark's life.
struct Till {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    Till() {
        QDir::setCurrent(dir.path());
        for (const QString& f : {kDataDb, kMasterDb}) {
            Database db(f);
            createSchema(db);
        }
    }
    ~Till() { QDir::setCurrent(previous); }
};

qint64 nextSecond = 1710497700;

void addSale(const QString& uxid, int lines) {
    Database db(kDataDb);
    Transaction tx(db);
    RowValues sale(tables::transaction());
    sale.set("transaction_type", "SELL")
        .set("transaction_uxid", uxid)
        .set("transaction_total", 150000.0)
        // Each sale its own second, as at a till: a payment's identifiers are drawn per till and
        // second, and a bench paying hundreds a second would run out of them.
        .set("transaction_timestamp", nextSecond++)
        .set("transaction_status", "TEMP");
    sale.insert(db);
    for (int i = 0; i < lines; ++i) {
        RowValues cart(tables::cart());
        cart.set("cart_transaction_uxid", uxid)
            .set("cart_group", "TRS")
            .set("cart_uxid", uxid + QString::number(i))
            .set("cart_product_name", "Produk nomor " + QString::number(i))
            .set("cart_amount", 2.0)
            .set("cart_product_sale_price", 3750.0)
            .set("cart_sale_total", 7500.0);
        cart.insert(db);
    }
    tx.commit();
}

// Payment writes plus the ledger copy, with `lines` cart rows, on files that keep growing.
void BM_PayAndPost(benchmark::State& state) {
    Till till;
    const QString login = asciiJson(kLogin);
    const int lines = int(state.range(0));
    // Earlier sales in the files, as on a till after a busy day.
    for (int i = 0; i < 300; ++i)
        addSale(QStringLiteral("TRS-OLD-%1").arg(i), 10);
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString uxid = QStringLiteral("TRS-BENCH-%1").arg(n++);
        addSale(uxid, lines);
        state.ResumeTiming();
        cashPaymentWrite(login, uxid, 200000); // the ledger copy commits with the payment
    }
}
BENCHMARK(BM_PayAndPost)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_ReceiptLayout(benchmark::State& state) {
    ReceiptSale sale;
    sale.uxid = "TRS1234561710497700";
    sale.total = 150000;
    sale.cashPay = 200000;
    sale.cashChange = 50000;
    std::vector<ReceiptLine> lines(size_t(state.range(0)));
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].productName = "Produk nomor " + QString::number(i);
        lines[i].productUnit = "PCS";
        lines[i].amount = 2;
        lines[i].salePrice = 3750;
        lines[i].saleTotal = 7500;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(spoolBytes(receiptLines(LoginRecord::fromJson(kLogin), sale, lines, 48)));
}
BENCHMARK(BM_ReceiptLayout)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
