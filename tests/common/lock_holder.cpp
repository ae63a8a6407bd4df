// Takes a program's till-folder lock and reports: "locked" (then waits for stdin to close, or
// with HOLD_MS set ends that long after), "running <holder>" (this account holds it) or
// "other <holder>".
// Arguments: NAME FOLDER [UID GID]: with UID and GID (as root) it runs as that account, with GID
// as its only group, as a cashier of the shop's group would.
#include "common/instance_lock.h"

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return 2;
    if (argc == 5) {
        const gid_t gid = gid_t(std::strtoul(argv[4], nullptr, 10));
        if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid_t(std::strtoul(argv[3], nullptr, 10))) != 0)
            return 3;
    }
    const zema::InstanceLock lock =
        zema::acquireInstanceLock(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    if (lock.start != zema::InstanceStart::Run) {
        std::printf("%s %s\n", lock.start == zema::InstanceStart::AlreadyRunning ? "running" : "other",
                    lock.holder.toLocal8Bit().constData());
        std::fflush(stdout);
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    if (const char* hold = std::getenv("HOLD_MS")) {
        ::usleep(useconds_t(std::strtoul(hold, nullptr, 10)) * 1000);
        return 0;
    }
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
