#pragma once
// PRAGMA synchronous of every file of every connection (set in db.cpp): FULL, which in the
// journal mode of Database::journalMode() keeps a commit through a power cut. Only the
// power-cut tests set another, to show why.
#include <QString>

namespace zema {
QString synchronousLevel();
void setSynchronousLevelForTesting(const QString& level);
} // namespace zema
