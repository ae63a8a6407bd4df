#pragma once
// Copy of a paid sale into the ledger database master.db, which is uploaded and emptied later.
// The copy is made on the payment's own connection to data.db, with master.db attached, so the
// payment and the sale's ledger rows commit together or not at all.
#include <QString>

namespace zema {

class Database;
class Row;

// Name under which master.db is attached to a data.db connection.
inline const QString kLedgerSchema = QStringLiteral("ledger");

// Attaches master.db to a connection on data.db; false (nothing attached) when master.db is
// missing, since opening a missing file would create an empty one: the ledger is then skipped.
// Both files are kept in rollback-journal mode, in which SQLite commits a transaction across
// attached files atomically (a file found in WAL mode is switched back; failing that, throws).
bool attachLedger(Database& data);

// Insert one source row into the attached ledger with the table's full-column INSERT, each column
// bound with its fixed type (so a NULL arrives as "" / 0). The row id is not copied.
void masterTransactionSave(Database& data, const Row& row);
void masterCartSave(Database& data, const Row& row);
void masterPaymentSave(Database& data, const Row& row);
void masterCashflowSave(Database& data, const Row& row);

// Copies the sale, then all its cart rows, payment rows and cash-flow rows (each in row order)
// from data.db into the attached ledger, inside the caller's transaction. A missing sale copies
// nothing; database errors are thrown (the caller's transaction then keeps none of it).
void masterSave(Database& data, const QString& transactionUxid);

// At either program's start: when master.db holds ledger rows, the ledger counts as pending and
// on_change becomes "1", so a sale committed just before a crash is uploaded without waiting for
// the next one. Returns whether rows were found; a missing or unreadable master.db is no error
// (logged, false).
bool markLedgerPendingAtStart();

} // namespace zema
