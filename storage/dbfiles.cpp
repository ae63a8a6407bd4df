#include "dbfiles.h"

#include "common/durable_file.h"
#include "common/logging.h"
#include "till_files.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

void createMissingDatabaseFiles() {
    for (const QString& target : {kMasterDb, kDataDb}) {
        if (QFile::exists(target)) {
            // A file left readable by all by an older till: narrowed when it is this account's.
            struct stat st {};
            const QByteArray name = QFile::encodeName(target);
            if (::stat(name.constData(), &st) == 0 && st.st_uid == ::getuid() &&
                (st.st_mode & 0777 & ~databaseFileMode()))
                ::chmod(name.constData(), mode_t(databaseFileMode()));
            continue;
        }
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
