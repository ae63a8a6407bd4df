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

// Some columns of a table, selected by name and read back into a Row: the wide tables cost
// much more to prepare and copy when every column is selected.
struct Selection {
    const Table& table;
    std::vector<int> positions;
    QString columns;
    Selection(const Table& t, std::initializer_list<const char*> names) : table(t) {
        QStringList list;
        for (const char* n : names) {
            const QString name = QLatin1String(n);
            const int pos = t.position(name);
            if (pos < 0) throw std::out_of_range(("unknown column " + name).toStdString());
            positions.push_back(pos);
            list << name;
        }
        columns = list.join(QStringLiteral(", "));
    }
};

// What the operations read of a sale.
const Selection& saleSelection() {
    static const Selection s(
        tables::transaction(),
        {"transaction_type",         "transaction_uxid",          "transaction_number",
         "transaction_draft_name",   "transaction_worker_type",   "transaction_worker_uxid",
         "transaction_worker_realname", "transaction_customer_uxid", "transaction_customer_realname",
         "transaction_supplier_uxid", "transaction_supplier_realname", "transaction_shipping_address1",
         "transaction_shipping_address2", "transaction_shipping_address3", "transaction_shipping_address4",
         "transaction_shipping_address5", "transaction_shipping_cost", "transaction_value",
         "transaction_tax_percent",  "transaction_tax_value",     "transaction_discount_type",
         "transaction_discount_value", "transaction_discount_price", "transaction_total",
         "transaction_cash_pay",     "transaction_hour",          "transaction_day",
         "transaction_month",        "transaction_year",          "transaction_timestamp",
         "transaction_latitude",     "transaction_longitude",     "transaction_status"});
    return s;
}

std::optional<Row> firstRow(DataConnection& c, const Selection& sel, const QString& sql, const QStringList& params) {
    Statement& st = c.prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        st.bindText(i + 1, params.at(i));
    std::optional<Row> row;
    if (st.step()) row.emplace(sel.table, st, sel.positions);
    st.reset();
    return row;
}

const QString& selectSaleSql() {
    static const QString sql = QStringLiteral("SELECT %1 FROM table_transaction WHERE transaction_uxid = ? ORDER BY "
                                              "transaction_id DESC LIMIT 1")
                                   .arg(saleSelection().columns);
    return sql;
}

std::optional<Row> readSale(DataConnection& c, const QString& uxid) {
    return firstRow(c, saleSelection(), selectSaleSql(), {uxid});
}

bool saleExists(DataConnection& c, const QString& uxid) {
    Statement& st = c.prepare(selectSaleSql());
    st.bindText(1, uxid);
    const bool found = st.step();
    st.reset();
    return found;
}

// The cart columns the recompute copies from the sale onto every line, in the order of its
// statements; the timestamp sits between the time texts and the position.
constexpr int kCopied = 14;
const std::array<const char*, kCopied>& copiedColumns() {
    static const std::array<const char*, kCopied> names = {
        "cart_worker_type",   "cart_worker_uxid",      "cart_worker_realname",   "cart_customer_uxid",
        "cart_customer_realname", "cart_supplier_uxid", "cart_supplier_realname", "cart_hour",
        "cart_day",           "cart_month",            "cart_year",              "cart_latitude",
        "cart_longitude",     "cart_status"};
    return names;
}

// The copied columns compared or assigned with `op` against parameters from `first` on
// ("c1 = ?1, ..., c11 = ?11, cart_timestamp = ?12, c12 = ?13, ..."), joined by `joiner`.
QString copiedTerms(int first, const char* op, const char* joiner) {
    QStringList parts;
    int p = first;
    for (int i = 0; i < kCopied; ++i) {
        if (i == 11) parts << QStringLiteral("cart_timestamp %1 ?%2").arg(QLatin1String(op)).arg(p++);
        parts << QStringLiteral("%1 %2 ?%3")
                     .arg(QLatin1String(copiedColumns()[size_t(i)]), QLatin1String(op))
                     .arg(p++);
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
const char* const kLineAmountNames[kLineAmounts] = {"cart_weight",       "cart_base_value",
                                                    "cart_sale_value",   "cart_discount_price_unit",
                                                    "cart_discount_price_total", "cart_base_total",
                                                    "cart_sale_total",   "cart_profit"};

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
        for (const char* n : kLineAmountNames)
            amounts << QLatin1String(n);
        return QStringLiteral("SELECT cart_uxid, cart_amount, cart_product_weight, cart_product_base_price, "
                              "cart_product_sale_price, cart_discount_type = '%1', cart_discount_value, "
                              "cart_product_type = 'PACK', cart_id, %2 FROM table_cart WHERE cart_group=\"TRS\" AND "
                              "cart_transaction_uxid = ? ORDER BY cart_id ASC")
            .arg(pricing::kPercentage, amounts.join(QStringLiteral(", ")));
    }();
    static const QString packSql = [] {
        QStringList copied;
        for (const char* n : copiedColumns())
            copied << QLatin1String(n);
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
        if (st.columnInt(5)) l.in.discountType = pricing::kPercentage;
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
        db_.open(kDataDb, true);
        // A savepoint's copies of changed pages stay in memory, not in a temporary file.
        db_.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
        if (holdWrites_) held_.emplace(*this);
    }
    return &db_;
}

DataConnection::~DataConnection() {
    // Statements still stepping would keep a rollback from releasing the file.
    for (auto& [sql, st] : statements_)
        st.reset();
    held_.reset();
}

void DataConnection::commitHeld() {
    if (!held_) return;
    try {
        held_->commit();
    } catch (...) {
        held_.reset();
        throw;
    }
    held_.reset();
}

DataConnection::WriteScope::WriteScope(DataConnection& c) : c_(c), level_(c.depth_) {
    c_.db_.exec(level_ == 0 ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("SAVEPOINT part%1").arg(level_));
    ++c_.depth_;
}

void DataConnection::WriteScope::commit() {
    c_.db_.exec(level_ == 0 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE part%1").arg(level_));
    done_ = true;
    --c_.depth_;
}

DataConnection::WriteScope::~WriteScope() {
    if (done_) return;
    try {
        if (level_ == 0) c_.db_.exec(QStringLiteral("ROLLBACK"));
        else c_.db_.exec(QStringLiteral("ROLLBACK TO part%1; RELEASE part%1").arg(level_));
    } catch (...) {
    }
    --c_.depth_;
}

const std::vector<DataConnection::PackItem>& DataConnection::packItems(const QString& packageProductUxid) {
    auto it = packItems_.find(packageProductUxid);
    if (it != packItems_.end()) return it->second;
    std::vector<PackItem> items;
    Statement& st = prepare(
        QStringLiteral("SELECT pack_item_product_uxid, pack_item_product_type, pack_item_product_name, "
                       "pack_item_product_unit, pack_item_product_amount FROM table_pack WHERE pack_product_uxid = ? "
                       "ORDER BY pack_id ASC"));
    st.bindText(1, packageProductUxid);
    while (st.step())
        items.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), st.columnDouble(4)});
    st.reset();
    return packItems_.emplace(packageProductUxid, std::move(items)).first->second;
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
    if (saleExists(c, state_.transactionUxidOpen)) {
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
    const bool deferList = deferList_;
    bool listReached = false;
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // A failed load leaves the window as it was; selection, buttons and date still follow.
        try {
            if (c.get()) listReached = loadInto(c, !deferList);
        } catch (const std::exception&) {
        }
    }
    if (deferList) {
        deferred_ = {true, listReached, state_.cartUxidSelected};
        return;
    }
    deferred_.pending = false;
    finishLoad();
}

void SaleOps::finishDeferredLoad(DataConnection& c) {
    if (!deferred_.pending) return;
    deferred_.pending = false;
    state_.cartUxidSelected = deferred_.selection;
    if (deferred_.list) {
        try {
            loadList(c);
        } catch (const std::exception&) {
        }
    }
    finishLoad();
}

void SaleOps::finishLoad() {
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

void SaleOps::loadList(DataConnection& c) {
    screen_.rows.clear();
    Statement& st = c.prepare(QStringLiteral(
        "SELECT cart_product_code, cart_product_name, cart_product_sale_price, cart_amount, cart_discount_value, "
        "cart_discount_type = '%1', cart_sale_total, cart_uxid FROM table_cart WHERE cart_group=\"TRS\" AND "
        "cart_transaction_uxid = ? ORDER BY cart_id ASC")
                                  .arg(pricing::kPercentage));
    st.bindText(1, state_.transactionUxidOpen);
    int no = 0;
    while (st.step()) {
        CartListRow r;
        r.no = QString::number(++no);
        r.code = st.columnText(0);
        r.name = st.columnText(1);
        r.price = formatNumber(false, st.columnDouble(2));
        r.amount = formatNumber(true, st.columnDouble(3));
        const double discount = st.columnDouble(4);
        if (discount > 0) {
            r.discount = formatNumber(false, discount);
            if (st.columnInt(5)) r.discount += QStringLiteral(" %");
        }
        r.total = formatNumber(false, st.columnDouble(6));
        r.cartUxid = st.columnText(7);
        screen_.rows.push_back(std::move(r));
    }
}

bool SaleOps::loadInto(DataConnection& c, bool withList) {
    const QJsonObject login = parseJsonObject(state_.edtLoginDetail);
    const std::optional<Row> sale = readSale(c, state_.transactionUxidOpen);
    if (!sale) return false;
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

    if (withList) loadList(c);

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
    return true;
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

namespace {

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
            RowValues v(tables::cart());
            v.set("cart_transaction_uxid", line.saleUxid)
                .set("cart_parent_uxid", line.uxid)
                .set("cart_group", kPack)
                .set("cart_type", line.type)
                .set("cart_flow", "OUT")
                .set("cart_uxid", line.uxid + randomDigits(6))
                .set("cart_token", line.uxid + randomDigits(6));
            for (int k = 0; k < 13; ++k)
                v.set(QLatin1String(copiedColumns()[size_t(k)]), line.copied.texts[size_t(k)]);
            v.set("cart_product_type", item.productType)
                .set("cart_product_uxid", item.productUxid)
                .set("cart_product_code", item.productUxid) // packages carry no code
                .set("cart_product_name", item.productName)
                .set("cart_product_unit", item.productUnit)
                .set("cart_product_discount_type", pricing::kPercentage)
                .set("cart_amount", q)
                .set("cart_discount_type", pricing::kPercentage)
                .set("cart_timestamp", qint64(line.copied.timestamp))
                .set("cart_detail", "Penjualan Produk Paket")
                .set("cart_status", line.copied.texts[13])
                .set("cart_manual_edit", "0");
            insertRow(c, v);
        }
    }
    find.reset();
}

} // namespace

void SaleOps::transactionRefresh() {
    DataConnection c;
    transactionRefreshWith(c);
}

void SaleOps::transactionRefreshWith(DataConnection& c) {
    rememberOpenSale(state_.transactionUxidOpen);
    bool recomputed = false;
    if (c.get()) {
        // A recompute is stored whole or not at all, and costs one commit.
        DataConnection::WriteScope w(c);
        recomputed = recompute(c);
        if (recomputed) w.commit();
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
            QStringLiteral("UPDATE table_cart SET %1 WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ?16 AND NOT (%2)")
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

        const std::array<quint64, kLineAmounts> next = {bits(lv.weight),        bits(lv.baseValue),
                                                        bits(lv.saleValue),     bits(lv.discountUnit),
                                                        bits(lv.discountTotal), bits(lv.baseTotal),
                                                        bits(lv.saleTotal),     bits(lv.profit)};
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

void SaleOps::cartAddProductCode(const QString& productCode) {
    DataConnection c;
    // Every write of the call is committed once, at the end of the scan. The load inside the
    // settings read leaves out its list: the load after the scan replaces that screen before
    // anyone can see it.
    c.holdWrites();
    deferred_.pending = false;
    deferList_ = true;
    try {
        settingsReadWith(c);
    } catch (...) {
        deferList_ = false;
        throw;
    }
    deferList_ = false;
    if (state_.openSalePaid()) {
        c.commitHeld();
        finishDeferredLoad(c);
        return;
    }
    QString selected;
    bool selectionSet = false, recomputed = false;
    Database* dbp = c.get();
    try {
        // The line's change and the recompute that follows are stored together.
        std::optional<DataConnection::WriteScope> scan;
        if (dbp) {
            scan.emplace(c);
            static const Selection productSel(tables::product(),
                                              {"product_type", "product_uxid", "product_code", "product_name",
                                               "product_unit", "product_weight", "product_base_price",
                                               "product_sale_price", "product_discount_type", "product_discount_value"});
            static const QString productSql = QStringLiteral("SELECT %1 FROM table_product WHERE product_code = ? ORDER BY "
                                                             "product_id DESC LIMIT 1")
                                                  .arg(productSel.columns);
            const std::optional<Row> product = firstRow(c, productSel, productSql, {productCode});
            if (!product) {
                host_.setBarcodeHint(QStringLiteral("Produk ") + productCode + QStringLiteral(" tidak ditemukan"));
            } else {
                const QString discountType = product->text("product_discount_type");
                const double discountValue = product->real("product_discount_value");
                static const Selection lineSel(tables::cart(), {"cart_uxid", "cart_amount"});
                const std::optional<Row> line = firstRow(
                    c, lineSel,
                    QStringLiteral("SELECT cart_uxid, cart_amount FROM table_cart WHERE cart_group=\"TRS\" AND "
                                   "cart_product_uxid = ? AND cart_transaction_uxid = ? ORDER BY cart_id DESC LIMIT 1"),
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
        selectionSet = true;
        rememberOpenSale(state_.transactionUxidOpen);
        recomputed = dbp && recompute(c);
        if (scan) scan->commit();
        c.commitHeld();
    } catch (...) {
        // The scan is undone, what the settings read stored stays, and the window shows the sale
        // as it was before the scan.
        try {
            c.commitHeld();
        } catch (...) {
        }
        const QString selection = state_.cartUxidSelected;
        finishDeferredLoad(c);
        if (selectionSet) state_.cartUxidSelected = selection;
        throw;
    }
    deferred_.pending = false;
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
