// Complete download of a large shop from the store server on 127.0.0.1: products, price levels
// and customers. How fast pages are saved (each page must fit well inside the one-second gap
// between pages), how long the requests take, and the client's memory peak. Beside it, in the
// same run, the same pages saved the naive way (data.db opened, one record saved in its own
// commit, closed, for every record): the ratio of the two holds while the machine's load moves
// the absolute times. The page timers' gaps are counted, not slept.
#include "tests/sync/store_server_process.h"

#include "bench/support/bench_support.h"

#include "sync/master_save.h"
#include "sync/server_client.h"

#include "storage/catalogue.h"
#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sys/resource.h>
#include <vector>

using namespace zema;
using namespace zema::bench;

namespace {

long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The server seeds products (a price level pair on every fourth); customers are added to its
// database here, as a shop with a customer card scheme has them.
void addCustomers(const QString& storeDb, int customers) {
    Database db(storeDb);
    Transaction tx(db);
    Statement ins = db.prepare(tables::customer().insertSql());
    for (int n = 1; n <= customers; ++n) {
        RowValues v(tables::customer());
        v.set("customer_uxid", QStringLiteral("CSB%1").arg(n, 8, 10, QLatin1Char('0')))
            .set("customer_code", QStringLiteral("MBR%1").arg(n, 6, 10, QLatin1Char('0')))
            .set("customer_realname", QStringLiteral("Pelanggan %1").arg(n))
            .set("customer_phone", QStringLiteral("0812%1").arg(n, 8, 10, QLatin1Char('0')))
            .set("customer_email", QStringLiteral("pelanggan%1@contoh.id").arg(n))
            .set("customer_address1", QStringLiteral("Jl. Contoh No. %1").arg(n % 300))
            .set("customer_address2", "Bandung")
            .set("customer_address3", "Jawa Barat")
            .set("customer_timestamp", qint64(1700000000));
        v.bindAll(ins);
        ins.execute();
    }
    tx.commit();
}

struct KindRun {
    MasterKind kind;
    const char* name;
    std::vector<double> saveMs, requestMs;
    qint64 saved = 0;
    std::vector<QJsonArray> sample; // the first pages, saved again the naive way
    qint64 sampleRecords = 0;
    double sampleSaveMs = 0, naiveMs = 0;
};

void (*naiveSave(MasterKind kind))(const QJsonObject&) {
    switch (kind) {
    case MasterKind::Product: return productSave;
    case MasterKind::Pack: return packSave;
    case MasterKind::Discount: return discountSave;
    case MasterKind::Level: return levelSave;
    case MasterKind::Customer: return customerSave;
    }
    return nullptr;
}

bool download(KindRun& run, const QString& token, int samplePages) {
    const MasterKindInfo& info = masterKind(run.kind);
    ServerClient client(info.endpoint);
    QString position = QStringLiteral("0");
    QElapsedTimer clock;
    for (;;) {
        clock.start();
        const ServerReply reply = client.post({{QStringLiteral("token"), token}, {info.pagingField, position}});
        run.requestMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        const auto items = reply.array(info.arrayKey);
        if (!reply.isOk() || !items) {
            std::fprintf(stderr, "unreadable %s page after %s\n", run.name, qPrintable(position));
            return false;
        }
        if (items->isEmpty()) break;
        clock.start();
        masterSavePage(run.kind, *items, position);
        run.saveMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        run.saved += items->size();
        if (int(run.sample.size()) < samplePages) {
            run.sample.push_back(*items);
            run.sampleRecords += items->size();
            run.sampleSaveMs += run.saveMs.back();
        }
    }
    return true;
}

// The sample pages again, one record per open, commit and close, into a fresh data.db.
void saveNaively(KindRun& run) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    {
        Database db(QStringLiteral("data.db"));
        createSchema(db);
    }
    const auto save = naiveSave(run.kind);
    QElapsedTimer clock;
    clock.start();
    for (const QJsonArray& page : run.sample)
        for (const QJsonValue& v : page)
            save(v.toObject());
    run.naiveMs = double(clock.nsecsElapsed()) / 1e6;
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int pageSize = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int customers = argc > 3 ? std::atoi(argv[3]) : 20000;
    // Every record in its own commit on disk would take an hour for the whole shop; the naive way
    // saves the first page of each kind (BENCH_NAIVE_PAGES), compared with the same pages.
    const int samplePages =
        qEnvironmentVariableIsSet("BENCH_NAIVE_PAGES") ? qEnvironmentVariableIntValue("BENCH_NAIVE_PAGES") : 1;

    QElapsedTimer seedClock;
    seedClock.start();
    test::StoreServerProcess server(
        {"--products", QString::number(products), "--page-size", QString::number(pageSize)});
    if (!server.start()) {
        std::fprintf(stderr, "store server did not start: %s\n", qPrintable(server.failure()));
        return 1;
    }
    addCustomers(server.dbFile(), customers);
    std::printf("server seeded with %d products and %d customers in %.1f s (not part of the figures)\n", products,
                customers, seedClock.elapsed() / 1000.0);
    test::TillFixture till;
    server.trustIn(till.path());
    setServerBaseUrlForTesting(server.baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    const QString token =
        login.post({{"username", test::StoreServerProcess::kUser}, {"password", test::StoreServerProcess::kPassword}})
            .text("token");
    const long rssBefore = peakRssKb();

    std::vector<KindRun> runs = {
        {MasterKind::Product, "products"}, {MasterKind::Level, "price levels"}, {MasterKind::Customer, "customers"}};
    for (KindRun& run : runs)
        if (!download(run, token, samplePages)) return 1;
    const long rssAfter = peakRssKb();
    for (KindRun& run : runs)
        saveNaively(run);

    Database db = till.data();
    std::printf("%-14s %8s %6s %12s %12s %12s %12s %14s\n", "kind", "records", "pages", "save ms", "page med ms",
                "page max ms", "records/s", "request ms/pg");
    qint64 allSaved = 0;
    double allSaveMs = 0, allSampleMs = 0, allNaiveMs = 0;
    qint64 allSample = 0;
    size_t pages = 0;
    for (const KindRun& run : runs) {
        const double total = std::accumulate(run.saveMs.begin(), run.saveMs.end(), 0.0);
        const double request = std::accumulate(run.requestMs.begin(), run.requestMs.end(), 0.0);
        std::vector<double> sorted = run.saveMs;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-14s %8lld %6zu %12.0f %12.1f %12.1f %12.0f %14.1f\n", run.name,
                    static_cast<long long>(run.saved), run.saveMs.size(), total, measure(run.saveMs).median,
                    sorted.empty() ? 0.0 : sorted.back(), double(run.saved) / (total / 1000.0),
                    request / double(run.requestMs.size()));
        allSaved += run.saved;
        allSaveMs += total;
        allSample += run.sampleRecords;
        allSampleMs += run.sampleSaveMs;
        allNaiveMs += run.naiveMs;
        pages += run.saveMs.size();
    }
    std::printf("tables hold: %d products, %d price levels, %d customers\n", test::countRows(db, "table_product"),
                test::countRows(db, "table_level"), test::countRows(db, "table_customer"));
    std::printf("page timer gaps (counted): %zu x 1000 ms = %zu s of waiting in the dialog\n", pages, pages);
    std::printf("client memory peak: %ld MB (before the download %ld MB)\n", rssAfter / 1024, rssBefore / 1024);
    std::printf("\nthe first %d page(s) of each kind saved both ways:\n", samplePages);
    std::printf("%-14s %8s %14s %14s %8s\n", "kind", "records", "page/s rec/s", "naive rec/s", "ratio");
    for (const KindRun& run : runs) {
        const double paged = double(run.sampleRecords) / (run.sampleSaveMs / 1000.0);
        const double naive = double(run.sampleRecords) / (run.naiveMs / 1000.0);
        std::printf("%-14s %8lld %14.0f %14.0f %8.1f\n", run.name, static_cast<long long>(run.sampleRecords), paged,
                    naive, paged / naive);
    }
    const double paged = double(allSample) / (allSampleMs / 1000.0), naive = double(allSample) / (allNaiveMs / 1000.0);
    std::printf("%-14s %8lld %14.0f %14.0f %8.1f\n", "all", static_cast<long long>(allSample), paged, naive,
                paged / naive);
    std::printf("whole download: %lld records saved at %.0f records/s\n\n", static_cast<long long>(allSaved),
                double(allSaved) / (allSaveMs / 1000.0));
    goal(QStringLiteral("download save, page transactions / one commit per record (records/s)"), paged / naive, "x",
         ">=", 10);
    return 0;
}
