// Time from send to receive between two processes on the message channel, on the receiver's UI
// thread, with and without sockets of dead processes in the folder.
//   bench_ipc [benchmark options]
// The second process is this program started with --echo: it answers every message with the
// moment (steady clock, shared by all processes) its handler saw it.
#include "ipc/channel.h"
#include "ipc/messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using zema::ipc::MessageChannel;

namespace {

qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray stamp(qint64 ns) {
    QByteArray b(8, '\0');
    qToLittleEndian<qint64>(ns, b.data());
    return b;
}

int echo(const QString& runtime) {
    MessageChannel channel;
    if (!channel.join(zema::ipc::kPort, runtime)) return 1;
    QObject::connect(&channel, &MessageChannel::received, [&](qint64, const QByteArray& block, int type) {
        const qint64 seen = nowNs();
        if (type == 99) QCoreApplication::quit();
        channel.sendBlock(type, block.left(8) + stamp(seen));
    });
    std::printf("joined\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

void makeStaleSockets(const QString& folder, int count, int round) {
    for (int i = 0; i < count; ++i) {
        const QByteArray p = QFile::encodeName(folder + QStringLiteral("/%1-%2.sock").arg(900000 + i).arg(round));
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(fd);
    }
}

// The measuring member and its echoing peer.
struct Pair {
    QTemporaryDir runtime;
    MessageChannel channel;
    QProcess peer;
    qint64 seenAt = 0;
    bool answered = false;

    Pair() {
        channel.join(zema::ipc::kPort, runtime.path());
        QObject::connect(&channel, &MessageChannel::received, [this](qint64, const QByteArray& block, int) {
            seenAt = qFromLittleEndian<qint64>(block.constData() + 8);
            answered = true;
        });
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QCoreApplication::applicationFilePath(), {"--echo", runtime.path()});
        peer.waitForReadyRead(30000);
    }
    ~Pair() {
        channel.sendBlock(99, stamp(0));
        peer.waitForFinished(30000);
    }
    // One-way time of one message, in nanoseconds; -1 when no answer came.
    qint64 roundTrip(qint64* sendCallNs = nullptr) {
        answered = false;
        const qint64 sentAt = nowNs();
        channel.sendBlock(0, stamp(sentAt));
        if (sendCallNs) *sendCallNs = nowNs() - sentAt;
        QDeadlineTimer deadline(10000);
        while (!answered && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return answered ? seenAt - sentAt : -1;
    }
};

void report(benchmark::State& state, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us.empty() ? 0.0 : us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p90_us"] = at(0.9);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.empty() ? 0.0 : us.back();
}

// Send to receive, one message at a time.
void BM_SendToReceive(benchmark::State& state) {
    Pair pair;
    std::vector<double> us;
    for (auto _ : state) {
        const qint64 ns = pair.roundTrip();
        if (ns < 0) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        us.push_back(double(ns) / 1e3);
    }
    report(state, us);
}

// The send call itself and the time to the receiver when 50 sockets of dead processes lie in the
// folder (made again before every message, so every send meets all 50).
void BM_SendWithStaleSockets(benchmark::State& state) {
    Pair pair;
    std::vector<double> us, callUs;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        makeStaleSockets(pair.channel.folder(), int(state.range(0)), round++);
        state.ResumeTiming();
        qint64 call = 0;
        const qint64 ns = pair.roundTrip(&call);
        if (ns < 0) {
            state.SkipWithError("no answer");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9);
        us.push_back(double(ns) / 1e3);
        callUs.push_back(double(call) / 1e3);
    }
    report(state, us);
    std::sort(callUs.begin(), callUs.end());
    state.counters["send_call_median_us"] = callUs.empty() ? 0.0 : callUs[callUs.size() / 2];
}

} // namespace

BENCHMARK(BM_SendToReceive)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendWithStaleSockets)->Arg(0)->Arg(50)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--echo") == 0) return echo(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
