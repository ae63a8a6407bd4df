// The kill campaign as a program: CTest runs a short one, bench/kill/run.sh a long one.
//   zema_kill_campaign [KILLS] [--seed N] [--verbose]
// Prints the counts; exits 1 when a sale was lost or doubled or any other rule broke.
#include "kill_campaign.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    // Kills lose no written page (the page cache outlives the process), so tmpfs shows the same
    // faults as a disk and keeps a thousand restarts quick.
    if (!qEnvironmentVariableIsSet("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    QCoreApplication app(argc, argv);
    zema::test::CampaignOptions options;
    options.seed = QRandomGenerator::system()->generate64() % 1000000000;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--seed") && i + 1 < args.size()) options.seed = args[++i].toULongLong();
        else if (args[i] == QStringLiteral("--verbose")) options.verbose = true;
        else if (args[i].toInt() > 0) options.kills = args[i].toInt();
        else {
            std::fprintf(stderr, "usage: zema_kill_campaign [KILLS] [--seed N] [--verbose]\n");
            return 2;
        }
    }
    zema::test::CampaignCounts c;
    try {
        c = zema::test::runKillCampaign(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kill campaign could not run: %s\n", e.what());
        return 2;
    }
    std::printf("seed %llu\n", static_cast<unsigned long long>(options.seed));
    std::printf("kills %d (Zema %d, service program %d, both %d)\n", c.kills, c.zemaKills, c.serviceKills, c.bothKills);
    std::printf("sales paid %d\n", c.salesPaid);
    std::printf("sales on the server %d (uploads taken %d)\n", c.salesOnServer, c.uploads);
    std::printf("sales lost %d\n", c.salesLost);
    std::printf("sales doubled %d\n", c.salesDoubled);
    std::printf("other faults %lld\n", static_cast<long long>(c.faults.size()));
    std::printf("left by kills: %d upload snapshot folders, %d settings temp files\n", c.snapshotFoldersLeft,
                c.settingsFilesLeft);
    return c.ok() ? 0 : 1;
}
