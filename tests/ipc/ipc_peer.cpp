// A second process on the message channel, driven line by line on its standard input:
//   text WORD | block TYPE HEX | seq N | members | leave | raw PATH HEX | quit
// It prints "joined PID" once joined (or "refused TEXT"), "recv TYPE HEX PID" for every message,
// "sent N" after each send and "members N" on request.
// With --uid N --target PATH it instead acts as another user: it connects to PATH while still
// privileged, drops to uid N, sends "EXIT" on that connection and by name, prints the results
// and ends.
#include "ipc/channel.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using zema::ipc::MessageChannel;

namespace {

void say(const QByteArray& line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool address(const QByteArray& path, sockaddr_un& a) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof a.sun_path)) return false;
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int actAsOtherUser(uid_t uid, const QByteArray& target) {
    sockaddr_un a;
    if (!address(target, a)) return 2;
    const int connected = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    const int loose = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (::connect(connected, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 3;
    if (::setgid(uid) != 0 || ::setuid(uid) != 0) return 4;
    QByteArray datagram("ZIPC\0\0\0\0EXIT", 12);
    const bool viaConnection = ::send(connected, datagram.constData(), size_t(datagram.size()), 0) >= 0;
    say("connected-send " + QByteArray(viaConnection ? "ok" : std::strerror(errno)));
    const bool byName = ::sendto(loose, datagram.constData(), size_t(datagram.size()), 0,
                                 reinterpret_cast<sockaddr*>(&a), sizeof a) >= 0;
    say("named-send " + QByteArray(byName ? "ok" : std::strerror(errno)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int uidAt = args.indexOf(QStringLiteral("--uid"));
    if (uidAt > 0) return actAsOtherUser(uid_t(args.value(uidAt + 1).toUInt()), args.value(uidAt + 3).toLocal8Bit());

    // ipc_peer RUNTIME_FOLDER PORT
    MessageChannel channel;
    if (!channel.join(args.value(2), args.value(1))) {
        say("refused " + channel.errorText().toUtf8());
        return 1;
    }
    QObject::connect(&channel, &MessageChannel::received, [](qint64 pid, const QByteArray& block, int type) {
        say("recv " + QByteArray::number(type) + ' ' + (block.isEmpty() ? QByteArray("-") : block.toHex()) + ' ' +
            QByteArray::number(pid));
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[65536];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buf, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(eol);
            pending.remove(0, eol + 1);
            const QList<QByteArray> w = line.split(' ');
            const QByteArray cmd = w.value(0);
            if (cmd == "text") {
                say("sent " + QByteArray::number(channel.sendText(QString::fromLatin1(line.mid(5)))));
            } else if (cmd == "block") {
                const QByteArray hex = w.value(2);
                say("sent " + QByteArray::number(channel.sendBlock(
                                  w.value(1).toInt(), hex == "-" ? QByteArray() : QByteArray::fromHex(hex))));
            } else if (cmd == "seq") {
                int delivered = 0;
                for (int i = 1; i <= w.value(1).toInt(); ++i)
                    delivered += channel.sendText(QString::number(i));
                say("sent " + QByteArray::number(delivered));
            } else if (cmd == "members") {
                say("members " + QByteArray::number(channel.memberCount()));
            } else if (cmd == "leave") {
                channel.leave();
                say("left");
            } else if (cmd == "raw") {
                sockaddr_un a;
                const int s = ::socket(AF_UNIX, SOCK_DGRAM, 0);
                const QByteArray data = QByteArray::fromHex(w.value(2));
                const bool ok = address(w.value(1), a) && ::sendto(s, data.constData(), size_t(data.size()), 0,
                                                                   reinterpret_cast<sockaddr*>(&a), sizeof a) >= 0;
                ::close(s);
                say(ok ? "raw ok" : "raw failed");
            } else if (cmd == "quit") {
                app.quit();
            }
        }
    });
    say("joined " + QByteArray::number(::getpid()));
    return app.exec();
}
