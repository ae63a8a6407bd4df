// The recompute stores exactly what the plain rule gives: every line of the sale written in
// full, one by one, and each package's content rows copied from the package line as it was
// read before its own update. The rule is written out here the slow, obvious way and run on a
// copy of the same file; both files must then hold the same rows.
#include "register_fixture.h"

#include "register/pricing.h"
#include "register/sale_recompute.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QtTest>
#include <optional>

using namespace zema;
using namespace zema::test;

namespace {

// This is the instant the FixedClock starts at. The scenarios below move it forward by seconds or
// days, so a TEMP sale gets new time fields.
const QDateTime kNow(QDate(2024, 3, 5), QTime(9, 7, 3));

// Pads a number to two digits, e.g. 9 → "09", 23 → "23"; used for the hour, day and month text.
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The plain rule, statement by statement.
void referenceRecompute(Database& db, const QString& saleUxid) {
    // The sale row is read once, before any update. Its worker, customer, supplier, position and
    // status fields are then written onto every line of the sale.
    Row sale = readRow(db, tables::transaction(), "transaction_uxid", saleUxid);
    QString hour, day, month, year;
    qint64 timestamp;
    // Only a sale with status exactly "OK" keeps its stored hour, day, month, year and timestamp.
    // Any other status takes the present time from localNow().
    if (sale.text("transaction_status") == "OK") {
        hour = sale.text("transaction_hour");
        day = sale.text("transaction_day");
        month = sale.text("transaction_month");
        year = sale.text("transaction_year");
        timestamp = qint32(sale.integer("transaction_timestamp"));
    } else {
        const QDateTime now = localNow();
        hour = two(now.time().hour());
        day = two(now.date().day());
        month = two(now.date().month());
        year = QString::number(now.date().year());
        timestamp = timestampOf(now);
    }
    // All lines are read before the first UPDATE, so each loop pass works from the row as it was
    // read. The package branch below depends on this.
    std::vector<Row> lines;
    {
        // Only rows of cart_group 'TRS' are lines of the sale; content rows (group 'PACK') are
        // never read as lines. ORDER BY cart_id fixes the order in which lines, and so new content
        // rows, are handled.
        Statement st = db.prepare("SELECT * FROM table_cart WHERE cart_group='TRS' AND cart_transaction_uxid = ? "
                                  "ORDER BY cart_id ASC");
        st.bindText(1, saleUxid);
        while (st.step())
            lines.emplace_back(tables::cart(), st);
    }
    // These are the fourteen columns a content row takes from its package line. The order is part
    // of the rule: the update below binds the first eleven, then the timestamp, then the last
    // three, following the column order of its SQL.
    const QStringList copied = {"cart_worker_type",
                                "cart_worker_uxid",
                                "cart_worker_realname",
                                "cart_customer_uxid",
                                "cart_customer_realname",
                                "cart_supplier_uxid",
                                "cart_supplier_realname",
                                "cart_hour",
                                "cart_day",
                                "cart_month",
                                "cart_year",
                                "cart_latitude",
                                "cart_longitude",
                                "cart_status"};
    // These are sums over the lines only, so content rows never add to the sale's weight, value or
    // profit.
    double weight = 0, value = 0, profit = 0;
    for (const Row& line : lines) {
        pricing::LineInput in;
        in.amount = line.real("cart_amount");
        in.weight = line.real("cart_product_weight");
        in.basePrice = line.real("cart_product_base_price");
        in.salePrice = line.real("cart_product_sale_price");
        in.discountType = line.text("cart_discount_type");
        in.discountValue = line.real("cart_discount_value");
        // lineValues gives every money field of the line from its stored price, amount and
        // discount. All of them are written whatever the cells held, so a NULL or stale value in a
        // written column is replaced.
        const pricing::LineValues lv = pricing::lineValues(in);
        weight += lv.weight;
        value += lv.saleTotal;
        profit += lv.profit;
        // Every line is rewritten in full even when nothing changed. The recompute under test must
        // give the same cells, type by type, as this statement does.
        Statement up = db.prepare(
            "UPDATE table_cart SET cart_weight = ?, cart_base_value = ?, cart_sale_value = ?, "
            "cart_discount_price_unit = ?, cart_discount_price_total = ?, cart_base_total = ?, cart_sale_total = ?, "
            "cart_profit = ?, cart_worker_type = ?, cart_worker_uxid = ?, cart_worker_realname = ?, "
            "cart_customer_uxid = ?, cart_customer_realname = ?, cart_supplier_uxid = ?, cart_supplier_realname = ?, "
            "cart_hour = ?, cart_day = ?, cart_month = ?, cart_year = ?, cart_timestamp = ?, cart_latitude = ?, "
            "cart_longitude = ?, cart_status = ? WHERE cart_uxid = ?");
        up.bindDouble(1, lv.weight)
            .bindDouble(2, lv.baseValue)
            .bindDouble(3, lv.saleValue)
            .bindDouble(4, lv.discountUnit)
            .bindDouble(5, lv.discountTotal)
            .bindDouble(6, lv.baseTotal)
            .bindDouble(7, lv.saleTotal)
            .bindDouble(8, lv.profit)
            .bindText(9, sale.text("transaction_worker_type"))
            .bindText(10, sale.text("transaction_worker_uxid"))
            .bindText(11, sale.text("transaction_worker_realname"))
            .bindText(12, sale.text("transaction_customer_uxid"))
            .bindText(13, sale.text("transaction_customer_realname"))
            .bindText(14, sale.text("transaction_supplier_uxid"))
            .bindText(15, sale.text("transaction_supplier_realname"))
            .bindText(16, hour)
            .bindText(17, day)
            .bindText(18, month)
            .bindText(19, year)
            .bindInt(20, timestamp)
            .bindText(21, sale.text("transaction_latitude"))
            .bindText(22, sale.text("transaction_longitude"))
            .bindText(23, sale.text("transaction_status"))
            .bindText(24, line.text("cart_uxid"));
        up.execute();
        // Only PACK lines have content rows. `line` still holds the values read before the UPDATE
        // above, so content rows copy the package line's old worker, customer, time and status.
        // New values reach them one recompute later.
        if (line.text("cart_product_type") != "PACK") continue;

        std::vector<Row> items;
        {
            // The items come from table_pack by the line's product, ordered by pack_id. An item
            // listed twice therefore updates its content row once per listing, and the later
            // listing's quantity is the one that stays.
            Statement st = db.prepare("SELECT * FROM table_pack WHERE pack_product_uxid = ? ORDER BY pack_id ASC");
            st.bindText(1, line.text("cart_product_uxid"));
            while (st.step())
                items.emplace_back(tables::pack(), st);
        }
        for (const Row& item : items) {
            // The content quantity is the item's quantity per package times the packages on the
            // line, e.g. 3 × 2 = 6.
            const double q = item.real("pack_item_product_amount") * line.real("cart_amount");
            // The content row is found by parent line and product. With ORDER BY cart_id and LIMIT
            // 1, the oldest such row is the one updated.
            Statement find = db.prepare("SELECT * FROM table_cart WHERE cart_parent_uxid = ? AND cart_product_uxid = ? "
                                        "ORDER BY cart_id ASC LIMIT 1");
            find.bindText(1, line.text("cart_uxid")).bindText(2, item.text("pack_item_product_uxid"));
            // An existing content row gets only its amount and the copied columns. Its uxid, token
            // and product fields stay as they are.
            if (find.step()) {
                const QString uxid = Row(tables::cart(), find).text("cart_uxid");
                Statement st = db.prepare(
                    "UPDATE table_cart SET cart_amount = ?, cart_worker_type = ?, cart_worker_uxid = ?, "
                    "cart_worker_realname = ?, cart_customer_uxid = ?, cart_customer_realname = ?, "
                    "cart_supplier_uxid = ?, cart_supplier_realname = ?, cart_hour = ?, cart_day = ?, cart_month = ?, "
                    "cart_year = ?, cart_timestamp = ?, cart_latitude = ?, cart_longitude = ?, cart_status = ? "
                    "WHERE cart_uxid = ?");
                st.bindDouble(1, q);
                int i = 2;
                for (int k = 0; k < 11; ++k)
                    st.bindText(i++, line.text(copied.at(k)));
                // The timestamp goes after the year and before the latitude, matching the SQL's
                // placeholders; i ends at 17 for the WHERE uxid.
                st.bindInt(i++, qint32(line.integer("cart_timestamp")));
                for (int k = 11; k < 14; ++k)
                    st.bindText(i++, line.text(copied.at(k)));
                st.bindText(i, uxid);
                st.execute();
            } else {
                // Six digits of its own, like the random ones, but never twice.
                static int made = 0;
                // The counter gives 100001, 100002, … for the life of the process. uxid and token
                // are the line's uxid plus those digits, e.g. "CPK" + "100001", and dumpTyped
                // masks them.
                const QString digits = QString::number(100000 + ++made);
                RowValues v(tables::cart());
                v.set("cart_transaction_uxid", line.text("cart_transaction_uxid"))
                    .set("cart_parent_uxid", line.text("cart_uxid"))
                    .set("cart_group", "PACK")
                    .set("cart_type", line.text("cart_type"))
                    .set("cart_flow", "OUT")
                    .set("cart_uxid", line.text("cart_uxid") + digits)
                    .set("cart_token", line.text("cart_uxid") + digits);
                // These are the first thirteen copied columns, up to the longitude. cart_status
                // and the integer timestamp are set in the chain below.
                for (int k = 0; k < 13; ++k)
                    v.set(copied.at(k), line.text(copied.at(k)));
                // The product code is set to the item's uxid. The discount type is PERCENTAGE with
                // no discount value set, so a content row carries no money of its own.
                v.set("cart_product_type", item.text("pack_item_product_type"))
                    .set("cart_product_uxid", item.text("pack_item_product_uxid"))
                    .set("cart_product_code", item.text("pack_item_product_uxid"))
                    .set("cart_product_name", item.text("pack_item_product_name"))
                    .set("cart_product_unit", item.text("pack_item_product_unit"))
                    .set("cart_product_discount_type", "PERCENTAGE")
                    .set("cart_amount", q)
                    .set("cart_discount_type", "PERCENTAGE")
                    .set("cart_timestamp", line.integer("cart_timestamp"))
                    .set("cart_detail", "Penjualan Produk Paket")
                    .set("cart_status", line.text("cart_status"))
                    .set("cart_manual_edit", "0");
                v.insert(db);
            }
        }
    }
    // The sale totals come from the summed line value and the sale's own discount, tax, shipping
    // and cash settings.
    pricing::SaleInput si;
    si.value = value;
    si.discountType = sale.text("transaction_discount_type");
    si.discountValue = sale.real("transaction_discount_value");
    si.taxPercent = sale.real("transaction_tax_percent");
    si.shippingCost = sale.real("transaction_shipping_cost");
    si.cashPay = sale.real("transaction_cash_pay");
    const pricing::SaleTotals t = pricing::saleTotals(si);
    // The sale row gets the sums, the totals and the same time fields as its lines. For an "OK"
    // sale these are its stored ones, written back.
    Statement st = db.prepare(
        "UPDATE table_transaction SET transaction_weight = ?, transaction_value = ?, transaction_profit = ?, "
        "transaction_tax_value = ?, transaction_discount_price = ?, transaction_total = ?, "
        "transaction_cash_change = ?, transaction_hour = ?, transaction_day = ?, transaction_month = ?, "
        "transaction_year = ?, transaction_timestamp = ? WHERE transaction_uxid = ?");
    st.bindDouble(1, weight)
        .bindDouble(2, value)
        .bindDouble(3, profit)
        .bindDouble(4, t.tax)
        .bindDouble(5, t.discount)
        .bindDouble(6, t.total)
        .bindDouble(7, t.change)
        .bindText(8, hour)
        .bindText(9, day)
        .bindText(10, month)
        .bindText(11, year)
        .bindInt(12, timestamp)
        .bindText(13, saleUxid);
    st.execute();
}

// Every cell with its storage type, so a REAL written as INTEGER or a NULL written as "" shows.
// Content rows made during the run end in six random digits: those are masked.
QStringList dumpTyped(Database& db, const Table& table, qint64 newFromId = -1) {
    // The id column comes first, then the catalogue columns in order. The failure message in the
    // test relies on this, reading column k as columns[k − 1].
    QStringList cols{table.idColumn};
    for (const Column& c : table.columns)
        cols << c.name;
    QStringList select;
    for (const QString& c : cols)
        select << QStringLiteral("typeof(%1) || ':' || COALESCE(%1, '')").arg(c);
    // ORDER BY 1 sorts on the typed id text. The order is the same in both files, so rows line up
    // when their ids match.
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY 1").arg(select.join(", "), table.name));
    const int uxidPos = table.position("cart_uxid"), tokenPos = table.position("cart_token");
    QStringList out;
    while (st.step()) {
        // "integer:" is eight characters, so mid(8) is the numeric id. A row is fresh when its id
        // is at or above newFromId; with the default −1 nothing is masked.
        const bool fresh = newFromId >= 0 && st.columnText(0).mid(8).toLongLong() >= newFromId;
        QStringList cells;
        for (int i = 0; i < st.columnCount(); ++i) {
            QString cell = st.columnText(i);
            // Only a fresh row's cart_uxid and cart_token lose their last six characters. These
            // are the drawn digits, which differ between the two recomputes, while the parent uxid
            // in front must still match.
            if (fresh && (i == uxidPos || i == tokenPos)) cell.chop(6);
            cells << cell;
        }
        out << cells.join(u'|');
    }
    return out;
}

// Each value prepares data.db differently before the run. The same state is then copied to
// reference.db and recomputed there by referenceRecompute.
enum Scenario {
    FirstRecompute,
    SameSecond,
    NextSecond,
    AmountRaised,
    OneColumnNull,
    CustomerChanged,
    PaidSale,
    ContentRowMissing,
    ContentRowEdited,
    ZeroQuantityAmountDiscount,
    EmptySale,
    ItemListedTwice,
    LinesScannedIn,
};

// A sale with plain, discounted and package lines, content rows of its own, and a second sale
// whose rows must stay as they are.
void fillSales(Database& db) {
    // TRS1 is the sale under test. TRS2 is a draft with its own lines, including the package
    // PRD-PAKET through DPK, and its rows must not change.
    insertSale(db, {.uxid = "TRS1",
                    .discountType = "MONEY",
                    .discountValue = 2500,
                    .taxPercent = 11,
                    .shippingCost = 5000,
                    .cashPay = 200000,
                    .customerName = "Bu Ani"});
    insertSale(db, {.uxid = "TRS2", .status = "DRAFT", .customerName = "Pak Budi"});
    insertLine(db, {.saleUxid = "TRS1",
                    .cartUxid = "C1",
                    .productUxid = "PRD-1",
                    .amount = 3,
                    .price = 10000,
                    .basePrice = 7000,
                    .weight = 200});
    // D1 of TRS2 lies between TRS1's lines in id order, so the recompute must pick lines by sale,
    // not by an id range.
    insertLine(db, {.saleUxid = "TRS2", .cartUxid = "D1", .productUxid = "PRD-1", .amount = 1, .price = 10000});
    insertLine(db, {.saleUxid = "TRS1",
                    .cartUxid = "C2",
                    .productUxid = "PRD-2",
                    .amount = 2,
                    .price = 12500,
                    .basePrice = 9000,
                    .discountType = "PERCENTAGE",
                    .discountValue = 10});
    insertLine(db, {.saleUxid = "TRS1",
                    .cartUxid = "CPK",
                    .productUxid = "PRD-PAKET",
                    .amount = 2,
                    .price = 30000,
                    .basePrice = 21000,
                    .productType = "PACK"});
    insertLine(db, {.saleUxid = "TRS1",
                    .cartUxid = "C3",
                    .productUxid = "PRD-3",
                    .amount = 4,
                    .price = 13000,
                    .basePrice = 10000,
                    .weight = 50,
                    .discountType = "MONEY",
                    .discountValue = 2000});
    insertLine(db, {.saleUxid = "TRS2",
                    .cartUxid = "DPK",
                    .productUxid = "PRD-PAKET",
                    .amount = 1,
                    .price = 30000,
                    .productType = "PACK"});
    insertLine(db, {.saleUxid = "TRS1",
                    .cartUxid = "CPK2",
                    .productUxid = "PRD-PAKET2",
                    .amount = 1,
                    .price = 8000,
                    .productType = "PACK"});
    insertPackItem(db, "PRD-PAKET", "PRD-A", "Mie Instan", 3);
    insertPackItem(db, "PRD-PAKET", "PRD-B", "Telur", 1);
    insertPackItem(db, "PRD-PAKET2", "PRD-C", "Gula", 2);
    // PRD-OTHER is on no line, so its item must never become a content row.
    insertPackItem(db, "PRD-OTHER", "PRD-D", "Lain", 7);
}

} // namespace

// A single data-driven slot. Each scenario runs twice: once through the full refresh and once
// through the recompute told which lines changed.
class TestRecomputeRule : public QObject {
    Q_OBJECT
private slots:
    void sameRowsAsPlainRule_data();
    void sameRowsAsPlainRule();
};

void TestRecomputeRule::sameRowsAsPlainRule_data() {
    QTest::addColumn<int>("scenario");
    // Empty: the recompute of every line (the operations' refresh). Otherwise the recompute from
    // what changed, told which lines the scenario changed ("-" for none).
    QTest::addColumn<QStringList>("changed");
    // "-" keeps a list non-empty so the row takes the changed path. It is removed before the call,
    // which is then told that no line changed.
    const QList<std::tuple<const char*, Scenario, QStringList>> rows = {
        // Fresh lines hold no amounts of a recompute yet: all of them changed.
        {"first recompute of fresh lines", FirstRecompute, {"C1", "C2", "CPK", "C3", "CPK2"}},
        {"again in the same second", SameSecond, {"-"}},
        {"again a second later", NextSecond, {"-"}},
        {"one line raised", AmountRaised, {"C3", "CPK"}},
        {"one written column went NULL", OneColumnNull, {"-"}},
        {"customer set on the sale", CustomerChanged, {"-"}},
        {"paid sale keeps its time", PaidSale, {"-"}},
        {"content row missing", ContentRowMissing, {"-"}},
        {"content row edited", ContentRowEdited, {"-"}},
        {"quantity 0 with an amount discount", ZeroQuantityAmountDiscount, {"C1", "C2", "CPK", "C3", "CPK2"}},
        {"sale without lines", EmptySale, {"-"}},
        {"package lists an item twice", ItemListedTwice, {"-"}},
        // A scan's new lines hold no amounts yet; a new package line has no content rows.
        {"plain and package line scanned in", LinesScannedIn, {"C4", "CPK3"}},
    };
    for (const auto& [name, scenario, changed] : rows) {
        // Each scenario gives a pair of rows: "<name>" for the full refresh and "<name>, from what
        // changed".
        QTest::addRow("%s", name) << int(scenario) << QStringList();
        QTest::addRow("%s, from what changed", name) << int(scenario) << changed;
    }
}

void TestRecomputeRule::sameRowsAsPlainRule() {
    QFETCH(int, scenario);
    QFETCH(QStringList, changed);
    TillFixture fx;
    FixedClock clock(kNow);
    const QJsonObject login = demoLoginRecord();
    // The same login record is written to the fixture and, for the full-refresh path, put into the
    // session as JSON text.
    fx.logIn(login);
    const QString data = fx.file("data.db"), ref = fx.file("reference.db");
    {
        Database db = fx.data();
        fillSales(db);
        // All of TRS1's cart rows are deleted, so its totals come from an empty sum.
        if (scenario == EmptySale) db.exec("DELETE FROM table_cart WHERE cart_transaction_uxid = 'TRS1'");
        if (scenario == PaidSale)
            db.exec("UPDATE table_transaction SET transaction_status = 'OK' WHERE transaction_uxid = 'TRS1'");
        // C1 and package line CPK get quantity 0 with 700 off. Their unit share must be 0, their
        // sale total −700, and CPK's content rows must get amount 0.
        if (scenario == ZeroQuantityAmountDiscount)
            db.exec("UPDATE table_cart SET cart_amount = 0, cart_discount_type = 'MONEY', cart_discount_value = 700 "
                    "WHERE cart_uxid IN ('C1', 'CPK')");
        // The remaining scenarios start from a settled file. Content rows made on the first run
        // take their package line's recomputed values on the second.
        if (scenario != FirstRecompute && scenario != ZeroQuantityAmountDiscount && scenario != EmptySale) {
            // Two earlier recomputes: lines and content rows hold the values of the rule.
            referenceRecompute(db, "TRS1");
            referenceRecompute(db, "TRS1");
        }
        // SameSecond falls to default: nothing changes, and the recompute must still leave exactly
        // the reference's rows.
        switch (scenario) {
        // A TEMP sale takes the present time, so one second later every line's time fields change
        // while the amounts do not.
        case NextSecond: clock.set(kNow.addSecs(1)); break;
        // C3 becomes 5 units with 2 500 off, and CPK's content rows must follow to 3 × their item
        // quantity.
        case AmountRaised:
            db.exec("UPDATE table_cart SET cart_amount = 5, cart_discount_value = 2500 WHERE cart_uxid = 'C3'");
            db.exec("UPDATE table_cart SET cart_amount = 3 WHERE cart_uxid = 'CPK'");
            break;
        // A copied text column, a money column and a package line's timestamp are NULLed behind
        // the recompute's back. All must be written again even though no input changed.
        case OneColumnNull:
            db.exec("UPDATE table_cart SET cart_customer_realname = NULL WHERE cart_uxid = 'C2'");
            db.exec("UPDATE table_cart SET cart_profit = NULL WHERE cart_uxid = 'C3'");
            db.exec("UPDATE table_cart SET cart_timestamp = NULL WHERE cart_uxid = 'CPK2'");
            break;
        // Only the sale row changes; every line must take the new customer.
        case CustomerChanged:
            db.exec("UPDATE table_transaction SET transaction_customer_uxid = 'CUS9', transaction_customer_realname = "
                    "'Ibu Sari' WHERE transaction_uxid = 'TRS1'");
            break;
        // The sale was made "OK" before setup, so two days later it keeps its stored time and
        // nothing should change.
        case PaidSale: clock.set(kNow.addDays(2)); break;
        case ContentRowMissing:
            // The deleted content row must be made again with new digits, which dumpTyped masks by
            // id.
            db.exec("DELETE FROM table_cart WHERE cart_parent_uxid = 'CPK' AND cart_product_uxid = 'PRD-A'");
            clock.set(kNow.addSecs(60));
            break;
        case ContentRowEdited:
            // CPK2's content rows must get back their computed amount and the copied hour.
            db.exec("UPDATE table_cart SET cart_amount = 99, cart_hour = '23' WHERE cart_parent_uxid = 'CPK2'");
            break;
        case ItemListedTwice:
            // Updated by the last entry; the missing row made once.
            insertPackItem(db, "PRD-PAKET", "PRD-A", "Mie Instan", 5);
            insertPackItem(db, "PRD-PAKET2", "PRD-E", "Kopi", 2);
            insertPackItem(db, "PRD-PAKET2", "PRD-E", "Kopi", 4);
            clock.set(kNow.addSecs(5));
            break;
        // C4 and CPK3 hold no recomputed values yet. CPK3 is a second line of PRD-PAKET, so it
        // gets content rows of its own under its own uxid.
        case LinesScannedIn:
            insertLine(db, {.saleUxid = "TRS1", .cartUxid = "C4", .productUxid = "PRD-4", .amount = 1, .price = 4500});
            insertLine(db, {.saleUxid = "TRS1",
                            .cartUxid = "CPK3",
                            .productUxid = "PRD-PAKET",
                            .amount = 1,
                            .price = 30000,
                            .productType = "PACK"});
            clock.set(kNow.addSecs(2));
            break;
        default: break;
        }
    }
    // The copy is made after the block's Database has gone out of scope, so both recomputes start
    // from the same file.
    QVERIFY(QFile::copy(data, ref));
    // nextId is the first cart id free before either run, so rows at or above it were made by a
    // recompute. It is taken once and applied to both dumps.
    qint64 nextId = 0;
    {
        Database db(ref);
        Statement st = db.prepare("SELECT COALESCE(MAX(cart_id), 0) + 1 FROM table_cart");
        QVERIFY(st.step());
        nextId = st.columnInt(0);
        referenceRecompute(db, "TRS1");
    }

    // With an empty list, a full refresh runs through SaleOps with TRS1 open in the session.
    // Otherwise recomputeSaleChanged runs inside a write scope that is committed only after it
    // succeeds.
    if (changed.isEmpty()) {
        SessionState state;
        state.edtLoginDetail = asciiJson(login);
        state.transactionUxidOpen = "TRS1";
        RecordingHost host;
        SaleOps ops(state, host);
        ops.transactionRefresh();
    } else {
        changed.removeAll("-");
        DataConnection c;
        QVERIFY(c.get());
        DataConnection::WriteScope w(c);
        QVERIFY(recomputeSaleChanged(c, "TRS1", changed));
        w.commit();
    }

    Database got(data), want(ref);
    // The transaction and pack tables are compared whole; pack rows are only read, never written.
    for (const Table* table : {&tables::transaction(), &tables::pack()})
        QCOMPARE(dumpTyped(got, *table), dumpTyped(want, *table));
    const QStringList gotCart = dumpTyped(got, tables::cart(), nextId),
                      wantCart = dumpTyped(want, tables::cart(), nextId);
    // Cart rows are compared cell by cell, so a failure names the row id, the column and both
    // values. Column 0 is the id, so cell k > 0 is catalogue column k − 1.
    QCOMPARE(gotCart.size(), wantCart.size());
    for (int i = 0; i < gotCart.size(); ++i) {
        const QStringList g = gotCart.at(i).split(u'|'), w = wantCart.at(i).split(u'|');
        for (int k = 0; k < g.size(); ++k) {
            const QString where =
                QStringLiteral("row %1, %2: %3 instead of %4")
                    .arg(g.at(0), k ? tables::cart().columns[size_t(k - 1)].name : "id", g.at(k), w.at(k));
            QVERIFY2(g.at(k) == w.at(k), qPrintable(where + "\n" + gotCart.at(i) + "\n" + wantCart.at(i)));
        }
    }
}

QTEST_GUILESS_MAIN(TestRecomputeRule)
#include "tst_recompute_rule.moc"
