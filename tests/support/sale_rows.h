#pragma once
// Rows for tests: sales, lines and reading them back, built through the catalogue. Two styles:
// the fields with designated initializers (insertSale, insertLine), or a full row to change with set()
// before inserting (openSale, cartLine).
#include "storage/catalogue.h"
#include "storage/db.h"

#include <QStringList>
#include <vector>

namespace zema::test {

struct SaleFields {
    QString uxid;
    QString status = QStringLiteral("TEMP");
    double total = 0;
    QString draftName;
    QString number = QStringLiteral("INV/20240101/0000001234");
    QString workerUxid = QStringLiteral("WRK-OTHER");
    QString workerName = QStringLiteral("Budi");
    QString discountType = QStringLiteral("PERCENTAGE");
    double discountValue = 0;
    double taxPercent = 0;
    double shippingCost = 0;
    double cashPay = 0;
    QString hour = QStringLiteral("08"), day = QStringLiteral("01"), month = QStringLiteral("01"),
            year = QStringLiteral("2024");
    qint64 timestamp = 1704070800;
    QString customerName;
};

inline void insertSale(Database& db, const SaleFields& s) {
    RowValues v(tables::transaction());
    v.set("transaction_type", "SELL")
        .set("transaction_uxid", s.uxid)
        .set("transaction_code", "T" + s.uxid.mid(3))
        .set("transaction_number", s.number)
        .set("transaction_draft_name", s.draftName)
        .set("transaction_worker_type", "CASHIER")
        .set("transaction_worker_uxid", s.workerUxid)
        .set("transaction_worker_realname", s.workerName)
        .set("transaction_customer_realname", s.customerName)
        .set("transaction_total", s.total)
        .set("transaction_discount_type", s.discountType)
        .set("transaction_discount_value", s.discountValue)
        .set("transaction_tax_percent", s.taxPercent)
        .set("transaction_shipping_cost", s.shippingCost)
        .set("transaction_cash_pay", s.cashPay)
        .set("transaction_hour", s.hour)
        .set("transaction_day", s.day)
        .set("transaction_month", s.month)
        .set("transaction_year", s.year)
        .set("transaction_timestamp", s.timestamp)
        .set("transaction_latitude", "0")
        .set("transaction_longitude", "0")
        .set("transaction_status", s.status);
    v.insert(db);
}

struct LineFields {
    QString saleUxid, cartUxid, productUxid, code, name = QStringLiteral("Barang");
    double amount = 1, price = 0, basePrice = 0, weight = 0;
    QString discountType = QStringLiteral("PERCENTAGE");
    double discountValue = 0;
    QString productType;
    QString group = QStringLiteral("TRS");
    QString parentUxid;
};

inline void insertLine(Database& db, const LineFields& l) {
    RowValues v(tables::cart());
    v.set("cart_transaction_uxid", l.saleUxid)
        .set("cart_parent_uxid", l.parentUxid)
        .set("cart_group", l.group)
        .set("cart_type", "SELL")
        .set("cart_flow", "OUT")
        .set("cart_uxid", l.cartUxid)
        .set("cart_token", "TOK" + l.cartUxid)
        .set("cart_product_type", l.productType)
        .set("cart_product_uxid", l.productUxid)
        .set("cart_product_code", l.code)
        .set("cart_product_name", l.name)
        .set("cart_product_weight", l.weight)
        .set("cart_product_base_price", l.basePrice)
        .set("cart_product_sale_price", l.price)
        .set("cart_amount", l.amount)
        .set("cart_discount_type", l.discountType)
        .set("cart_discount_value", l.discountValue)
        .set("cart_status", "TEMP")
        .set("cart_manual_edit", "0");
    v.insert(db);
}

inline void insertPackItem(Database& db, const QString& packProductUxid, const QString& itemUxid, const QString& name,
                           double amount) {
    RowValues v(tables::pack());
    v.set("pack_uxid", "PCK" + itemUxid)
        .set("pack_product_uxid", packProductUxid)
        .set("pack_item_product_type", "ITEM")
        .set("pack_item_product_uxid", itemUxid)
        .set("pack_item_product_name", name)
        .set("pack_item_product_unit", "PCS")
        .set("pack_item_product_amount", amount);
    v.insert(db);
}

// The newest row with the given key, read through the catalogue; empty Row when none.
inline Row readRow(Database& db, const Table& table, const QString& keyColumn, const QString& key) {
    return newestRow(db, table, ColumnName::find(keyColumn), key).value_or(Row());
}
// The same, under the name the checkout tests use.
inline Row rowWhere(Database& db, const Table& table, const QString& column, const QString& equals) {
    return readRow(db, table, column, equals);
}

// Every row of a table in row order.
std::vector<Row> allRows(Database& db, const Table& table);

// Every column of every row of a table as text, to compare whole states.
inline QStringList dumpTable(Database& db, const QString& table) {
    QStringList out;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
    while (st.step()) {
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i)
            cells << st.columnText(i);
        out << cells.join(u'|');
    }
    return out;
}

// A sale row with the usual columns of an open, unpaid sale; callers override columns with set().
RowValues openSale(const QString& uxid, double total);
void insertRow(Database& db, const RowValues& values);
// A cart line of a sale.
RowValues cartLine(const QString& transactionUxid, const QString& cartUxid, const QString& group, const QString& name,
                   double amount, double price);

} // namespace zema::test
