#pragma once
// The SQL of the open sale and its lines, over one operation's connection. Dialogs that edit the
// open sale write through this class inside SaleOps::saleEdit; nothing here recomputes or shows.
#include "data_connection.h"

#include "storage/catalogue.h"

#include <QString>
#include <optional>
#include <vector>

namespace zema {

// A column and the value to write into it, bound with the column's catalogue type.
struct ColumnValue {
    ColumnValue(ColumnName c, QVariant v) : column(c), value(std::move(v)) {}
    // A name made at run time: throws std::out_of_range when no table has it.
    template <std::same_as<QString> S>
    ColumnValue(const S& c, QVariant v) : column(ColumnName::find(c)), value(std::move(v)) {}
    ColumnName column;
    QVariant value;
};
using ColumnValues = std::vector<ColumnValue>;

// One cart line of the sale as the list shows it, before formatting.
struct ListedLine {
    QString code, name;
    double price = 0, amount = 0, discountValue = 0, total = 0;
    bool percentage = false; // discount type "PERCENTAGE"
    QString cartUxid;
};

class SaleStore {
public:
    // The connection must be open (get() returned the database).
    explicit SaleStore(DataConnection& c) : c_(c) {}
    DataConnection& connection() { return c_; }

    // The newest row of a sale, with the columns the sale operations read (SaleStore::saleColumns).
    std::optional<Row> sale(const QString& saleUxid);
    bool saleExists(const QString& saleUxid);
    // Whether one of the newest sales has this invoice number. Numbers carry the second they were
    // made, so only sales of the same second can share one, and those are among the newest.
    bool recentNumberExists(const QString& transactionNumber);
    // Any row of table_cart, of any sale, with this cart_uxid.
    bool lineExists(const QString& cartUxid);
    // The sale columns sale() reads.
    static const std::vector<ColumnName>& saleColumns();

    // The newest product with this exact code: the columns a scan copies onto its line.
    std::optional<Row> productByCode(const QString& productCode);
    // The newest sale line ("TRS") of a product in a sale that a scan may raise: cart_uxid and
    // cart_amount. Lines of scale labels are never raised.
    std::optional<Row> lineOfProduct(const QString& saleUxid, const QString& productUxid);
    // The sale's lines ("TRS") in list order.
    std::vector<ListedLine> listedLines(const QString& saleUxid);
    // One of them; nothing when the sale has no line of that uxid.
    std::optional<ListedLine> listedLine(const QString& saleUxid, const QString& cartUxid);
    // How many lines ("TRS") the sale has.
    int lineCount(const QString& saleUxid);

    // A full-column INSERT.
    void insert(const RowValues& values);
    // Writes the given columns of every row of the sale, or of one line.
    void updateSale(const QString& saleUxid, const ColumnValues& values);
    void updateLine(const QString& cartUxid, const ColumnValues& values);
    // A parked sale ("DRAFT") becomes unpaid ("TEMP") again; any other status stays.
    void reopenParked(const QString& saleUxid);
    // The sale and all its lines, package content rows included.
    void deleteSale(const QString& saleUxid);

private:
    void update(const Table& table, ColumnName keyColumn, const QString& key, const ColumnValues& values);
    // Whether the query, with key bound to its one parameter, yields a row.
    bool anyRow(const QString& sql, const QString& key);
    DataConnection& c_;
};

} // namespace zema
