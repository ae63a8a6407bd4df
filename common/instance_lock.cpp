#include "instance_lock.h"

#include "helpers.h"
#include "logging.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

namespace {

QString accountName(uid_t uid) {
    if (const passwd* pw = ::getpwuid(uid)) return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(uid);
}

// "<uid> <account>\n", as the holder wrote it; false while it is not (yet) complete.
bool readHolder(int fd, uid_t& uid, QString& account) {
    char buf[512];
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return false;
    const QByteArray text(buf, int(n));
    if (!text.endsWith('\n')) return false;
    const int space = text.indexOf(' ');
    if (space <= 0) return false;
    bool ok = false;
    const qulonglong id = text.left(space).toULongLong(&ok);
    if (!ok) return false;
    uid = uid_t(id);
    account = QString::fromLocal8Bit(text.mid(space + 1).trimmed());
    return true;
}

constexpr int kSameAccountRetries = 50; // of 20 ms

bool heldByThisAccount(int fd) {
    uid_t uid = 0;
    QString account;
    return readHolder(fd, uid, account) && uid == ::getuid();
}

} // namespace

QString runtimeFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath() + QStringLiteral("/zema-runtime-") + QString::number(::getuid());
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

InstanceLock acquireInstanceLock(const QString& name, const QString& folder) {
    QString dir = folder.isEmpty() ? appFolder() : folder;
    if (!dir.endsWith(u'/')) dir += u'/';
    const QByteArray path = QFile::encodeName(dir + name + QStringLiteral(".lock"));
    // In a shared till folder the next cashier must be able to take the lock a former one made.
    struct stat folderStat {};
    const bool shared = ::stat(QFile::encodeName(dir).constData(), &folderStat) == 0 &&
                        (folderStat.st_mode & S_ISGID) && (folderStat.st_mode & S_IWGRP);
    const mode_t mode = shared ? 0660 : 0600;
    bool writable = true;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    const int refusal = errno; // the first refusal tells why (the second may only say "no file")
    if (fd < 0 && errno == EACCES) {
        // A lock file that only grants reading still locks: flock needs no write.
        writable = false;
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        // Cannot tell: better to run than to refuse the till. The programs report the folder.
        qCWarning(lcRegister) << "lock file cannot be opened:" << QFile::decodeName(path) << ::strerror(refusal);
        return {};
    }
    struct stat st {};
    if (writable && ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode); // the umask took the group's write
    // A holder of this account that has just died can hold the lock a moment longer: a child it
    // was starting shares the lock until that child runs its own program. So this account's lock
    // is tried for up to a second before the start ends.
    bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    for (int i = 0; !locked && i < kSameAccountRetries && heldByThisAccount(fd); ++i) {
        ::usleep(20000);
        locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    if (locked) {
        if (writable) {
            const QByteArray line =
                QByteArray::number(qulonglong(::getuid())) + ' ' + accountName(::getuid()).toLocal8Bit() + '\n';
            // One write, so a reader sees the whole line or none of it.
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, line.constData(), size_t(line.size()), 0) != line.size()) {
                const int error = errno;
                qCWarning(lcRegister) << "lock file: account not written:" << ::strerror(error);
            }
        }
        return {}; // fd stays open on purpose: the lock lives as long as the process
    }
    // The holder writes its account right after taking the lock: give it a moment.
    uid_t uid = 0;
    QString account;
    bool known = false;
    for (int i = 0; i < 100 && !(known = readHolder(fd, uid, account)); ++i)
        ::usleep(20000);
    ::close(fd);
    if (!known) {
        qCWarning(lcRegister) << "lock held, holder unknown:" << QFile::decodeName(path);
        return {InstanceStart::AlreadyRunning, QString()};
    }
    if (uid == ::getuid()) return {InstanceStart::AlreadyRunning, account};
    qCWarning(lcRegister) << "till folder in use by account" << account << ":" << QFile::decodeName(path);
    return {InstanceStart::InUseByOther, account};
}

QString tillInUseMessage(const QString& holder) {
    return QStringLiteral("Zema di komputer ini sedang dipakai oleh akun \"%1\".\n"
                          "Tutup Zema di akun itu lebih dulu, lalu buka kembali.")
        .arg(holder);
}

} // namespace zema
