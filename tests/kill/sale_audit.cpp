/*
 * Gathers, per sale uxid, how many transaction, line, paid-line, payment and cash-flow rows a
 * database holds. A till file is read from its own tables, and the server from uploaded_row, whose
 * fields sit in JSON. Both readers pass four queries to readSales, which runs them inside one
 * transaction and merges their results into a single map keyed by uxid. identifiersOfTwoSales and
 * integrity each run standalone queries.
 */
#include "sale_audit.h"

#include <array>

namespace zema::test {

namespace {

// Four grouped queries, each yielding (sale uxid, number[, number]).
struct SaleQueries {
    // In every query column 0 is the sale uxid, since readSales keys the map on it.
    QString sales;     // uxid, status
    QString lines;     // uxid, lines, paid lines
    QString payments;  // uxid, count
    QString cashflows; // uxid, count
};

// operator[] inserts missing keys, so a uxid seen only in lines, payments or cash flows still gets
// an entry, with rows 0 and an empty status.
SalesByUxid readSales(Database& db, const SaleQueries& q) {
    SalesByUxid out;
    // Without the surrounding transaction each of the four statements could see a different
    // commit, pairing a sale's rows with another moment's lines.
    db.exec(QStringLiteral("BEGIN"));
    try {
        Statement st = db.prepare(q.sales);
        while (st.step()) {
            SaleRows& s = out[st.columnText(0)];
            // The first row adds no separator; two rows with statuses A and B give rows 2 and
            // status "A+B".
            if (s.rows++ > 0) s.status += u'+';
            s.status += st.columnText(1);
        }
        Statement l = db.prepare(q.lines);
        while (l.step()) {
            SaleRows& s = out[l.columnText(0)];
            s.lines = int(l.columnInt(1));
            // SUM of the comparison counts the lines whose status equals 'OK', since each true
            // comparison is 1.
            s.paidLines = int(l.columnInt(2));
        }
        Statement p = db.prepare(q.payments);
        while (p.step())
            out[p.columnText(0)].payments = int(p.columnInt(1));
        Statement c = db.prepare(q.cashflows);
        while (c.step())
            out[c.columnText(0)].cashflows = int(c.columnInt(1));
    } catch (...) {
        // Ends the transaction before rethrowing, so the caller's connection is not left inside
        // BEGIN.
        db.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    db.exec(QStringLiteral("COMMIT"));
    return out;
}

} // namespace

SalesByUxid salesIn(Database& db) {
    return readSales(
        db,
        {QStringLiteral("SELECT transaction_uxid, transaction_status FROM table_transaction"),
         QStringLiteral("SELECT cart_transaction_uxid, COUNT(*), SUM(cart_status = 'OK') FROM table_cart GROUP BY 1"),
         QStringLiteral("SELECT payment_parent_uxid, COUNT(*) FROM table_payment GROUP BY 1"),
         QStringLiteral("SELECT cashflow_reference_uxid, COUNT(*) FROM table_cashflow GROUP BY 1")});
}

SalesByUxid salesOnServer(Database& storeDb) {
    // Builds a grouped count over one uploaded table: of("table_payment", "payment_parent_uxid")
    // selects json_extract(row_json, '$.payment_parent_uxid'), COUNT(*) for table_name
    // 'table_payment', grouped by that value.
    const auto of = [](const char* table, const char* key, const char* more = "") {
        return QStringLiteral("SELECT json_extract(row_json, '$.%2'), COUNT(*)%3 FROM uploaded_row "
                              "WHERE table_name = '%1' GROUP BY 1")
            .arg(QLatin1String(table), QLatin1String(key), QLatin1String(more));
    };
    // The transaction query is not grouped, so a sale uploaded twice shows rows 2.
    return readSales(
        storeDb, {QStringLiteral("SELECT uxid, json_extract(row_json, '$.transaction_status') FROM uploaded_row "
                                 "WHERE table_name = 'table_transaction'"),
                  of("table_cart", "cart_transaction_uxid", ", SUM(json_extract(row_json, '$.cart_status') = 'OK')"),
                  of("table_payment", "payment_parent_uxid"), of("table_cashflow", "cashflow_reference_uxid")});
}

QStringList identifiersOfTwoSales(Database& db) {
    QStringList out;
    for (const auto& [table, id, sale] : {std::array{"table_cart", "cart_uxid", "cart_transaction_uxid"},
                                          std::array{"table_payment", "payment_uxid", "payment_parent_uxid"},
                                          std::array{"table_cashflow", "cashflow_uxid", "cashflow_reference_uxid"}}) {
        // HAVING counts distinct sales, so an identifier is listed once per table however many
        // rows carry it; cart_uxid X in rows of sales S and T gives one "X".
        Statement st = db.prepare(QStringLiteral("SELECT %2 FROM %1 GROUP BY %2 HAVING COUNT(DISTINCT %3) > 1")
                                      .arg(QLatin1String(table), QLatin1String(id), QLatin1String(sale)));
        while (st.step())
            out << st.columnText(0);
    }
    return out;
}

QString integrity(Database& db) {
    Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    return st.step() ? st.columnText(0) : QString();
}

} // namespace zema::test
