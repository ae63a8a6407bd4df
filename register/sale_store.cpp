/*
 * Reads and writes sale rows in table_transaction and their lines in table_cart through the
 * statements of one DataConnection. Reads select only the columns they name, through Selection,
 * and build a Row from those positions. The sale lookup's SQL text is built once and shared by
 * sale and saleExists. Writes go through insert, update, reopenParked and deleteSale, each binding
 * its values by position.
 */
#include "sale_store.h"

#include "pricing.h"
#include "scale_label.h"

#include <QStringList>
#include <stdexcept>

namespace zema {

namespace {

// Some columns of a table, selected by name and read back into a Row: the wide tables cost
// much more to prepare and copy when every column is selected.
struct Selection {
    // positions[i] is the table position of the i-th selected name, in the order of the SELECT
    // list, which is how Row places result column i.
    const Table& table;
    std::vector<int> positions;
    QString columns;
    Selection(const Table& t, const std::vector<ColumnName>& names) : table(t) {
        QStringList list;
        for (const ColumnName& name : names) {
            const int pos = t.position(name.latin1());
            // An unknown name throws at construction; for the static selections here that is on
            // their first use.
            if (pos < 0) throw std::out_of_range(("unknown column " + name.toString()).toStdString());
            positions.push_back(pos);
            list << name.toString();
        }
        columns = list.join(QStringLiteral(", "));
    }
};

// Parameters are bound as text to positions 1, 2, ... in the order of `params`, so the SQL's
// placeholders must follow that order. Only the first row is read, and the statement is reset
// before returning so the next use of this SQL text starts afresh.
std::optional<Row> firstRow(DataConnection& c, const Selection& sel, const QString& sql, const QStringList& params) {
    Statement& st = c.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        st.bindText(i + 1, params.at(i));
    std::optional<Row> row;
    if (st.step()) row.emplace(sel.table, st, sel.positions);
    st.reset();
    return row;
}

const Selection& saleSelection() {
    // Built on first call and kept; throws then if saleColumns names a column the transaction
    // table lacks.
    static const Selection s(tables::transaction(), SaleStore::saleColumns());
    return s;
}

const QString& selectSaleSql() {
    // When several rows share a uxid, the one with the highest transaction_id is the one read.
    static const QString sql = QStringLiteral("SELECT %1 FROM table_transaction WHERE transaction_uxid = ? ORDER BY "
                                              "transaction_id DESC LIMIT 1")
                                   .arg(saleSelection().columns);
    return sql;
}

} // namespace

// The recompute reads the sale through this list: it takes transaction_cash_pay, the tax, discount
// and shipping columns, and for each cart column it copies (other than the time fields) the
// transaction column of the same suffix, for example transaction_worker_realname for
// cart_worker_realname. Removing a name from here makes those reads miss it.
const std::vector<ColumnName>& SaleStore::saleColumns() {
    static const std::vector<ColumnName> names = {"transaction_type",
                                                  "transaction_uxid",
                                                  "transaction_number",
                                                  "transaction_draft_name",
                                                  "transaction_worker_type",
                                                  "transaction_worker_uxid",
                                                  "transaction_worker_realname",
                                                  "transaction_customer_uxid",
                                                  "transaction_customer_realname",
                                                  "transaction_supplier_uxid",
                                                  "transaction_supplier_realname",
                                                  "transaction_shipping_address1",
                                                  "transaction_shipping_address2",
                                                  "transaction_shipping_address3",
                                                  "transaction_shipping_address4",
                                                  "transaction_shipping_address5",
                                                  "transaction_shipping_cost",
                                                  "transaction_value",
                                                  "transaction_tax_percent",
                                                  "transaction_tax_value",
                                                  "transaction_discount_type",
                                                  "transaction_discount_value",
                                                  "transaction_discount_price",
                                                  "transaction_total",
                                                  "transaction_cash_pay",
                                                  "transaction_hour",
                                                  "transaction_day",
                                                  "transaction_month",
                                                  "transaction_year",
                                                  "transaction_timestamp",
                                                  "transaction_latitude",
                                                  "transaction_longitude",
                                                  "transaction_status"};
    return names;
}

std::optional<Row> SaleStore::sale(const QString& saleUxid) {
    return firstRow(c_, saleSelection(), selectSaleSql(), {saleUxid});
}

// Runs the full sale SELECT and only checks whether a row came back.
bool SaleStore::saleExists(const QString& saleUxid) { return anyRow(selectSaleSql(), saleUxid); }

bool SaleStore::recentNumberExists(const QString& transactionNumber) {
    // Only the 200 rows with the highest transaction_id are searched, so an older sale with the
    // same number is not found.
    return anyRow(QStringLiteral("SELECT 1 FROM (SELECT transaction_number FROM table_transaction ORDER BY "
                                 "transaction_id DESC LIMIT 200) WHERE transaction_number = ?"),
                  transactionNumber);
}

bool SaleStore::lineExists(const QString& cartUxid) {
    return anyRow(QStringLiteral("SELECT 1 FROM table_cart WHERE cart_uxid = ? LIMIT 1"), cartUxid);
}

// The key is bound to parameter 1, so every SQL passed here must take exactly that one value; true
// when at least one row comes back.
bool SaleStore::anyRow(const QString& sql, const QString& key) {
    Statement& st = c_.prepare(sql);
    st.bindText(1, key);
    const bool found = st.step();
    st.reset();
    return found;
}

std::optional<Row> SaleStore::productByCode(const QString& productCode) {
    // When several products share a code, the one with the highest product_id is used.
    static const Selection sel(tables::product(),
                               {"product_type", "product_uxid", "product_code", "product_name", "product_unit",
                                "product_weight", "product_base_price", "product_sale_price", "product_discount_type",
                                "product_discount_value"});
    static const QString sql =
        QStringLiteral("SELECT %1 FROM table_product WHERE product_code = ? ORDER BY product_id DESC LIMIT 1")
            .arg(sel.columns);
    return firstRow(c_, sel, sql, {productCode});
}

std::optional<Row> SaleStore::lineOfProduct(const QString& saleUxid, const QString& productUxid) {
    static const Selection sel(tables::cart(), {"cart_uxid", "cart_amount", "cart_product_sale_price"});
    // IFNULL keeps lines whose detail is NULL: a bare NULL <> ? would be NULL and drop them. Only
    // the scale label lines, whose detail equals scale::kLineDetail, are excluded, and among the
    // rest the newest line of the product wins.
    static const QString sql =
        QStringLiteral("SELECT %1 FROM table_cart WHERE cart_group=\"TRS\" AND cart_product_uxid = ? AND "
                       "cart_transaction_uxid = ? AND IFNULL(cart_detail, '') <> ? ORDER BY cart_id DESC LIMIT 1")
            .arg(sel.columns);
    return firstRow(c_, sel, sql, {productUxid, saleUxid, scale::kLineDetail});
}

namespace {

const QString& listedSql() {
    // The sale's uxid is numbered ?1 so listedLine can append a second parameter ?2 to the same
    // text. The column order here is the one listedOf reads by index 0 to 7.
    static const QString sql =
        QStringLiteral("SELECT cart_product_code, cart_product_name, cart_product_sale_price, cart_amount, "
                       "cart_discount_value, cart_discount_type = '%1', cart_sale_total, cart_uxid FROM table_cart "
                       "WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ?1")
            .arg(codes::kDiscountPercentage);
    return sql;
}

ListedLine listedOf(const Statement& st) {
    ListedLine l;
    l.code = st.columnText(0);
    l.name = st.columnText(1);
    l.price = st.columnDouble(2);
    l.amount = st.columnDouble(3);
    l.discountValue = st.columnDouble(4);
    l.percentage = st.columnInt(5) != 0;
    l.total = st.columnDouble(6);
    l.cartUxid = st.columnText(7);
    return l;
}

} // namespace

std::vector<ListedLine> SaleStore::listedLines(const QString& saleUxid) {
    // Lines come in cart_id order, the order in which cartListRows numbers them.
    static const QString sql = listedSql() + QStringLiteral(" ORDER BY cart_id ASC");
    std::vector<ListedLine> lines;
    Statement& st = c_.prepare(sql);
    st.bindText(1, saleUxid);
    while (st.step())
        lines.push_back(listedOf(st));
    return lines;
}

std::optional<ListedLine> SaleStore::listedLine(const QString& saleUxid, const QString& cartUxid) {
    static const QString sql = listedSql() + QStringLiteral(" AND cart_uxid = ?2 ORDER BY cart_id ASC LIMIT 1");
    Statement& st = c_.prepare(sql);
    st.bindText(1, saleUxid).bindText(2, cartUxid);
    std::optional<ListedLine> line;
    if (st.step()) line = listedOf(st);
    st.reset();
    return line;
}

int SaleStore::lineCount(const QString& saleUxid) {
    // Counts only lines of group TRS, so package content rows and other groups are left out.
    Statement& st = c_.prepare(
        QStringLiteral("SELECT count(*) FROM table_cart WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ?"));
    st.bindText(1, saleUxid);
    const int n = st.step() ? int(st.columnInt(0)) : 0;
    st.reset();
    return n;
}

void SaleStore::insert(const RowValues& values) {
    // The columns written are those RowValues holds for its table, with the table's own insert
    // SQL.
    Statement& st = c_.prepare(values.table().insertSql());
    values.bindAll(st);
    st.execute();
}

void SaleStore::updateSale(const QString& saleUxid, const ColumnValues& values) {
    update(tables::transaction(), "transaction_uxid", saleUxid, values);
}

void SaleStore::updateLine(const QString& cartUxid, const ColumnValues& values) {
    update(tables::cart(), "cart_uxid", cartUxid, values);
}

// Placeholders are numbered in the order of `values` and the key takes the next one: with two
// values they are bound at 1 and 2 and the key at 3, so updateSql must place the key's placeholder
// after the SET list. Each value is bound with its column's declared type.
void SaleStore::update(const Table& table, ColumnName keyColumn, const QString& key, const ColumnValues& values) {
    QStringList names;
    for (const ColumnValue& v : values)
        names << v.column.toString();
    Statement& st = c_.prepare(table.updateSql(names, keyColumn.toString()));
    int i = 1;
    for (const ColumnValue& v : values)
        bindTyped(st, i++, table.column(v.column.latin1()).type, v.value);
    st.bindText(i, key);
    st.execute();
}

void SaleStore::reopenParked(const QString& saleUxid) {
    // Only a sale in draft status moves to temp; a sale in any other status, or with no row, is
    // left as it is.
    Statement& st = c_.prepare(QStringLiteral("UPDATE table_transaction SET transaction_status = ? WHERE "
                                              "transaction_status = ? AND transaction_uxid = ?"));
    st.bindText(1, codes::kStatusTemp).bindText(2, codes::kStatusDraft).bindText(3, saleUxid);
    st.execute();
}

void SaleStore::deleteSale(const QString& saleUxid) {
    // The sale row goes first, then every cart row carrying its uxid in cart_transaction_uxid,
    // whatever the group, so package content rows are removed with their lines.
    Statement& sale = c_.prepare(QStringLiteral("DELETE FROM table_transaction WHERE transaction_uxid = ?"));
    sale.bindText(1, saleUxid);
    sale.execute();
    Statement& lines = c_.prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_transaction_uxid = ?"));
    lines.bindText(1, saleUxid);
    lines.execute();
}

} // namespace zema
