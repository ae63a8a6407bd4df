#include "dbfiles.h"

#include "till_files.h"

#include <QFile>

namespace zema {

void createMissingDatabaseFiles() {
    for (const QString& target : {kMasterDb, kDataDb}) {
        if (!QFile::exists(target) && QFile::exists(kTemplateDb)) {
            if (QFile::copy(kTemplateDb, target)) QFile::setPermissions(target, databaseFilePermissions());
        }
    }
}

} // namespace zema
