/*
 * Chooses 0660 when the program folder is a directory with set-group-ID and group write set, and
 * 0600 otherwise; a folder that stat cannot read counts as not shared.
 */
#include "till_files.h"

#include "helpers.h"

#include <QFile>

#include <sys/stat.h>

namespace zema {

bool tillFolderShared() {
    struct stat st {};
    if (::stat(QFile::encodeName(appFolder()).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP);
}

unsigned settingsFileMode() { return tillFolderShared() ? 0660u : 0600u; }
unsigned databaseFileMode() { return tillFolderShared() ? 0660u : 0600u; }

} // namespace zema
