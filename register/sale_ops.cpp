/*
 * Carries out changes to the open sale: making, loading, opening, refreshing, editing, deleting
 * and scanning products into it. Most calls open an Operation. The outermost one owns a
 * whole-database connection and transaction, and nested ones join it. commit() stores the work and
 * then draws the screen once; destruction without a commit rolls back and redraws what is stored.
 * The ...With methods work on a connection they are given, so they can be combined inside one
 * operation. recomputedSale_, listedSale_ and listChanged_ record what the stored totals and the
 * list already match.
 */
#include "sale_ops.h"

#include "pricing.h"
#include "sale_recompute.h"
#include "scale_label.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/free_identifier.h"
#include "storage/settings.h"
#include "storage/till_number.h"

#include <QDateTime>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zema {

namespace {

// The open sale's name in the settings file; an unchanged name is not rewritten.
void rememberOpenSale(const QString& uxid) {
    Settings s;
    const QString stored = s.raw(key::transactionUxidOpen);
    // A missing key reads as a null text and is written even when uxid is empty. An equal stored
    // value, including an empty one, is left alone.
    if (stored.isNull() || stored != uxid) s.setText(key::transactionUxidOpen, uxid);
}

// The value is zero-padded to two digits: 7 becomes "07".
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// The operations that drop their errors drop those of the data (a record that is not JSON, a
// file that is not a database); a locked, read-only or full file, or a settings file that cannot
// be replaced, reaches the cashier, who would otherwise see nothing happen and not know why.
bool machineFault(const std::exception& e) {
    // Only a DbError that reports itself as a machine fault, or any SettingsError, counts. Every
    // other exception is treated as a data error.
    if (const auto* db = dynamic_cast<const DbError*>(&e)) return db->machineFault();
    return dynamic_cast<const SettingsError*>(&e) != nullptr;
}

} // namespace

// All four identifiers come from one clock reading. uxid and code are tillDigits(6) followed by
// the timestamp, prefixed TRS and T.
SaleIdentifiers makeSaleIdentifiers() {
    const QDateTime now = localNow();
    SaleIdentifiers ids;
    ids.timestamp = timestampOf(now);
    const QString x = tillDigits(6) + QString::number(ids.timestamp);
    const QString r4 = tillDigits(4);
    ids.uxid = QStringLiteral("TRS") + x;
    ids.code = QStringLiteral("T") + x;
    // The number is INV/, then year, month and day, a slash, hour, minute and second, then
    // tillDigits(4). For example, 09:05:07 gives 090507.
    ids.number = QStringLiteral("INV/") + QString::number(now.date().year()) + twoDigits(now.date().month()) +
                 twoDigits(now.date().day()) + u'/' + twoDigits(now.time().hour()) + twoDigits(now.time().minute()) +
                 twoDigits(now.time().second()) + r4;
    return ids;
}

namespace {

// freeIdentifier gets the generator and a test that rejects a set whose uxid is already stored or
// whose number recentNumberExists finds.
SaleIdentifiers freshSaleIdentifiers(DataConnection& c) {
    SaleStore store(c);
    return freeIdentifier(
        makeSaleIdentifiers,
        [&](const SaleIdentifiers& ids) { return store.saleExists(ids.uxid) || store.recentNumberExists(ids.number); },
        "sale");
}

} // namespace

SaleOps::SaleOps(SessionState& state, SaleHost& host) : state_(state), host_(host) {}

// Only the first Operation on a SaleOps (operation_ still null) owns a connection and transaction.
// A nested one is not outermost, so its commit and destructor do nothing and its work joins the
// outer operation. The pending flags are reset so that only what this operation loads gets drawn.
SaleOps::Operation::Operation(SaleOps& ops) : ops_(ops), outermost_(ops.operation_ == nullptr) {
    if (!outermost_) return;
    own_.emplace(DataConnection::Whole::Yes);
    ops_.operation_ = this;
    ops_.drawPending_ = ops_.listPending_ = false;
}

// This constructor is always outermost. It wraps the caller's Database instead of opening one and
// registers itself as the current operation, as the owning constructor does.
SaleOps::Operation::Operation(SaleOps& ops, Database& borrowed) : ops_(ops), outermost_(true) {
    // The caller's transaction is not this object's to join or to end.
    if (ops_.operation_) throw std::logic_error("sale operation on a borrowed connection inside another");
    own_.emplace(borrowed, DataConnection::Whole::Yes);
    ops_.operation_ = this;
    ops_.drawPending_ = ops_.listPending_ = false;
}

// operation_ is cleared before draw, so the SaleOps is free for a new outermost operation even if
// draw throws. ended_ keeps the destructor from rolling back work that is already stored.
void SaleOps::Operation::commit() {
    if (!outermost_ || ended_) return;
    own_->commit();
    ended_ = true;
    ops_.operation_ = nullptr;
    ops_.draw(*own_, true);
}

// This runs when commit was not reached, for example during an exception. It rolls back, then
// draws with committed = false so the sale's fields are reread from the file. A failure while
// drawing is only logged, since the destructor must not throw.
SaleOps::Operation::~Operation() {
    if (!outermost_ || ended_) return;
    ops_.operation_ = nullptr;
    own_->rollback();
    // Nothing this operation learnt of the sale holds after the rollback.
    ops_.forgetKnownState();
    try {
        ops_.draw(*own_, false);
    } catch (const std::exception& e) {
        qCWarning(lcRegister) << "sale not shown after a failed operation:" << e.what();
    }
}

// Clearing these makes the next recompute cover the whole sale and the next list fill read every
// line again.
void SaleOps::forgetKnownState() {
    recomputedSale_.clear();
    listedSale_.clear();
    listChanged_.clear();
}

// State is forgotten first, so the recompute and list fill that the reload starts run in full.
void SaleOps::settingsRead() {
    forgetKnownState();
    Operation op(*this);
    settingsReadWith(op.c());
    op.commit();
}

// Rereads the open sale's uxid, the unscrambled token and login detail, and the upload flag. An
// empty stored token or login detail leaves the value held in memory as it was. With no login
// detail the login timer starts; with a detail and update_timestamp "0" the download timer starts.
// The named sale is then recomputed unless the caller does that itself (Refresh::ByCaller) and
// loaded; if it has no row, a new sale is made.
void SaleOps::settingsReadWith(DataConnection& c, Refresh refresh) {
    // The uxid is cleared first so that a settings read that throws leaves no earlier uxid behind.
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
    // Without a connection only the settings are read.
    if (!c.get()) return;
    if (SaleStore(c).saleExists(state_.transactionUxidOpen)) {
        if (refresh == Refresh::Here) transactionRefreshWith(c);
        transactionLoadWith(c);
    } else {
        transactionNewWith(c);
    }
}

void SaleOps::transactionNew() {
    forgetKnownState();
    Operation op(*this);
    transactionNewWith(op.c());
    op.commit();
}

// Makes nothing without data.db, without a login detail, or without a connection. The upload timer
// starts in every case, including just before a machine fault is rethrown.
void SaleOps::transactionNewWith(DataConnection& c) {
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // Creating a sale fails quietly: the window keeps what it showed.
        try {
            const LoginRecord login = state_.login();
            // The tax percent is fixed on the sale when it is created, taken from the login
            // record; a login with tax disabled stores 0.
            const double taxPercent = login.taxEnable ? login.taxPercent : 0.0;
            if (c.get()) {
                const SaleIdentifiers ids = freshSaleIdentifiers(c);
                const SaleTime time = saleTimeOf(localNow());

                RowValues v(tables::transaction());
                v.set("transaction_type", "SELL")
                    .set("transaction_uxid", ids.uxid)
                    .set("transaction_code", ids.code)
                    .set("transaction_number", ids.number)
                    .set("transaction_worker_type", login.workerType)
                    .set("transaction_worker_uxid", login.workerUxid)
                    .set("transaction_worker_realname", login.workerRealname)
                    .set("transaction_shipping_map_latitude", "0")
                    .set("transaction_shipping_map_longitude", "0")
                    .set("transaction_shipping_dropship", "0")
                    .set("transaction_tax_percent", taxPercent)
                    .set("transaction_discount_type", codes::kDiscountPercentage)
                    .set("transaction_hour", time.hour)
                    .set("transaction_day", time.day)
                    .set("transaction_month", time.month)
                    .set("transaction_year", time.year)
                    .set("transaction_timestamp", qint64(ids.timestamp))
                    .set("transaction_latitude", "0")
                    .set("transaction_longitude", "0")
                    .set("transaction_payment_type", "CASH")
                    .set("transaction_payment_status", "UNPAID")
                    .set("transaction_payment_cashbox_name", "KAS")
                    .set("transaction_date_fixed", "0")
                    .set("transaction_status", codes::kStatusTemp);
                // Kept only once the settings name it: a scan reads the open sale from there and
                // must never go on in the sale left behind.
                DataConnection::WriteScope w(c);
                SaleStore(c).insert(v);
                rememberOpenSale(ids.uxid);
                w.commit();
                // The state names the new sale only after the commit, so a failed insert leaves
                // the previous open sale in place.
                state_.transactionUxidOpen = ids.uxid;
                transactionLoadWith(c);
            }
        } catch (const std::exception& e) {
            if (machineFault(e)) {
                host_.startUploadTimer();
                throw;
            }
            qCWarning(lcRegister) << "new sale not created:" << e.what();
        }
    }
    host_.startUploadTimer();
}

void SaleOps::transactionLoad() {
    forgetKnownState();
    Operation op(*this);
    transactionLoadWith(op.c());
    op.commit();
}

// Stores the uxid in the settings, marks the draw pending and loads the sale's fields into screen_
// through loadInto. The list is drawn later by draw, and only if loadInto found the sale. A data
// error clears listedSale_ so the next fill reads every line; a machine fault is rethrown.
void SaleOps::transactionLoadWith(DataConnection& c) {
    rememberOpenSale(state_.transactionUxidOpen);
    // Selection, buttons and date follow also when the load fails; the list only when it got there.
    drawPending_ = true;
    listPending_ = false;
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // A failed load leaves the window as it was.
        try {
            if (c.get()) listPending_ = loadInto(c);
        } catch (const std::exception& e) {
            listedSale_.clear();
            if (machineFault(e)) throw;
            qCWarning(lcRegister) << "open sale not shown:" << e.what();
        }
    }
}

// Runs once per pending load, because drawPending_ is consumed here. It rebuilds the list if that
// was asked for, then always renders the selection, buttons and screen through finishLoad. After a
// committed operation a machine fault is rethrown once the screen is rendered; every other error
// is only logged.
void SaleOps::draw(DataConnection& c, bool committed) {
    if (!std::exchange(drawPending_, false)) return;
    const bool list = std::exchange(listPending_, false);
    // -1 means no row is marked as changed unless updateListedRow sets one.
    screen_.changedRow = -1;
    try {
        if (list) {
            // After a rollback the sale's fields are read again: the screen shows what is stored.
            if (!committed)
                if (const std::optional<Row> sale = SaleStore(c).sale(state_.transactionUxidOpen))
                    showSaleFields(screen_, *sale, state_.login());
            loadList(c);
        }
    } catch (const std::exception& e) {
        listedSale_.clear();
        if (committed && machineFault(e)) {
            finishLoad();
            throw;
        }
        qCWarning(lcRegister) << "cart list not shown:" << e.what();
    }
    finishLoad();
}

void SaleOps::finishLoad() {
    showSelectionAndButtons(screen_, state_);
    host_.render(screen_);
}

// The cheap path applies when the list already shows this sale and one line changed: only that row
// is replaced or appended. Otherwise every line of the sale is read again. listChanged_ is
// consumed either way.
void SaleOps::loadList(DataConnection& c) {
    const QString uxid = state_.transactionUxidOpen;
    const QString changed = std::exchange(listChanged_, QString());
    const bool listed = listedSale_ == uxid;
    listedSale_.clear(); // until the rows follow the file again
    SaleStore store(c);
    if (!(listed && !changed.isEmpty() && updateListedRow(store, changed))) {
        screen_.rows.clear();
        screen_.rows = cartListRows(store.listedLines(uxid));
        screen_.changedRow = -1;
    }
    listedSale_ = uxid;
}

// Returns false, which makes loadList refill everything, when the line is not found or the stored
// line count disagrees with the rows shown. Replacing a row expects the same count; appending
// expects one more. Example: with 4 rows shown and a new line, the file must hold 5 lines.
bool SaleOps::updateListedRow(SaleStore& store, const QString& cartUxid) {
    const QString uxid = state_.transactionUxidOpen;
    const std::optional<ListedLine> line = store.listedLine(uxid, cartUxid);
    if (!line) return false;
    std::vector<CartListRow>& rows = screen_.rows;
    const auto at =
        std::find_if(rows.begin(), rows.end(), [&](const CartListRow& r) { return r.cartUxid == cartUxid; });
    // A new line has the highest row key of the sale: it goes at the end.
    const size_t expected = rows.size() + (at == rows.end() ? 1 : 0);
    if (size_t(store.lineCount(uxid)) != expected) return false;
    CartListRow row = cartListRows({*line}).front();
    if (at == rows.end()) {
        // A new row is numbered after the last one: with 4 rows shown it gets "5".
        row.no = QString::number(rows.size() + 1);
        rows.push_back(std::move(row));
        screen_.changedRow = int(rows.size()) - 1;
    } else {
        // A replaced row keeps the number it was shown with.
        row.no = at->no;
        *at = std::move(row);
        screen_.changedRow = int(at - rows.begin());
    }
    return true;
}

// Returns false when the open sale has no row, and the list is then not drawn. Otherwise it may
// bring the status and worker up to date before showing the sale's fields.
bool SaleOps::loadInto(DataConnection& c) {
    const LoginRecord login = state_.login();
    SaleStore store(c);
    const std::optional<Row> sale = store.sale(state_.transactionUxidOpen);
    if (!sale) return false;
    const QString status = sale->text("transaction_status");
    const QString uxid = state_.transactionUxidOpen;
    // A parked draft comes back as a working (TEMP) sale when it is shown.
    if (status == codes::kStatusDraft) store.updateSale(uxid, {{"transaction_status", codes::kStatusTemp}});
    const QString& workerType = login.workerType;
    const QString& workerUxid = login.workerUxid;
    const QString& workerName = login.workerRealname;
    // A row that already holds these values is not written again (same result, no commit).
    const bool current = status == codes::kStatusTemp && sale->text("transaction_worker_type") == workerType &&
                         sale->text("transaction_worker_uxid") == workerUxid &&
                         sale->text("transaction_worker_realname") == workerName;
    if (status != codes::kStatusOk && !current) {
        // An unpaid sale belongs to whoever is logged in when it is shown.
        store.updateSale(uxid, {{"transaction_worker_type", workerType},
                                {"transaction_worker_uxid", workerUxid},
                                {"transaction_worker_realname", workerName},
                                {"transaction_status", codes::kStatusTemp}});
    }

    state_.edtTransactionStatus = status;
    showSaleFields(screen_, *sale, login);
    return true;
}

// Switches the open sale. The sale being left is parked as a draft when it is unpaid and its total
// is above 0, named by its invoice number if it had no draft name. The chosen sale is then
// recomputed and loaded. If the current sale has no row, nothing switches and reopenParked runs on
// the sale still open.
void SaleOps::transactionOpen(const QString& transactionUxid) {
    forgetKnownState();
    const QString before = state_.transactionUxidOpen;
    try {
        Operation op(*this);
        DataConnection& c = op.c();
        // Without a connection the operation ends by destruction without a commit, which rolls
        // back and redraws.
        if (!c.get()) return;
        SaleStore store(c);
        const std::optional<Row> current = store.sale(state_.transactionUxidOpen);
        if (current) {
            if (current->text("transaction_status") != codes::kStatusOk && current->real("transaction_total") > 0) {
                // Leaving a sale with something in it parks it in the queue.
                if (current->text("transaction_draft_name").isEmpty())
                    store.updateSale(current->text("transaction_uxid"),
                                     {{"transaction_draft_name", current->text("transaction_number")},
                                      {"transaction_status", codes::kStatusDraft}});
                else store.updateSale(current->text("transaction_uxid"), {{"transaction_status", codes::kStatusDraft}});
            }
            state_.transactionUxidOpen = transactionUxid;
            transactionRefreshWith(c);
            transactionLoadWith(c);
        }
        store.reopenParked(state_.transactionUxidOpen);
        op.commit();
    } catch (const std::exception& e) {
        // The state returns to the previous sale only if the settings file still names it, meaning
        // the new uxid was never stored there.
        if (machineFault(e)) {
            // Stays with the sale the settings file still names.
            if (Settings().text(key::transactionUxidOpen) == before) state_.transactionUxidOpen = before;
            throw;
        }
        qCWarning(lcRegister) << "sale not opened:" << e.what();
    }
}

void SaleOps::transactionDelete(const QString& transactionUxid) {
    forgetKnownState();
    Operation op(*this);
    if (!op.c().get()) return;
    // Together, so a failure never leaves lines without their sale.
    SaleStore(op.c()).deleteSale(transactionUxid);
    op.commit();
}

void SaleOps::transactionRefresh() {
    forgetKnownState();
    Operation op(*this);
    transactionRefreshWith(op.c());
    op.commit();
}

// Recomputes the open sale inside a Database the caller holds. Unlike transactionRefresh it
// neither makes a new sale nor loads one, so its commit draws nothing because no draw is pending.
void SaleOps::transactionRefreshIn(Database& data) {
    forgetKnownState();
    Operation op(*this, data);
    recomputeSale(op.c(), state_.transactionUxidOpen);
    op.commit();
}

void SaleOps::transactionRefreshWith(DataConnection& c, const QStringList* changed) {
    // When the recompute reports false, a new sale is made in place of the open one.
    if (!storeEdit(c, {}, changed)) transactionNewWith(c);
}

// Runs the write and the recompute inside one write scope and commits them together. The recompute
// covers only the changed lines when the last stored recompute was of this same sale; otherwise it
// covers the whole sale. Without a connection, write gets null, nothing is recomputed and false is
// returned.
bool SaleOps::storeEdit(DataConnection& c, const std::function<void(SaleStore*)>& write, const QStringList* changed) {
    rememberOpenSale(state_.transactionUxidOpen);
    std::optional<SaleStore> store;
    // The edit and its recompute are stored whole or not at all.
    std::optional<DataConnection::WriteScope> scope;
    if (c.get()) {
        scope.emplace(c);
        store.emplace(c);
    }
    if (write) write(store ? &*store : nullptr);
    const QString uxid = state_.transactionUxidOpen;
    const bool fromChanges = changed && recomputedSale_ == uxid;
    recomputedSale_.clear(); // known again once stored
    bool recomputed = false;
    if (scope) recomputed = fromChanges ? recomputeSaleChanged(c, uxid, *changed) : recomputeSale(c, uxid);
    if (scope) scope->commit();
    // This is set only after the commit, so a throw before it leaves the field empty and the next
    // edit recomputes the whole sale.
    if (recomputed) recomputedSale_ = uxid;
    return recomputed;
}

// write runs only when the open sale has a row. With Recompute::No it runs inside the operation's
// transaction without a write scope of its own, and no new sale is made if anything fails.
void SaleOps::saleEdit(const SaleWrite& write, Recompute recompute) {
    forgetKnownState();
    Operation op(*this);
    DataConnection& c = op.c();
    const auto writeSale = [&](SaleStore* store) {
        if (!store) return;
        if (const std::optional<Row> sale = store->sale(state_.transactionUxidOpen)) write(*store, *sale);
    };
    if (recompute == Recompute::Yes) {
        // As in transactionRefreshWith, a recompute that reports false replaces the sale with a
        // new one.
        if (!storeEdit(c, writeSale)) transactionNewWith(c);
    } else if (c.get()) {
        SaleStore store(c);
        writeSale(&store);
    }
    transactionLoadWith(c);
    op.commit();
}

namespace {

// What a new line takes from its product besides the product's own columns.
struct NewLine {
    // The defaults describe one unit with no discount; the caller sets the price and the rest.
    double amount = 1, salePrice = 0;
    QString discountType;
    double discountValue = 0;
    QString detail;
};

// A new sale line ("TRS") of the product; its uxid.
QString insertLine(SaleStore& store, const QString& saleUxid, const Row& sale, const Row& product, const NewLine& n) {
    // The line's uxid and token share one suffix: tillDigits(6) plus the current timestamp, drawn
    // again while a line with that CRT uxid exists.
    const QString x = freeIdentifier([] { return tillDigits(6) + QString::number(timestampNow()); },
                                     [&](const QString& d) { return store.lineExists("CRT" + d); }, "line");
    RowValues v(tables::cart());
    v.set("cart_transaction_uxid", saleUxid)
        .set("cart_group", codes::kGroupSale)
        .set("cart_type", sale.text("transaction_type"))
        .set("cart_flow", "OUT")
        .set("cart_uxid", QStringLiteral("CRT") + x)
        .set("cart_token", QStringLiteral("TOK") + x)
        .set("cart_worker_type", sale.text("transaction_worker_type"))
        .set("cart_worker_uxid", sale.text("transaction_worker_uxid"))
        .set("cart_worker_realname", sale.text("transaction_worker_realname"))
        .set("cart_customer_uxid", sale.text("transaction_customer_uxid"))
        .set("cart_customer_realname", sale.text("transaction_customer_realname"))
        .set("cart_supplier_uxid", sale.text("transaction_supplier_uxid"))
        .set("cart_supplier_realname", sale.text("transaction_supplier_realname"))
        .set("cart_product_type", product.text("product_type"))
        .set("cart_product_uxid", product.text("product_uxid"))
        .set("cart_product_code", product.text("product_code"))
        .set("cart_product_name", product.text("product_name"))
        .set("cart_product_unit", product.text("product_unit"))
        .set("cart_product_weight", product.real("product_weight"))
        .set("cart_product_base_price", product.real("product_base_price"))
        .set("cart_product_sale_price", n.salePrice)
        .set("cart_product_discount_type", product.text("product_discount_type"))
        .set("cart_product_discount_value", product.real("product_discount_value"))
        .set("cart_amount", n.amount)
        .set("cart_discount_type", n.discountType)
        .set("cart_discount_value", n.discountValue)
        .set("cart_hour", sale.text("transaction_hour"))
        .set("cart_day", sale.text("transaction_day"))
        .set("cart_month", sale.text("transaction_month"))
        .set("cart_year", sale.text("transaction_year"))
        .set("cart_timestamp", sale.integer("transaction_timestamp"))
        .set("cart_latitude", sale.text("transaction_latitude"))
        .set("cart_longitude", sale.text("transaction_longitude"))
        .set("cart_detail", n.detail)
        .set("cart_status", sale.text("transaction_status"))
        .set("cart_manual_edit", "0");
    store.insert(v);
    // This reads back the value set above, so it returns the uxid just inserted.
    return v.get("cart_uxid").toString();
}

} // namespace

// Adds one unit of the product with this code and returns the uxid of the line to select, or empty
// when nothing was added. An unknown code is tried as a scale label whose item code names a
// product; if that fails too, the cashier gets the not-found hint. A product already on the sale
// raises its line's amount; otherwise a new line is inserted at the product's sale price.
QString SaleOps::addProduct(SaleStore& store, const QString& productCode) {
    QString selected;
    const std::optional<Row> product = store.productByCode(productCode);
    if (!product) {
        const scale::Rule rule = scale::ruleFromSettings();
        if (const std::optional<scale::Label> label = scale::readLabel(productCode, rule))
            if (const std::optional<Row> item = store.productByCode(label->itemCode))
                return addScaleLine(store, *item, *label, rule.value);
        host_.setBarcodeHint(QStringLiteral("Produk ") + productCode + QStringLiteral(" tidak ditemukan"));
        host_.productNotFound();
    } else {
        const QString discountType = product->text("product_discount_type");
        const double discountValue = product->real("product_discount_value");
        const std::optional<Row> line = store.lineOfProduct(state_.transactionUxidOpen, product->text("product_uxid"));
        bool added = false;
        // The customer sees the price the line charges, which a price change or level may
        // have set apart from the product's.
        double chargedPrice = product->real("product_sale_price");
        if (line) {
            chargedPrice = line->real("cart_product_sale_price");
            // Example: a line of 2 units with an amount discount of 500 becomes 3 units with
            // discount value 1500, while a 10% discount stays 10.
            const double n = line->real("cart_amount") + 1;
            store.updateLine(line->text("cart_uxid"),
                             {{"cart_amount", n},
                              {"cart_discount_type", discountType},
                              {"cart_discount_value", pricing::scanDiscountValue(discountType, discountValue, n)}});
            selected = line->text("cart_uxid");
            added = true;
        } else if (const std::optional<Row> sale = store.sale(state_.transactionUxidOpen)) {
            selected = insertLine(store, state_.transactionUxidOpen, *sale, *product,
                                  {1.0, chargedPrice, discountType, discountValue, QString()});
            added = true;
        }
        if (added)
            host_.showDisplay(product->text("product_name"),
                              QStringLiteral("Rp ") + formatNumber(false, chargedPrice) + QStringLiteral(",-"));
    }
    return selected;
}

// Always inserts a new line for a scale label and never merges with an existing one. A price label
// takes amount and price from priceLabelLine and stores any discountMoney it reports as a money
// discount. A weight label takes them from weightLabelLine and scales the product's discount to
// that amount.
QString SaleOps::addScaleLine(SaleStore& store, const Row& product, const scale::Label& label, scale::Value value) {
    const std::optional<Row> sale = store.sale(state_.transactionUxidOpen);
    if (!sale) return {};
    const double unitPrice = product.real("product_sale_price");
    const QString discountType = product.text("product_discount_type");
    NewLine n;
    n.detail = scale::kLineDetail;
    n.discountType = discountType;
    if (value == scale::Value::Price) {
        // The printed price is what the line charges: no discount comes off it.
        const scale::LineFigures f = scale::priceLabelLine(label.value, unitPrice);
        n.amount = f.amount;
        n.salePrice = f.salePrice;
        if (f.discountMoney > 0) {
            n.discountType = codes::kDiscountMoney;
            n.discountValue = f.discountMoney;
        }
    } else {
        const scale::LineFigures f = scale::weightLabelLine(label.value, unitPrice);
        n.amount = f.amount;
        n.salePrice = f.salePrice;
        n.discountValue = pricing::scanDiscountValue(discountType, product.real("product_discount_value"), n.amount);
    }
    const QString uxid = insertLine(store, state_.transactionUxidOpen, *sale, product, n);
    // The shown total uses the same pricing as the recompute; weight and base price are 0 because
    // only saleTotal is displayed.
    const pricing::LineValues v = pricing::lineValues({n.amount, 0, 0, n.salePrice, n.discountType, n.discountValue});
    host_.showDisplay(product.text("product_name"), formatQuantity(n.amount) + QStringLiteral(" = Rp ") +
                                                        formatNumber(false, v.saleTotal) + QStringLiteral(",-"));
    return uxid;
}

void SaleOps::cartAddProductCode(const QString& productCode) {
    Operation op(*this);
    DataConnection& c = op.c();
    // The scan's own recompute stores what the settings read's refresh would: the sale is
    // recomputed once, from the line the scan changed.
    settingsReadWith(c, Refresh::ByCaller);
    // A paid open sale takes no scan: it is only refreshed and loaded again.
    if (state_.openSalePaid()) {
        transactionRefreshWith(c);
        transactionLoadWith(c);
        op.commit();
        return;
    }
    QString selected;
    QStringList changedLines;
    // The line's change and the recompute that follows are stored together.
    const bool recomputed = storeEdit(
        c,
        [&](SaleStore* store) {
            if (store) selected = addProduct(*store, productCode);
            if (!selected.isEmpty()) changedLines << selected;
        },
        &changedLines);
    state_.cartUxidSelected = selected;
    // Without a recompute a new sale replaces the open one. Otherwise the first changed line is
    // handed to the list draw so that only its row is redrawn.
    if (!recomputed) transactionNewWith(c);
    else if (!changedLines.isEmpty()) listChanged_ = changedLines.front();
    transactionLoadWith(c);
    op.commit();
    host_.startScanTimer();
}

void SaleOps::cancelSale() {
    // Declining the confirmation changes nothing and does not restart the scan timer.
    if (!state_.openSalePaid() && !screen_.rows.empty()) {
        if (!host_.confirm(QStringLiteral("Yakin ingin MEMBATALKAN transaksi ?"))) return;
        // Removing the sale and making the next one are one operation, drawn once.
        Operation op(*this);
        transactionDelete(state_.transactionUxidOpen);
        transactionNew();
        op.commit();
    } else {
        transactionNew();
    }
    host_.startScanTimer();
}

// Clears the open sale and the login in memory and empties the token and login detail in the
// settings file. The open sale's uxid stays in the settings file, so the next settings read finds
// that sale again.
void SaleOps::logout() {
    forgetKnownState();
    state_.transactionUxidOpen.clear();
    state_.cartUxidSelected.clear();
    Settings().setMany({{key::token, QString("")}, {key::loginDetail, QString("")}});
    state_.edtLoginToken.clear();
    state_.edtLoginDetail.clear();
}

void SaleOps::settingsOnChange(const QString& value) { Settings().setText(key::onChange, value); }

// Deletes every row of the four sales tables in each of the three database files that exist. It
// opens its own connections outside any Operation, so nothing is drawn and no known state is
// cleared.
void SaleOps::emptySalesTables() {
    for (const QString& file : {kTemplateDb, kDataDb, kMasterDb}) {
        if (!databaseFileExists(file)) continue;
        Database db(file);
        for (const char* table : {"table_transaction", "table_cart", "table_payment", "table_cashflow"})
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
}

} // namespace zema
