#pragma once
// A paid sale as the ledger holds it: the sale, its lines, its payment and its cash flow, all
// carrying uxids derived from the sale's. Shared by the tests, the poster process and the bench.
#include "storage/catalogue.h"
#include "storage/db.h"

namespace zema::test {

// The rows alone, inside the caller's transaction.
inline void insertLedgerSale(Database& master, const QString& uxid, int lines = 2, double total = 10000) {
    RowValues(tables::transaction())
        .set("transaction_uxid", uxid)
        .set("transaction_status", "OK")
        .set("transaction_worker_uxid", "WRK000001")
        .set("transaction_total", total)
        .insert(master);
    for (int i = 0; i < lines; ++i)
        RowValues(tables::cart())
            .set("cart_uxid", uxid + "-C" + QString::number(i))
            .set("cart_transaction_uxid", uxid)
            .set("cart_product_code", "8990000000013")
            .set("cart_amount", 1.0)
            .set("cart_product_name", "Indomie Goreng 85g")
            .insert(master);
    RowValues(tables::payment())
        .set("payment_uxid", uxid + "-P")
        .set("payment_parent_uxid", uxid)
        .set("payment_value", total)
        .insert(master);
    RowValues(tables::cashflow())
        .set("cashflow_uxid", uxid + "-F")
        .set("cashflow_reference_uxid", uxid)
        .set("cashflow_in", total)
        .insert(master);
}

// One paid sale in its own transaction, as the cashier's payment writes it.
inline void postLedgerSale(Database& master, const QString& uxid, int lines = 2, double total = 10000) {
    Transaction tx(master);
    insertLedgerSale(master, uxid, lines, total);
    tx.commit();
}

} // namespace zema::test
