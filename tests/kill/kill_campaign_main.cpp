// The kill campaign as a program: CTest runs a short one, bench/kill/run.sh a long one.
//   zema_kill_campaign [KILLS] [--seed N] [--verbose]
// Prints the counts; exits 1 when a sale was lost or doubled or any other rule broke.
#include "kill_campaign.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    zema::test::useTmpfsForTemporaryFiles();
    QCoreApplication app(argc, argv);
    zema::test::CampaignOptions options;
    if (!zema::test::readCampaignArguments(app.arguments().mid(1), options,
                                           "zema_kill_campaign [KILLS] [--seed N] [--verbose]"))
        return 2;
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
