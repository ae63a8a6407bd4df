// Writes one key of a settings file many times: a second process for the concurrency test.
#include "storage/settings.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <ini> <key-prefix> <keys> <rounds>\n", argv[0]);
        return 2;
    }
    zema::Settings s(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int keys = std::atoi(argv[3]);
    const int rounds = std::atoi(argv[4]);
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < keys; ++k)
            s.setText(prefix + QString::number(k), QString::number(r));
    return 0;
}
