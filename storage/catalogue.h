#pragma once
// The nine tables of the local database, described once. Schema, full-column INSERTs,
// reading rows by position, the ledger copy and the download mapping all come from here.
#include "columns.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <concepts>
#include <optional>
#include <string_view>
#include <vector>

namespace zema {

class Statement;
class Database;

// Reached only when a literal column name is not in columns.h: the build stops here.
void columnNameNotInCatalogue();

// A column named in code. A literal name is checked when the program is built, so a misspelt
// one does not compile; a name made at run time goes through find(), which throws for a name no
// table has. Which table the column belongs to is checked where it is used.
class ColumnName {
public:
    template <std::size_t N> consteval ColumnName(const char (&name)[N]) : name_(name, N - 1) {
        if (!columns::isCatalogued(name_)) columnNameNotInCatalogue();
    }
    // Throws std::out_of_range when no table has a column of this name.
    static ColumnName find(const QString& name);

    QLatin1String latin1() const { return QLatin1String(name_.data(), qsizetype(name_.size())); }
    QString toString() const { return latin1(); }

private:
    constexpr explicit ColumnName(std::string_view name, int) : name_(name) {}
    std::string_view name_;
};

enum class ColType { Text, Real, Integer };

struct Column {
    QString name;
    ColType type;
};

struct Table {
    QString name;                  // "table_product"
    QString idColumn;              // "product_id", position 0
    std::vector<Column> columns;   // positions 1..n, in order
    std::vector<QString> indexed;  // lookup columns that get an index; "a, b, c": the search index
    std::vector<QString> searched; // columns the list search finds a text in: a trigram index

    int columnCount() const { return int(columns.size()); }
    // Position as read by "SELECT *": 0 is the row key, columns start at 1. -1 if unknown.
    int position(const QString& column) const;
    int position(QLatin1String column) const;        // ColumnName::latin1()
    const Column& column(const QString& name) const; // throws std::out_of_range
    const Column& column(QLatin1String name) const;  // throws std::out_of_range
    QString createSql() const;
    QStringList indexSql() const;
    // The trigram full-text index of the searched columns, "product_search" for "table_product"
    // (row key = the table's row key), and the triggers that keep it in step with every insert, update and delete;
    // empty for a table without searched columns. It is filled with the rows already there.
    QString searchTable() const { return name.section(u'_', 1) + QStringLiteral("_search"); }
    QStringList searchIndexSql() const;
    // "INSERT INTO t (c1, ..., cn) VALUES (?, ..., ?)": every column but the row key; with a
    // schema, into that attached database's table ("INSERT INTO ledger.t ...").
    QString insertSql(const QString& schema = QString()) const;
    // "UPDATE t SET a = ?, b = ? WHERE key = ?"; throws std::out_of_range for a column not in
    // the table.
    QString updateSql(const QStringList& columns, const QString& whereColumn) const;
    // "UPDATE t SET c1 = ?, ..., cn = ? WHERE key = ?": every column but the row key, numbered as
    // RowValues::bindAll numbers them; the key is parameter columnCount() + 1.
    QString updateAllSql(const QString& whereColumn) const { return updateSql(columnNames(), whereColumn); }
    // "SELECT * FROM t WHERE column = ? ORDER BY key DESC LIMIT 1": the newest row with a value.
    QString newestRowSql(const QString& column) const;
    // Every column but the row key, in order.
    QStringList columnNames() const;
};

namespace tables {
const Table& product();
const Table& pack();
const Table& discount();
const Table& level();
const Table& customer();
const Table& transaction();
const Table& cart();
const Table& payment();
const Table& cashflow();
// In template order.
const std::vector<const Table*>& all();
} // namespace tables

// Creates every table and index in an empty database (the template).
void createSchema(Database& db);
// Adds the search indexes a file made from an older template lacks, inside the caller's write
// transaction; true when one was added.
bool ensureSearchIndexes(Database& db);
// The file has the table's search index.
bool hasSearchIndex(Database& db, const Table& table);

// One row of a SELECT * on a catalogued table, read by column name through the catalogue.
// NULL reads as "" / 0, as the callers expect.
class Row {
public:
    Row() = default;
    Row(const Table& table, const Statement& stmt); // copies the current row
    // A row of a SELECT that names some of the table's columns: result column i is the table's
    // column at positions[i]. Reading a column that was not selected throws.
    Row(const Table& table, const Statement& stmt, const std::vector<int>& positions);
    bool isEmpty() const { return values_.empty(); }
    const Table& table() const { return *table_; }
    // Throws std::out_of_range for a column that is not in the row. A name made at run time is
    // passed as a QString.
    QString text(ColumnName column) const { return textOf(value(column.latin1())); }
    double real(ColumnName column) const { return value(column.latin1()).toDouble(); }
    qint64 integer(ColumnName column) const { return value(column.latin1()).toLongLong(); }
    template <std::same_as<QString> S> QString text(const S& column) const { return textOf(value(column)); }
    template <std::same_as<QString> S> double real(const S& column) const { return value(column).toDouble(); }
    template <std::same_as<QString> S> qint64 integer(const S& column) const { return value(column).toLongLong(); }
    qint64 rowId() const;

private:
    template <typename Name> const QVariant& value(const Name& column) const;
    static QString textOf(const QVariant& v);
    const Table* table_ = nullptr;
    std::vector<QVariant> values_; // index = position
};

// Values for a full-column INSERT: starts as "" for TEXT and 0 for numbers.
class RowValues {
public:
    explicit RowValues(const Table& table);
    // Throws std::out_of_range for a column the table does not have. A name made at run time is
    // passed as a QString.
    RowValues& set(ColumnName column, const QVariant& value) { return setAt(column.latin1(), value); }
    template <std::same_as<QString> S> RowValues& set(const S& column, const QVariant& value) {
        return setAt(column, value);
    }
    // Copies every column of a row (row key excluded).
    static RowValues from(const Row& row);
    // Every column from the record's key of the same name, read as the column's type by the reply
    // reading rules (json_read.h): a missing key is "" or 0.
    static RowValues fromJson(const Table& table, const QJsonObject& record);
    const Table& table() const { return *table_; }
    QVariant get(ColumnName column) const { return getAt(column.latin1()); }
    template <std::same_as<QString> S> QVariant get(const S& column) const { return getAt(column); }
    // Binds parameter i with column i, each with its column's fixed type.
    void bindAll(Statement& stmt, int firstIndex = 1) const;
    // Runs the table's full-column INSERT (into an attached database when a schema is given).
    void insert(Database& db, const QString& schema = QString()) const;

private:
    template <typename Name> RowValues& setAt(const Name& column, const QVariant& value);
    template <typename Name> QVariant getAt(const Name& column) const;
    const Table* table_;
    std::vector<QVariant> values_; // index = position - 1
};

// The newest row (every column) whose column holds the value; none when no row does.
std::optional<Row> newestRow(Database& db, const Table& table, ColumnName column, const QString& value);
// A sale's newest row: its lines and payments are written against this one.
std::optional<Row> newestSale(Database& db, const QString& transactionUxid);

// Binds one value with a column's fixed type (text, 64-bit integer stored 32-bit, double).
void bindTyped(Statement& stmt, int index, ColType type, const QVariant& value);

} // namespace zema
