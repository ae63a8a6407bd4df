// Ledger upload of a large ledger to the store server on 127.0.0.1: snapshot, transfer and
// deletion times, and how long a cashier's payment into master.db waits while an upload runs
// (goal: never more than 50 ms; the time a payment spends waiting for the ledger's lock, which
// the machine's load does not move). Payments are posted from a second thread with its own
// connection, as the cashier program's payment would from its own process.
#include "tests/sync/ledger_rows.h"
#include "tests/sync/store_server_process.h"

#include "sync/ledger_upload.h"
#include "sync/server_client.h"

#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <thread>
#include <vector>

using namespace zema;

namespace {
double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// The upload's step a payment started in.
enum Phase { Snapshot, Transfer, Deletion, PhaseCount };
const char* const kPhaseNames[PhaseCount] = {"snapshot", "transfer", "deletion"};
std::atomic<int> currentPhase{Snapshot};

struct Payments {
    std::vector<double> durations;
    std::vector<double> lockWaits; // time spent waiting for master.db's lock
    std::vector<int> phases;
    int posted = 0;
};

// The payment connection's busy handler: polls every millisecond as the programs' connections
// do, and adds up how long the payment waited for the lock, whatever the machine's load.
struct LockWait {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    double closedMs = 0, openMs = 0;
    double total() const { return closedMs + openMs; }
    static int handler(void* self, int count) {
        auto* w = static_cast<LockWait*>(self);
        const auto now = Clock::now();
        if (count == 0) {
            w->closedMs += w->openMs;
            w->openMs = 0;
            w->start = now;
        }
        w->openMs = std::chrono::duration<double, std::milli>(now - w->start).count() + 1;
        if (now - w->start > std::chrono::milliseconds(Database::kBusyTimeoutMs)) return 0;
        sqlite3_sleep(1);
        return 1;
    }
};

// Posts a payment (one sale of `lines` lines) every `gapMs` until stop is set.
Payments postPayments(const QString& ledger, std::atomic<bool>& stop, const QString& prefix, int lines, int gapMs) {
    Payments p;
    Database master(ledger);
    LockWait wait;
    sqlite3_busy_handler(master.handle(), &LockWait::handler, &wait);
    while (!stop.load()) {
        QElapsedTimer t;
        t.start();
        wait = LockWait();
        p.phases.push_back(currentPhase.load());
        test::postLedgerSale(master, prefix + QString::number(p.posted++), lines);
        p.durations.push_back(ms(t));
        p.lockWaits.push_back(wait.total());
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    return p;
}

double pct(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(q * double(v.size() - 1))];
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sales = argc > 1 ? std::atoi(argv[1]) : 5000;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 5;

    test::StoreServerProcess server({"--products", "5"});
    if (!server.start()) {
        std::fprintf(stderr, "store server did not start: %s\n", qPrintable(server.failure()));
        return 1;
    }
    test::TillFixture till;
    server.trustIn(till.path());
    setServerBaseUrlForTesting(server.baseUrl());
    ServerClient login(QStringLiteral("account/account_login/"));
    const QString token =
        login.post({{"username", test::StoreServerProcess::kUser}, {"password", test::StoreServerProcess::kPassword}})
            .text("token");
    const QString ledger = till.file("master.db");
    auto fill = [&](const QString& prefix) {
        Database master(ledger);
        Transaction tx(master);
        for (int i = 0; i < sales; ++i)
            test::insertLedgerSale(master, prefix + QString::number(i), lines);
        tx.commit();
    };

    // 1. The three steps one by one, nobody else on the ledger.
    fill("A");
    std::printf("ledger: %d sales of %d lines, %lld KB\n", sales, lines,
                static_cast<long long>(QFileInfo(ledger).size() / 1024));
    QTemporaryDir dir;
    const QString snap = dir.filePath("master.db");
    QElapsedTimer t;
    t.start();
    ledgerSnapshot(ledger, snap);
    const double snapshotMs = ms(t);
    FileUploader uploader;
    QEventLoop loop;
    ServerReply reply;
    QObject::connect(&uploader, &FileUploader::finished, &loop, [&](const ServerReply& r, const QString&) {
        reply = r;
        loop.quit();
    });
    t.start();
    uploader.start(token, snap);
    loop.exec();
    const double transferMs = ms(t);
    t.start();
    const LedgerDeletion d = ledgerDeleteHeld(ledger, snap);
    const double deleteMs = ms(t);
    std::printf("snapshot (VACUUM INTO + integrity_check): %.1f ms\n", snapshotMs);
    std::printf("transfer (TLS, server import):           %.1f ms  (%s)\n", transferMs,
                qPrintable(reply.text("message")));
    std::printf("deletion of the held rows:               %.1f ms  (%d sales, %d rows left)\n", deleteMs,
                d.salesDeleted, d.rowsLeft);

    // 2. Payments without an upload: the baseline.
    std::atomic<bool> stop{false};
    Payments base;
    {
        std::thread th([&] { base = postPayments(ledger, stop, "BASE", lines, 10); });
        QThread::msleep(1500);
        stop = true;
        th.join();
    }
    // 3. Payments while a whole upload of a fresh ledger of the same size runs.
    fill("B");
    stop = false;
    Payments during;
    std::thread th([&] { during = postPayments(ledger, stop, "PAY", lines, 10); });
    // The upload's three steps as LedgerUpload runs them, each marked for the payments.
    QTemporaryDir dir2;
    const QString snap2 = dir2.filePath("master.db");
    t.start();
    currentPhase = Snapshot;
    ledgerSnapshot(ledger, snap2);
    currentPhase = Transfer;
    uploader.start(token, snap2);
    loop.exec();
    currentPhase = Deletion;
    const LedgerDeletion d2 = ledgerDeleteHeld(ledger, snap2);
    const double wholeMs = ms(t);
    stop = true;
    th.join();
    const double baseMedian = pct(base.durations, 0.5);
    std::printf("whole upload while paying:               %.1f ms  (%s, %d sales deleted, %d rows left)\n", wholeMs,
                qPrintable(reply.text("status")), d2.salesDeleted, d2.rowsLeft);
    std::printf("payment without upload:  median %.1f ms, max %.1f ms (%zu payments)\n", baseMedian,
                pct(base.durations, 1.0), base.durations.size());
    std::printf("payment during upload:   median %.1f ms, p95 %.1f ms, max %.1f ms (%zu payments)\n",
                pct(during.durations, 0.5), pct(during.durations, 0.95), pct(during.durations, 1.0),
                during.durations.size());
    for (int ph = 0; ph < PhaseCount; ++ph) {
        std::vector<double> in, waits;
        for (size_t i = 0; i < during.durations.size(); ++i)
            if (during.phases[i] == ph) {
                in.push_back(during.durations[i]);
                waits.push_back(during.lockWaits[i]);
            }
        std::printf("  started in the %-9s median %.1f ms, max %.1f ms; lock wait max %.1f ms (%zu payments)\n",
                    kPhaseNames[ph], pct(in, 0.5), pct(in, 1.0), pct(waits, 1.0), in.size());
    }
    std::printf("lock wait without upload: max %.1f ms\n", pct(base.lockWaits, 1.0));
    const double wait = pct(during.lockWaits, 1.0);
    std::printf("longest wait on the upload (payment waiting for the ledger's lock): %.1f ms (goal: 50 ms)\n", wait);
    std::printf("goal upload_payment_wait: %.1f ms (goal 50 ms) %s\n", wait, wait <= 50 ? "met" : "missed");
    return 0;
}
