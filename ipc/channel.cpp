/*
 * Joins a per-port folder of Unix datagram sockets and exchanges messages with the other sockets
 * in it. join checks that the folder is private, binds a socket under a random name, turns on
 * sender credentials and a send timeout, and hooks readPending to a read notifier. sendBlock and
 * memberCount list the folder through forEachMember and remove sockets that refuse a connection
 * along the way. readPending drains the queue, closes any passed descriptors and drops datagrams
 * from other users, then emits received for each well-formed message. leave removes the socket's
 * name early, and close then skips that unlink.
 */
#include "channel.h"

#include "common/instance_lock.h"
#include "common/logging.h"
#include "messages.h"

#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zema::ipc {

namespace {

const QString kSocketSuffix = QStringLiteral(".sock");

// Converts a path into the file system's encoding for the system calls.
QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

// Fills a Unix socket address for path. It returns false when the path and its terminating zero do
// not fit in sun_path. The memset supplies that zero. length counts the path's bytes plus one, so
// a 40-byte path gives offsetof(sun_path) + 41.
bool makeAddress(const QString& path, sockaddr_un& address, socklen_t& length) {
    const QByteArray native = nativePath(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (native.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(native.size()) + 1);
    return true;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

} // namespace

// The checks run in order, so a non-directory is reported before its owner or mode is looked at.
// The 07777 mask keeps the setuid, setgid and sticky bits, so only exactly 0700 passes, and 0750
// or 01700 is OpenMode.
FolderState checkFolder(const QString& path) {
    struct stat st {};
    if (::lstat(nativePath(path).constData(), &st) != 0) return FolderState::Missing;
    if (!S_ISDIR(st.st_mode)) return FolderState::NotADirectory;
    if (st.st_uid != ::geteuid()) return FolderState::ForeignOwner;
    if ((st.st_mode & 07777) != 0700) return FolderState::OpenMode;
    return FolderState::Private;
}

MessageChannel::MessageChannel(QObject* parent) : QObject(parent) {}

MessageChannel::~MessageChannel() { close(); }

// Deletes the notifier before closing the descriptor it watches. The socket's name is unlinked
// only if leave() has not already removed it.
void MessageChannel::close() {
    delete notifier_;
    notifier_ = nullptr;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        if (!left_) ::unlink(nativePath(path_).constData());
    }
}

bool MessageChannel::join(const QString& port, const QString& runtimeFolder) {
    // A repeated join first drops the previous socket, so a channel holds at most one socket at a
    // time.
    close();
    left_ = false;
    error_.clear();
    const QString base = runtimeFolder.isEmpty() ? zema::runtimeFolder() : runtimeFolder;
    folder_ = base + u'/' + port;
    // Every failure leaves fd_ at -1, so isJoined() is false and sending or reading does nothing.
    auto fail = [this](const QString& text) {
        error_ = text;
        qCWarning(lcIpc) << "message channel not joined:" << text;
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return false;
    };

    if (checkFolder(folder_) == FolderState::Missing) {
        // Made here, so nobody else can have changed it between the two calls.
        if (::mkdir(nativePath(folder_).constData(), 0700) == 0) ::chmod(nativePath(folder_).constData(), 0700);
    }
    // The folder is checked again after it is made. Anything but Private is refused.
    switch (checkFolder(folder_)) {
    case FolderState::Private: break;
    case FolderState::Missing: return fail(QStringLiteral("cannot make the folder %1").arg(folder_));
    case FolderState::NotADirectory: return fail(QStringLiteral("%1 is not a folder").arg(folder_));
    case FolderState::ForeignOwner: return fail(QStringLiteral("%1 belongs to another user").arg(folder_));
    case FolderState::OpenMode: return fail(QStringLiteral("%1 is open to other users").arg(folder_));
    }

    // The name is the process id, a dash and a random 64-bit number as 16 zero-padded hex digits.
    const QString name =
        QStringLiteral("%1-%2").arg(::getpid()).arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    path_ = folder_ + u'/' + name + kSocketSuffix;
    sockaddr_un address;
    socklen_t length;
    if (!makeAddress(path_, address, length)) return fail(QStringLiteral("socket path too long: %1").arg(path_));

    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail(QStringLiteral("socket: %1").arg(errnoText()));
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return fail(QStringLiteral("bind %1: %2").arg(path_, errnoText()));
    // SO_PASSCRED makes the kernel attach the sender's credentials to each datagram received, and
    // readPending drops any datagram without them. With kSendWaitMs at 500, the send timeout set
    // below is 0 s and 500000 µs.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    // A blocking send that gives up: a member whose queue stays full cannot hang this program.
    timeval wait{kSendWaitMs / 1000, (kSendWaitMs % 1000) * 1000};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);

    // The notifier calls readPending from the event loop whenever datagrams are waiting.
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MessageChannel::readPending);
    return true;
}

void MessageChannel::leave() {
    // Does nothing unless the channel is joined and has not already left. Afterwards close() skips
    // the unlink.
    if (fd_ < 0 || left_) return;
    ::unlink(nativePath(path_).constData());
    left_ = true;
}

template <typename Visit> void MessageChannel::forEachMember(Visit visit) {
    DIR* dir = ::opendir(nativePath(folder_).constData());
    if (!dir) {
        qCWarning(lcIpc) << "cannot list" << folder_ << errnoText();
        return;
    }
    // This is the channel's own file name, skipped so a member never sends to itself.
    const QString own = path_.mid(folder_.size() + 1);
    std::vector<QString> members;
    while (const dirent* entry = ::readdir(dir)) {
        // DT_UNKNOWN is let through because some file systems do not report entry types.
        if (entry->d_type != DT_SOCK && entry->d_type != DT_UNKNOWN) continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == own || !name.endsWith(kSocketSuffix)) continue;
        members.push_back(folder_ + u'/' + name);
    }
    ::closedir(dir);
    // Names are collected and the directory closed before any visit, so visits that unlink stale
    // sockets never run in the middle of the listing.
    for (const QString& member : members)
        visit(member);
}

int MessageChannel::sendText(const QString& text) { return sendBlock(kTypeCommand, commandBlock(text)); }

int MessageChannel::sendBlock(int type, const QByteArray& block) {
    if (fd_ < 0) return 0;
    // A block over kMaxBlock (61440 bytes) is dropped, not split.
    if (block.size() > kMaxBlock) {
        qCWarning(lcIpc) << "message of" << block.size() << "bytes not sent: the limit is" << kMaxBlock;
        return 0;
    }
    const QByteArray bytes = datagram(type, block);

    int delivered = 0;
    forEachMember([&](const QString& member) {
        sockaddr_un address;
        socklen_t length;
        if (!makeAddress(member, address, length)) return;
        ssize_t sent;
        do {
            // MSG_NOSIGNAL keeps a send error from raising a signal. A send cut short by a signal
            // (EINTR) is retried.
            sent = ::sendto(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), length);
        } while (sent < 0 && errno == EINTR);
        // Counts each member whose send succeeded. ENOENT, a name removed after the listing such
        // as by leave(), is passed over silently.
        if (sent >= 0) {
            ++delivered;
        } else if (errno == ECONNREFUSED) {
            // Left behind by a process that died: nobody holds it, and its random name is never
            // bound again, so removing it cannot hit a live member.
            ::unlink(nativePath(member).constData());
        } else if (errno != ENOENT) {
            qCWarning(lcIpc) << "message not delivered to" << member << errnoText();
        }
    });
    return delivered;
}

int MessageChannel::memberCount() {
    if (fd_ < 0) return 0;
    int live = 0;
    forEachMember([&](const QString& member) {
        sockaddr_un address;
        socklen_t length;
        if (!makeAddress(member, address, length)) return;
        // Uses a fresh socket for each member. A datagram connect succeeds only if a socket is
        // bound at that name, and ECONNREFUSED marks a stale name, which is removed as in
        // sendBlock.
        const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (probe < 0) return;
        if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0) ++live;
        else if (errno == ECONNREFUSED) ::unlink(nativePath(member).constData());
        ::close(probe);
    });
    return live;
}

void MessageChannel::readPending() {
    // Handlers of received may delete this channel. The QPointer then ends the loop before any
    // member is touched.
    QPointer<MessageChannel> alive(this);
    // Holds the header, the largest block and one byte more. A longer datagram is cut, marked
    // MSG_TRUNC and dropped below.
    QByteArray buffer(kDatagramHeaderSize + kMaxBlock + 1, Qt::Uninitialized);
    // Holds the credentials and up to 16 passed descriptors, aligned for cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
    // Drains every waiting datagram per notification. MSG_DONTWAIT makes an empty queue return
    // EAGAIN, which ends the loop.
    while (alive && fd_ >= 0) {
        iovec io{buffer.data(), size_t(buffer.size())};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) qCWarning(lcIpc) << "receive failed:" << errnoText();
            return;
        }
        const ucred* sender = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET) continue;
            if (c->cmsg_type == SCM_CREDENTIALS) {
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
            } else if (c->cmsg_type == SCM_RIGHTS) {
                // Nobody passes files over this channel; never keep one open.
                const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                // n is the record's data length divided by sizeof(int), so 8 data bytes give 2
                // descriptors.
                for (size_t i = 0; i < n; ++i) {
                    int fd;
                    std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                    ::close(fd);
                }
            }
        }
        // This check comes after the passed descriptors are closed, so a dropped message leaves
        // none open.
        if (!sender || sender->uid != ::geteuid()) {
            qCWarning(lcIpc) << "message of another user dropped";
            continue;
        }
        // A truncated datagram is refused without parsing it.
        const auto message = (msg.msg_flags & MSG_TRUNC) ? std::nullopt : readDatagram(buffer.constData(), got);
        if (!message) {
            qCWarning(lcIpc) << "malformed message of process" << sender->pid << "dropped";
            continue;
        }
        const qint64 pid = sender->pid;
        // A handler's exception is logged, and the loop goes on with the next datagram, so no
        // exception escapes the notifier's callback.
        try {
            emit received(pid, message->block, message->type);
        } catch (const std::exception& e) {
            qCWarning(lcIpc) << "message handling failed:" << e.what();
        } catch (...) {
            qCWarning(lcIpc) << "message handling failed";
        }
    }
}

} // namespace zema::ipc
