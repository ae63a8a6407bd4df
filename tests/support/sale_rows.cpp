/*
 * Builds sale and cart rows as RowValues for the caller to change with set() and insert through
 * insertRow, and reads a whole table back as Row objects.
 */
#include "sale_rows.h"

namespace zema::test {

// The code is "T" followed by the uxid past its first three characters: uxid "TRX0001" gives code
// "T0001". The number, worker, date columns and timestamp are fixed values; value and total both
// take the given total.
RowValues openSale(const QString& uxid, double total) {
    RowValues v(tables::transaction());
    v.set("transaction_type", "SELL")
        .set("transaction_uxid", uxid)
        .set("transaction_code", "T" + uxid.mid(3))
        .set("transaction_number", "INV/20240315/101500" + QStringLiteral("1234"))
        .set("transaction_worker_type", "CASHIER")
        .set("transaction_worker_uxid", "WRK000009")
        .set("transaction_worker_realname", "Budi Santoso")
        .set("transaction_shipping_map_latitude", "0")
        .set("transaction_shipping_map_longitude", "0")
        .set("transaction_shipping_dropship", "0")
        .set("transaction_value", total)
        .set("transaction_discount_type", "PERCENTAGE")
        .set("transaction_total", total)
        .set("transaction_hour", "10")
        .set("transaction_day", "15")
        .set("transaction_month", "03")
        .set("transaction_year", "2024")
        .set("transaction_timestamp", qint64(1710497700))
        .set("transaction_latitude", "-6.9")
        .set("transaction_longitude", "107.6")
        .set("transaction_payment_type", "CASH")
        .set("transaction_payment_status", "UNPAID")
        .set("transaction_payment_cashbox_name", "KAS")
        .set("transaction_date_fixed", "0")
        .set("transaction_status", "TEMP");
    return v;
}

void insertRow(Database& db, const RowValues& values) { values.insert(db); }

// cart_sale_total is worked out here as amount times price: amount 3 at price 2500 stores 7500. A
// later set() of amount or price leaves the total as it was.
RowValues cartLine(const QString& transactionUxid, const QString& cartUxid, const QString& group, const QString& name,
                   double amount, double price) {
    RowValues v(tables::cart());
    v.set("cart_transaction_uxid", transactionUxid)
        .set("cart_group", group)
        .set("cart_type", "SELL")
        .set("cart_flow", "OUT")
        .set("cart_uxid", cartUxid)
        .set("cart_product_name", name)
        .set("cart_product_unit", "PCS")
        .set("cart_product_sale_price", price)
        .set("cart_amount", amount)
        .set("cart_sale_total", amount * price)
        .set("cart_discount_type", "PERCENTAGE")
        .set("cart_status", "TEMP")
        .set("cart_manual_edit", "0");
    return v;
}

std::vector<Row> allRows(Database& db, const Table& table) {
    std::vector<Row> rows;
    // Rows come ordered by the table's id column; each step's current row is read into a Row built
    // against the same table.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table.name, table.idColumn));
    while (st.step())
        rows.emplace_back(table, st);
    return rows;
}

} // namespace zema::test
