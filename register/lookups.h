#pragma once
// The four lookup lists as queries returning rows, and putting a customer on the open sale or
// taking it off. Every value is bound; the rows and their order are those of the plain text
// comparison (LIKE ignores the case of ASCII letters).
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zema {

class Database;
class Row;
class SaleStore;

namespace lookup {

// Every list shows at most this many rows.
constexpr int kMaxRows = 30;

struct ListRow {
    QStringList cells; // the visible columns, the first is the row's caption
    QString key;       // the value a pick takes
};
using ListRows = std::vector<ListRow>;

// The search text: empty on show (the unfiltered query), the field's text on a change (possibly
// empty, which matches every row whose searched columns are not all NULL).
struct Search {
    bool filtered = false;
    QString text;
    static Search none() { return {}; }
    static Search of(const QString& t) { return {true, t}; }
};

// Products offered for sale by name: code, name, price; the key is the code.
ListRows productRows(Database& db, const Search& search);
// Customers by name: code, name; the key is the customer's uxid.
ListRows customerRows(Database& db, const Search& search);
// Parked sales, newest first: the queue name; the key is the sale's uxid.
ListRows queueRows(Database& db, const Search& search);
// One worker's paid sales, newest first: uxid, customer name; the key is the sale's uxid.
ListRows paidSaleRows(Database& db, const QString& workerUxid, const Search& search);

enum class List { Product, Customer, Queue, PaidSales };
// The product or customer search reads only the rows its trigram index finds (a text of three
// or more letters and digits, a file with the index, and not so many rows found that the walk in
// name order is quicker); the rows are the same either way.
bool searchesThroughIndex(Database& db, List list, const Search& search);
// A list's fill: nothing when data.db is missing (the list keeps its rows). The paid-sales list
// needs a login record longer than 5 characters and drops its errors (logged); the others throw
// database errors.
std::optional<ListRows> fill(List list, const Search& search, const QString& loginDetail = QString());

// Inside SaleOps::saleEdit: copies the customer into the sale's 11 customer and 10 shipping
// columns; true when written, nothing when the customer has no row. Errors are thrown.
bool customerAssign(SaleStore& store, const Row& sale, const QString& customerUxid);
// Empties those columns (empty text, not NULL).
void customerRemove(SaleStore& store, const Row& sale);

} // namespace lookup
} // namespace zema
