#pragma once
#include <QString>

namespace zema {

// One copy per till folder, whoever starts it: an flock on a lock file named after the program in
// the till folder ("ZEMA.lock"), so two cashier accounts (user switching, a second seat, a remote
// login) never work on one open sale. The kernel frees the lock when the process dies, so a kill
// or a power cut never leaves the till locked. The holder writes its account into the file, so a
// second start can say who has the till.
enum class InstanceStart {
    Run,            // this process holds the lock for the rest of its life
    AlreadyRunning, // held by this account (still after a second): the second start ends silently
    InUseByOther,   // held by another account, named in InstanceLock::holder
};

struct InstanceLock {
    InstanceStart start = InstanceStart::Run;
    QString holder; // account name of the holder (InUseByOther)
};

// Takes the program's lock in folder (empty: the till folder, appFolder()).
InstanceLock acquireInstanceLock(const QString& name, const QString& folder = QString());
// The text of the "ZEMA" box a second start from another account shows.
QString tillInUseMessage(const QString& holder);

// Folder for per-user runtime files (mode 0700).
QString runtimeFolder();

} // namespace zema
