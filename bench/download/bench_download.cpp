// Complete product download of a large catalogue from the store server on 127.0.0.1: how fast
// pages are saved (each page must fit well inside the one-second gap between pages), how long
// the requests take, and the client's memory peak. The page timers' gaps are counted, not slept.
#include "tests/sync/store_server_process.h"

#include "sync/master_save.h"
#include "sync/server_client.h"

#include "common/net.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace zema;

namespace {
long peakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int products = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int pageSize = argc > 2 ? std::atoi(argv[2]) : 1000;

    QElapsedTimer seedClock;
    seedClock.start();
    test::StoreServerProcess server({"--products", QString::number(products), "--page-size", QString::number(pageSize)});
    if (!server.start()) {
        std::fprintf(stderr, "store server did not start: %s\n", qPrintable(server.failure()));
        return 1;
    }
    std::printf("server seeded with %d products in %.1f s (not part of the figures)\n", products,
                seedClock.elapsed() / 1000.0);
    test::TillFixture till;
    server.trustIn(till.path());
    setServerBaseUrlForTesting(server.baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    const QString token = login.post({{"username", test::StoreServerProcess::kUser},
                                      {"password", test::StoreServerProcess::kPassword}})
                              .text("token");
    const long rssBefore = peakRssKb();

    const MasterKindInfo& info = masterKind(MasterKind::Product);
    ServerClient client(info.endpoint);
    QString position = QStringLiteral("0");
    std::vector<double> saveMs, requestMs;
    qint64 saved = 0;
    QElapsedTimer clock;
    for (;;) {
        clock.start();
        const ServerReply reply = client.post({{QStringLiteral("token"), token}, {info.pagingField, position}});
        requestMs.push_back(clock.nsecsElapsed() / 1e6);
        const auto items = reply.array(info.arrayKey);
        if (!reply.isOk() || !items) {
            std::fprintf(stderr, "unreadable page after %s\n", qPrintable(position));
            return 1;
        }
        if (items->isEmpty()) break;
        clock.start();
        masterSavePage(MasterKind::Product, *items, position);
        saveMs.push_back(clock.nsecsElapsed() / 1e6);
        saved += items->size();
    }
    const double totalSave = std::accumulate(saveMs.begin(), saveMs.end(), 0.0);
    const double totalRequest = std::accumulate(requestMs.begin(), requestMs.end(), 0.0);
    std::vector<double> sorted = saveMs;
    std::sort(sorted.begin(), sorted.end());
    const auto pct = [&](double p) { return sorted.empty() ? 0.0 : sorted[size_t(p * double(sorted.size() - 1))]; };
    Database db = till.data();
    std::printf("products saved:            %lld (table holds %d)\n", static_cast<long long>(saved),
                test::countRows(db, "table_product"));
    std::printf("pages of %d:              %zu\n", pageSize, saveMs.size());
    std::printf("save time total:           %.0f ms  -> %.0f records/s\n", totalSave, saved / (totalSave / 1000.0));
    std::printf("save time per page:        median %.1f ms, p95 %.1f ms, max %.1f ms (budget: 1000 ms gap)\n",
                pct(0.5), pct(0.95), sorted.empty() ? 0.0 : sorted.back());
    std::printf("request time (TLS, JSON):  total %.0f ms, mean %.1f ms per page\n", totalRequest,
                totalRequest / double(requestMs.size()));
    std::printf("page timer gaps (counted): %zu x 1000 ms = %zu s of waiting in the dialog\n", saveMs.size(),
                saveMs.size());
    std::printf("client memory peak:        %ld MB (before the download %ld MB)\n", peakRssKb() / 1024,
                rssBefore / 1024);
    return 0;
}
