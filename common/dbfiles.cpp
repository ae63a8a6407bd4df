#include "dbfiles.h"

#include "durable_file.h"
#include "logging.h"
#include "till_files.h"

#include <QFile>

namespace zema {

void createMissingDatabaseFiles() {
    for (const QString& target : {kMasterDb, kDataDb}) {
        if (QFile::exists(target)) continue;
        QFile tmpl(kTemplateDb);
        if (!tmpl.open(QIODevice::ReadOnly)) continue;
        // Synced before its name appears: a power cut must not leave an empty database that
        // SQLite would take for a new one without tables. Two programs starting at once: the
        // first file stays.
        const QString reason =
            writeFileDurably(target, tmpl.readAll(), unsigned(databaseFileMode()), DurableWrite::OnlyIfMissing);
        if (!reason.isEmpty()) qCWarning(lcDatabase, "%s not made: %s", qPrintable(target), qPrintable(reason));
    }
}

} // namespace zema
