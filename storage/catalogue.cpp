/*
 * Describes the local database's tables once and derives everything else from those descriptions.
 * makeTable turns the typed name lists of columns.h into a Table. The Table methods build the SQL
 * for creating tables, indexes and the trigram search index with its triggers, and for inserts,
 * updates and newest-row queries. Row and RowValues hold values in catalogue order and find them
 * by name through Table::position, where 0 is the row key and 1..n are the columns. RowValues
 * keeps only the columns, at index position - 1. Each table is built on first use in a
 * function-local static, and createSchema creates all of them inside one transaction.
 */
#include "catalogue.h"

#include "common/json_read.h"
#include "db.h"

#include <QLocale>
#include <QStringList>
#include <span>
#include <stdexcept>

namespace zema {

namespace {

// Columns as columns.h lists them: "T name", "R name", "I name".
Table makeTable(const QString& name, const QString& idColumn, std::span<const std::string_view> cols,
                std::vector<QString> indexed) {
    Table t;
    t.name = name;
    t.idColumn = idColumn;
    for (std::string_view entry : cols) {
        const char kind = entry.front();
        const ColType type = kind == 'R' ? ColType::Real : kind == 'I' ? ColType::Integer : ColType::Text;
        const std::string_view column = entry.substr(2);
        t.columns.push_back({QString::fromLatin1(column.data(), qsizetype(column.size())), type});
    }
    t.indexed = std::move(indexed);
    return t;
}

// The switch has no default, so every enum value is listed; Text leaves it and gets TEXT below.
QString typeName(ColType type) {
    switch (type) {
    case ColType::Real: return QStringLiteral("REAL");
    case ColType::Integer: return QStringLiteral("INTEGER");
    case ColType::Text: break;
    }
    return QStringLiteral("TEXT");
}

} // namespace

// Not constexpr, so reaching it inside ColumnName's consteval constructor makes the build fail;
// called at run time it throws.
void columnNameNotInCatalogue() { throw std::logic_error("column name not in the catalogue"); }

ColumnName ColumnName::find(const QString& name) {
    const QByteArray latin1 = name.toLatin1();
    const std::string_view found = columns::lookup(std::string_view(latin1.constData(), size_t(latin1.size())));
    // The Latin-1 form of a name with other characters could match by accident.
    if (found.empty() || QLatin1String(found.data(), qsizetype(found.size())) != name)
        throw std::out_of_range(("unknown column " + name).toStdString());
    // Built from found, the view lookup returned, and not from the local latin1 buffer, which ends
    // with this call.
    return ColumnName(found, 0);
}

// Example for table_product: "product_id" gives 0, the first listed column 1, and a name that is
// in neither place gives -1.
int Table::position(const QString& column) const {
    if (column == idColumn) return 0;
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)].name == column) return i + 1;
    return -1;
}

int Table::position(QLatin1String column) const {
    if (idColumn == column) return 0;
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[size_t(i)].name == column) return i + 1;
    return -1;
}

// pos <= 0 also rejects the row key, because columns holds only positions 1..n.
const Column& Table::column(const QString& name) const {
    const int pos = position(name);
    if (pos <= 0) throw std::out_of_range(("unknown column " + name + " of " + this->name).toStdString());
    return columns[size_t(pos - 1)];
}

const Column& Table::column(QLatin1String name) const {
    const int pos = position(name);
    if (pos <= 0) throw std::out_of_range(("unknown column " + QString(name) + " of " + this->name).toStdString());
    return columns[size_t(pos - 1)];
}

// The row key always comes first as an autoincrementing primary key, then each column in catalogue
// order with its SQL type name.
QString Table::createSql() const {
    QStringList defs;
    defs << idColumn + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const Column& c : columns)
        defs << c.name + u' ' + typeName(c.type);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, defs.join(QStringLiteral(", ")));
}

QStringList Table::indexSql() const {
    QStringList out;
    for (const QString& c : indexed) {
        // An entry of several columns is the table's search index.
        const QString suffix = c.contains(u',') ? QStringLiteral("search") : c;
        out << QStringLiteral("CREATE INDEX idx_%1_%2 ON %1 (%3)").arg(name, suffix, c);
    }
    return out;
}

// For table_product this makes product_search with columns s_product_uxid, s_product_code and
// s_product_name, keyed by product_id as rowid. The update trigger fires only when the key or a
// searched column changes, and it removes the old entry before adding the new one. The closing
// INSERT comes after the triggers and fills in the rows the triggers never saw.
QStringList Table::searchIndexSql() const {
    if (searched.empty()) return {};
    const QString index = searchTable();
    QStringList source, own, fresh;
    for (const QString& c : searched) {
        source << c;
        own << QStringLiteral("s_") + c; // its own names: a join with the table reads unambiguously
        fresh << QStringLiteral("new.") + c;
    }
    const QString sourceList = source.join(QStringLiteral(", ")), ownList = own.join(QStringLiteral(", "));
    const QString add = QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.%3, %4);")
                            .arg(index, ownList, idColumn, fresh.join(QStringLiteral(", ")));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE rowid = old.%2;").arg(index, idColumn);
    // The index keeps its own copy of the texts: a delete then needs the row key alone.
    return {QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram')").arg(index, ownList),
            QStringLiteral("CREATE TRIGGER %1_insert AFTER INSERT ON %2 BEGIN %3 END").arg(index, name, add),
            QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON %2 BEGIN %3 END").arg(index, name, remove),
            QStringLiteral("CREATE TRIGGER %1_update AFTER UPDATE OF %2, %3 ON %4 BEGIN %5 %6 END")
                .arg(index, idColumn, sourceList, name, remove, add),
            QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3, %4 FROM %5")
                .arg(index, ownList, idColumn, sourceList, name)};
}

// The row key is left out, so SQLite assigns it; the values are bound in column order, as bindAll
// numbers them.
QString Table::insertSql(const QString& schema) const {
    QStringList names, marks;
    for (const Column& c : columns) {
        names << c.name;
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(schema.isEmpty() ? name : schema + u'.' + name, names.join(QStringLiteral(", ")),
             marks.join(QStringLiteral(", ")));
}

// column(c) throws for an unknown name and for the row key, so the key can never be SET;
// whereColumn is only checked with < 0, so the key is allowed there.
QString Table::updateSql(const QStringList& columnList, const QString& whereColumn) const {
    QStringList sets;
    for (const QString& c : columnList)
        sets << column(c).name + QStringLiteral(" = ?");
    if (position(whereColumn) < 0)
        throw std::out_of_range(("unknown column " + whereColumn + " of " + name).toStdString());
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(name, sets.join(QStringLiteral(", ")), whereColumn);
}

// Newest means the highest row key, which AUTOINCREMENT only ever raises.
QString Table::newestRowSql(const QString& column) const {
    if (position(column) < 0) throw std::out_of_range(("unknown column " + column + " of " + name).toStdString());
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3 DESC LIMIT 1").arg(name, column, idColumn);
}

QStringList Table::columnNames() const {
    QStringList out;
    for (const Column& c : columns)
        out << c.name;
    return out;
}

namespace tables {

const Table& product() {
    // The lambda runs once on the first call; later calls return the same Table, so the pointers
    // in all() stay valid.
    static const Table t = [] {
        Table p = makeTable(
            "table_product", "product_id", columns::product,
            {"product_uxid", "product_code",
             // The product list walks this in name order and reads nothing else.
             "product_visible_in_sales, product_name, product_id, product_uxid, product_code, product_sale_price"});
        p.searched = {"product_uxid", "product_code", "product_name"};
        return p;
    }();
    return t;
}

const Table& pack() {
    static const Table t = makeTable("table_pack", "pack_id", columns::pack, {"pack_uxid", "pack_product_uxid"});
    return t;
}

const Table& discount() {
    static const Table t =
        makeTable("table_discount", "discount_id", columns::discount, {"discount_uxid", "discount_product_uxid"});
    return t;
}

const Table& level() {
    static const Table t = makeTable("table_level", "level_id", columns::level, {"level_uxid", "level_product_uxid"});
    return t;
}

const Table& customer() {
    static const Table t = [] {
        Table c = makeTable("table_customer", "customer_id", columns::customer,
                            {"customer_uxid", "customer_code",
                             // The customer list's index, as the product list's.
                             "customer_realname, customer_id, customer_uxid, customer_code"});
        c.searched = {"customer_uxid", "customer_code", "customer_realname"};
        return c;
    }();
    return t;
}

const Table& transaction() {
    static const Table t = makeTable("table_transaction", "transaction_id", columns::transaction,
                                     {"transaction_uxid", "transaction_status", "transaction_worker_uxid"});
    return t;
}

const Table& cart() {
    static const Table t = makeTable("table_cart", "cart_id", columns::cart,
                                     {"cart_transaction_uxid", "cart_uxid", "cart_parent_uxid", "cart_product_uxid"});
    return t;
}

const Table& payment() {
    static const Table t =
        makeTable("table_payment", "payment_id", columns::payment, {"payment_uxid", "payment_parent_uxid"});
    return t;
}

const Table& cashflow() {
    static const Table t = makeTable("table_cashflow", "cashflow_id", columns::cashflow,
                                     {"cashflow_uxid", "cashflow_reference_uxid", "cashflow_worker_uxid"});
    return t;
}

// A Table without searched columns gets no search index; only product and customer have them.
const std::vector<const Table*>& all() {
    static const std::vector<const Table*> list = {&product(),     &pack(), &discount(), &level(),   &customer(),
                                                   &transaction(), &cart(), &payment(),  &cashflow()};
    return list;
}

} // namespace tables

// commit is reached only after every table, index and search statement ran; an exception from any
// exec skips it.
void createSchema(Database& db) {
    Transaction tx(db);
    for (const Table* t : tables::all()) {
        db.exec(t->createSql());
        for (const QString& sql : t->indexSql())
            db.exec(sql);
        for (const QString& sql : t->searchIndexSql())
            db.exec(sql);
    }
    tx.commit();
}

// FTS5 virtual tables appear in sqlite_master with type 'table', so a row found under
// searchTable's name means the index exists; a table without searched columns answers false
// without asking.
bool hasSearchIndex(Database& db, const Table& table) {
    if (table.searched.empty()) return false;
    Statement st = db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    st.bindText(1, table.searchTable());
    return st.step();
}

bool ensureSearchIndexes(Database& db) {
    bool added = false;
    for (const Table* t : tables::all()) {
        // Tables that already have their index, or need none, are passed over, so running this
        // again adds nothing and returns false.
        if (t->searched.empty() || hasSearchIndex(db, *t)) continue;
        for (const QString& sql : t->searchIndexSql())
            db.exec(sql);
        added = true;
    }
    return added;
}

// ---- Row ----

Row::Row(const Table& table, const Statement& stmt) : table_(&table) {
    // Result column 0 is the row key, read as an integer. Column i reads with the type of
    // catalogue position i, and any result column beyond the catalogue reads as text.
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
    // Example: positions {0, 3} store result column 0 as the row key and result column 1 at
    // position 3; every other slot stays invalid, so value() throws for it.
    values_.resize(table.columns.size() + 1); // invalid: not selected
    for (size_t i = 0; i < positions.size(); ++i) {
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

// A default-built Row has no table and every lookup throws; a known name still throws when the row
// is shorter or the slot was not selected.
template <typename Name> const QVariant& Row::value(const Name& column) const {
    const int pos = table_ ? table_->position(column) : -1;
    if (pos < 0 || size_t(pos) >= values_.size() || !values_[size_t(pos)].isValid())
        throw std::out_of_range(("column not in row: " + QString(column)).toStdString());
    return values_[size_t(pos)];
}

QString Row::textOf(const QVariant& v) {
    // Doubles use the shortest form that reads back exactly and ignore the locale, so 0.1 gives
    // "0.1" and 2.0 gives "2".
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return v.toString();
}
// A default-built Row has no values and answers 0.
qint64 Row::rowId() const { return values_.empty() ? 0 : values_[0].toLongLong(); }

// ---- RowValues ----

RowValues::RowValues(const Table& table) : table_(&table) {
    // The starting values keep each slot's QVariant type in line with its column: an empty
    // QString, 0.0, or a qint64 0.
    values_.reserve(table.columns.size());
    for (const Column& c : table.columns)
        values_.push_back(c.type == ColType::Text   ? QVariant(QString())
                          : c.type == ColType::Real ? QVariant(0.0)
                                                    : QVariant(qint64(0)));
}

// pos <= 0 rejects the row key, because values_ starts at position 1.
template <typename Name> RowValues& RowValues::setAt(const Name& column, const QVariant& value) {
    const int pos = table_->position(column);
    if (pos <= 0) throw std::out_of_range(("unknown column " + QString(column)).toStdString());
    values_[size_t(pos - 1)] = value;
    return *this;
}

template <typename Name> QVariant RowValues::getAt(const Name& column) const {
    const int pos = table_->position(column);
    if (pos <= 0) throw std::out_of_range(("unknown column " + QString(column)).toStdString());
    return values_[size_t(pos - 1)];
}

// The templates are defined in this file, so only these explicit instantiations, for QString and
// QLatin1String names, exist for other files.
template const QVariant& Row::value(const QString&) const;
template const QVariant& Row::value(const QLatin1String&) const;
template RowValues& RowValues::setAt(const QString&, const QVariant&);
template RowValues& RowValues::setAt(const QLatin1String&, const QVariant&);
template QVariant RowValues::getAt(const QString&) const;
template QVariant RowValues::getAt(const QLatin1String&) const;

// Each column is read by name through the row's typed accessors; a row built from selected
// positions throws here for any column that was not selected.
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

// Writes values_ by index in column order, with no name lookup; the JSON readers decide what a
// missing or mistyped key becomes.
RowValues RowValues::fromJson(const Table& table, const QJsonObject& record) {
    RowValues v(table);
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const Column& c = table.columns[i];
        const QJsonValue j = record.value(c.name);
        switch (c.type) {
        case ColType::Text: v.values_[i] = jsonText(j); break;
        case ColType::Real: v.values_[i] = jsonDouble(j); break;
        case ColType::Integer: v.values_[i] = jsonInteger(j); break;
        }
    }
    return v;
}

// newestRowSql throws when the column is not in this table, so a catalogued name from another
// table fails here, before any query runs.
std::optional<Row> newestRow(Database& db, const Table& table, ColumnName column, const QString& value) {
    Statement st = db.prepare(table.newestRowSql(column.toString()));
    st.bindText(1, value);
    if (!st.step()) return std::nullopt;
    return Row(table, st);
}

std::optional<Row> newestSale(Database& db, const QString& transactionUxid) {
    return newestRow(db, tables::transaction(), "transaction_uxid", transactionUxid);
}

// The type comes from the catalogue, not from the QVariant, so a text "5" bound to an Integer
// column goes through toLongLong and binds as 5.
void bindTyped(Statement& stmt, int index, ColType type, const QVariant& value) {
    switch (type) {
    case ColType::Text: stmt.bindText(index, value.toString()); break;
    case ColType::Real: stmt.bindDouble(index, value.toDouble()); break;
    // Integer columns hold 32-bit values.
    case ColType::Integer: stmt.bindInt(index, qint32(value.toLongLong())); break;
    }
}

// Parameters firstIndex .. firstIndex + n - 1 follow column order, matching insertSql and
// updateAllSql; with updateAllSql the caller binds the key at n + 1.
void RowValues::bindAll(Statement& stmt, int firstIndex) const {
    for (size_t i = 0; i < values_.size(); ++i)
        bindTyped(stmt, firstIndex + int(i), table_->columns[i].type, values_[i]);
}

// With a schema, such as "ledger", the row goes into that attached database's copy of the table.
void RowValues::insert(Database& db, const QString& schema) const {
    Statement stmt = db.prepare(table_->insertSql(schema));
    bindAll(stmt);
    stmt.execute();
}

} // namespace zema
