#include "sale_recompute.h"

#include "data_connection.h"
#include "pricing.h"
#include "sale_store.h"

#include "common/catalogue.h"
#include "common/helpers.h"

#include <QDateTime>
#include <array>
#include <bit>
#include <optional>

namespace zema {

namespace {

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

struct TimeFields {
    qint32 timestamp = 0;
    QString hour, day, month, year;
};

TimeFields presentTime() {
    const QDateTime now = localNow();
    return {timestampOf(now), twoDigits(now.time().hour()), twoDigits(now.date().day()), twoDigits(now.date().month()),
            QString::number(now.date().year())};
}

// The cart columns the recompute copies from the sale onto every line, in the order of its
// statements; the timestamp sits between the time texts and the position.
constexpr int kCopied = 14;
const std::array<ColumnName, kCopied>& copiedColumns() {
    static constexpr std::array<ColumnName, kCopied> names = {"cart_worker_type",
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
    return names;
}

// The copied columns compared or assigned with `op` against parameters from `first` on
// ("c1 = ?1, ..., c11 = ?11, cart_timestamp = ?12, c12 = ?13, ..."), joined by `joiner`.
QString copiedTerms(int first, const char* op, const char* joiner) {
    QStringList parts;
    int p = first;
    for (int i = 0; i < kCopied; ++i) {
        if (i == 11) parts << QStringLiteral("cart_timestamp %1 ?%2").arg(QLatin1String(op)).arg(p++);
        parts << QStringLiteral("%1 %2 ?%3").arg(copiedColumns()[size_t(i)].latin1(), QLatin1String(op)).arg(p++);
    }
    return parts.join(QLatin1String(joiner));
}

QString copiedAssignments(int first) { return copiedTerms(first, "=", ", "); }

// True in SQL when a row already holds the values of copiedAssignments(first); NULL never does.
QString copiedHeld(int first) { return copiedTerms(first, "IS", " AND "); }

// The values copied onto a row: 14 texts and the timestamp.
struct Copied {
    std::array<QString, kCopied> texts;
    qint32 timestamp = 0;
    // Binds them as copiedAssignments(first) numbers them.
    void bind(Statement& st, int first) const {
        int p = first;
        for (int i = 0; i < kCopied; ++i) {
            if (i == 11) st.bindInt(p++, timestamp);
            st.bindText(p++, texts[size_t(i)]);
        }
    }
};

// The amounts the recompute writes on a line, in the order of its UPDATE.
constexpr int kLineAmounts = 8;
constexpr ColumnName kLineAmountNames[kLineAmounts] = {
    "cart_weight",     "cart_base_value", "cart_sale_value", "cart_discount_price_unit", "cart_discount_price_total",
    "cart_base_total", "cart_sale_total", "cart_profit"};

quint64 bits(double v) { return std::bit_cast<quint64>(v); }

// A package line as it was read, before this recompute wrote on it: its content rows copy these.
struct PackLine {
    QString uxid, saleUxid, type, productUxid;
    double amount = 0;
    Copied copied;
};

// One sale line as the recompute needs it.
struct Line {
    QString uxid;
    pricing::LineInput in;
    std::array<quint64, kLineAmounts> stored{}; // bit patterns, so equality is exact
    bool storedComplete = false;                // no written amount is NULL
    std::optional<PackLine> pack;
};

// The sale's lines in list order, with what a package line's content rows need.
std::vector<Line> readLines(DataConnection& c, const QString& uxid) {
    static const QString sql = [] {
        QStringList amounts;
        for (const ColumnName& n : kLineAmountNames)
            amounts << n.toString();
        return QStringLiteral("SELECT cart_uxid, cart_amount, cart_product_weight, cart_product_base_price, "
                              "cart_product_sale_price, cart_discount_type = '%1', cart_discount_value, "
                              "cart_product_type = 'PACK', cart_id, %2 FROM table_cart WHERE cart_group=\"TRS\" AND "
                              "cart_transaction_uxid = ? ORDER BY cart_id ASC")
            .arg(codes::kDiscountPercentage, amounts.join(QStringLiteral(", ")));
    }();
    static const QString packSql = [] {
        QStringList copied;
        for (const ColumnName& n : copiedColumns())
            copied << n.toString();
        return QStringLiteral("SELECT cart_transaction_uxid, cart_type, cart_product_uxid, cart_timestamp, %1 FROM "
                              "table_cart WHERE cart_id = ?")
            .arg(copied.join(QStringLiteral(", ")));
    }();
    std::vector<Line> lines;
    Statement& st = c.prepare(sql);
    st.bindText(1, uxid);
    while (st.step()) {
        Line l;
        l.uxid = st.columnText(0);
        l.in.amount = st.columnDouble(1);
        l.in.weight = st.columnDouble(2);
        l.in.basePrice = st.columnDouble(3);
        l.in.salePrice = st.columnDouble(4);
        // Only the percentage type changes what the line is worth.
        if (st.columnInt(5)) l.in.discountType = codes::kDiscountPercentage;
        l.in.discountValue = st.columnDouble(6);
        l.storedComplete = true;
        for (int i = 0; i < kLineAmounts; ++i) {
            l.stored[size_t(i)] = bits(st.columnDouble(9 + i));
            l.storedComplete = l.storedComplete && !st.columnIsNull(9 + i);
        }
        if (st.columnInt(7)) {
            Statement& ps = c.prepare(packSql);
            ps.bindInt(1, st.columnInt(8));
            if (ps.step()) {
                PackLine p;
                p.uxid = l.uxid;
                p.amount = l.in.amount;
                p.saleUxid = ps.columnText(0);
                p.type = ps.columnText(1);
                p.productUxid = ps.columnText(2);
                p.copied.timestamp = qint32(ps.columnInt(3));
                for (int i = 0; i < kCopied; ++i)
                    p.copied.texts[size_t(i)] = ps.columnText(4 + i);
                l.pack = std::move(p);
            }
            ps.reset();
        }
        lines.push_back(std::move(l));
    }
    return lines;
}

// Content rows of one package line follow the line as it was read: the amount of each item times
// the line's quantity, and the line's copied values. A missing content row is made.
void refreshPackContents(DataConnection& c, const PackLine& line) {
    // Looked up through the parent: a product recurs in many carts, a parent has a few rows.
    static const QString findSql = QStringLiteral("SELECT cart_uxid, cart_amount IS ?3 AND %1 FROM table_cart WHERE "
                                                  "cart_parent_uxid = ?1 AND +cart_product_uxid = ?2 ORDER BY "
                                                  "cart_id ASC LIMIT 1")
                                       .arg(copiedHeld(4));
    static const QString updateSql =
        QStringLiteral("UPDATE table_cart SET cart_amount = ?1, %1 WHERE cart_uxid = ?17").arg(copiedAssignments(2));
    // The line's values are bound once for all its items.
    Statement& find = c.prepare(findSql);
    find.bindText(1, line.uxid);
    line.copied.bind(find, 4);
    Statement* update = nullptr;
    for (const DataConnection::PackItem& item : c.packItems(line.productUxid)) {
        const double q = item.amount * line.amount;
        QString contentUxid;
        bool found = false, held = false;
        find.bindText(2, item.productUxid).bindDouble(3, q);
        if (find.step()) {
            found = true;
            contentUxid = find.columnText(0);
            // A content row that already holds these values is left alone.
            held = find.columnInt(1) != 0;
        }
        find.rewind();
        if (found && held) continue;
        if (found) {
            if (!update) {
                update = &c.prepare(updateSql);
                line.copied.bind(*update, 2);
            }
            update->bindDouble(1, q).bindText(17, contentUxid);
            update->execute();
        } else {
            SaleStore store(c);
            const QString newUxid =
                drawFreeIdentifier([&] { return line.uxid + randomDigits(6); },
                                   [&](const QString& u) { return store.lineExists(u); }, "package content");
            RowValues v(tables::cart());
            v.set("cart_transaction_uxid", line.saleUxid)
                .set("cart_parent_uxid", line.uxid)
                .set("cart_group", codes::kGroupPack)
                .set("cart_type", line.type)
                .set("cart_flow", "OUT")
                .set("cart_uxid", newUxid)
                .set("cart_token", line.uxid + randomDigits(6));
            for (int k = 0; k < 13; ++k)
                v.set(copiedColumns()[size_t(k)], line.copied.texts[size_t(k)]);
            v.set("cart_product_type", item.productType)
                .set("cart_product_uxid", item.productUxid)
                .set("cart_product_code", item.productUxid) // packages carry no code
                .set("cart_product_name", item.productName)
                .set("cart_product_unit", item.productUnit)
                .set("cart_product_discount_type", codes::kDiscountPercentage)
                .set("cart_amount", q)
                .set("cart_discount_type", codes::kDiscountPercentage)
                .set("cart_timestamp", qint64(line.copied.timestamp))
                .set("cart_detail", "Penjualan Produk Paket")
                .set("cart_status", line.copied.texts[13])
                .set("cart_manual_edit", "0");
            store.insert(v);
        }
    }
    find.reset();
}

} // namespace

bool recomputeSale(DataConnection& c, const QString& uxid) {
    const std::optional<Row> sale = SaleStore(c).sale(uxid);
    if (!sale) return false;
    TimeFields time;
    if (sale->text("transaction_status") == codes::kStatusOk) {
        // A paid sale keeps its own time.
        time = {qint32(sale->integer("transaction_timestamp")), sale->text("transaction_hour"),
                sale->text("transaction_day"), sale->text("transaction_month"), sale->text("transaction_year")};
    } else {
        time = presentTime();
    }
    const QString saleUxid = sale->text("transaction_uxid");
    // Read before anything is written: package content rows copy their line as it was.
    const std::vector<Line> lines = readLines(c, saleUxid);

    // The sale's own values are the same for every line: one statement writes them on the lines
    // that do not hold them yet.
    Copied common;
    common.texts = {sale->text("transaction_worker_type"),
                    sale->text("transaction_worker_uxid"),
                    sale->text("transaction_worker_realname"),
                    sale->text("transaction_customer_uxid"),
                    sale->text("transaction_customer_realname"),
                    sale->text("transaction_supplier_uxid"),
                    sale->text("transaction_supplier_realname"),
                    time.hour,
                    time.day,
                    time.month,
                    time.year,
                    sale->text("transaction_latitude"),
                    sale->text("transaction_longitude"),
                    sale->text("transaction_status")};
    common.timestamp = time.timestamp;
    if (!lines.empty()) {
        static const QString sql =
            QStringLiteral(
                "UPDATE table_cart SET %1 WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ?16 AND NOT (%2)")
                .arg(copiedAssignments(1), copiedHeld(1));
        Statement& st = c.prepare(sql);
        common.bind(st, 1);
        st.bindText(16, saleUxid);
        st.execute();
    }

    // Then each line's own amounts, where they differ from what it holds.
    double weight = 0, value = 0, profit = 0;
    Statement& update = c.prepare(QStringLiteral(
        "UPDATE table_cart SET cart_weight = ?, cart_base_value = ?, cart_sale_value = ?, "
        "cart_discount_price_unit = ?, cart_discount_price_total = ?, cart_base_total = ?, cart_sale_total = ?, "
        "cart_profit = ? WHERE cart_uxid = ?"));
    for (const Line& line : lines) {
        const pricing::LineValues lv = pricing::lineValues(line.in);
        weight += lv.weight;
        value += lv.saleTotal;
        profit += lv.profit;

        const std::array<quint64, kLineAmounts> next = {
            bits(lv.weight),        bits(lv.baseValue), bits(lv.saleValue), bits(lv.discountUnit),
            bits(lv.discountTotal), bits(lv.baseTotal), bits(lv.saleTotal), bits(lv.profit)};
        if (!line.storedComplete || line.stored != next) {
            update.bindDouble(1, lv.weight)
                .bindDouble(2, lv.baseValue)
                .bindDouble(3, lv.saleValue)
                .bindDouble(4, lv.discountUnit)
                .bindDouble(5, lv.discountTotal)
                .bindDouble(6, lv.baseTotal)
                .bindDouble(7, lv.saleTotal)
                .bindDouble(8, lv.profit)
                .bindText(9, line.uxid);
            update.execute();
        }
        if (line.pack) refreshPackContents(c, *line.pack);
    }

    pricing::SaleInput si;
    si.value = value;
    si.discountType = sale->text("transaction_discount_type");
    si.discountValue = sale->real("transaction_discount_value");
    si.taxPercent = sale->real("transaction_tax_percent");
    si.shippingCost = sale->real("transaction_shipping_cost");
    si.cashPay = sale->real("transaction_cash_pay");
    const pricing::SaleTotals totals = pricing::saleTotals(si);
    Statement& st = c.prepare(QStringLiteral(
        "UPDATE table_transaction SET transaction_weight = ?, transaction_value = ?, transaction_profit = ?, "
        "transaction_tax_value = ?, transaction_discount_price = ?, transaction_total = ?, "
        "transaction_cash_change = ?, transaction_hour = ?, transaction_day = ?, transaction_month = ?, "
        "transaction_year = ?, transaction_timestamp = ? WHERE transaction_uxid = ?"));
    st.bindDouble(1, weight)
        .bindDouble(2, value)
        .bindDouble(3, profit)
        .bindDouble(4, totals.tax)
        .bindDouble(5, totals.discount)
        .bindDouble(6, totals.total)
        .bindDouble(7, totals.change)
        .bindText(8, time.hour)
        .bindText(9, time.day)
        .bindText(10, time.month)
        .bindText(11, time.year)
        .bindInt(12, time.timestamp)
        .bindText(13, sale->text("transaction_uxid"));
    st.execute();
    return true;
}

} // namespace zema
