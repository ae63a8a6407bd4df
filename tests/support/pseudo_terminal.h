#pragma once
// A pseudo-terminal standing in for a serial device: the program under test opens its device
// (directly or through a link named COMn in the till folder); the test reads what it wrote.
#include <QByteArray>
#include <QString>

namespace zema::test {

class PseudoTerminal {
public:
    // Throws std::runtime_error when the system has no pseudo-terminals left.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The device the program opens, e.g. /dev/pts/7.
    QString devicePath() const { return device_; }
    // Points a link at the device (an existing file or link of that name is replaced).
    bool linkAs(const QString& linkPath) const;

    // Every byte the program has written so far (reads what arrived since the last call).
    QByteArray received();
    // Forgets what was received.
    void clear();
    // Closes the device's other end, as when a display is unplugged.
    void hangUp();

private:
    int master_ = -1;
    int slave_ = -1; // held open, so the master never reads a hang-up while the program reopens
    QString device_;
    QByteArray received_;
};

} // namespace zema::test
