#include "durable_file.h"

#include "file_ops.h"
#include "logging.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

namespace {

QString reasonOf(int err) { return qt_error_string(err); }

// A new file beside `path`, named "<name>.XXXXXX" like the temporaries other writers leave.
int createTemporary(const QString& path, unsigned mode, QByteArray& name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = QFile::encodeName(path) + '.';
        for (int i = 0; i < 6; ++i)
            name += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
        const int fd = fileOps().open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The umask may have taken bits that the mode gives (a shared till folder).
            if (mode != 0600u) ::fchmod(fd, mode_t(mode));
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = fileOps().write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// The rename or link is durable only once the folder's own entry list is synced.
QString syncFolder(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = fileOps().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return reasonOf(errno);
    const int rc = fileOps().fsync(fd);
    const int err = errno;
    fileOps().close(fd);
    if (rc == 0) return QString();
    // A filesystem that cannot sync a folder at all: nothing better can be done there.
    if (err == EINVAL) {
        qCWarning(lcDatabase, "folder %s cannot be synced", folder.constData());
        return QString();
    }
    return reasonOf(err);
}

} // namespace

QString writeFileDurably(const QString& path, const QByteArray& bytes, unsigned mode, DurableWrite how) {
    // A rename would replace a file that may not be written; the texts are those cashiers know.
    const QFileInfo existing(path);
    if (how == DurableWrite::Replace && existing.exists()) {
        if (existing.isDir()) return QStringLiteral("Filename refers to a directory");
        if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
            return QStringLiteral("Existing file %1 is not writable").arg(path);
    }
    QByteArray temp;
    const int fd = createTemporary(path, mode, temp);
    if (fd < 0) return reasonOf(errno);
    auto giveUp = [&](int err) {
        fileOps().unlink(temp.constData());
        return reasonOf(err);
    };
    // Without the sync a power cut after the rename can leave the new name on an empty file.
    if (!writeAll(fd, bytes) || fileOps().fsync(fd) != 0) {
        const int err = errno;
        fileOps().close(fd);
        return giveUp(err);
    }
    if (fileOps().close(fd) != 0) return giveUp(errno);
    const QByteArray target = QFile::encodeName(path);
    if (how == DurableWrite::Replace) {
        if (fileOps().rename(temp.constData(), target.constData()) != 0) return giveUp(errno);
    } else {
        if (fileOps().link(temp.constData(), target.constData()) != 0) {
            const int err = errno;
            fileOps().unlink(temp.constData());
            return err == EEXIST ? QString() : reasonOf(err);
        }
        fileOps().unlink(temp.constData());
    }
    return syncFolder(path);
}

} // namespace zema
