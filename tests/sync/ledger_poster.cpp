// Posts paid sales into a ledger file from its own process, as the cashier program does, until
// a stop file appears. Prints the uxid of every sale after its commit, one a line.
#include "ledger_rows.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: ledger_poster LEDGER STOPFILE PREFIX [PAUSE_MS]\n");
        return 2;
    }
    const QString ledger = QString::fromLocal8Bit(argv[1]);
    const QString stopFile = QString::fromLocal8Bit(argv[2]);
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const int pauseMs = argc > 4 ? std::atoi(argv[4]) : 2;
    zema::Database master(ledger);
    for (int n = 0; !QFile::exists(stopFile); ++n) {
        const QString uxid = prefix + QString::number(n);
        zema::test::postLedgerSale(master, uxid, 2);
        std::printf("%s\n", qPrintable(uxid));
        std::fflush(stdout);
        QThread::msleep(pauseMs);
    }
    return 0;
}
