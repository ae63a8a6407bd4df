/*
 * Runs the ipc_peer program as a child process and turns its standard output into a queue of
 * lines. readLines splits raw output at newlines, next waits for and removes the first queued line
 * with a given prefix, and received drains every "recv" line at once. start must succeed before
 * command is used, and the destructor stops the peer.
 */
#include "peer_process.h"

#include <QDeadlineTimer>
#include <QTest>

namespace zema::test {

QString PeerProcess::program() { return QStringLiteral(IPC_PEER); }

PeerProcess::~PeerProcess() { stop(); }

bool PeerProcess::start(const QString& runtimeFolder, const QString& port, const QStringList& extra) {
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start(program(), QStringList{runtimeFolder, port} + extra);
    if (!proc_.waitForStarted(30000)) return false;
    // The empty prefix matches any line, so the first output decides: "joined PID" succeeds, while
    // "refused …" or a peer that ended fails.
    const QByteArray line = next(QByteArray());
    if (!line.startsWith("joined ")) return false;
    pid_ = line.mid(7).toLongLong();
    return true;
}

void PeerProcess::command(const QByteArray& line) {
    proc_.write(line + '\n');
    proc_.waitForBytesWritten(30000);
}

void PeerProcess::readLines() {
    partial_ += proc_.readAllStandardOutput();
    qsizetype eol;
    // Only complete lines are queued; a trailing fragment stays in partial_ until its newline
    // arrives.
    while ((eol = partial_.indexOf('\n')) >= 0) {
        lines_ << partial_.left(eol);
        partial_.remove(0, eol + 1);
    }
}

QByteArray PeerProcess::next(const QByteArray& prefix) {
    // The test's own channel keeps receiving while this waits.
    QDeadlineTimer deadline(30000);
    while (true) {
        // The state is read before the last readLines, so output written just before the peer
        // ended is still searched once.
        const bool ended = proc_.state() == QProcess::NotRunning;
        readLines();
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            // Earlier lines that do not match stay queued for later calls.
            if (lines_[i].startsWith(prefix)) return lines_.takeAt(i);
        }
        if (ended || deadline.hasExpired()) return QByteArray();
        proc_.waitForReadyRead(20);
        QCoreApplication::processEvents();
    }
}

QList<QByteArray> PeerProcess::received() {
    readLines();
    QList<QByteArray> out;
    for (qsizetype i = 0; i < lines_.size();) {
        // The index moves on only when nothing was taken, because takeAt shifts the remaining
        // lines down.
        if (lines_[i].startsWith("recv ")) out << lines_.takeAt(i);
        else ++i;
    }
    return out;
}

void PeerProcess::stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.closeWriteChannel(); // end of input ends the peer
    if (!proc_.waitForFinished(30000)) {
        proc_.kill();
        proc_.waitForFinished(30000);
    }
}

PeerMessage parseRecv(const QByteArray& line) {
    const QList<QByteArray> w = line.split(' ');
    PeerMessage m;
    // Anything but four words starting with "recv" gives the default, type -1; "recv 3 - 42" gives
    // type 3, an empty block and pid 42.
    if (w.size() != 4 || w[0] != "recv") return m;
    m.type = w[1].toInt();
    m.block = w[2] == "-" ? QByteArray() : QByteArray::fromHex(w[2]);
    m.pid = w[3].toLongLong();
    return m;
}

} // namespace zema::test
