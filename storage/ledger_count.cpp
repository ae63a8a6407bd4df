/*
 * Counts the sales waiting in master.db, using a short-lived connection of its own.
 */
#include "ledger_count.h"

#include "common/logging.h"
#include "db.h"
#include "dbfiles.h"

namespace zema {

std::optional<int> unsentSaleCount() {
    // Checked first, so no connection is opened on a file that is not there.
    if (!databaseFileExists(kMasterDb)) return 0;
    try {
        Database master(kMasterDb);
        Statement st = master.prepare(QStringLiteral("SELECT COUNT(*) FROM table_transaction"));
        // A step that yields no row counts as 0.
        return st.step() ? int(st.columnInt(0)) : 0;
    } catch (const std::exception& e) {
        qCWarning(lcDatabase) << "unsent sales not counted:" << e.what();
        return std::nullopt;
    }
}

} // namespace zema
