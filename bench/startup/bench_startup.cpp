// From the process start of the real Zema to its sales window shown with the open sale loaded,
// for a data.db of 100 000 products and a 200-line open sale, beside the same program's start on
// an empty data.db in the same run; then the resident memory of each after 10 s of idling.
// The window runs on the offscreen platform in a till folder copy whose ZEMA.ini holds a login,
// so no login dialog opens; the program is the benchmark's build of it (startup_probe.cpp), which
// prints "shown <lines>" once the window is up.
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
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zema;
using namespace zema::bench;

namespace {

const int kProducts =
    qEnvironmentVariableIsSet("BENCH_PRODUCTS") ? qEnvironmentVariableIntValue("BENCH_PRODUCTS") : 100000;
const int kLines = 200;
// BENCH_STARTS: starts per till (the median is reported); BENCH_IDLE_S: the idle time before
// the memory is read.
const int kStarts = qEnvironmentVariableIsSet("BENCH_STARTS") ? qEnvironmentVariableIntValue("BENCH_STARTS") : 5;
const int kIdleSeconds = qEnvironmentVariableIsSet("BENCH_IDLE_S") ? qEnvironmentVariableIntValue("BENCH_IDLE_S") : 10;

const QJsonObject kLogin{{"login_worker_type", "CASHIER"},    {"login_worker_uxid", "WRK000001"},
                         {"login_worker_realname", "Siti"},   {"login_cashbox_default", "KAS"},
                         {"login_store_name", "Toko Sumber"}, {"login_tax_enable", "1"},
                         {"login_tax_percent", "10"}};

// A copy of the built till folder with data.db holding `products` and an open sale of `lines`.
bool makeTill(const QString& till, int products, int lines) {
    if (!QDir().mkpath(till)) return false;
    if (!QFile::copy(QStringLiteral(ZEMA_STARTUP_PROBE), till + QStringLiteral("/Zema"))) return false;
    if (!QFile::copy(QStringLiteral(ZEMA_TILL_DIR "/database.db"), till + QStringLiteral("/database.db"))) return false;
    if (!QFile::copy(till + "/database.db", till + "/master.db")) return false;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(till);
    setAppFolderForTesting(till);
    {
        Database db(QStringLiteral("data.db"));
        createSchema(db);
        fillProducts(db, products);
    }
    Settings s;
    s.setScrambled(key::token, QStringLiteral("TOKEN"));
    s.setScrambled(key::loginDetail, asciiJson(kLogin));
    s.setText(key::updateTimestamp, QStringLiteral("1700000000"));
    bool ok = true;
    if (lines > 0) {
        SessionState state;
        SaleHost host;
        SaleOps ops(state, host);
        ops.settingsRead();
        for (int n = 0; n < lines; ++n)
            ops.cartAddProductCode(codeOf(n * 10 + (n % 10 == 0 ? 0 : 3)));
        ok = int(ops.screen().rows.size()) == lines;
    }
    setAppFolderForTesting(QString());
    QDir::setCurrent(previous);
    return ok;
}

long residentKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

struct Start {
    double ms = -1;
    int lines = -1;
    long idleKb = -1;
};

// One start of the till's program in a fresh runtime folder; with `idle`, the memory after it.
Start startOnce(const QString& till, const QString& runtime, bool idle) {
    Start r;
    QDir(runtime).removeRecursively();
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess zema;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    zema.setProcessEnvironment(env);
    zema.setWorkingDirectory(till);
    // The offscreen platform's warnings would bury the figures.
    zema.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    zema.start(till + QStringLiteral("/Zema"), {});
    QByteArray out;
    while (!out.contains('\n') && clock.elapsed() < 60000) {
        if (!zema.waitForReadyRead(1000) && zema.state() != QProcess::Running) break;
        out += zema.readAllStandardOutput();
    }
    if (out.startsWith("shown ")) {
        r.ms = double(clock.nsecsElapsed()) / 1e6;
        r.lines = out.mid(6).trimmed().toInt();
    }
    if (idle && r.ms >= 0) {
        QThread::sleep(kIdleSeconds);
        r.idleKb = residentKb(zema.processId());
    }
    zema.kill();
    zema.waitForFinished(30000);
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!QFile::exists(QStringLiteral(ZEMA_STARTUP_PROBE))) {
        std::fprintf(stderr, "no %s: build it first\n", ZEMA_STARTUP_PROBE);
        return 1;
    }
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty")), full = dir.filePath(QStringLiteral("full"));
    QElapsedTimer t;
    t.start();
    if (!makeTill(empty, 0, 0) || !makeTill(full, kProducts, kLines)) {
        std::fprintf(stderr, "could not prepare the till folders\n");
        return 1;
    }
    std::printf("till folders ready in %.1f s (%d products, open sale of %d lines; not part of the figures)\n",
                double(t.elapsed()) / 1000.0, kProducts, kLines);

    // The two tills take turns, so a change of the machine's load falls on both alike.
    std::vector<double> emptyMs, fullMs;
    for (int i = 0; i < kStarts; ++i) {
        for (const bool isFull : {false, true}) {
            const Start s = startOnce(isFull ? full : empty, dir.filePath(QStringLiteral("run")), false);
            if (s.ms < 0 || (isFull && s.lines != kLines)) {
                std::fprintf(stderr, "%s start failed (lines shown: %d)\n", isFull ? "full" : "empty", s.lines);
                return 1;
            }
            (isFull ? fullMs : emptyMs).push_back(s.ms);
        }
    }
    const Start emptyIdle = startOnce(empty, dir.filePath(QStringLiteral("run")), true);
    const Start fullIdle = startOnce(full, dir.filePath(QStringLiteral("run")), true);
    const Figures e = measure(emptyMs), f = measure(fullMs);
    const double emptyMax = *std::max_element(emptyMs.begin(), emptyMs.end());
    const double fullMax = *std::max_element(fullMs.begin(), fullMs.end());

    std::printf("%-34s %12s %12s %16s\n", "data.db", "start med ms", "start max ms", "idle after MB");
    std::printf("%-34s %12.0f %12.0f %16.1f\n", "empty", e.median, emptyMax, emptyIdle.idleKb / 1024.0);
    const QString fullName = QStringLiteral("%1 products, %2-line sale").arg(kProducts).arg(kLines);
    std::printf("%-34s %12.0f %12.0f %16.1f\n", qPrintable(fullName), f.median, fullMax, fullIdle.idleKb / 1024.0);
    std::printf("start ratio full / empty (median): %.2f\n", f.median / e.median);
    std::printf("idle memory ratio full / empty:    %.2f\n", double(fullIdle.idleKb) / double(emptyIdle.idleKb));

    goal(QStringLiteral("start to window with the open sale (median, %1)").arg(fullName), f.median / 1000.0, " s",
         "<=", 1);
    goal(QStringLiteral("idle memory after %1 s (%2)").arg(kIdleSeconds).arg(fullName), fullIdle.idleKb / 1024.0, " MB",
         "<", 80);
    return 0;
}
