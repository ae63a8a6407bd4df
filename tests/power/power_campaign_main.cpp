// The power-cut campaign as a program: CTest runs a short one, bench/power/run.sh a long one.
//   zema_power_campaign [CUTS] [--seed N] [--verbose]
// First the small writers cut at every op in turn, then the real programs cut at random.
// Prints the counts; exits 1 when a case or the campaign broke a rule.
#include "power_cases.h"
#include "tests/kill/kill_campaign.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    zema::test::useTmpfsForTemporaryFiles();
    QCoreApplication app(argc, argv);
    zema::test::CampaignOptions options;
    // Defaults set before the arguments are read, so the arguments can then change them.
    options.power = true;
    options.kills = 100;
    if (!zema::test::readCampaignArguments(app.arguments().mid(1), options,
                                           "zema_power_campaign [CUTS] [--seed N] [--verbose]"))
        return 2;
    // A broken case makes the exit code 1, yet the campaign below still runs.
    bool ok = true;
    try {
        std::printf("cases (every op cut in turn):\n");
        for (const zema::test::PowerCaseCounts& c : zema::test::runPowerCases(options.verbose)) {
            std::printf("  %s: %d cuts, %d lost a write, %d broke a file: %s\n", qPrintable(c.what.name), c.cuts,
                        c.lost, c.broken, c.ok() ? "as expected" : "NOT AS EXPECTED");
            for (const QString& f : c.faults)
                std::printf("    %s\n", qPrintable(f));
            ok = ok && c.ok();
        }
        // Pushes the case results out before the long campaign, even when stdout is a buffered
        // pipe.
        std::fflush(stdout);
        const zema::test::CampaignCounts c = zema::test::runKillCampaign(options);
        // Printed so a failing run can be repeated with --seed.
        std::printf("seed %llu\n", static_cast<unsigned long long>(options.seed));
        std::printf("cuts %d (in Zema %d, in the service program %d, from outside %d)\n", c.kills, c.cutsInZema,
                    c.cutsInService, c.cutsFromOutside);
        std::printf("thrown away by the cuts: %d file contents, %d name changes\n", c.filesRolledBack, c.namesUndone);
        std::printf("sales paid %d, shown paid %d\n", c.salesPaid, c.salesSeenPaid);
        std::printf("sales on the server %d (uploads taken %d)\n", c.salesOnServer, c.uploads);
        std::printf("sales lost %d\n", c.salesLost);
        std::printf("sales shown paid and lost %d\n", c.salesSeenPaidLost);
        std::printf("sales doubled %d\n", c.salesDoubled);
        // Here the whole fault list counts; lost and doubled sales have their own lines above.
        std::printf("other faults %lld\n", static_cast<long long>(c.faults.size()));
        std::printf("left after cuts: %d upload snapshot folders, %d settings temp files\n", c.snapshotFoldersLeft,
                    c.settingsFilesLeft);
        std::printf("where the cuts fell:\n");
        // One line per cut place, its count first, in the container's key order.
        for (auto it = c.cutPlaces.begin(); it != c.cutPlaces.end(); ++it)
            std::printf("  %4d  %s\n", it.value(), qPrintable(it.key()));
        ok = ok && c.ok();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "power-cut campaign could not run: %s\n", e.what());
        return 2;
    }
    // 0 only when every case and the campaign held their rules.
    return ok ? 0 : 1;
}
