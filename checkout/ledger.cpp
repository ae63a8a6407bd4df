/*
 * Copies one paid sale from data.db into master.db in two phases. The sale row, its cart, payment
 * and cash-flow rows are first read under one read transaction on data.db, and that connection is
 * closed. The copies are then inserted in one transaction on master.db, sale row first and then
 * each child set in the order it was read. The four save wrappers share insertCopy, which refuses
 * a row built for a different table.
 */
#include "ledger.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/dbfiles.h"

#include <vector>

namespace zema {

namespace {

void insertCopy(Database& master, const Table& table, const Row& row) {
    // Compares the tables by address, so a row built against another table's definition throws
    // before anything is inserted.
    if (&row.table() != &table) throw std::logic_error("row of another table");
    RowValues::from(row).insert(master);
}

// Binds uxid to the query's single placeholder and builds one Row per result row against table. No
// match gives an empty vector.
std::vector<Row> readRows(Database& db, const Table& table, const QString& sql, const QString& uxid) {
    std::vector<Row> rows;
    Statement st = db.prepare(sql);
    st.bindText(1, uxid);
    while (st.step()) rows.emplace_back(table, st);
    return rows;
}

} // namespace

void masterTransactionSave(Database& master, const Row& row) { insertCopy(master, tables::transaction(), row); }
void masterCartSave(Database& master, const Row& row) { insertCopy(master, tables::cart(), row); }
void masterPaymentSave(Database& master, const Row& row) { insertCopy(master, tables::payment(), row); }
void masterCashflowSave(Database& master, const Row& row) { insertCopy(master, tables::cashflow(), row); }

void masterSave(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return;

    std::vector<Row> sale, carts, payments, cashflows;
    {
        Database data(kDataDb);
        // One read transaction: the four row sets are one consistent picture of the sale.
        data.exec(QStringLiteral("BEGIN"));
        // If several rows share the uxid, the descending id order with LIMIT 1 keeps only the
        // newest.
        sale = readRows(data, tables::transaction(),
                        QStringLiteral("SELECT * FROM table_transaction WHERE transaction_uxid = ? "
                                       "ORDER BY transaction_id DESC LIMIT 1"),
                        transactionUxid);
        if (sale.empty()) return;
        carts = readRows(data, tables::cart(),
                         QStringLiteral("SELECT * FROM table_cart WHERE cart_transaction_uxid = ? ORDER BY cart_id ASC"),
                         transactionUxid);
        payments = readRows(data, tables::payment(),
                            QStringLiteral("SELECT * FROM table_payment WHERE payment_parent_uxid = ? "
                                           "ORDER BY payment_id ASC"),
                            transactionUxid);
        cashflows = readRows(data, tables::cashflow(),
                             QStringLiteral("SELECT * FROM table_cashflow WHERE cashflow_reference_uxid = ? "
                                            "ORDER BY cashflow_id ASC"),
                             transactionUxid);
        // The data connection closes at the end of this block, before master.db is opened, so
        // data.db is not held while the ledger is written.
        data.exec(QStringLiteral("COMMIT"));
    }

    // Opening a missing file would create an empty one: the ledger is simply skipped.
    if (!databaseFileExists(kMasterDb)) return;
    Database master(kMasterDb);
    // The commit comes only after all four sets are inserted, so an exception from any insert
    // never reaches it.
    Transaction tx(master);
    masterTransactionSave(master, sale.front());
    for (const Row& r : carts) masterCartSave(master, r);
    for (const Row& r : payments) masterPaymentSave(master, r);
    for (const Row& r : cashflows) masterCashflowSave(master, r);
    tx.commit();
}

} // namespace zema
