#pragma once
// Modes of the files the programs create in the till folder. An installed till folder is shared
// by the shop's cashier accounts: owned by their group, mode 2770 (set-group-ID, so new files
// take the group). There the settings file, its lock and the databases are read-write for the
// group, so the next cashier can use what the last one wrote; the folder itself keeps every
// other account out. Elsewhere (a till folder of one account) the modes stay private to it.

#include <QString>

namespace zema {

// The till folder (appFolder) is group-writable with the set-group-ID bit.
bool tillFolderShared();

// Empty when this account can enter and write the till folder; otherwise the text for the
// cashier: an account not (yet) in the shop's group, or the program started from its own
// read-only folder instead of through the launcher.
QString tillFolderProblem();

// ZEMA.ini and its lock file: 0600, or 0660 in a shared till folder.
unsigned settingsFileMode();
// data.db and master.db: 0600 (they hold every sale), or 0660 in a shared till folder.
unsigned databaseFileMode();

} // namespace zema
