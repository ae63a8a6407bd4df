#pragma once
// The ipc_peer program as a second member of a port, driven from a test.
#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace zema::test {

class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts the peer on the port inside runtimeFolder and waits until it joined (or refused).
    bool start(const QString& runtimeFolder, const QString& port, const QStringList& extra = {});
    void command(const QByteArray& line);
    // Waits (generously) for the next output line starting with prefix, and takes it.
    QByteArray next(const QByteArray& prefix);
    // Every "recv" line so far, taken from the output.
    QList<QByteArray> received();
    qint64 pid() const { return pid_; }
    // Ends the peer and waits for it.
    void stop();

    static QString program();

private:
    void readLines();
    QProcess proc_;
    QList<QByteArray> lines_;
    QByteArray partial_;
    qint64 pid_ = 0;
};

// "recv TYPE HEX PID" as its parts.
struct PeerMessage {
    int type = -1;
    QByteArray block;
    qint64 pid = 0;
};
PeerMessage parseRecv(const QByteArray& line);

} // namespace zema::test
