/*
 * Opens a pseudo-terminal pair and keeps a handle on the slave side, so the master stays readable
 * while the program closes and reopens the device; the non-blocking master is drained into a
 * buffer on demand.
 */
#include "pseudo_terminal.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace zema::test {

PseudoTerminal::PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("cannot make a pseudo-terminal");
    const char* name = ::ptsname(master_);
    if (!name) throw std::runtime_error("pseudo-terminal without a name");
    device_ = QString::fromLocal8Bit(name);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    hangUp();
}

bool PseudoTerminal::linkAs(const QString& linkPath) const {
    QFile::remove(linkPath);
    return QFile::link(device_, linkPath);
}

QByteArray PseudoTerminal::received() {
    char buf[4096];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            received_.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break; // EAGAIN: nothing more for now
    }
    return received_;
}

void PseudoTerminal::clear() {
    // Reads what is pending first, so bytes already sent are dropped too rather than showing up in
    // the next received().
    received();
    received_.clear();
}

void PseudoTerminal::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

} // namespace zema::test
