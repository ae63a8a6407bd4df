// The four lookup lists and the customer on the open sale: the bound queries give the rows and
// the order of the plain text comparison, the list windows fill, filter, pick and close as the
// cashier expects, and the customer's 21 columns are written or emptied through the edit path.
#include "register_fixture.h"

#include "register/lookups.h"
#include "register/ui/frm_lists.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/catalogue.h"
#include "tests/support/fake_sales_window.h"
#include "tests/support/test_support.h"
#include "widgets/error_app.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;
using lookup::Search;

namespace {

// The uxid of the single sale that SaleDesk opens and later reads back.
const QString kSale = QStringLiteral("TRS0000011700000000");

// Writes one customer row. With n above zero it also fills phone, company, email and five address
// lines built from n; for n = 7, address5 becomes "Alamat 7 baris 5", which customerAssign checks.
void insertCustomer(Database& db, const QString& uxid, const QString& code, const QString& name, int n = 0) {
    RowValues v(tables::customer());
    v.set("customer_uxid", uxid).set("customer_code", code).set("customer_realname", name);
    if (n > 0) {
        v.set("customer_phone", QString("0812%1").arg(n))
            .set("customer_company", QString("PT %1").arg(n))
            .set("customer_email", QString("c%1@toko.id").arg(n));
        // Fills address1 to address5, so every address column of the customer is set.
        for (int i = 1; i <= 5; ++i)
            v.set(QString("customer_address%1").arg(i), QString("Alamat %1 baris %2").arg(n).arg(i));
    }
    v.insert(db);
}

// Master data with what can tell two queries apart: letter case, equal names, invisible
// products, NULL columns, more matches than a list shows.
void seed(Database& db) {
    // All seeding runs in one transaction, which is committed only at the end.
    Transaction tx(db);
    // Ten names. "Gula Pasir" appears twice and "kopi" appears in three letter cases, so the order
    // among equal names and the case rules both show in the results.
    const QStringList names = {"Kopi Susu",  "kopi hitam", "KOPI TUBRUK", "Teh Manis", "Gula Pasir",
                               "Gula Pasir", "Roti Tawar", "Susu UHT",    "Beras 5kg", "Minyak Goreng"};
    int n = 0;
    // Four rounds make 40 products, PRD0001 to PRD0040, with codes C1X to C40X and price 1000
    // times n. "KOPI TUBRUK" is the third name, so it gets n = 3, 13, 23 and 33.
    for (int round = 0; round < 4; ++round)
        for (const QString& name : names) {
            ++n;
            // The padded argument gives four digits: n = 7 gives PRD0007, which searchMeaning
            // finds by uxid.
            insertProduct(db, QString("PRD%1").arg(n, 4, 10, QChar('0')), QString("C%1X").arg(n), name, 1000.0 * n);
        }
    insertProduct(db, "PRDHIDDEN", "KOPI99", "Kopi Tersembunyi", 500);
    // Visibility is set after the inserts: every product except PRDHIDDEN is visible, so a search
    // can find PRDHIDDEN only if the visibility condition is ignored.
    db.exec("UPDATE table_product SET product_visible_in_sales = '1' WHERE product_uxid <> 'PRDHIDDEN'");
    db.exec("UPDATE table_product SET product_visible_in_sales = '0' WHERE product_uxid = 'PRDHIDDEN'");
    // A visible product whose uxid, code and name are all NULL. SQLite sorts NULL first in
    // ascending order, so this row heads the unfiltered product list, shown as "||0" in
    // listWindows.
    db.exec("INSERT INTO table_product (product_uxid, product_code, product_name, product_visible_in_sales) VALUES "
            "(NULL, NULL, NULL, '1')");

    // 35 customers, CUS001 to CUS035, with codes K1 to K35. Each i divisible by 3 (3, 6, …, 33: 11
    // customers) is named "PAK budi", and the others are "Ibu Ani" followed by i % 7. That is why
    // searching "budi" gives 11 rows.
    for (int i = 1; i <= 35; ++i)
        insertCustomer(db, QString("CUS%1").arg(i, 3, 10, QChar('0')), QString("K%1").arg(i),
                       i % 3 ? QString("Ibu Ani %1").arg(i % 7) : QString("PAK budi"));
    // A customer with every column NULL; it sorts first and shows as "|" in the customer list.
    db.exec("INSERT INTO table_customer (customer_uxid, customer_code, customer_realname) VALUES (NULL, NULL, NULL)");

    // Inserts a sale, then rewrites its transaction_type through a bound statement only when the
    // type is other than SELL.
    auto sale = [&](const QString& uxid, const QString& status, const QString& worker, const QString& draft,
                    const QString& type = "SELL") {
        insertSale(db, {.uxid = uxid, .status = status, .draftName = draft, .workerUxid = worker});
        if (type != "SELL") {
            Statement st = db.prepare("UPDATE table_transaction SET transaction_type = ? WHERE transaction_uxid = ?");
            st.bindText(1, type).bindText(2, uxid);
            st.execute();
        }
    };
    // 34 drafts, TRSD001 to TRSD034, which is more than a list shows. Every fourth one (TRSD004,
    // TRSD008, …) gets an empty draft name; the others are named "Meja" plus i.
    for (int i = 1; i <= 34; ++i)
        sale(QString("TRSD%1").arg(i, 3, 10, QChar('0')), "DRAFT", "WRK000001", i % 4 ? QString("Meja%1").arg(i) : "");
    // A draft of type BUY and a TEMP sale, which the SELL/DRAFT conditions of the queue list must
    // leave out.
    sale("TRSBUY1", "DRAFT", "WRK000001", "Meja Beli", "BUY");
    sale("TRSTEMP", "TEMP", "WRK000001", "MejaTemp");
    // 33 paid sales, TRSOK001 to TRSOK033. Those with i divisible by 5 (6 sales: 5 to 30) belong
    // to WRK000002, leaving 27 for WRK000001.
    for (int i = 1; i <= 33; ++i)
        sale(QString("TRSOK%1").arg(i, 3, 10, QChar('0')), "OK", i % 5 ? "WRK000001" : "WRK000002",
             QString("Lunas%1").arg(i));
    tx.commit();
}

// The lists' statements as plain text with the search text joined in, as an oracle.
QString oracleSql(lookup::List list, bool filtered, const QString& text, const QString& worker = "WRK000001") {
    const QString t = text;
    switch (list) {
    case lookup::List::Product:
        // Products: visible rows only, text matched against uxid, code or name, ordered by name,
        // at most 30 rows.
        return filtered
                   ? "SELECT * FROM table_product WHERE product_visible_in_sales = \"1\" AND (product_uxid LIKE \"%" +
                         t + "%\" OR product_code LIKE \"%" + t + "%\" OR product_name LIKE \"%" + t +
                         "%\") ORDER BY product_name ASC LIMIT 30"
                   : "SELECT * FROM table_product WHERE product_visible_in_sales = \"1\" ORDER BY product_name "
                     "ASC LIMIT 30";
    case lookup::List::Customer:
        // Customers have no visibility condition, so the three ORs need no parentheses.
        return filtered
                   ? "SELECT * FROM table_customer WHERE customer_uxid LIKE \"%" + t + "%\" OR customer_code LIKE \"%" +
                         t + "%\" OR customer_realname LIKE \"%" + t + "%\" ORDER BY customer_realname ASC LIMIT 30"
                   : "SELECT * FROM table_customer ORDER BY customer_realname ASC LIMIT 30";
    case lookup::List::Queue:
        // Queue: SELL drafts only, newest transaction_id first.
        return filtered ? "SELECT * FROM table_transaction WHERE transaction_type = \"SELL\" AND transaction_status = "
                          "\"DRAFT\" AND (transaction_uxid LIKE \"%" +
                              t + "%\" OR transaction_number LIKE \"%" + t + "%\" OR transaction_draft_name LIKE \"%" +
                              t + "%\") ORDER BY transaction_id DESC LIMIT 30"
                        : "SELECT * FROM table_transaction WHERE transaction_type = \"SELL\" AND transaction_status = "
                          "\"DRAFT\" ORDER BY transaction_id DESC LIMIT 30";
    case lookup::List::PaidSales: {
        // The head ends inside the opening quote of the worker uxid; both branches begin by
        // closing it.
        const QString head = "SELECT * FROM table_transaction WHERE transaction_type = \"SELL\" AND transaction_status "
                             "= \"OK\" AND transaction_worker_uxid = \"" +
                             worker;
        return filtered
                   ? head + "\" AND (transaction_uxid LIKE \"%" + t + "%\" OR transaction_number LIKE \"%" + t +
                         "%\" OR transaction_draft_name LIKE \"%" + t + "%\") ORDER BY transaction_id DESC LIMIT 30"
                   : head + "\" ORDER BY transaction_id DESC LIMIT 30";
    }
    }
    // Reached only by a value outside the four enumerators, and it yields an empty statement.
    return {};
}

// The oracle's rows as the list shows them.
QStringList oracleRows(Database& db, lookup::List list, bool filtered, const QString& text) {
    Statement st = db.prepare(oracleSql(list, filtered, text));
    QStringList out;
    while (st.step()) {
        // Queue and PaidSales both read transaction rows; each list picks its table description.
        const Row r(list == lookup::List::Product    ? tables::product()
                    : list == lookup::List::Customer ? tables::customer()
                                                     : tables::transaction(),
                    st);
        switch (list) {
        case lookup::List::Product:
            // A product shows code, name and formatted price, with the code repeated as the key. A
            // NULL price is formatted like zero, giving "||0" for the NULL product.
            out << QStringList{r.text("product_code"), r.text("product_name"),
                               formatNumber(false, r.real("product_sale_price")), r.text("product_code")}
                       .join('|');
            break;
        case lookup::List::Customer:
            // A customer shows code and name; its key is the uxid.
            out << QStringList{r.text("customer_code"), r.text("customer_realname"), r.text("customer_uxid")}.join('|');
            break;
        case lookup::List::Queue:
            // A queue row shows only the draft name; its key is the sale uxid.
            out << QStringList{r.text("transaction_draft_name"), r.text("transaction_uxid")}.join('|');
            break;
        case lookup::List::PaidSales:
            // A paid sale shows its uxid and the customer name, and is keyed by the uxid again.
            out << QStringList{r.text("transaction_uxid"), r.text("transaction_customer_realname"),
                               r.text("transaction_uxid")}
                       .join('|');
            break;
        }
    }
    return out;
}

// Joins each row's cells and then its key with '|', the same form oracleRows builds, so whole
// lists compare as string lists.
QStringList shown(const lookup::ListRows& rows) {
    QStringList out;
    for (const lookup::ListRow& r : rows)
        out << (r.cells + QStringList{r.key}).join('|');
    return out;
}

// The text of one column for each top-level item, in display order.
QStringList listed(QTreeWidget* lv, int column = 0) {
    QStringList out;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        out << lv->topLevelItem(i)->text(column);
    return out;
}

// A seeded till, a fake sales window and an error sink. The window carries the demo login record,
// which the paid-sales list needs. Errors are collected in the errors list instead of being shown.
struct Desk {
    TillFixture fx;
    FakeSalesWindow main;
    QStringList errors;
    Desk() {
        Database db = fx.data();
        seed(db);
        main.state().edtLoginDetail = asciiJson(demoLoginRecord());
        ErrorApplication::setErrorSinkForTesting([this](const QString& e) { errors << e; });
    }
    // Clears the sink so that no later error is appended to the list of a Desk that is gone.
    ~Desk() { ErrorApplication::setErrorSinkForTesting({}); }
};

} // namespace

class TestLookups : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsTextQuery_data();
    void sameRowsAsTextQuery();
    void searchMeaning_data();
    void searchMeaning();
    void searchIndex_data();
    void searchIndex();
    void paidSalesNeedLogin_data();
    void paidSalesNeedLogin();
    void missingFileKeepsRows();

    void listWindows_data();
    void listWindows();
    void showIgnoresKeptSearchText();
    void searchAtEveryKeystroke();
    void searchFieldLettersAndDigits();
    void pick_data();
    void pick();
    void pickNeedsSelection();
    void escape_data();
    void escape();
    void listErrorShown();

    void customerAssign();
    void customerNotWritten_data();
    void customerNotWritten();
    void customerRemove();
};

// Each list once as shown, with no search, then once for each of the texts below with a search.
void TestLookups::sameRowsAsTextQuery_data() {
    QTest::addColumn<int>("list");
    QTest::addColumn<bool>("filtered");
    QTest::addColumn<QString>("text");
    const QList<QPair<const char*, lookup::List>> lists = {{"product", lookup::List::Product},
                                                           {"customer", lookup::List::Customer},
                                                           {"queue", lookup::List::Queue},
                                                           {"paid", lookup::List::PaidSales}};
    for (const auto& [name, list] : lists) {
        // The "on show" row uses Search::none, unlike the filtered row with empty text, which uses
        // Search::of("").
        QTest::addRow("%s on show", name) << int(list) << false << "";
        // The last two are no search field's text (it lets only letters and digits in), but the
        // queries still agree on them.
        for (const char* text : {"", "a", "KOPI", "kopi", "Gula", "PRD001", "C1", "budi", "CUS01", "Meja1", "TRSD0",
                                 "INV", "Lunas2", "zzz", "Kopi S", "a_i"})
            QTest::addRow("%s search '%s'", name, text) << int(list) << true << text;
    }
}

// Each row seeds a fresh file. The bound query and the text oracle must return the same rows in
// the same order, and never more than kMaxRows.
void TestLookups::sameRowsAsTextQuery() {
    QFETCH(int, list);
    QFETCH(bool, filtered);
    QFETCH(QString, text);
    TillFixture fx;
    Database db = fx.data();
    seed(db);
    const auto l = lookup::List(list);
    const Search search = filtered ? Search::of(text) : Search::none();
    lookup::ListRows rows;
    switch (l) {
    case lookup::List::Product: rows = lookup::productRows(db, search); break;
    case lookup::List::Customer: rows = lookup::customerRows(db, search); break;
    case lookup::List::Queue: rows = lookup::queueRows(db, search); break;
    // The paid-sales rows are asked for WRK000001, the oracle's default worker.
    case lookup::List::PaidSales: rows = lookup::paidSaleRows(db, "WRK000001", search); break;
    }
    const QStringList expected = oracleRows(db, l, filtered, text);
    QCOMPARE(shown(rows), expected);
    QVERIFY(rows.size() <= size_t(lookup::kMaxRows));
}

// Each row expects the product keys (their codes) in result order.
void TestLookups::searchMeaning_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("codes");
    // Names in order; equal names keep the order in which the products were stored.
    QTest::newRow("any letter case") << "tUbRuK" << QStringList{"C3X", "C13X", "C23X", "C33X"};
    QTest::newRow("by code") << "C40X" << QStringList{"C40X"};
    // PRD0007 matches only a uxid; the row still comes back keyed by its code, C7X.
    QTest::newRow("by uxid") << "PRD0007" << QStringList{"C7X"};
    // Only PRDHIDDEN carries this name, and it is not visible in sales.
    QTest::newRow("invisible product never") << "Tersembunyi" << QStringList{};
    QTest::newRow("no match") << "xyz" << QStringList{};
}

// Collects only the keys of the product rows for the search.
void TestLookups::searchMeaning() {
    QFETCH(QString, text);
    QFETCH(QStringList, codes);
    TillFixture fx;
    Database db = fx.data();
    seed(db);
    QStringList got;
    for (const lookup::ListRow& r : lookup::productRows(db, Search::of(text)))
        got << r.key;
    QCOMPARE(got, codes);
}

void TestLookups::searchIndex_data() {
    QTest::addColumn<QString>("change"); // run on the seeded file before the search
    QTest::addColumn<bool>("reindex");   // then ensureSearchIndexes, as the next download does
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("indexed"); // the search goes through the index
    const int product = int(lookup::List::Product), customer = int(lookup::List::Customer);
    // Folded by the index but not by LIKE: the index's candidates are checked again.
    const QString folding = QString::fromUtf8(
        "INSERT INTO table_product (product_uxid, product_code, product_name, product_visible_in_sales) VALUES "
        "('PRDK1', 'C91', '\u212Aopi Kelvin', '1'), ('PRDK2', 'C92', 'K\u00D6PI \u00C4pfel', '1'), "
        "('PRDK3', 'C93', 'kop\u0130 Besar', '1')");
    QTest::newRow("as seeded") << "" << false << product << "KOPI" << true;
    QTest::newRow("letter case folded only in ASCII") << folding << false << product << "kopi" << true;
    QTest::newRow("after a non-ASCII letter") << folding << false << product << "pfel" << true;
    // The index must follow updates: PRD0001 is found by its new name.
    QTest::newRow("renamed") << "UPDATE table_product SET product_name = 'Teh Tarik' WHERE product_uxid = 'PRD0001'"
                             << false << product << "Tarik" << true;
    // PRD0008 was one of the four "Susu UHT" products (n = 8, 18, 28, 38). After the rename only
    // the other three may match.
    QTest::newRow("old name gone") << "UPDATE table_product SET product_name = 'Teh Tarik' WHERE product_uxid = "
                                      "'PRD0008'"
                                   << false << product << "UHT" << true;
    QTest::newRow("code changed") << "UPDATE table_product SET product_code = 'ZX77' WHERE product_uxid = 'PRD0005'"
                                  << false << product << "ZX77" << true;
    // Removes the first "Teh Manis" row, which must then disappear from the index as well.
    QTest::newRow("deleted") << "DELETE FROM table_product WHERE product_name = 'Teh Manis' AND product_id < 10"
                             << false << product << "Manis" << true;
    // Changing the row key must not leave the index pointing at the old id.
    QTest::newRow("row key changed") << "UPDATE table_product SET product_id = 9999 WHERE product_uxid = 'PRD0002'"
                                     << false << product << "hitam" << true;
    // Adds 2500 products named "Kopi Massal" followed by i % 97. Every ninth one is invisible, for
    // example i = 9, which leaves 2223 visible.
    const QString many = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) INSERT "
                         "INTO table_product (product_uxid, product_code, product_name, product_visible_in_sales) "
                         "SELECT 'PRDM' || i, 'M' || i, 'Kopi Massal ' || (i % 97), CASE WHEN i % 9 THEN '1' ELSE "
                         "'0' END FROM n";
    // So many candidates that the search does not go through the index.
    QTest::newRow("too many found: the walk") << many << false << product << "Massal" << false;
    // M2499 is visible (2499 % 9 = 6) and is one match among many, so the index is used.
    QTest::newRow("few among many") << many << false << product << "M2499" << true;
    // A two-letter text never goes through the index.
    QTest::newRow("two letters: the walk") << "" << false << product << "pi" << false;
    // The index is asked for the text's end only: rows that share the end and not the rest are
    // found by it and dropped by the exact condition.
    const QString sameEnd = "INSERT INTO table_product (product_uxid, product_code, product_name, "
                            "product_visible_in_sales) VALUES ('PRDE1', '8990001234567', 'Kecap Manis', '1'), "
                            "('PRDE2', '8880001234567', 'Kecap Asin', '1'), ('PRDE3', '1234567', 'Kecap Ikan', '1')";
    // The index finds all three rows by their shared end; the exact condition keeps PRDE1 only.
    QTest::newRow("long text, end shared") << sameEnd << false << product << "8990001234567" << true;
    // "01234567" is contained in the codes of PRDE1 and PRDE2, but not in '1234567', so PRDE3 is
    // dropped.
    QTest::newRow("long text, end only") << sameEnd << false << product << "01234567" << true;
    // Removes the index table and its three triggers, leaving a file without a search index.
    const QString older = "DROP TRIGGER product_search_insert; DROP TRIGGER product_search_update; DROP TRIGGER "
                          "product_search_delete; DROP TABLE product_search";
    QTest::newRow("older file: the walk") << older << false << product << "kopi" << false;
    // ensureSearchIndexes rebuilds the index with the rows already present, so the index is used
    // again.
    QTest::newRow("older file indexed with its rows") << older << true << product << "kopi" << true;
    QTest::newRow("customer") << "" << false << customer << "budi" << true;
    QTest::newRow("customer renamed")
        << "UPDATE table_customer SET customer_realname = 'Bapak Joko' WHERE customer_uxid = 'CUS001'" << false
        << customer << "joko" << true;
    QTest::newRow("customer by code") << "" << false << customer << "K12" << true;
    // "K1" has only two characters, so the customer search walks the rows.
    QTest::newRow("customer, two letters: the walk") << "" << false << customer << "K1" << false;
    QTest::newRow("customer by uxid") << "" << false << customer << "CUS03" << true;
}

// Applies the change, optionally rebuilds the index inside a transaction, then checks both which
// route the search takes and that the rows equal the oracle's.
void TestLookups::searchIndex() {
    QFETCH(QString, change);
    QFETCH(bool, reindex);
    QFETCH(int, list);
    QFETCH(QString, text);
    QFETCH(bool, indexed);
    TillFixture fx;
    Database db = fx.data();
    seed(db);
    if (!change.isEmpty()) db.exec(change);
    if (reindex) {
        Transaction tx(db);
        QVERIFY(ensureSearchIndexes(db));
        tx.commit();
    }
    const auto l = lookup::List(list);
    const Search search = Search::of(text);
    QCOMPARE(lookup::searchesThroughIndex(db, l, search), indexed);
    const lookup::ListRows rows =
        l == lookup::List::Product ? lookup::productRows(db, search) : lookup::customerRows(db, search);
    QCOMPARE(shown(rows), oracleRows(db, l, true, text));
}

// Only a text that reads as a login record lets the paid-sales list fill.
void TestLookups::paidSalesNeedLogin_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("filled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("five characters") << "{\"a\":" << false;
    QTest::newRow("not JSON") << "this is no record" << false;
    QTest::newRow("record") << asciiJson(demoLoginRecord()) << true;
}

// fill is given no database, only the list, the search and the login text; the seeding handle
// lives only inside the block.
void TestLookups::paidSalesNeedLogin() {
    QFETCH(QString, login);
    QFETCH(bool, filled);
    TillFixture fx;
    {
        Database db = fx.data();
        seed(db);
    }
    const std::optional<lookup::ListRows> rows = lookup::fill(lookup::List::PaidSales, Search::none(), login);
    QCOMPARE(rows.has_value(), filled);
    if (filled) {
        QCOMPARE(rows->size(), size_t(27)); // the 33 paid sales less the other worker's 6
        for (const lookup::ListRow& r : *rows)
            QVERIFY(r.key.startsWith("TRSOK"));
        // TRSOK033 has the highest id among WRK000001's paid sales.
        QCOMPARE(rows->front().key, QString("TRSOK033")); // newest first
    }
}

// The Template fixture starts without data.db. Every list must then return no rows, and fill must
// not create the file.
void TestLookups::missingFileKeepsRows() {
    TillFixture fx(TillFixture::Template);
    for (auto l : {lookup::List::Product, lookup::List::Customer, lookup::List::Queue, lookup::List::PaidSales})
        QVERIFY(!lookup::fill(l, Search::of("a"), asciiJson(demoLoginRecord())));
    QVERIFY(!QFile::exists(fx.file("data.db")));
}

// ---------------------------------------------------------------- the windows

namespace {
// Builds a list window from its object name; any other name aborts the test run.
std::unique_ptr<DataListDialog> makeList(const QString& name, SalesWindow& main) {
    if (name == "frmDataProduct") return std::make_unique<frmDataProduct>(main);
    if (name == "frmDataCustomer") return std::make_unique<frmDataCustomer>(main);
    if (name == "frmDataAntrian") return std::make_unique<frmDataAntrian>(main);
    if (name == "frmDataTransaksi") return std::make_unique<frmDataTransaksi>(main);
    qFatal("unknown list");
}
} // namespace

void TestLookups::listWindows_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstRow");
    // The NULL product gives an empty code, an empty name and a price of 0.
    QTest::newRow("products") << "frmDataProduct"
                              << "Data Produk" << QStringList{"Kode", "Keterangan", "Harga"} << 30
                              << "||0"; // a product without code and name sorts first
    QTest::newRow("customers") << "frmDataCustomer"
                               << "Data Customer" << QStringList{"Kode", "Nama"} << 30 << "|";
    QTest::newRow("queue") << "frmDataAntrian"
                           << "Data Antrian" << QStringList{"Nama Antrian"} << 30 << "Meja34";
    QTest::newRow("paid sales") << "frmDataTransaksi"
                                << "Data Transaksi" << QStringList{"Id", "Customer"} << 27 << "TRSOK033|";
}

// Object name, title, headers and font are checked before show. The rows are expected to be there
// once the window is active, with focus in the search field.
void TestLookups::listWindows() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QStringList, columns);
    QFETCH(QString, firstRow);
    Desk d;
    const auto dlg = makeList(name, d.main);
    QCOMPARE(dlg->objectName(), name);
    QCOMPARE(dlg->windowTitle(), caption);
    QStringList headers;
    for (int i = 0; i < dlg->lvData->columnCount(); ++i)
        headers << dlg->lvData->headerItem()->text(i);
    QCOMPARE(headers, columns);
    QCOMPARE(dlg->lvData->font().pixelSize(), 16);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QTEST(dlg->lvData->topLevelItemCount(), "rows");
    QStringList cells;
    for (int c = 0; c < columns.size(); ++c)
        cells << dlg->lvData->topLevelItem(0)->text(c);
    QCOMPARE(cells.join('|'), firstRow);
    QCOMPARE(QApplication::focusWidget(), dlg->edtSearch);
}

// Typing "tubruk" gives the 4 KOPI TUBRUK rows; after closing and showing again the list is full
// while the text is kept.
void TestLookups::showIgnoresKeptSearchText() {
    Desk d;
    frmDataProduct dlg(d.main);
    dlg.show();
    QTest::keyClicks(dlg.edtSearch, "tubruk");
    QCOMPARE(dlg.lvData->topLevelItemCount(), 4);
    dlg.close();
    dlg.show();
    // Still the old text, but the full list until the text changes again.
    QCOMPARE(dlg.edtSearch->text(), QString("tubruk"));
    QCOMPARE(dlg.lvData->topLevelItemCount(), 30);
    // Moves the cursor to the end without selecting, so Backspace removes only the final 'k'; the
    // text "tubru" still matches the same 4 rows.
    dlg.edtSearch->end(false);
    QTest::keyClick(dlg.edtSearch, Qt::Key_Backspace);
    QCOMPARE(listed(dlg.lvData, 1), (QStringList{"KOPI TUBRUK", "KOPI TUBRUK", "KOPI TUBRUK", "KOPI TUBRUK"}));
}

// Each key press searches again: 'b' alone already matches, "budi" gives the 11 customers named
// "PAK budi", and a trailing 'x' gives nothing.
void TestLookups::searchAtEveryKeystroke() {
    Desk d;
    frmDataCustomer dlg(d.main);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(dlg.edtSearch, 'b');
    const int afterB = dlg.lvData->topLevelItemCount();
    QVERIFY(afterB > 0);
    QTest::keyClicks(dlg.edtSearch, "udi");
    QCOMPARE(dlg.lvData->topLevelItemCount(), 11); // every third of 35, by name
    for (const QString& n : listed(dlg.lvData, 1))
        QCOMPARE(n, QString("PAK budi"));
    QTest::keyClick(dlg.edtSearch, 'x');
    QCOMPARE(dlg.lvData->topLevelItemCount(), 0);
    QCOMPARE(QApplication::focusWidget(), dlg.edtSearch);
}

// Only letters and digits get into the search field, whether typed or pasted. The pasted text
// becomes "kopiOR11", which matches no product.
void TestLookups::searchFieldLettersAndDigits() {
    Desk d;
    frmDataProduct dlg(d.main);
    dlg.show();
    QTest::keyClicks(dlg.edtSearch, "Gula %'\"_ Pasir");
    QCOMPARE(dlg.edtSearch->text(), QString("GulaPasir"));
    dlg.edtSearch->clear();
    QApplication::clipboard()->setText("kopi%\" OR 1=1 --");
    dlg.edtSearch->paste();
    QCOMPARE(dlg.edtSearch->text(), QString("kopiOR11"));
    QCOMPARE(dlg.lvData->topLevelItemCount(), 0);
}

// Each search narrows its list to one row, which is picked by click or by Enter. The fake window
// records the resulting call with the row's key.
void TestLookups::pick_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("call");
    QTest::newRow("product by click") << "frmDataProduct"
                                      << "C7X" << false << "cartAddProductCode C7X";
    QTest::newRow("product by Enter") << "frmDataProduct"
                                      << "C7X" << true << "cartAddProductCode C7X";
    QTest::newRow("customer by click") << "frmDataCustomer"
                                       << "CUS005" << false << "customerSet CUS005";
    QTest::newRow("customer by Enter") << "frmDataCustomer"
                                       << "CUS005" << true << "customerSet CUS005";
    QTest::newRow("queue by click") << "frmDataAntrian"
                                    << "Meja7" << false << "transactionOpen TRSD007";
    // TRSOK012 belongs to WRK000001 (12 % 5 = 2), so it appears in the paid-sales list.
    QTest::newRow("paid sale by Enter") << "frmDataTransaksi"
                                        << "TRSOK012" << true << "transactionOpen TRSOK012";
}

// Exactly one call must be recorded, and the window must be hidden after the pick.
void TestLookups::pick() {
    QFETCH(QString, name);
    QFETCH(QString, search);
    QFETCH(bool, byEnter);
    QFETCH(QString, call);
    Desk d;
    const auto dlg = makeList(name, d.main);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QTest::keyClicks(dlg->edtSearch, search);
    QCOMPARE(dlg->lvData->topLevelItemCount(), 1);
    if (byEnter) {
        // From the search field down into the list, then Enter.
        QTest::keyClick(dlg->edtSearch, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dlg->lvData);
        QTest::keyClick(dlg->lvData, Qt::Key_Return);
    } else {
        QTreeWidgetItem* item = dlg->lvData->topLevelItem(0);
        // The click goes to the viewport at the centre of the row's rectangle, where the tree view
        // receives mouse events.
        const QRect r = dlg->lvData->visualItemRect(item);
        QTest::mouseClick(dlg->lvData->viewport(), Qt::LeftButton, {}, r.center());
    }
    QCOMPARE(d.main.calls, QStringList{call});
    QVERIFY(!dlg->isVisible());
}

// "Meja9" leaves one row (TRSD009). Nothing is picked while no row is selected, and the window
// stays open.
void TestLookups::pickNeedsSelection() {
    Desk d;
    frmDataAntrian dlg(d.main);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClicks(dlg.edtSearch, "Meja9");
    QCOMPARE(dlg.lvData->topLevelItemCount(), 1);
    // A click below the last row, and Enter with no row selected, pick nothing.
    QTest::mouseClick(dlg.lvData->viewport(), Qt::LeftButton, {}, QPoint(20, dlg.lvData->viewport()->height() - 5));
    // Clears any selection so that the Return key presses meet an empty selection.
    dlg.lvData->clearSelection();
    QTest::keyClick(dlg.lvData, Qt::Key_Return);
    QTest::keyClick(dlg.edtSearch, Qt::Key_Return);
    QVERIFY(d.main.calls.isEmpty());
    QVERIFY(dlg.isVisible());
}

// Escape closes only the product and customer lists.
void TestLookups::escape_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("closes");
    QTest::newRow("products") << "frmDataProduct" << true;
    QTest::newRow("customers") << "frmDataCustomer" << true;
    QTest::newRow("queue") << "frmDataAntrian" << false;
    QTest::newRow("paid sales") << "frmDataTransaksi" << false;
}

// Escape is sent to the search field. Whether the window closes or not, no call is made.
void TestLookups::escape() {
    QFETCH(QString, name);
    QFETCH(bool, closes);
    Desk d;
    const auto dlg = makeList(name, d.main);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
    QTest::keyClick(dlg->edtSearch, Qt::Key_Escape);
    QCOMPARE(dlg->isVisible(), !closes);
    QVERIFY(d.main.calls.isEmpty());
}

// The customer table is dropped through a separate handle before the window opens, so its fill
// fails on show and reports exactly one SQLite error through the sink.
void TestLookups::listErrorShown() {
    Desk d;
    {
        Database db = d.fx.data();
        db.exec("DROP TABLE table_customer");
    }
    frmDataCustomer customers(d.main);
    customers.show();
    QCOMPARE(d.errors, QStringList{"SQLite3 error: no such table: table_customer"});
    // The paid-sales list drops its errors.
    {
        Database db = d.fx.data();
        db.exec("DROP TABLE table_transaction");
    }
    d.errors.clear();
    frmDataTransaksi paid(d.main);
    paid.show();
    QVERIFY(d.errors.isEmpty());
    // With its table gone, the paid-sales list shows no rows and reports nothing.
    QCOMPARE(paid.lvData->topLevelItemCount(), 0);
}

// ---------------------------------------------------------------- customer on the sale

namespace {
// Eleven column suffixes. The customer side takes all eleven and the shipping side every one
// except uxid, which makes 21 columns.
const QStringList kCustomerColumns = {"uxid",     "code",     "realname", "phone",    "company", "email",
                                      "address1", "address2", "address3", "address4", "address5"};
}

namespace {
// A till with an open sale and the sale operations on it.
struct SaleDesk {
    TillFixture fx;
    SessionState state;
    RecordingHost host;
    SaleOps ops{state, host};
    SaleDesk() {
        Database db = fx.data();
        // The sale starts with the customer name "Lama", so an unwritten sale can be recognised.
        insertSale(db, {.uxid = kSale, .customerName = "Lama"});
        insertCustomer(db, "CUS777", "K777", "Ibu Wati", 7);
        // Marks kSale as the open sale and gives the session the demo login record.
        state.transactionUxidOpen = kSale;
        state.edtLoginDetail = asciiJson(demoLoginRecord());
    }
    // The customer put on the open sale through the edit path; true when written.
    bool assign(const QString& customer) {
        bool written = false;
        ops.saleEdit([&](SaleStore& s, const Row& sale) { written = lookup::customerAssign(s, sale, customer); });
        return written;
    }
    // Reads kSale back through a new handle, after the edit path has finished.
    Row sale() {
        Database db = fx.data();
        return readRow(db, tables::transaction(), "transaction_uxid", kSale);
    }
};
} // namespace

// Every customer column must be copied to transaction_customer_*, and every one except uxid to
// transaction_shipping_*. After one render the screen shows the new customer.
void TestLookups::customerAssign() {
    SaleDesk d;
    QVERIFY(d.assign("CUS777"));
    const Row sale = d.sale();
    Database db = d.fx.data();
    const Row customer = readRow(db, tables::customer(), "customer_uxid", "CUS777");
    for (const QString& c : kCustomerColumns) {
        QCOMPARE(sale.text("transaction_customer_" + c), customer.text("customer_" + c));
        if (c != "uxid") QCOMPARE(sale.text("transaction_shipping_" + c), customer.text("customer_" + c));
    }
    // CUS777 was written with n = 7, so its fifth address line is "Alamat 7 baris 5".
    QCOMPARE(sale.text("transaction_shipping_address5"), QString("Alamat 7 baris 5"));
    // Recomputed and shown: the screen carries the customer's name and address.
    QCOMPARE(d.host.renders, 1);
    // The caption keeps a trailing space after the name.
    QCOMPARE(d.ops.screen().customerCaption, QString("Customer : Ibu Wati "));
    QCOMPARE(d.ops.screen().addressLines[0], QString("Alamat 7 baris 1"));
}

// The three ways the customer cannot be written: unknown customer, no row for the open sale, or no
// data.db file.
void TestLookups::customerNotWritten_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("no such customer") << "customer";
    QTest::newRow("no row for the open sale") << "sale";
    QTest::newRow("no data.db") << "file";
}

// In every case assign reports false and the screen is still rendered. Except when the file is
// gone, the sale keeps the customer name "Lama".
void TestLookups::customerNotWritten() {
    QFETCH(QString, missing);
    SaleDesk d;
    if (missing == "file") QVERIFY(QFile::remove(d.fx.file("data.db")));
    // A uxid with no row in the file.
    if (missing == "sale") d.state.transactionUxidOpen = "TRS-GONE";
    QVERIFY(!d.assign(missing == "customer" ? "CUS-GONE" : "CUS777"));
    QVERIFY(d.host.renders >= 1); // shown again in every case
    if (missing != "file") QCOMPARE(d.sale().text("transaction_customer_realname"), QString("Lama"));
}

// One assign and two removes make three renders. The second remove runs on a sale that already has
// no customer.
void TestLookups::customerRemove() {
    SaleDesk d;
    QVERIFY(d.assign("CUS777"));
    for (int i = 0; i < 2; ++i) // a sale without a customer is written again
        d.ops.saleEdit([](SaleStore& s, const Row& sale) { lookup::customerRemove(s, sale); });
    QCOMPARE(d.host.renders, 3);
    Database db = d.fx.data();
    QStringList types;
    for (const QString& c : kCustomerColumns) {
        for (const QString& side : {QString("customer"), QString("shipping")}) {
            if (side == "shipping" && c == "uxid") continue;
            // typeof(x) || ':' || x gives "text:" only for an empty text value; a NULL column
            // would make the whole expression NULL. This checks that removal leaves empty strings.
            Statement st = db.prepare(QString("SELECT typeof(transaction_%1_%2) || ':' || transaction_%1_%2 FROM "
                                              "table_transaction")
                                          .arg(side, c));
            QVERIFY(st.step());
            types << st.columnText(0);
        }
    }
    // 21 values: 11 customer columns plus 10 shipping columns.
    QCOMPARE(types, QStringList(21, "text:"));
}

// QTEST_MAIN creates the application and runs the slots, each slot once for every row of its _data
// function.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
