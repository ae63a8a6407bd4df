#pragma once
#include <QString>

namespace zema {

// One copy per user session: an flock on a lock file named after the program in the per-user
// runtime folder. The kernel frees it when the process dies. Returns false when another
// process holds it. The lock is kept for the life of the process.
bool acquireInstanceLock(const QString& name);
// Folder for per-user runtime files (mode 0700).
QString runtimeFolder();

} // namespace zema
