#include "sale_ops.h"

#include "pricing.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/dbfiles.h"
#include "common/helpers.h"
#include "common/json_read.h"
#include "common/settings.h"

#include <QDateTime>
#include <QJsonObject>
#include <array>
#include <bit>
#include <optional>

namespace zema {

namespace {

const QString kOk = QStringLiteral("OK");
const QString kTemp = QStringLiteral("TEMP");
const QString kDraft = QStringLiteral("DRAFT");
const QString kPack = QStringLiteral("PACK");

const QString kSelectSale =
    QStringLiteral("SELECT * FROM table_transaction WHERE transaction_uxid = ? ORDER BY transaction_id DESC LIMIT 1");
const QString kSelectLines = QStringLiteral(
    "SELECT * FROM table_cart WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ? ORDER BY cart_id ASC");

std::optional<Row> firstRow(DataConnection& c, const Table& table, const QString& sql, const QStringList& params) {
    Statement& st = c.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        st.bindText(i + 1, params.at(i));
    std::optional<Row> row;
    if (st.step()) row.emplace(table, st);
    st.reset();
    return row;
}

std::optional<Row> readSale(DataConnection& c, const QString& uxid) {
    return firstRow(c, tables::transaction(), kSelectSale, {uxid});
}

// Positions of the cart columns the recompute and the list read on every line.
struct CartPositions {
    int uxid, productType, productCode, productName, weight, basePrice, salePrice, amount, discountType, discountValue,
        saleTotal;
    CartPositions() {
        const Table& t = tables::cart();
        uxid = t.position("cart_uxid");
        productType = t.position("cart_product_type");
        productCode = t.position("cart_product_code");
        productName = t.position("cart_product_name");
        weight = t.position("cart_product_weight");
        basePrice = t.position("cart_product_base_price");
        salePrice = t.position("cart_product_sale_price");
        amount = t.position("cart_amount");
        discountType = t.position("cart_discount_type");
        discountValue = t.position("cart_discount_value");
        saleTotal = t.position("cart_sale_total");
    }
};
const CartPositions& cartPos() {
    static const CartPositions p;
    return p;
}

// The columns the recompute writes on a line, in the order of its UPDATE: eight amounts, the
// worker, customer and supplier texts, the time texts, the timestamp, position and status.
constexpr int kLineAmounts = 8, kLineTexts = 14;
const std::array<const char*, 23>& lineWriteColumns() {
    static const std::array<const char*, 23> names = {"cart_weight",
                                                      "cart_base_value",
                                                      "cart_sale_value",
                                                      "cart_discount_price_unit",
                                                      "cart_discount_price_total",
                                                      "cart_base_total",
                                                      "cart_sale_total",
                                                      "cart_profit",
                                                      "cart_worker_type",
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
    return names;
}

// What the recompute would write on a line; equal values need no write.
struct LineWrite {
    std::array<quint64, kLineAmounts> amounts{}; // bit patterns, so equality is exact
    std::array<QString, kLineTexts> texts;
    qint64 timestamp = 0;
    bool operator==(const LineWrite&) const = default;
};

quint64 bits(double v) { return std::bit_cast<quint64>(v); }

// One sale line as the recompute needs it; package lines keep their whole row for the content rows.
struct Line {
    QString uxid;
    pricing::LineInput in;
    std::optional<LineWrite> stored; // empty when a written column is NULL
    std::optional<Row> packRow;
};

std::vector<Line> readLines(DataConnection& c, const QString& uxid) {
    const CartPositions& p = cartPos();
    std::vector<Line> lines;
    Statement& st = c.prepare(kSelectLines);
    st.bindText(1, uxid);
    while (st.step()) {
        Line l;
        l.uxid = st.columnText(p.uxid);
        l.in.amount = st.columnDouble(p.amount);
        l.in.weight = st.columnDouble(p.weight);
        l.in.basePrice = st.columnDouble(p.basePrice);
        l.in.salePrice = st.columnDouble(p.salePrice);
        l.in.discountType = st.columnText(p.discountType);
        l.in.discountValue = st.columnDouble(p.discountValue);
        static const std::array<int, 23> written = [] {
            std::array<int, 23> pos{};
            for (size_t i = 0; i < pos.size(); ++i)
                pos[i] = tables::cart().position(lineWriteColumns()[i]);
            return pos;
        }();
        bool complete = true;
        for (int pos : written)
            complete = complete && !st.columnIsNull(pos);
        if (complete) {
            LineWrite w;
            for (int i = 0; i < kLineAmounts; ++i)
                w.amounts[size_t(i)] = bits(st.columnDouble(written[size_t(i)]));
            for (int i = 0; i < 11; ++i)
                w.texts[size_t(i)] = st.columnText(written[size_t(8 + i)]);
            w.timestamp = st.columnInt(written[19]);
            for (int i = 0; i < 3; ++i)
                w.texts[size_t(11 + i)] = st.columnText(written[size_t(20 + i)]);
            l.stored = std::move(w);
        }
        if (st.columnText(p.productType) == kPack) l.packRow.emplace(tables::cart(), st);
        lines.push_back(std::move(l));
    }
    return lines;
}

// A full-column INSERT through the operation's statement cache.
void insertRow(DataConnection& c, const RowValues& v) {
    Statement& st = c.prepare(v.table().insertSql());
    v.bindAll(st);
    st.execute();
}

// The open sale's name in the settings file; an unchanged name is not rewritten.
void rememberOpenSale(const QString& uxid) {
    Settings s;
    const QString stored = s.raw(key::transactionUxidOpen);
    if (stored.isNull() || stored != uxid) s.setText(key::transactionUxidOpen, uxid);
}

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

} // namespace

bool SaleHost::confirm(const QString& message) { return confirmDialog(message); }

SaleIdentifiers makeSaleIdentifiers() {
    const QDateTime now = localNow();
    SaleIdentifiers ids;
    ids.timestamp = timestampOf(now);
    const QString x = randomDigits(6) + QString::number(ids.timestamp);
    const QString r4 = randomDigits(4);
    ids.uxid = QStringLiteral("TRS") + x;
    ids.code = QStringLiteral("T") + x;
    ids.number = QStringLiteral("INV/") + QString::number(now.date().year()) + twoDigits(now.date().month()) +
                 twoDigits(now.date().day()) + u'/' + twoDigits(now.time().hour()) + twoDigits(now.time().minute()) +
                 twoDigits(now.time().second()) + r4;
    return ids;
}

SaleOps::SaleOps(SessionState& state, SaleHost& host) : state_(state), host_(host) {}

Statement& DataConnection::prepare(const QString& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) it = statements_.emplace(sql, db_.prepare(sql)).first;
    it->second.reset();
    return it->second;
}

Database* DataConnection::get() {
    if (!db_.isOpen()) {
        if (!databaseFileExists(kDataDb)) return nullptr;
        db_.open(kDataDb);
    }
    return &db_;
}

void SaleOps::settingsRead() {
    DataConnection c;
    settingsReadWith(c);
}

void SaleOps::settingsReadWith(DataConnection& c) {
    state_.transactionUxidOpen.clear();
    {
        const Settings s;
        state_.transactionUxidOpen = s.text(key::transactionUxidOpen);
        const QString token = s.text(key::token);
        if (!token.isEmpty()) state_.edtLoginToken = unscrambleText(token);
        const QString detail = s.text(key::loginDetail);
        if (detail.isEmpty()) {
            host_.startLoginTimer();
        } else {
            state_.edtLoginDetail = unscrambleText(detail);
            if (s.text(key::updateTimestamp) == QStringLiteral("0")) host_.startDownloadTimer();
        }
        state_.edtOnUpload = s.text(key::onUpload);
    }
    if (!c.get()) return;
    if (readSale(c, state_.transactionUxidOpen)) {
        transactionRefreshWith(c);
        transactionLoadWith(c);
    } else {
        transactionNewWith(c);
    }
}

void SaleOps::transactionNew() {
    DataConnection c;
    transactionNewWith(c);
}

void SaleOps::transactionNewWith(DataConnection& c) {
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // Creating a sale fails quietly: the window keeps what it showed.
        try {
            const QJsonObject login = parseJsonObject(state_.edtLoginDetail);
            const bool taxEnabled = jsonText(login, QStringLiteral("login_tax_enable")) == QStringLiteral("1");
            const double taxPercent = taxEnabled ? jsonDouble(login, QStringLiteral("login_tax_percent")) : 0.0;
            const SaleIdentifiers ids = makeSaleIdentifiers();
            const QDateTime now = localNow();

            RowValues v(tables::transaction());
            v.set("transaction_type", "SELL")
                .set("transaction_uxid", ids.uxid)
                .set("transaction_code", ids.code)
                .set("transaction_number", ids.number)
                .set("transaction_worker_type", jsonText(login, QStringLiteral("login_worker_type")))
                .set("transaction_worker_uxid", jsonText(login, QStringLiteral("login_worker_uxid")))
                .set("transaction_worker_realname", jsonText(login, QStringLiteral("login_worker_realname")))
                .set("transaction_shipping_map_latitude", "0")
                .set("transaction_shipping_map_longitude", "0")
                .set("transaction_shipping_dropship", "0")
                .set("transaction_tax_percent", taxPercent)
                .set("transaction_discount_type", pricing::kPercentage)
                .set("transaction_hour", twoDigits(now.time().hour()))
                .set("transaction_day", twoDigits(now.date().day()))
                .set("transaction_month", twoDigits(now.date().month()))
                .set("transaction_year", QString::number(now.date().year()))
                .set("transaction_timestamp", qint64(ids.timestamp))
                .set("transaction_latitude", "0")
                .set("transaction_longitude", "0")
                .set("transaction_payment_type", "CASH")
                .set("transaction_payment_status", "UNPAID")
                .set("transaction_payment_cashbox_name", "KAS")
                .set("transaction_date_fixed", "0")
                .set("transaction_status", kTemp);
            if (Database* db = c.get()) {
                v.insert(*db);
                state_.transactionUxidOpen = ids.uxid;
                transactionLoadWith(c);
            }
        } catch (const std::exception&) {
        }
    }
    host_.startUploadTimer();
}

void SaleOps::transactionLoad() {
    DataConnection c;
    transactionLoadWith(c);
}

void SaleOps::transactionLoadWith(DataConnection& c) {
    rememberOpenSale(state_.transactionUxidOpen);
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // A failed load leaves the window as it was; selection, buttons and date still follow.
        try {
            if (c.get()) loadInto(c);
        } catch (const std::exception&) {
        }
    }

    // Selected line.
    screen_.highlightCode.clear();
    const CartListRow* selected = nullptr;
    if (!state_.cartUxidSelected.isEmpty()) {
        for (const CartListRow& r : screen_.rows)
            if (r.cartUxid == state_.cartUxidSelected) {
                selected = &r;
                break;
            }
    }
    if (selected) {
        screen_.highlightCode = selected->code;
    } else if (screen_.rows.empty()) {
        state_.cartUxidSelected.clear();
    } else {
        screen_.highlightCode = screen_.rows.back().code;
        state_.cartUxidSelected = screen_.rows.back().cartUxid;
    }

    // Buttons.
    if (state_.openSalePaid()) {
        screen_.cancelCaption = QStringLiteral("TUTUP");
        screen_.payEnabled = screen_.saveDraftEnabled = false;
    } else if (screen_.rows.empty()) {
        screen_.cancelCaption = QStringLiteral("REFRESH");
        screen_.payEnabled = screen_.saveDraftEnabled = false;
    } else {
        screen_.cancelCaption = QStringLiteral("BATALKAN");
        screen_.payEnabled = screen_.saveDraftEnabled = true;
    }

    screen_.dateText = dayText() + u'/' + monthText() + u'/' + yearText();
    host_.render(screen_);
}

void SaleOps::loadInto(DataConnection& c) {
    const QJsonObject login = parseJsonObject(state_.edtLoginDetail);
    const std::optional<Row> sale = readSale(c, state_.transactionUxidOpen);
    if (!sale) return;
    const QString status = sale->text("transaction_status");
    const QString uxid = state_.transactionUxidOpen;
    if (status == kDraft) {
        Statement& st =
            c.prepare(QStringLiteral("UPDATE table_transaction SET transaction_status = ? WHERE transaction_uxid = ?"));
        st.bindText(1, kTemp).bindText(2, uxid);
        st.execute();
    }
    const QString workerType = jsonText(login, QStringLiteral("login_worker_type"));
    const QString workerUxid = jsonText(login, QStringLiteral("login_worker_uxid"));
    const QString workerName = jsonText(login, QStringLiteral("login_worker_realname"));
    // A row that already holds these values is not written again (same result, no commit).
    const bool current = status == kTemp && sale->text("transaction_worker_type") == workerType &&
                         sale->text("transaction_worker_uxid") == workerUxid &&
                         sale->text("transaction_worker_realname") == workerName;
    if (status != kOk && !current) {
        // An unpaid sale belongs to whoever is logged in when it is shown.
        Statement& st = c.prepare(
            QStringLiteral("UPDATE table_transaction SET transaction_worker_type = ?, transaction_worker_uxid = ?, "
                           "transaction_worker_realname = ?, transaction_status = ? WHERE transaction_uxid = ?"));
        st.bindText(1, workerType).bindText(2, workerUxid).bindText(3, workerName).bindText(4, kTemp).bindText(5, uxid);
        st.execute();
    }

    screen_.rows.clear();
    {
        Statement& st = c.prepare(kSelectLines);
        st.bindText(1, uxid);
        const CartPositions& p = cartPos();
        int no = 0;
        while (st.step()) {
            CartListRow r;
            r.no = QString::number(++no);
            r.code = st.columnText(p.productCode);
            r.name = st.columnText(p.productName);
            r.price = formatNumber(false, st.columnDouble(p.salePrice));
            r.amount = formatNumber(true, st.columnDouble(p.amount));
            const double discount = st.columnDouble(p.discountValue);
            if (discount > 0) {
                r.discount = formatNumber(false, discount);
                if (st.columnText(p.discountType) == pricing::kPercentage) r.discount += QStringLiteral(" %");
            }
            r.total = formatNumber(false, st.columnDouble(p.saleTotal));
            r.cartUxid = st.columnText(p.uxid);
            screen_.rows.push_back(std::move(r));
        }
    }

    state_.edtTransactionStatus = status;
    screen_.subTotal = formatNumber(false, sale->real("transaction_value"));
    const double taxPercent = sale->real("transaction_tax_percent");
    screen_.taxInfoVisible = taxPercent > 0;
    screen_.taxInfo = taxPercent > 0 ? formatNumber(false, taxPercent) + QStringLiteral(" %") : QString();
    screen_.taxValue = taxPercent > 0 ? formatNumber(false, sale->real("transaction_tax_value")) : QString();
    const double discountValue = sale->real("transaction_discount_value");
    const bool percentage = sale->text("transaction_discount_type") == pricing::kPercentage;
    screen_.discountPrice =
        discountValue > 0 ? formatNumber(false, sale->real("transaction_discount_price")) : QString();
    screen_.discountInfoVisible = discountValue > 0 && percentage;
    screen_.discountInfo =
        screen_.discountInfoVisible ? formatNumber(false, discountValue) + QStringLiteral(" %") : QString();
    const double shipping = sale->real("transaction_shipping_cost");
    screen_.shippingCost = shipping > 0 ? formatNumber(false, shipping) : QString();
    screen_.grandTotal = formatNumber(false, sale->real("transaction_total"));
    screen_.customerCaption =
        QStringLiteral("Customer : ") + sale->text("transaction_customer_realname") + QStringLiteral(" ");
    for (int i = 0; i < 5; ++i)
        screen_.addressLines[size_t(i)] = sale->text(QStringLiteral("transaction_shipping_address%1").arg(i + 1));

    MenuState& m = screen_.menu;
    if (status != kOk) {
        m.discount = jsonFlag(login, QStringLiteral("login_rights_change_discount"));
        m.receipt = jsonFlag(login, QStringLiteral("login_print_before_save_enable"));
        m.customerPick = m.customerClear = m.productPick = m.tax = m.shippingCost = true;
    } else {
        m.customerPick = m.customerClear = m.productPick = m.tax = m.shippingCost = m.discount = false;
        m.receipt = true;
    }
    screen_.caption = QStringLiteral("ZEMA - ") + jsonText(login, QStringLiteral("login_worker_realname"));
}

void SaleOps::transactionOpen(const QString& transactionUxid) {
    DataConnection c;
    try {
        Database* dbp = c.get();
        if (!dbp) return;
        Database& db = *dbp;
        const std::optional<Row> current = readSale(c, state_.transactionUxidOpen);
        if (current) {
            if (current->text("transaction_status") != kOk && current->real("transaction_total") > 0) {
                // Leaving a sale with something in it parks it in the queue.
                if (current->text("transaction_draft_name").isEmpty()) {
                    Statement st = db.prepare(QStringLiteral(
                        "UPDATE table_transaction SET transaction_draft_name = ?, transaction_status = ? WHERE "
                        "transaction_uxid = ?"));
                    st.bindText(1, current->text("transaction_number"))
                        .bindText(2, kDraft)
                        .bindText(3, current->text("transaction_uxid"));
                    st.execute();
                } else {
                    Statement st = db.prepare(QStringLiteral(
                        "UPDATE table_transaction SET transaction_status = ? WHERE transaction_uxid = ?"));
                    st.bindText(1, kDraft).bindText(2, current->text("transaction_uxid"));
                    st.execute();
                }
            }
            state_.transactionUxidOpen = transactionUxid;
            transactionRefreshWith(c);
            transactionLoadWith(c);
        }
        Statement st = db.prepare(QStringLiteral("UPDATE table_transaction SET transaction_status = ? WHERE "
                                                 "transaction_status = ? AND transaction_uxid = ?"));
        st.bindText(1, kTemp).bindText(2, kDraft).bindText(3, state_.transactionUxidOpen);
        st.execute();
    } catch (const std::exception&) {
    }
}

void SaleOps::transactionDelete(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    // Together, so a failure never leaves lines without their sale.
    Transaction tx(db);
    {
        Statement st = db.prepare(QStringLiteral("DELETE FROM table_transaction WHERE transaction_uxid = ?"));
        st.bindText(1, transactionUxid);
        st.execute();
    }
    {
        Statement st = db.prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_transaction_uxid = ?"));
        st.bindText(1, transactionUxid);
        st.execute();
    }
    tx.commit();
}

void refreshPackContents(DataConnection& c, const Row& line) {
    const QString lineUxid = line.text("cart_uxid");
    std::vector<Row> items;
    {
        Statement& st =
            c.prepare(QStringLiteral("SELECT * FROM table_pack WHERE pack_product_uxid = ? ORDER BY pack_id ASC"));
        st.bindText(1, line.text("cart_product_uxid"));
        while (st.step())
            items.emplace_back(tables::pack(), st);
        st.reset();
    }
    for (const Row& item : items) {
        const double q = item.real("pack_item_product_amount") * line.real("cart_amount");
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
        QString contentUxid;
        bool found = false, same = false;
        {
            Statement& st = c.prepare(QStringLiteral("SELECT * FROM table_cart WHERE cart_parent_uxid=? AND "
                                                     "cart_product_uxid=? ORDER BY cart_id ASC LIMIT 1"));
            st.bindText(1, lineUxid).bindText(2, item.text("pack_item_product_uxid"));
            if (st.step()) {
                found = true;
                const Table& t = tables::cart();
                contentUxid = st.columnText(cartPos().uxid);
                // A content row that already holds these values is left alone.
                const int amountPos = t.position("cart_amount"), tsPos = t.position("cart_timestamp");
                same = !st.columnIsNull(amountPos) && bits(st.columnDouble(amountPos)) == bits(q) &&
                       !st.columnIsNull(tsPos) && st.columnInt(tsPos) == qint32(line.integer("cart_timestamp"));
                for (const QString& col : copied) {
                    if (!same) break;
                    const int pos = t.position(col);
                    same = !st.columnIsNull(pos) && st.columnText(pos) == line.text(col);
                }
            }
            st.reset();
        }
        if (found && same) continue;
        if (found) {
            Statement& st = c.prepare(QStringLiteral(
                "UPDATE table_cart SET cart_amount = ?, cart_worker_type = ?, cart_worker_uxid = ?, "
                "cart_worker_realname = ?, cart_customer_uxid = ?, cart_customer_realname = ?, cart_supplier_uxid = ?, "
                "cart_supplier_realname = ?, cart_hour = ?, cart_day = ?, cart_month = ?, cart_year = ?, "
                "cart_timestamp = ?, cart_latitude = ?, cart_longitude = ?, cart_status = ? WHERE cart_uxid = ?"));
            st.bindDouble(1, q);
            int i = 2;
            for (int k = 0; k < 11; ++k)
                st.bindText(i++, line.text(copied.at(k)));
            st.bindInt(i++, qint32(line.integer("cart_timestamp")));
            for (int k = 11; k < 14; ++k)
                st.bindText(i++, line.text(copied.at(k)));
            st.bindText(i, contentUxid);
            st.execute();
        } else {
            RowValues v(tables::cart());
            v.set("cart_transaction_uxid", line.text("cart_transaction_uxid"))
                .set("cart_parent_uxid", lineUxid)
                .set("cart_group", kPack)
                .set("cart_type", line.text("cart_type"))
                .set("cart_flow", "OUT")
                .set("cart_uxid", lineUxid + randomDigits(6))
                .set("cart_token", lineUxid + randomDigits(6));
            for (int k = 0; k < 13; ++k)
                v.set(copied.at(k), line.text(copied.at(k)));
            v.set("cart_product_type", item.text("pack_item_product_type"))
                .set("cart_product_uxid", item.text("pack_item_product_uxid"))
                .set("cart_product_code", item.text("pack_item_product_uxid")) // packages carry no code
                .set("cart_product_name", item.text("pack_item_product_name"))
                .set("cart_product_unit", item.text("pack_item_product_unit"))
                .set("cart_product_discount_type", pricing::kPercentage)
                .set("cart_amount", q)
                .set("cart_discount_type", pricing::kPercentage)
                .set("cart_timestamp", line.integer("cart_timestamp"))
                .set("cart_detail", "Penjualan Produk Paket")
                .set("cart_status", line.text("cart_status"))
                .set("cart_manual_edit", "0");
            insertRow(c, v);
        }
    }
}

void SaleOps::transactionRefresh() {
    DataConnection c;
    transactionRefreshWith(c);
}

void SaleOps::transactionRefreshWith(DataConnection& c) {
    rememberOpenSale(state_.transactionUxidOpen);
    bool recomputed = false;
    if (Database* db = c.get()) {
        // One write transaction: a recompute is stored whole or not at all, and costs one commit.
        Transaction tx(*db);
        recomputed = recompute(c);
        if (recomputed) tx.commit();
    }
    if (!recomputed) transactionNewWith(c);
}

bool SaleOps::recompute(DataConnection& c) {
    const std::optional<Row> sale = readSale(c, state_.transactionUxidOpen);
    if (!sale) return false;
    TimeFields time;
    if (sale->text("transaction_status") == kOk) {
        // A paid sale keeps its own time.
        time = {qint32(sale->integer("transaction_timestamp")), sale->text("transaction_hour"),
                sale->text("transaction_day"), sale->text("transaction_month"), sale->text("transaction_year")};
    } else {
        time = presentTime();
    }

    double weight = 0, value = 0, profit = 0;
    const std::vector<Line> lines = readLines(c, sale->text("transaction_uxid"));
    Statement& update = c.prepare(QStringLiteral(
        "UPDATE table_cart SET cart_weight = ?, cart_base_value = ?, cart_sale_value = ?, "
        "cart_discount_price_unit = ?, cart_discount_price_total = ?, cart_base_total = ?, cart_sale_total = ?, "
        "cart_profit = ?, cart_worker_type = ?, cart_worker_uxid = ?, cart_worker_realname = ?, "
        "cart_customer_uxid = ?, cart_customer_realname = ?, cart_supplier_uxid = ?, cart_supplier_realname = ?, "
        "cart_hour = ?, cart_day = ?, cart_month = ?, cart_year = ?, cart_timestamp = ?, cart_latitude = ?, "
        "cart_longitude = ?, cart_status = ? WHERE cart_uxid = ?"));
    // The sale's own values are the same for every line: bound once, kept across executions.
    LineWrite common;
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
    for (int i = 0; i < 11; ++i)
        update.bindText(9 + i, common.texts[size_t(i)]);
    update.bindInt(20, time.timestamp);
    for (int i = 0; i < 3; ++i)
        update.bindText(21 + i, common.texts[size_t(11 + i)]);
    for (const Line& line : lines) {
        const pricing::LineValues lv = pricing::lineValues(line.in);
        weight += lv.weight;
        value += lv.saleTotal;
        profit += lv.profit;

        LineWrite next = common;
        next.amounts = {bits(lv.weight),        bits(lv.baseValue), bits(lv.saleValue), bits(lv.discountUnit),
                        bits(lv.discountTotal), bits(lv.baseTotal), bits(lv.saleTotal), bits(lv.profit)};
        // A line that already holds exactly these values is left alone (same data, less to commit).
        if (line.stored && *line.stored == next) {
            if (line.packRow) refreshPackContents(c, *line.packRow);
            continue;
        }
        update.bindDouble(1, lv.weight)
            .bindDouble(2, lv.baseValue)
            .bindDouble(3, lv.saleValue)
            .bindDouble(4, lv.discountUnit)
            .bindDouble(5, lv.discountTotal)
            .bindDouble(6, lv.baseTotal)
            .bindDouble(7, lv.saleTotal)
            .bindDouble(8, lv.profit)
            .bindText(24, line.uxid);
        update.execute();
        if (line.packRow) refreshPackContents(c, *line.packRow);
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

void SaleOps::cartAddProductCode(const QString& productCode) {
    DataConnection c;
    settingsReadWith(c);
    if (state_.openSalePaid()) return;
    QString selected;
    Database* dbp = c.get();
    // The line's change and the recompute that follows are stored together.
    std::optional<Transaction> tx;
    if (dbp) {
        Database& db = *dbp;
        tx.emplace(db);
        const std::optional<Row> product = firstRow(
            c, tables::product(),
            QStringLiteral("SELECT * FROM table_product WHERE product_code = ? ORDER BY product_id DESC LIMIT 1"),
            {productCode});
        if (!product) {
            host_.setBarcodeHint(QStringLiteral("Produk ") + productCode + QStringLiteral(" tidak ditemukan"));
        } else {
            const QString discountType = product->text("product_discount_type");
            const double discountValue = product->real("product_discount_value");
            const std::optional<Row> line = firstRow(
                c, tables::cart(),
                QStringLiteral("SELECT * FROM table_cart WHERE cart_group=\"TRS\" AND cart_product_uxid = ? AND "
                               "cart_transaction_uxid = ? ORDER BY cart_id DESC LIMIT 1"),
                {product->text("product_uxid"), state_.transactionUxidOpen});
            bool added = false;
            if (line) {
                const double n = line->real("cart_amount") + 1;
                Statement& st = c.prepare(QStringLiteral("UPDATE table_cart SET cart_amount = ?, cart_discount_type = "
                                                         "?, cart_discount_value = ? WHERE cart_uxid = ?"));
                st.bindDouble(1, n)
                    .bindText(2, discountType)
                    .bindDouble(3, pricing::scanDiscountValue(discountType, discountValue, n))
                    .bindText(4, line->text("cart_uxid"));
                st.execute();
                selected = line->text("cart_uxid");
                added = true;
            } else if (const std::optional<Row> sale = readSale(c, state_.transactionUxidOpen)) {
                const QString x = randomDigits(6) + QString::number(timestampNow());
                RowValues v(tables::cart());
                v.set("cart_transaction_uxid", state_.transactionUxidOpen)
                    .set("cart_group", "TRS")
                    .set("cart_type", sale->text("transaction_type"))
                    .set("cart_flow", "OUT")
                    .set("cart_uxid", QStringLiteral("CRT") + x)
                    .set("cart_token", QStringLiteral("TOK") + x)
                    .set("cart_worker_type", sale->text("transaction_worker_type"))
                    .set("cart_worker_uxid", sale->text("transaction_worker_uxid"))
                    .set("cart_worker_realname", sale->text("transaction_worker_realname"))
                    .set("cart_customer_uxid", sale->text("transaction_customer_uxid"))
                    .set("cart_customer_realname", sale->text("transaction_customer_realname"))
                    .set("cart_supplier_uxid", sale->text("transaction_supplier_uxid"))
                    .set("cart_supplier_realname", sale->text("transaction_supplier_realname"))
                    .set("cart_product_type", product->text("product_type"))
                    .set("cart_product_uxid", product->text("product_uxid"))
                    .set("cart_product_code", product->text("product_code"))
                    .set("cart_product_name", product->text("product_name"))
                    .set("cart_product_unit", product->text("product_unit"))
                    .set("cart_product_weight", product->real("product_weight"))
                    .set("cart_product_base_price", product->real("product_base_price"))
                    .set("cart_product_sale_price", product->real("product_sale_price"))
                    .set("cart_product_discount_type", discountType)
                    .set("cart_product_discount_value", discountValue)
                    .set("cart_amount", 1.0)
                    .set("cart_discount_type", discountType)
                    .set("cart_discount_value", discountValue)
                    .set("cart_hour", sale->text("transaction_hour"))
                    .set("cart_day", sale->text("transaction_day"))
                    .set("cart_month", sale->text("transaction_month"))
                    .set("cart_year", sale->text("transaction_year"))
                    .set("cart_timestamp", sale->integer("transaction_timestamp"))
                    .set("cart_latitude", sale->text("transaction_latitude"))
                    .set("cart_longitude", sale->text("transaction_longitude"))
                    .set("cart_status", sale->text("transaction_status"))
                    .set("cart_manual_edit", "0");
                insertRow(c, v);
                selected = v.get("cart_uxid").toString();
                added = true;
            }
            if (added)
                host_.showDisplay(product->text("product_name"),
                                  QStringLiteral("Rp ") + formatNumber(false, product->real("product_sale_price")) +
                                      QStringLiteral(",-"));
        }
    }
    state_.cartUxidSelected = selected;
    rememberOpenSale(state_.transactionUxidOpen);
    const bool recomputed = dbp && recompute(c);
    if (tx) tx->commit();
    if (!recomputed) transactionNewWith(c);
    transactionLoadWith(c);
    host_.startScanTimer();
}

void SaleOps::cancelSale() {
    if (!state_.openSalePaid() && !screen_.rows.empty()) {
        if (!host_.confirm(QStringLiteral("Yakin ingin MEMBATALKAN transaksi ?"))) return;
        transactionDelete(state_.transactionUxidOpen);
    }
    transactionNew();
    host_.startScanTimer();
}

void SaleOps::logout() {
    state_.transactionUxidOpen.clear();
    state_.cartUxidSelected.clear();
    Settings().setMany({{key::token, QString("")}, {key::loginDetail, QString("")}});
    state_.edtLoginToken.clear();
    state_.edtLoginDetail.clear();
}

void SaleOps::settingsOnChange(const QString& value) { Settings().setText(key::onChange, value); }

void SaleOps::emptySalesTables() {
    for (const QString& file : {kTemplateDb, kDataDb, kMasterDb}) {
        if (!databaseFileExists(file)) continue;
        Database db(file);
        for (const char* table : {"table_transaction", "table_cart", "table_payment", "table_cashflow"})
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
}

} // namespace zema
