// Several tills, one store, as a program: CTest runs three tills for a minute, bench/kill/
// multi_till.sh ten tills for half an hour.
//   zema_multi_till [--tills N] [--seconds S] [--refresh-ms MS] [--verbose] [--dialog-login]
// Prints the figures; exits 1 when a sale was dropped or merged or any other rule broke.
#include "multi_till.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <exception>

// Reads the command line into MultiTillOptions, checks the ranges, runs runMultiTill once and
// prints its figures on standard output. Exit code 2 means bad arguments or a set-up that threw, 1
// means the run finished with at least one line in faults, and 0 means the fault list was empty.
// The "other faults" figure is the length of faults less the four kinds that have their own
// counts.
int main(int argc, char** argv) {
    // Only when TMPDIR is unset: temporary files made through it then go to the memory-backed
    // /dev/shm, and programs started later inherit the variable.
    if (!qEnvironmentVariableIsSet("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    QCoreApplication app(argc, argv);
    zema::test::MultiTillOptions options;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // True only when another argument follows, so a number-taking flag at the very end falls
        // through to the usage message instead of reading past the list.
        const bool value = i + 1 < args.size();
        // toInt gives 0 for text that is not a number, so "--tills abc" yields 0 tills and the
        // range check below rejects it.
        if (args[i] == QStringLiteral("--tills") && value) options.tills = args[++i].toInt();
        else if (args[i] == QStringLiteral("--seconds") && value) options.seconds = args[++i].toInt();
        else if (args[i] == QStringLiteral("--refresh-ms") && value) options.refreshMs = args[++i].toInt();
        else if (args[i] == QStringLiteral("--verbose")) options.verbose = true;
        else if (args[i] == QStringLiteral("--dialog-login")) options.dialogLogin = true;
        else {
            std::fprintf(stderr, "usage: zema_multi_till [--tills N] [--seconds S] [--refresh-ms MS] [--verbose]\n");
            return 2;
        }
    }
    // Fewer than 2 s would leave no second half for the price change.
    if (options.tills < 1 || options.tills > 99 || options.seconds < 2 || options.refreshMs < 100) {
        std::fprintf(stderr, "zema_multi_till: 1-99 tills, at least 2 s, a refresh of at least 100 ms\n");
        return 2;
    }
    zema::test::MultiTillCounts c;
    try {
        c = zema::test::runMultiTill(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "multi-till run could not run: %s\n", e.what());
        return 2;
    }
    std::printf("tills %d, %d s of selling\n", c.tills, options.seconds);
    std::printf("sales paid %d (%s)\n", c.salesPaid, qPrintable(c.salesPerTill.join(QStringLiteral(", "))));
    std::printf("sales on the server %d (uploads taken %d)\n", c.salesOnServer, c.uploads);
    std::printf("sales dropped %d\n", c.salesDropped);
    std::printf("sales merged %d\n", c.salesMerged);
    std::printf("identifiers shared by two tills %d\n", c.identifiersShared);
    std::printf("invoice numbers repeated %d\n", c.numbersRepeated);
    // priceDelayMaxMs starts at -1, so a figure that was never set prints as -0.0 s.
    std::printf("price change reached the last till after %.1f s\n", c.priceDelayMaxMs / 1000.0);
    // Example: 5 faults, of which 2 are dropped and 1 is merged, prints 2 other faults.
    std::printf("other faults %lld\n", static_cast<long long>(c.faults.size() - c.salesDropped - c.salesMerged -
                                                              c.identifiersShared - c.numbersRepeated));
    return c.ok() ? 0 : 1;
}
