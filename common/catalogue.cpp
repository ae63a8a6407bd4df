/*
 * Describes every table of the local database in one place and turns each description into its
 * SQL. makeTable builds each Table from short "kind name" entries, and Table then produces the
 * CREATE, index, INSERT and UPDATE text from that one column list, so the column order of the
 * schema and of the statements always agree. Row reads a result row by the table's column types,
 * and RowValues holds the values for writing a row, binding them in that same order. createSchema
 * builds all nine tables and their indexes in a single transaction.
 */
#include "catalogue.h"

#include "db.h"

#include <QLocale>
#include <QStringList>
#include <stdexcept>

namespace zema {

namespace {

// "T name", "R name", "I name": storage class and column name, in table order.
Table makeTable(const QString& name, const QString& idColumn, std::initializer_list<const char*> cols,
                std::vector<QString> indexed) {
    Table t;
    t.name = name;
    t.idColumn = idColumn;
    for (const char* entry : cols) {
        const QString s = QString::fromLatin1(entry);
        // An empty entry would make at(0) read out of range, so every entry needs at least a
        // letter, a space and a name.
        const QChar kind = s.at(0);
        const ColType type = kind == u'R' ? ColType::Real : kind == u'I' ? ColType::Integer : ColType::Text;
        t.columns.push_back({s.mid(2), type});
    }
    // Each entry is either one column, or several joined by commas, which becomes the search index
    // in indexSql.
    t.indexed = std::move(indexed);
    return t;
}

// TEXT is also the fallback after the switch, so this always returns a type name.
QString typeName(ColType type) {
    switch (type) {
    case ColType::Real: return QStringLiteral("REAL");
    case ColType::Integer: return QStringLiteral("INTEGER");
    case ColType::Text: break;
    }
    return QStringLiteral("TEXT");
}

} // namespace

// Position 0 is the id column and positions 1 to n are the columns in declaration order, which is
// also their order in CREATE TABLE and in SELECT *. Unknown names give -1. In table_pack,
// "pack_id" is 0, "pack_uxid" is 1 and "pack_product_uxid" is 2.
int Table::position(const QString& column) const {
    if (column == idColumn) return 0;
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)].name == column) return i + 1;
    return -1;
}

// The id column is at position 0 and has no entry in columns, so this throws for it just as it
// does for an unknown name.
const Column& Table::column(const QString& name) const {
    const int pos = position(name);
    if (pos <= 0) throw std::out_of_range(("unknown column " + name + " of " + this->name).toStdString());
    return columns[size_t(pos - 1)];
}

// The id comes first and is given by SQLite itself; the other columns follow in list order, which
// is what lets Row read a SELECT * by position. There is no IF NOT EXISTS, so this fails on a
// table that already exists.
QString Table::createSql() const {
    QStringList defs;
    defs << idColumn + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const Column& c : columns) defs << c.name + u' ' + typeName(c.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(QStringLiteral(", ")));
}

// Single-column indexes are named after their column: table_pack gives idx_table_pack_pack_uxid
// and idx_table_pack_pack_product_uxid.
QStringList Table::indexSql() const {
    QStringList out;
    for (const QString& c : indexed) {
        // An entry of several columns is the table's search index.
        const QString suffix = c.contains(u',') ? QStringLiteral("search") : c;
        out << QStringLiteral("CREATE INDEX idx_%1_%2 ON %1 (%3)").arg(name, suffix, c);
    }
    return out;
}

// The id column is left out so SQLite assigns it. Each column gets one ? in table order, matching
// RowValues::bindAll. A non-empty schema prefixes the table, e.g. "other.table_pack".
QString Table::insertSql(const QString& schema) const {
    QStringList names, marks;
    for (const Column& c : columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(schema.isEmpty() ? name : schema + u'.' + name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// The SET placeholders come first, in columnList order, and the WHERE value binds last. For
// example, {"pack_uxid"} with "pack_id" gives "UPDATE table_pack SET pack_uxid = ? WHERE pack_id =
// ?". The SET columns go through column(), which rejects the id, while the WHERE column may be the
// id.
QString Table::updateSql(const QStringList& columnList, const QString& whereColumn) const {
    QStringList sets;
    for (const QString& c : columnList)
        sets << column(c).name + QStringLiteral(" = ?");
    if (position(whereColumn) < 0)
        throw std::out_of_range(("unknown column " + whereColumn + " of " + name).toStdString());
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(name, sets.join(QStringLiteral(", ")), whereColumn);
}

// Lists the columns in table order without the id column, the same list that insertSql uses.
QStringList Table::columnNames() const {
    QStringList out;
    for (const Column& c : columns)
        out << c.name;
    return out;
}

namespace tables {

// Each table is a function-local static built on the first call, so the returned reference stays
// valid for the whole run and repeated calls share one object.
const Table& product() {
    static const Table t = makeTable(
        "table_product", "product_id",
        {"T product_type", "T product_category_name", "T product_tags", "T product_uxid", "T product_code",
         "T product_name", "T product_detail", "T product_unit", "R product_weight", "R product_base_price",
         "R product_sale_price", "R product_online_price", "R product_stock_in", "R product_stock_out",
         "R product_stock_amount", "T product_stock_check", "R product_value", "R product_rating",
         "I product_view", "R product_sold", "T product_discount_type", "R product_discount_value",
         "I product_discount_cart_item", "I product_price_level_item", "T product_latitude",
         "T product_longitude", "T product_visible_in_online", "T product_visible_in_sales",
         "T product_visible_in_purchase", "T product_sync_status", "I product_sync_timestamp",
         "I product_update_timestamp", "I product_timestamp"},
        {"product_uxid", "product_code",
         // The product list walks this in name order and reads nothing else.
         "product_visible_in_sales, product_name, product_id, product_uxid, product_code, product_sale_price"});
    return t;
}

const Table& pack() {
    static const Table t = makeTable(
        "table_pack", "pack_id",
        {"T pack_uxid", "T pack_product_uxid", "T pack_item_product_type", "T pack_item_product_uxid",
         "T pack_item_product_name", "T pack_item_product_unit", "R pack_item_product_amount",
         "R pack_item_product_price", "R pack_item_product_value"},
        {"pack_uxid", "pack_product_uxid"});
    return t;
}

const Table& discount() {
    static const Table t = makeTable(
        "table_discount", "discount_id",
        {"T discount_uxid", "T discount_token", "T discount_product_uxid", "R discount_amount",
         "T discount_type", "R discount_value"},
        {"discount_uxid", "discount_product_uxid"});
    return t;
}

const Table& level() {
    static const Table t = makeTable(
        "table_level", "level_id",
        {"T level_uxid", "T level_token", "T level_name", "T level_product_uxid", "R level_price"},
        {"level_uxid", "level_product_uxid"});
    return t;
}

const Table& customer() {
    static const Table t = makeTable(
        "table_customer", "customer_id",
        {"T customer_uxid", "T customer_code", "T customer_realname", "T customer_phone", "T customer_company",
         "T customer_email", "T customer_address1", "T customer_address2", "T customer_address3",
         "T customer_address4", "T customer_address5", "T customer_map_latitude", "T customer_map_longitude",
         "T customer_map_address", "I customer_timestamp"},
        {"customer_uxid", "customer_code",
         // The customer list's index, as the product list's.
         "customer_realname, customer_id, customer_uxid, customer_code"});
    return t;
}

const Table& transaction() {
    static const Table t = makeTable(
        "table_transaction", "transaction_id",
        {"T transaction_type", "T transaction_parent_uxid", "T transaction_parent_code", "T transaction_uxid",
         "T transaction_code", "T transaction_number", "T transaction_draft_name", "T transaction_worker_type",
         "T transaction_worker_uxid", "T transaction_worker_realname", "T transaction_customer_uxid",
         "T transaction_customer_code", "T transaction_customer_realname", "T transaction_customer_phone",
         "T transaction_customer_company", "T transaction_customer_email", "T transaction_customer_address1",
         "T transaction_customer_address2", "T transaction_customer_address3", "T transaction_customer_address4",
         "T transaction_customer_address5", "T transaction_supplier_uxid", "T transaction_supplier_code",
         "T transaction_supplier_realname", "T transaction_supplier_phone", "T transaction_supplier_company",
         "T transaction_supplier_email", "T transaction_supplier_address1", "T transaction_supplier_address2",
         "T transaction_supplier_address3", "T transaction_supplier_address4", "T transaction_supplier_address5",
         "T transaction_shipping_code", "T transaction_shipping_realname", "T transaction_shipping_phone",
         "T transaction_shipping_company", "T transaction_shipping_email", "T transaction_shipping_address1",
         "T transaction_shipping_address2", "T transaction_shipping_address3", "T transaction_shipping_address4",
         "T transaction_shipping_address5", "T transaction_shipping_map_latitude",
         "T transaction_shipping_map_longitude", "T transaction_shipping_map_address",
         "T transaction_shipping_note", "T transaction_shipping_detail", "R transaction_shipping_cost",
         "T transaction_shipping_dropship", "R transaction_weight", "R transaction_value",
         "R transaction_tax_percent", "R transaction_tax_value", "T transaction_discount_type",
         "R transaction_discount_value", "R transaction_discount_price", "R transaction_total",
         "R transaction_profit", "R transaction_cash_pay", "R transaction_cash_change", "T transaction_hour",
         "T transaction_day", "T transaction_month", "T transaction_year", "I transaction_timestamp",
         "T transaction_latitude", "T transaction_longitude", "T transaction_payment_type",
         "I transaction_payment_limit_day", "I transaction_payment_expired_timestamp",
         "R transaction_payment_pending", "R transaction_payment_return", "T transaction_payment_status",
         "T transaction_payment_cashbox_name", "T transaction_terms", "T transaction_note",
         "T transaction_letter1", "T transaction_letter2", "T transaction_order_uxid", "T transaction_step",
         "T transaction_date_fixed", "T transaction_status"},
        {"transaction_uxid", "transaction_status", "transaction_worker_uxid"});
    return t;
}

const Table& cart() {
    static const Table t = makeTable(
        "table_cart", "cart_id",
        {"T cart_transaction_uxid", "T cart_parent_uxid", "T cart_group", "T cart_tree", "T cart_type",
         "T cart_flow", "T cart_uxid", "T cart_token", "T cart_worker_type", "T cart_worker_uxid",
         "T cart_worker_realname", "T cart_customer_uxid", "T cart_customer_realname", "T cart_supplier_uxid",
         "T cart_supplier_realname", "T cart_product_type", "T cart_product_uxid", "T cart_product_code",
         "T cart_product_name", "T cart_product_unit", "R cart_product_weight", "R cart_product_base_price",
         "R cart_product_sale_price", "T cart_product_discount_type", "R cart_product_discount_value",
         "R cart_amount", "R cart_weight", "R cart_base_value", "R cart_sale_value", "T cart_discount_type",
         "R cart_discount_value", "R cart_discount_price_unit", "R cart_discount_price_total",
         "R cart_base_total", "R cart_sale_total", "R cart_profit", "T cart_hour", "T cart_day", "T cart_month",
         "T cart_year", "I cart_timestamp", "T cart_latitude", "T cart_longitude", "T cart_note",
         "T cart_detail", "T cart_status", "T cart_manual_edit"},
        {"cart_transaction_uxid", "cart_uxid", "cart_parent_uxid", "cart_product_uxid"});
    return t;
}

const Table& payment() {
    static const Table t = makeTable(
        "table_payment", "payment_id",
        {"T payment_uxid", "T payment_token", "T payment_type", "T payment_parent_uxid", "T payment_worker_type",
         "T payment_worker_uxid", "T payment_worker_realname", "T payment_detail", "R payment_value",
         "I payment_timestamp"},
        {"payment_uxid", "payment_parent_uxid"});
    return t;
}

const Table& cashflow() {
    static const Table t = makeTable(
        "table_cashflow", "cashflow_id",
        {"T cashflow_uxid", "T cashflow_token", "T cashflow_category_name", "T cashflow_cashbox_name",
         "T cashflow_type", "T cashflow_flow", "T cashflow_worker_type", "T cashflow_worker_uxid",
         "T cashflow_worker_realname", "T cashflow_reference_uxid", "T cashflow_payment_uxid",
         "T cashflow_detail", "R cashflow_in", "R cashflow_out", "R cashflow_value", "T cashflow_hour",
         "T cashflow_day", "T cashflow_month", "T cashflow_year", "T cashflow_latitude", "T cashflow_longitude",
         "I cashflow_timestamp"},
        {"cashflow_uxid", "cashflow_reference_uxid", "cashflow_worker_uxid"});
    return t;
}

// The list order is the order in which createSchema creates the tables.
const std::vector<const Table*>& all() {
    static const std::vector<const Table*> list = {&product(), &pack(),    &discount(), &level(),   &customer(),
                                                   &transaction(), &cart(), &payment(),  &cashflow()};
    return list;
}

} // namespace tables

// If any statement throws, tx is destroyed without commit and rolls back, so the file gets either
// the whole schema or none of it.
void createSchema(Database& db) {
    Transaction tx(db);
    for (const Table* t : tables::all()) {
        db.exec(t->createSql());
        for (const QString& sql : t->indexSql()) db.exec(sql);
    }
    tx.commit();
}

// ---- Row ----

Row::Row(const Table& table, const Statement& stmt) : table_(&table) {
    // The statement must select the id first and then the table's columns in order, as SELECT * on
    // a table made by createSql does. Any column beyond the table's own is read as text.
    const int n = stmt.columnCount();
    values_.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            values_.emplace_back(stmt.columnInt(0));
            continue;
        }
        const ColType type = i <= table.columnCount() ? table.columns[size_t(i - 1)].type : ColType::Text;
        switch (type) {
        case ColType::Text: values_.emplace_back(stmt.columnText(i)); break;
        case ColType::Real: values_.emplace_back(stmt.columnDouble(i)); break;
        case ColType::Integer: values_.emplace_back(stmt.columnInt(i)); break;
        }
    }
}

Row::Row(const Table& table, const Statement& stmt, const std::vector<int>& positions) : table_(&table) {
    // Slots that are not selected stay as invalid QVariants, which is how value() tells them apart
    // from a stored empty or zero.
    values_.resize(table.columns.size() + 1); // invalid: not selected
    for (size_t i = 0; i < positions.size(); ++i) {
        // positions[i] is the table position of the i-th selected column. For "SELECT pack_id,
        // pack_uxid" the positions are {0, 1}, so slot 0 gets the id and slot 1 gets the text.
        const int pos = positions[i];
        const int col = int(i);
        const ColType type = pos == 0 ? ColType::Integer : table.columns[size_t(pos - 1)].type;
        switch (type) {
        case ColType::Text: values_[size_t(pos)] = stmt.columnText(col); break;
        case ColType::Real: values_[size_t(pos)] = stmt.columnDouble(col); break;
        case ColType::Integer: values_[size_t(pos)] = stmt.columnInt(col); break;
        }
    }
}

// Unlike column(), this also accepts the id column. It throws out_of_range for unknown names and
// for columns the row did not select.
const QVariant& Row::value(const QString& column) const {
    const int pos = table_ ? table_->position(column) : -1;
    if (pos < 0 || size_t(pos) >= values_.size() || !values_[size_t(pos)].isValid())
        throw std::out_of_range(("column not in row: " + column).toStdString());
    return values_[size_t(pos)];
}

QString Row::text(const QString& column) const {
    const QVariant& v = value(column);
    // Reals are written in the shortest form that reads back to the same value: 2.5 gives "2.5"
    // and 3.0 gives "3".
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}
double Row::real(const QString& column) const { return value(column).toDouble(); }
qint64 Row::integer(const QString& column) const { return value(column).toLongLong(); }
// An empty row gives 0 instead of throwing.
qint64 Row::rowId() const { return values_.empty() ? 0 : values_[0].toLongLong(); }

// ---- RowValues ----

RowValues::RowValues(const Table& table) : table_(&table) {
    // The id column has no slot here, so an insert always lets SQLite assign it. Unset columns
    // default to an empty string, 0.0 or 0 by type, so every insert writes every column.
    values_.reserve(table.columns.size());
    for (const Column& c : table.columns)
        values_.push_back(c.type == ColType::Text ? QVariant(QString()) : c.type == ColType::Real ? QVariant(0.0)
                                                                                                   : QVariant(qint64(0)));
}

// The value is stored as given; it is converted to the column's type only when bindTyped binds it.
// Returning *this lets set calls be chained.
RowValues& RowValues::set(const QString& column, const QVariant& value) {
    const int pos = table_->position(column);
    if (pos <= 0) throw std::out_of_range(("unknown column " + column).toStdString());
    values_[size_t(pos - 1)] = value;
    return *this;
}

// This throws for the id column as well as for unknown names, just as set does.
QVariant RowValues::get(const QString& column) const {
    const int pos = table_->position(column);
    if (pos <= 0) throw std::out_of_range(("unknown column " + column).toStdString());
    return values_[size_t(pos - 1)];
}

// Every column goes through a typed read, so a Row built from a partial SELECT throws here on the
// first column it lacks. The id is not copied.
RowValues RowValues::from(const Row& row) {
    RowValues v(row.table());
    for (const Column& c : row.table().columns) {
        switch (c.type) {
        case ColType::Text: v.set(c.name, row.text(c.name)); break;
        case ColType::Real: v.set(c.name, row.real(c.name)); break;
        case ColType::Integer: v.set(c.name, row.integer(c.name)); break;
        }
    }
    return v;
}

// Values are converted by QVariant, so text that is not a number binds as 0 in a Real column.
void bindTyped(Statement& stmt, int index, ColType type, const QVariant& value) {
    switch (type) {
    case ColType::Text: stmt.bindText(index, value.toString()); break;
    case ColType::Real: stmt.bindDouble(index, value.toDouble()); break;
    // Integer columns hold 32-bit values.
    case ColType::Integer: stmt.bindInt(index, qint32(value.toLongLong())); break;
    }
}

// Binds values at firstIndex, firstIndex+1 and onward, in table column order, which is the
// placeholder order of insertSql.
void RowValues::bindAll(Statement& stmt, int firstIndex) const {
    for (size_t i = 0; i < values_.size(); ++i)
        bindTyped(stmt, firstIndex + int(i), table_->columns[i].type, values_[i]);
}

// The statement is finalized when stmt goes out of scope, including when execute throws.
void RowValues::insert(Database& db, const QString& schema) const {
    Statement stmt = db.prepare(table_->insertSql(schema));
    bindAll(stmt);
    stmt.execute();
}

} // namespace zema
