#pragma once
// What a till's files and the store server hold of each sale, read in one go, for the tests
// that kill the programs: whole, doubled or missing is decided from these counts.
#include "storage/db.h"

#include <QString>
#include <QStringList>
#include <map>

namespace zema::test {

struct SaleRows {
    int rows = 0;   // table_transaction rows with the sale's uxid (1 unless doubled)
    QString status; // their statuses, joined by "+" when there are several
    int lines = 0, paidLines = 0, payments = 0, cashflows = 0;
};
using SalesByUxid = std::map<QString, SaleRows>;

// The sales of a till file (data.db or master.db), read in one read transaction so that a
// program writing meanwhile is seen before or after its commit, never half-way.
SalesByUxid salesIn(Database& db);
// The sales the store server has imported (its uploaded_row table).
SalesByUxid salesOnServer(Database& storeDb);

// Line, payment and cash-flow identifiers that rows of two different sales carry: the server,
// which imports by uxid, would keep one sale's row for both.
QStringList identifiersOfTwoSales(Database& db);

// PRAGMA integrity_check's first line ("ok" for a sound file).
QString integrity(Database& db);

} // namespace zema::test
