#include "sale_recompute.h"

#include "data_connection.h"
#include "pricing.h"
#include "sale_store.h"

#include "common/helpers.h"
#include "storage/catalogue.h"
#include "storage/free_identifier.h"
#include "storage/till_number.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>
#include <stdexcept>

namespace zema {

namespace {

using TimeFields = SaleTime;

TimeFields presentTime() { return saleTimeOf(localNow()); }

// Every statement below names its values after the columns they go to (":cart_hour" is the
// value of cart_hour), and takes its column lists from the lists here.

// The cart columns the recompute copies from the sale onto every line, and that package content
// rows copy from their line.
constexpr std::array<ColumnName, 15> kCopied = {"cart_worker_type",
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
                                                "cart_timestamp",
                                                "cart_latitude",
                                                "cart_longitude",
                                                "cart_status"};

// The amounts the recompute writes on a line.
constexpr std::array<ColumnName, 8> kLineAmounts = {
    "cart_weight",     "cart_base_value", "cart_sale_value", "cart_discount_price_unit", "cart_discount_price_total",
    "cart_base_total", "cart_sale_total", "cart_profit"};

// What the recompute writes on the sale.
constexpr std::array<ColumnName, 12> kSaleWritten = {
    "transaction_weight",      "transaction_value",          "transaction_profit",
    "transaction_tax_value",   "transaction_discount_price", "transaction_total",
    "transaction_cash_change", "transaction_hour",           "transaction_day",
    "transaction_month",       "transaction_year",           "transaction_timestamp"};

QString parameter(ColumnName c) { return u':' + c.toString(); }

// `pattern` for each column (%1 is its name), joined by `joiner`.
QString terms(std::span<const ColumnName> columns, const char* pattern, const char* joiner) {
    QStringList parts;
    for (const ColumnName& c : columns)
        parts << QString::fromLatin1(pattern).arg(c.latin1());
    return parts.join(QLatin1String(joiner));
}

// "c = :c, ...".
QString assignments(std::span<const ColumnName> columns) { return terms(columns, "%1 = :%1", ", "); }
// True in SQL when a row holds the values of assignments() already.
QString held(std::span<const ColumnName> columns) { return terms(columns, "%1 IS :%1", " AND "); }

// The types of a column list, looked up once per list: the lookup reads the table's whole list.
template <size_t N> std::array<ColType, N> typesOf(const Table& table, const std::array<ColumnName, N>& columns) {
    std::array<ColType, N> types{};
    for (size_t i = 0; i < N; ++i)
        types[i] = table.column(columns[i].latin1()).type;
    return types;
}
const std::array<ColType, kCopied.size()>& copiedTypes() {
    static const auto types = typesOf(tables::cart(), kCopied);
    return types;
}

// The values of a column list, bound by name with each column's type. Where a name sits is the
// same for every preparation of one SQL text, so each statement's text keeps its own Slots and
// the names are looked up at its first binding only.
template <size_t N> class Slots {
public:
    Slots(const Table& table, const std::array<ColumnName, N>& columns)
        : columns_(columns), types_(typesOf(table, columns)) {}
    void bind(Statement& st, const std::array<QVariant, N>& values) {
        if (!found_) {
            for (size_t i = 0; i < N; ++i)
                at_[i] = st.parameterIndex(parameter(columns_[i]));
            found_ = true;
        }
        for (size_t i = 0; i < N; ++i)
            bindTyped(st, at_[i], types_[i], values[i]);
    }

private:
    const std::array<ColumnName, N>& columns_;
    std::array<ColType, N> types_;
    std::array<int, N> at_{};
    bool found_ = false;
};

// Where a column list's values sit in a statement's result, found by name (each selected under
// its column's name) at the first row read of one SQL text and kept, like Slots.
template <size_t N> class ResultSlots {
public:
    explicit ResultSlots(const std::array<ColumnName, N>& columns) : columns_(columns) {}
    int at(const Statement& st, size_t i) {
        if (!found_) {
            for (size_t k = 0; k < N; ++k) {
                at_[k] = -1;
                for (int col = 0; col < st.columnCount(); ++col)
                    if (st.columnName(col) == columns_[k].latin1()) at_[k] = col;
                if (at_[k] < 0) throw std::logic_error("result without " + columns_[k].toString().toStdString());
            }
            found_ = true;
        }
        return at_[i];
    }

private:
    const std::array<ColumnName, N>& columns_;
    std::array<int, N> at_{};
    bool found_ = false;
};

// "c AS c, ...": a column list selected under its own names, for ResultSlots.
QString selected(std::span<const ColumnName> columns) { return terms(columns, "%1 AS %1", ", "); }

// The copied values of a row; NULL reads as "" or 0, and the timestamp as the 32-bit value it
// is bound as.
using Copied = std::array<QVariant, kCopied.size()>;
using CopiedSlots = Slots<kCopied.size()>;
Copied readCopied(const Statement& st, ResultSlots<kCopied.size()>& where) {
    Copied v;
    for (size_t i = 0; i < kCopied.size(); ++i) {
        const int at = where.at(st, i);
        v[i] = copiedTypes()[i] == ColType::Integer ? QVariant(qint64(qint32(st.columnInt(at))))
                                                    : QVariant(st.columnText(at));
    }
    return v;
}

Copied copiedOf(const Row& sale, const TimeFields& time) {
    Copied v;
    for (size_t i = 0; i < kCopied.size(); ++i) {
        const QString name = kCopied[i].toString();
        if (name == QLatin1String("cart_hour")) v[i] = time.hour;
        else if (name == QLatin1String("cart_day")) v[i] = time.day;
        else if (name == QLatin1String("cart_month")) v[i] = time.month;
        else if (name == QLatin1String("cart_year")) v[i] = time.year;
        else if (name == QLatin1String("cart_timestamp")) v[i] = qint64(time.timestamp);
        else v[i] = sale.text(QStringLiteral("transaction_") + name.mid(5)); // the sale's column of that name
    }
    return v;
}

quint64 bits(double v) { return std::bit_cast<quint64>(v); }

std::array<double, kLineAmounts.size()> amountsOf(const pricing::LineValues& lv) {
    return {lv.weight,        lv.baseValue, lv.saleValue, lv.discountUnit,
            lv.discountTotal, lv.baseTotal, lv.saleTotal, lv.profit};
}

// A package line as it was read, before this recompute wrote on it: its content rows copy these.
struct PackLine {
    QString uxid, saleUxid, type, productUxid;
    double amount = 0;
    Copied copied;
};

// One sale line as the recompute needs it.
struct Line {
    QString uxid;
    qint64 id = 0;
    pricing::LineInput in;
    std::array<quint64, kLineAmounts.size()> stored{}; // bit patterns, so equality is exact
    bool storedComplete = false;                       // no written amount is NULL
    std::optional<PackLine> pack;
};

// What a package line's content rows copy of it, read by its row key.
std::optional<PackLine> readPackLine(DataConnection& c, qint64 id, const QString& uxid, double amount) {
    static const QString sql =
        QStringLiteral("SELECT cart_transaction_uxid, cart_type, cart_product_uxid, %1 FROM table_cart WHERE "
                       "cart_id = :cart_id")
            .arg(selected(kCopied));
    static ResultSlots<kCopied.size()> copied(kCopied);
    Statement& st = c.prepare(sql);
    st.bindInt(st.parameterIndex(QStringLiteral(":cart_id")), id);
    std::optional<PackLine> p;
    if (st.step()) {
        p.emplace();
        p->uxid = uxid;
        p->amount = amount;
        p->saleUxid = st.columnText(0);
        p->type = st.columnText(1);
        p->productUxid = st.columnText(2);
        p->copied = readCopied(st, copied);
    }
    st.reset();
    return p;
}

// Result columns of readLines, in order; the stored amounts after them, found by name.
enum LineColumn { kUxid, kAmount, kWeight, kBasePrice, kSalePrice, kPercentage, kDiscountValue, kIsPack, kId };

// The sale's lines in list order (only those named when `only` is given), with what a package
// line's content rows need.
std::vector<Line> readLines(DataConnection& c, const QString& uxid, const QStringList* only = nullptr) {
    const QString select =
        QStringLiteral("SELECT cart_uxid, cart_amount, cart_product_weight, cart_product_base_price, "
                       "cart_product_sale_price, cart_discount_type = '%1', cart_discount_value, "
                       "cart_product_type = 'PACK', cart_id, %2 FROM table_cart WHERE cart_group=\"TRS\" AND "
                       "cart_transaction_uxid = :sale")
            .arg(codes::kDiscountPercentage, selected(kLineAmounts));
    static ResultSlots<kLineAmounts.size()> allStored(kLineAmounts), oneStored(kLineAmounts);
    static const QString allSql = select + QStringLiteral(" ORDER BY cart_id ASC");
    static const QString oneSql = select + QStringLiteral(" AND cart_uxid = :cart_uxid ORDER BY cart_id ASC");
    std::vector<Line> lines;
    const QStringList all = {QString()};
    for (const QString& wanted : only ? *only : all) {
        Statement& st = c.prepare(only ? oneSql : allSql);
        st.bindText(st.parameterIndex(QStringLiteral(":sale")), uxid);
        if (only) st.bindText(st.parameterIndex(QStringLiteral(":cart_uxid")), wanted);
        while (st.step()) {
            Line l;
            l.uxid = st.columnText(kUxid);
            l.in.amount = st.columnDouble(kAmount);
            l.in.weight = st.columnDouble(kWeight);
            l.in.basePrice = st.columnDouble(kBasePrice);
            l.in.salePrice = st.columnDouble(kSalePrice);
            // Only the percentage type changes what the line is worth.
            if (st.columnInt(kPercentage)) l.in.discountType = codes::kDiscountPercentage;
            l.in.discountValue = st.columnDouble(kDiscountValue);
            l.storedComplete = true;
            ResultSlots<kLineAmounts.size()>& stored = only ? oneStored : allStored;
            for (size_t i = 0; i < kLineAmounts.size(); ++i) {
                const int at = stored.at(st, i);
                l.stored[i] = bits(st.columnDouble(at));
                l.storedComplete = l.storedComplete && !st.columnIsNull(at);
            }
            l.id = st.columnInt(kId);
            if (st.columnInt(kIsPack)) l.pack = readPackLine(c, l.id, l.uxid, l.in.amount);
            lines.push_back(std::move(l));
        }
        st.reset();
    }
    return lines;
}

// A content row for an item of a package line that has none: the line's values as read, no money.
void insertContentRow(DataConnection& c, const PackLine& line, const DataConnection::PackItem& item, double q) {
    SaleStore store(c);
    const QString newUxid = freeIdentifier([&] { return line.uxid + tillDigits(6); },
                                           [&](const QString& u) { return store.lineExists(u); }, "package content");
    RowValues v(tables::cart());
    v.set("cart_transaction_uxid", line.saleUxid)
        .set("cart_parent_uxid", line.uxid)
        .set("cart_group", codes::kGroupPack)
        .set("cart_type", line.type)
        .set("cart_flow", "OUT")
        .set("cart_uxid", newUxid)
        .set("cart_token", line.uxid + tillDigits(6));
    for (size_t k = 0; k < kCopied.size(); ++k)
        v.set(kCopied[k], line.copied[k]);
    v.set("cart_product_type", item.productType)
        .set("cart_product_uxid", item.productUxid)
        .set("cart_product_code", item.productUxid) // packages carry no code
        .set("cart_product_name", item.productName)
        .set("cart_product_unit", item.productUnit)
        .set("cart_product_discount_type", codes::kDiscountPercentage)
        .set("cart_amount", q)
        .set("cart_discount_type", codes::kDiscountPercentage)
        .set("cart_detail", "Penjualan Produk Paket")
        .set("cart_manual_edit", "0");
    store.insert(v);
}

// Content rows of one package line follow the line as it was read: the amount of each item times
// the line's quantity, and the line's copied values. A missing content row is made.
void refreshPackContents(DataConnection& c, const PackLine& line) {
    // Looked up through the parent: a product recurs in many carts, a parent has a few rows.
    static const QString findSql = QStringLiteral("SELECT cart_uxid, cart_amount IS :cart_amount AND %1 FROM "
                                                  "table_cart WHERE cart_parent_uxid = :parent AND +cart_product_uxid "
                                                  "= :item ORDER BY cart_id ASC LIMIT 1")
                                       .arg(held(kCopied));
    static const QString updateSql =
        QStringLiteral("UPDATE table_cart SET cart_amount = :cart_amount, %1 WHERE cart_uxid = :cart_uxid")
            .arg(assignments(kCopied));
    // The line's values are bound once for all its items.
    static CopiedSlots findCopied(tables::cart(), kCopied), updateCopied(tables::cart(), kCopied);
    Statement& find = c.prepare(findSql);
    find.bindText(find.parameterIndex(QStringLiteral(":parent")), line.uxid);
    findCopied.bind(find, line.copied);
    Statement* update = nullptr;
    for (const DataConnection::PackItem& item : c.packItems(line.productUxid)) {
        const double q = item.amount * line.amount;
        QString contentUxid;
        bool found = false, same = false;
        find.bindText(find.parameterIndex(QStringLiteral(":item")), item.productUxid)
            .bindDouble(find.parameterIndex(QStringLiteral(":cart_amount")), q);
        if (find.step()) {
            found = true;
            contentUxid = find.columnText(0);
            // A content row that already holds these values is left alone.
            same = find.columnInt(1) != 0;
        }
        find.rewind();
        if (found && same) continue;
        if (!found) {
            insertContentRow(c, line, item, q);
            continue;
        }
        if (!update) {
            update = &c.prepare(updateSql);
            updateCopied.bind(*update, line.copied);
        }
        update->bindDouble(update->parameterIndex(QStringLiteral(":cart_amount")), q)
            .bindText(update->parameterIndex(QStringLiteral(":cart_uxid")), contentUxid);
        update->execute();
    }
    find.reset();
}

struct SaleRead {
    Row sale;
    TimeFields time;
    Copied common;
};

std::optional<SaleRead> readSale(DataConnection& c, const QString& uxid) {
    std::optional<Row> sale = SaleStore(c).sale(uxid);
    if (!sale) return std::nullopt;
    SaleRead r{*sale, {}, {}};
    if (sale->text("transaction_status") == codes::kStatusOk) {
        // A paid sale keeps its own time.
        r.time = {qint32(sale->integer("transaction_timestamp")), sale->text("transaction_hour"),
                  sale->text("transaction_day"), sale->text("transaction_month"), sale->text("transaction_year")};
    } else {
        r.time = presentTime();
    }
    // The sale's own values are the same for every line.
    r.common = copiedOf(*sale, r.time);
    return r;
}

// One statement writes the sale's values on the lines that do not hold them yet.
void copyOntoLines(DataConnection& c, const SaleRead& s) {
    static const QString sql =
        QStringLiteral(
            "UPDATE table_cart SET %1 WHERE cart_group=\"TRS\" AND cart_transaction_uxid = :sale AND NOT (%2)")
            .arg(assignments(kCopied), held(kCopied));
    static CopiedSlots copied(tables::cart(), kCopied);
    Statement& st = c.prepare(sql);
    copied.bind(st, s.common);
    st.bindText(st.parameterIndex(QStringLiteral(":sale")), s.sale.text("transaction_uxid"));
    st.execute();
}

struct Sums {
    double weight = 0, value = 0, profit = 0;
};

// A line's amounts, written where they differ from what it holds; what the sums take of it.
pricing::LineValues storeLine(DataConnection& c, const Line& line, Sums* sums) {
    static const QString sql =
        QStringLiteral("UPDATE table_cart SET %1 WHERE cart_uxid = :cart_uxid").arg(assignments(kLineAmounts));
    const pricing::LineValues lv = pricing::lineValues(line.in);
    if (sums) {
        sums->weight += lv.weight;
        sums->value += lv.saleTotal;
        sums->profit += lv.profit;
    }
    const std::array<double, kLineAmounts.size()> amounts = amountsOf(lv);
    std::array<quint64, kLineAmounts.size()> next{};
    for (size_t i = 0; i < next.size(); ++i)
        next[i] = bits(amounts[i]);
    if (line.storedComplete && line.stored == next) return lv;
    Statement& update = c.prepare(sql);
    for (size_t i = 0; i < amounts.size(); ++i)
        update.bindDouble(update.parameterIndex(parameter(kLineAmounts[i])), amounts[i]);
    update.bindText(update.parameterIndex(QStringLiteral(":cart_uxid")), line.uxid);
    update.execute();
    return lv;
}

void storeTotals(DataConnection& c, const SaleRead& s, const Sums& sums) {
    pricing::SaleInput si;
    si.value = sums.value;
    si.discountType = s.sale.text("transaction_discount_type");
    si.discountValue = s.sale.real("transaction_discount_value");
    si.taxPercent = s.sale.real("transaction_tax_percent");
    si.shippingCost = s.sale.real("transaction_shipping_cost");
    si.cashPay = s.sale.real("transaction_cash_pay");
    const pricing::SaleTotals totals = pricing::saleTotals(si);
    const std::array<QVariant, kSaleWritten.size()> values = {
        sums.weight,   sums.value,  sums.profit, totals.tax,   totals.discount, totals.total,
        totals.change, s.time.hour, s.time.day,  s.time.month, s.time.year,     qint64(s.time.timestamp)};
    static const QString sql =
        QStringLiteral("UPDATE table_transaction SET %1 WHERE transaction_uxid = :sale").arg(assignments(kSaleWritten));
    static Slots<kSaleWritten.size()> written(tables::transaction(), kSaleWritten);
    Statement& st = c.prepare(sql);
    written.bind(st, values);
    st.bindText(st.parameterIndex(QStringLiteral(":sale")), s.sale.text("transaction_uxid"));
    st.execute();
}

} // namespace

bool recomputeSale(DataConnection& c, const QString& uxid) {
    const std::optional<SaleRead> s = readSale(c, uxid);
    if (!s) return false;
    const QString saleUxid = s->sale.text("transaction_uxid");
    // Read before anything is written: package content rows copy their line as it was.
    const std::vector<Line> lines = readLines(c, saleUxid);
    if (!lines.empty()) copyOntoLines(c, *s);
    // Then each line's own amounts, where they differ from what it holds.
    Sums sums;
    for (const Line& line : lines) {
        storeLine(c, line, &sums);
        if (line.pack) refreshPackContents(c, *line.pack);
    }
    storeTotals(c, *s, sums);
    return true;
}

bool recomputeSaleChanged(DataConnection& c, const QString& uxid, const QStringList& changedLines) {
    const std::optional<SaleRead> s = readSale(c, uxid);
    if (!s) return false;
    const QString saleUxid = s->sale.text("transaction_uxid");
    // One pass over the sale's lines in list order: what the sums take of each, whether every
    // line outside changedLines holds amounts (a line never recomputed has none to keep), and
    // the package lines. A line's uxid is read only where it is needed.
    struct Held {
        qint64 id = 0;
        double weight = 0, value = 0, profit = 0;
    };
    struct Pack {
        qint64 id = 0;
        QString uxid;
        double amount = 0;
    };
    std::vector<Held> held;
    std::vector<Pack> packs;
    {
        static const QString sql =
            QStringLiteral("SELECT cart_id, cart_weight, cart_sale_total, cart_profit, %1, cart_product_type = "
                           "'PACK', cart_amount, cart_uxid FROM table_cart WHERE cart_group=\"TRS\" AND "
                           "cart_transaction_uxid = :sale ORDER BY cart_id ASC")
                .arg(terms(kLineAmounts, "%1 IS NULL", " OR "));
        enum { kId, kWeight, kValue, kProfit, kNoAmounts, kIsPack, kAmount, kUxid };
        Statement& st = c.prepare(sql);
        st.bindText(st.parameterIndex(QStringLiteral(":sale")), saleUxid);
        bool unknown = false;
        while (!unknown && st.step()) {
            held.push_back(
                {st.columnInt(kId), st.columnDouble(kWeight), st.columnDouble(kValue), st.columnDouble(kProfit)});
            const bool noAmounts = st.columnInt(kNoAmounts) != 0, pack = st.columnInt(kIsPack) != 0;
            if (!noAmounts && !pack) continue;
            const QString lineUxid = st.columnText(kUxid);
            unknown = noAmounts && !changedLines.contains(lineUxid);
            if (pack) packs.push_back({held.back().id, lineUxid, st.columnDouble(kAmount)});
        }
        st.reset();
        if (unknown) return recomputeSale(c, uxid);
    }
    const std::vector<Line> changed = readLines(c, saleUxid, &changedLines);
    // Content rows follow each package line as it was read, in list order, as in the full
    // recompute; before the lines take the sale's values.
    for (const Pack& p : packs)
        if (const std::optional<PackLine> line = readPackLine(c, p.id, p.uxid, p.amount)) refreshPackContents(c, *line);
    copyOntoLines(c, *s);
    std::vector<std::pair<qint64, pricing::LineValues>> written;
    for (const Line& line : changed)
        written.emplace_back(line.id, storeLine(c, line, nullptr));
    // The sums in list order, as the full recompute adds them up.
    Sums sums;
    for (const Held& h : held) {
        const auto w = std::find_if(written.begin(), written.end(), [&](const auto& x) { return x.first == h.id; });
        const bool now = w != written.end();
        sums.weight += now ? w->second.weight : h.weight;
        sums.value += now ? w->second.saleTotal : h.value;
        sums.profit += now ? w->second.profit : h.profit;
    }
    storeTotals(c, *s, sums);
    return true;
}

} // namespace zema
