/*
 * Checks the till folder's permission bits and this account's access to it, and picks file modes
 * from them: 0660 when the folder is shared through its group, 0600 otherwise.
 */
#include "till_files.h"

#include "common/helpers.h"
#include "common/logging.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

bool tillFolderShared() {
    struct stat st {};
    // A folder that cannot be stat'ed counts as not shared, so new files get the private mode.
    if (::stat(QFile::encodeName(appFolder()).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP);
}

QString tillFolderProblem() {
    const QString folder = appFolder();
    if (::access(QFile::encodeName(folder).constData(), R_OK | W_OK | X_OK) == 0) return QString();
    // errno is saved right after access, before getpwuid and the logging can overwrite it.
    const int error = errno;
    const passwd* pw = ::getpwuid(::getuid());
    // Without a passwd entry the message shows the numeric user ID instead of a name.
    const QString account = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::getuid());
    qCWarning(lcRegister) << "till folder not usable:" << folder << ::strerror(error);
    return QStringLiteral("Folder kasir %1 tidak dapat dibuka atau ditulis oleh akun \"%2\".\n"
                          "Akun kasir harus anggota grup zema (masuk ulang setelah ditambahkan), "
                          "dan Zema dijalankan lewat menu atau perintah zema.")
        .arg(folder, account);
}

unsigned settingsFileMode() { return tillFolderShared() ? 0660u : 0600u; }
unsigned databaseFileMode() { return tillFolderShared() ? 0660u : 0600u; }

} // namespace zema
