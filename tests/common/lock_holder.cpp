// Takes the single-instance lock and reports: "locked" (then waits for stdin to close) or "busy".
#include "common/instance_lock.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (!zema::acquireInstanceLock(QString::fromLocal8Bit(argv[1]))) {
        std::puts("busy");
        std::fflush(stdout);
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
