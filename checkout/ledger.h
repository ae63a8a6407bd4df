#pragma once
// Copy of a paid sale into the ledger database master.db, which is uploaded and emptied later.
#include <QString>

namespace zema {

class Database;
class Row;

// Inserts one source row into master.db with the table's full-column INSERT, each column
// bound with its fixed type (so a NULL arrives as "" / 0). The row id is not copied.
void masterTransactionSave(Database& master, const Row& row);
void masterCartSave(Database& master, const Row& row);
void masterPaymentSave(Database& master, const Row& row);
void masterCashflowSave(Database& master, const Row& row);

// Copies the sale, then all its cart rows, payment rows and cash-flow rows (each in row order)
// from data.db into master.db, in one transaction on master.db: the ledger holds all of a sale
// or none of it. A missing data.db, sale or master.db copies nothing and is no error; database
// errors are thrown to the caller.
void masterSave(const QString& transactionUxid);

} // namespace zema
