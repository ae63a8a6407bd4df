#pragma once
// The ledger's side of an upload: a consistent snapshot of master.db to send, and once the server
// has accepted it, the deletion of exactly the rows the snapshot held.
#include <QString>

namespace zema {

// A consistent copy of the ledger file (VACUUM INTO a file that does not exist yet), checked
// with PRAGMA integrity_check. Throws DbError when the copy fails or the check is not "ok".
void ledgerSnapshot(const QString& ledgerFile, const QString& snapshotFile);

struct LedgerDeletion {
    int salesDeleted = 0; // table_transaction rows removed
    int rowsLeft = 0;     // rows of the four tables still in the ledger (posted after the snapshot)
};
// Deletes from the ledger file the rows of table_transaction, table_cart, table_payment and
// table_cashflow whose uxid the snapshot holds, in commits of at most rowsPerCommit snapshot
// rows. Throws DbError; the slices committed before stay deleted (the server holds them).
LedgerDeletion ledgerDeleteHeld(const QString& ledgerFile, const QString& snapshotFile, int rowsPerCommit = 500);

// Removes the snapshot folders ("zema-upload-<pid>-...") in `folder` whose process has ended:
// what a program killed during an upload leaves behind.
void removeLeftSnapshotFolders(const QString& folder);

// Rows in the four ledger tables (0 when the file is missing).
int ledgerRowCount(const QString& ledgerFile);

} // namespace zema
