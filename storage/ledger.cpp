/*
 * Copies a paid sale's rows from data.db's main schema into the ledger schema attached on the same
 * connection. attachLedger must run first on that connection. It checks that master.db exists,
 * attaches it under kLedgerSchema and moves both schemas out of WAL mode. masterSave then finds
 * the newest sale by uxid and feeds it, with its cart, payment and cash-flow rows, through
 * copyRows into insertCopy. markLedgerPendingAtStart opens master.db on a connection of its own
 * and sets on_change in the settings file when any ledger table holds a row.
 */
#include "ledger.h"

#include "catalogue.h"
#include "common/logging.h"
#include "db.h"
#include "dbfiles.h"
#include "settings.h"

namespace zema {

namespace {

void insertCopy(Database& data, const Table& table, const Row& row) {
    // The table argument serves only this check; the insert takes its columns from the row itself.
    if (&row.table() != &table) throw std::logic_error("row of another table");
    RowValues::from(row).insert(data, kLedgerSchema);
}

void copyRows(Database& data, const Table& table, const QString& sql, const QString& uxid,
              void (*save)(Database&, const Row&)) {
    Statement st = data.prepare(sql);
    // Every SELECT passed here has one placeholder, the sale's uxid.
    st.bindText(1, uxid);
    // Each result row is wrapped as a Row of the given table and saved while the SELECT is still
    // stepping on the same connection.
    while (st.step())
        save(data, Row(table, st));
}

// WAL would make the commit atomic per file only.
void keepRollbackJournal(Database& db, const QString& schema) {
    Statement st = db.prepare(QStringLiteral("PRAGMA %1.journal_mode").arg(schema));
    // A step that yields no row leaves wal false, so the mode is left unchanged; the mode name is
    // compared without case.
    const bool wal = st.step() && st.columnText(0).compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
    st.finalize();
    if (wal) db.exec(QStringLiteral("PRAGMA %1.journal_mode = %2").arg(schema, Database::journalMode()));
}

} // namespace

bool attachLedger(Database& data) {
    // Runs before the existence test, so data.db leaves WAL mode even when no ledger gets
    // attached.
    keepRollbackJournal(data, QStringLiteral("main"));
    if (!databaseFileExists(kMasterDb)) return false;
    Statement st = data.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + kLedgerSchema);
    st.bindText(1, kMasterDb);
    try {
        st.execute(); // reads the ledger's schema: fails when master.db is locked or unreadable
    } catch (const DbError& e) {
        // Rethrown tagged with master.db's name, so the message names the file at fault.
        throw e.inFile(kMasterDb);
    }
    st.finalize();
    // The ledger schema's journal mode can only be queried once the attach has succeeded.
    keepRollbackJournal(data, kLedgerSchema);
    return true;
}

void masterTransactionSave(Database& data, const Row& row) { insertCopy(data, tables::transaction(), row); }
void masterCartSave(Database& data, const Row& row) { insertCopy(data, tables::cart(), row); }
void masterPaymentSave(Database& data, const Row& row) { insertCopy(data, tables::payment(), row); }
void masterCashflowSave(Database& data, const Row& row) { insertCopy(data, tables::cashflow(), row); }

void masterSave(Database& data, const QString& transactionUxid) {
    // Unqualified, the table name finds main's table before the attached ledger's.
    const std::optional<Row> sale = newestSale(data, transactionUxid);
    // Without the sale nothing is copied, not even cart or payment rows that carry the uxid.
    if (!sale) return;
    masterTransactionSave(data, *sale);
    copyRows(data, tables::cart(),
             QStringLiteral("SELECT * FROM main.table_cart WHERE cart_transaction_uxid = ? ORDER BY cart_id ASC"),
             transactionUxid, masterCartSave);
    copyRows(data, tables::payment(),
             QStringLiteral("SELECT * FROM main.table_payment WHERE payment_parent_uxid = ? ORDER BY payment_id ASC"),
             transactionUxid, masterPaymentSave);
    copyRows(
        data, tables::cashflow(),
        QStringLiteral("SELECT * FROM main.table_cashflow WHERE cashflow_reference_uxid = ? ORDER BY cashflow_id ASC"),
        transactionUxid, masterCashflowSave);
}

bool markLedgerPendingAtStart() {
    if (!databaseFileExists(kMasterDb)) return false;
    bool held = false;
    try {
        Database master(kMasterDb);
        Statement st = master.prepare(
            QStringLiteral("SELECT EXISTS (SELECT 1 FROM table_transaction) OR EXISTS (SELECT 1 FROM table_cart) "
                           "OR EXISTS (SELECT 1 FROM table_payment) OR EXISTS (SELECT 1 FROM table_cashflow)"));
        // Each EXISTS stops at the first row of its table; a step that yields no row counts as
        // empty.
        held = st.step() && st.columnInt(0) != 0;
    } catch (const std::exception& e) {
        qCWarning(lcDatabase) << "ledger not readable at start:" << e.what();
        // An open or query failure is treated as an empty ledger, so the start goes on.
        return false;
    }
    if (held) {
        Settings s;
        try {
            // Written only when the key is not already "1", so repeated starts do not rewrite the
            // file.
            if (s.text(key::onChange) != QStringLiteral("1")) s.setText(key::onChange, QStringLiteral("1"));
        } catch (const SettingsError& e) {
            // The start goes on; the next paid sale marks the ledger again.
            qCWarning(lcDatabase) << "ledger not marked pending:" << e.what();
        }
    }
    return held;
}

} // namespace zema
