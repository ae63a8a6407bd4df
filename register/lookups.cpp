#include "lookups.h"

#include "sale_store.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "common/login_record.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <array>
#include <optional>
#include <sqlite3.h>

namespace zema::lookup {

namespace {

// "col1 LIKE '%' || ?N || '%' OR col2 ..." for the searched columns.
QString likeAny(std::initializer_list<const char*> columns, int parameter) {
    QStringList terms;
    for (const char* c : columns)
        terms << QStringLiteral("%1 LIKE '%' || ?%2 || '%'").arg(QLatin1String(c)).arg(parameter);
    return terms.join(QStringLiteral(" OR "));
}

template <typename Read> ListRows run(Statement& st, Read read) {
    ListRows rows;
    while (st.step())
        rows.push_back(read(st));
    return rows;
}

const QString kLimit = QStringLiteral(" LIMIT 30");

bool isAsciiAlnum(const QString& text) {
    for (QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// zema_search_match(text, column...): 1 when a column that is not NULL contains the text, the
// letter case of A-Z ignored; otherwise 0. For a text of letters and digits this is what
// "column LIKE '%' || text || '%'" OR-ed over the columns selects (an ASCII byte never occurs
// inside a UTF-8 sequence), without the pattern machinery that makes LIKE slow on every row.
void searchMatch(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    const auto* needle = sqlite3_value_text(argv[0]);
    const int n = sqlite3_value_bytes(argv[0]);
    if (!needle) {
        sqlite3_result_null(ctx);
        return;
    }
    unsigned char folded[64];
    if (n > int(sizeof folded)) {
        sqlite3_result_error(ctx, "search text too long", -1);
        return;
    }
    for (int i = 0; i < n; ++i)
        folded[i] = foldAscii(needle[i]);
    for (int a = 1; a < argc; ++a) {
        if (sqlite3_value_type(argv[a]) == SQLITE_NULL) continue;
        const auto* hay = sqlite3_value_text(argv[a]);
        const int m = sqlite3_value_bytes(argv[a]);
        if (!hay) continue;
        for (int i = 0; i + n <= m; ++i) {
            int j = 0;
            while (j < n && foldAscii(hay[i + j]) == folded[j])
                ++j;
            if (j == n) {
                sqlite3_result_int(ctx, 1);
                return;
            }
        }
    }
    sqlite3_result_int(ctx, 0);
}

// The search condition over the columns: the fast match for a text of letters and digits (all
// the search field lets in), LIKE otherwise; both select the same rows.
QString searchCondition(Database& db, const QString& text, std::initializer_list<const char*> columns, int parameter) {
    if (!isAsciiAlnum(text) || text.size() > 64) return likeAny(columns, parameter);
    if (sqlite3_create_function_v2(db.handle(), "zema_search_match", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                   searchMatch, nullptr, nullptr, nullptr) != SQLITE_OK)
        return likeAny(columns, parameter);
    QStringList args = {QStringLiteral("?%1").arg(parameter)};
    for (const char* c : columns)
        args << QLatin1String(c);
    return QStringLiteral("zema_search_match(%1)").arg(args.join(QStringLiteral(", ")));
}

// The trigram index finds the rows whose searched columns hold every three-letter piece of a text
// (letter case folded): a superset of the rows that contain it, to which the exact condition
// then applies. Up to this many rows it reads them alone and sorts them; with more, the text is
// common enough that the walk in name order meets its 30 rows soon.
constexpr int kIndexedCandidates = 2000;

// The index's query for a text of letters and digits: one phrase (its pieces follow each other)
// of the text's last six letters at most. Any part of the text finds a superset of the rows that
// hold it all, which the exact condition then narrows; the end is where codes differ: the codes
// of a shop share their first digits (country and maker), and those pieces are in nearly every
// row, so looking them up reads lists as long as the table.
QString phraseOf(const QString& text) { return u'"' + text.right(6) + u'"'; }

// The rows the table's trigram index finds for a text of three to 64 letters or digits (shorter
// ones have no piece to look up), as a JSON array of row keys, when the file has the index and
// it finds fewer than kIndexedCandidates; otherwise none. The index is asked once: with codes
// that share their first digits its lists are long, and reading them is most of a search.
std::optional<QByteArray> indexCandidates(Database& db, const Table& table, const Search& search) {
    if (!search.filtered || search.text.size() < 3 || search.text.size() > 64 || !isAsciiAlnum(search.text))
        return std::nullopt;
    if (!hasSearchIndex(db, table)) return std::nullopt;
    Statement st = db.prepare(QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ?1 LIMIT %2")
                                  .arg(table.searchTable())
                                  .arg(kIndexedCandidates));
    st.bindText(1, phraseOf(search.text));
    QByteArray keys = "[";
    int n = 0;
    while (st.step()) {
        if (n++ > 0) keys += ',';
        keys += QByteArray::number(st.columnInt(0));
    }
    if (n >= kIndexedCandidates) return std::nullopt;
    return keys + ']';
}

// "FROM t": or only the rows the index found (their keys in ?2), read by key. The keys drive the
// loop (CROSS JOIN keeps that order): left to itself the planner walks the name index to save
// the sort, through every row of the table.
QString searchedRows(const Table& table, bool indexed) {
    if (!indexed) return QStringLiteral(" FROM ") + table.name;
    return QStringLiteral(" FROM json_each(?2) AS found CROSS JOIN %1 ON %1.%2 = found.value WHERE ")
        .arg(table.name, table.idColumn);
}

} // namespace

ListRows productRows(Database& db, const Search& search) {
    const Table& t = tables::product();
    const std::optional<QByteArray> found = indexCandidates(db, t, search);
    const bool indexed = found.has_value();
    QString sql = QStringLiteral("SELECT product_code, product_name, product_sale_price") + searchedRows(t, indexed) +
                  (indexed ? QString() : QStringLiteral(" WHERE ")) + QStringLiteral("product_visible_in_sales = '1'");
    if (search.filtered)
        sql += QStringLiteral(" AND (") +
               searchCondition(db, search.text, {"product_uxid", "product_code", "product_name"}, 1) + u')';
    // Equal names in the order they were stored, as a scan of the table returns them.
    sql += QStringLiteral(" ORDER BY product_name ASC, product_id ASC") + kLimit;
    Statement st = db.prepare(sql);
    if (search.filtered) st.bindText(1, search.text);
    if (indexed) st.bindText(2, QString::fromLatin1(*found));
    return run(st, [](const Statement& s) {
        const QString code = s.columnText(0);
        return ListRow{{code, s.columnText(1), formatNumber(false, s.columnDouble(2))}, code};
    });
}

ListRows customerRows(Database& db, const Search& search) {
    const Table& t = tables::customer();
    const std::optional<QByteArray> found = indexCandidates(db, t, search);
    const bool indexed = found.has_value();
    QString sql = QStringLiteral("SELECT customer_code, customer_realname, customer_uxid") + searchedRows(t, indexed);
    if (search.filtered)
        sql += (indexed ? QString() : QStringLiteral(" WHERE ")) +
               searchCondition(db, search.text, {"customer_uxid", "customer_code", "customer_realname"}, 1);
    sql += QStringLiteral(" ORDER BY customer_realname ASC, customer_id ASC") + kLimit;
    Statement st = db.prepare(sql);
    if (search.filtered) st.bindText(1, search.text);
    if (indexed) st.bindText(2, QString::fromLatin1(*found));
    return run(st, [](const Statement& s) { return ListRow{{s.columnText(0), s.columnText(1)}, s.columnText(2)}; });
}

ListRows queueRows(Database& db, const Search& search) {
    QString sql = QStringLiteral("SELECT transaction_draft_name, transaction_uxid FROM table_transaction WHERE "
                                 "transaction_type = 'SELL' AND transaction_status = 'DRAFT'");
    if (search.filtered)
        sql += QStringLiteral(" AND (") +
               likeAny({"transaction_uxid", "transaction_number", "transaction_draft_name"}, 1) + u')';
    sql += QStringLiteral(" ORDER BY transaction_id DESC") + kLimit;
    Statement st = db.prepare(sql);
    if (search.filtered) st.bindText(1, search.text);
    return run(st, [](const Statement& s) { return ListRow{{s.columnText(0)}, s.columnText(1)}; });
}

ListRows paidSaleRows(Database& db, const QString& workerUxid, const Search& search) {
    QString sql = QStringLiteral("SELECT transaction_uxid, transaction_customer_realname FROM table_transaction WHERE "
                                 "transaction_type = 'SELL' AND transaction_status = 'OK' AND "
                                 "transaction_worker_uxid = ?1");
    if (search.filtered)
        sql += QStringLiteral(" AND (") +
               likeAny({"transaction_uxid", "transaction_number", "transaction_draft_name"}, 2) + u')';
    sql += QStringLiteral(" ORDER BY transaction_id DESC") + kLimit;
    Statement st = db.prepare(sql);
    st.bindText(1, workerUxid);
    if (search.filtered) st.bindText(2, search.text);
    return run(st, [](const Statement& s) {
        const QString uxid = s.columnText(0);
        return ListRow{{uxid, s.columnText(1)}, uxid};
    });
}

bool searchesThroughIndex(Database& db, List list, const Search& search) {
    if (list == List::Product) return indexCandidates(db, tables::product(), search).has_value();
    if (list == List::Customer) return indexCandidates(db, tables::customer(), search).has_value();
    return false;
}

std::optional<ListRows> fill(List list, const Search& search, const QString& loginDetail) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    switch (list) {
    case List::Product: {
        Database db(kDataDb);
        return productRows(db, search);
    }
    case List::Customer: {
        Database db(kDataDb);
        return customerRows(db, search);
    }
    case List::Queue: {
        Database db(kDataDb);
        return queueRows(db, search);
    }
    case List::PaidSales:
        if (loginDetail.size() <= 5) return std::nullopt;
        try {
            const QString worker = LoginRecord::parse(loginDetail).workerUxid;
            Database db(kDataDb);
            return paidSaleRows(db, worker, search);
        } catch (const std::exception& e) {
            // The list keeps what it shows; nobody is told.
            qCWarning(lcRegister) << "paid-sales list not filled:" << e.what();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

const char* const kCustomerParts[] = {"code",     "realname", "phone",    "company",  "email",
                                      "address1", "address2", "address3", "address4", "address5"};

// values: the customer's uxid, then the ten parts above.
void writeCustomer(SaleStore& store, const Row& sale, const std::array<QString, 11>& values) {
    ColumnValues columns = {{"transaction_customer_uxid", values[0]}};
    for (int i = 0; i < 10; ++i)
        columns.emplace_back(QStringLiteral("transaction_customer_") + QLatin1String(kCustomerParts[i]),
                             values[size_t(i + 1)]);
    // The customer also becomes the shipping address.
    for (int i = 0; i < 10; ++i)
        columns.emplace_back(QStringLiteral("transaction_shipping_") + QLatin1String(kCustomerParts[i]),
                             values[size_t(i + 1)]);
    store.updateSale(sale.text("transaction_uxid"), columns);
}

} // namespace

bool customerAssign(SaleStore& store, const Row& sale, const QString& customerUxid) {
    Statement& st = store.connection().prepare(QStringLiteral(
        "SELECT customer_uxid, customer_code, customer_realname, customer_phone, customer_company, customer_email, "
        "customer_address1, customer_address2, customer_address3, customer_address4, customer_address5 FROM "
        "table_customer WHERE customer_uxid = ? ORDER BY customer_id DESC LIMIT 1"));
    st.bindText(1, customerUxid);
    if (!st.step()) return false;
    std::array<QString, 11> values;
    for (int i = 0; i < 11; ++i)
        values[size_t(i)] = st.columnText(i);
    st.reset();
    writeCustomer(store, sale, values);
    return true;
}

void customerRemove(SaleStore& store, const Row& sale) { writeCustomer(store, sale, {}); }

} // namespace zema::lookup
