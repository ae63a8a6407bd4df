#pragma once
#include <QString>

namespace zema {

inline const QString kTemplateDb = QStringLiteral("database.db");
inline const QString kDataDb = QStringLiteral("data.db");
inline const QString kMasterDb = QStringLiteral("master.db");

// At a main window's first show: master.db, then data.db, copied from database.db when
// missing and the template exists. Existing files are never overwritten.
void createMissingDatabaseFiles();

} // namespace zema
