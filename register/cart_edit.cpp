/*
 * Supports the cart line editor without widgets. It reads a line into a CartLine, looks up
 * quantity tiers and price levels in data.db, checks an edited line and writes it through a
 * SaleStore, and keeps the editor's fields in CartEditModel. The model's setters round each value
 * the way its field shows it (two decimals for the quantity, wholeRupiah for money) and do nothing
 * when the rounded value equals the current one. While the model is live, a change runs its
 * field's rule, which may set another field and run that field's rule too. load fills the fields
 * with live_ off, so showing a line fires no rules.
 */
#include "cart_edit.h"

#include "pricing.h"
#include "sale_store.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <cmath>

namespace zema::cartedit {

namespace {

const QString& kMoney = codes::kDiscountMoney;

// Shared by readLine and lineExists; the static string is built once. When several rows share a
// uxid, the order and limit pick the one with the lowest cart_id.
const QString& selectLineSql() {
    static const QString sql =
        QStringLiteral("SELECT * FROM table_cart WHERE cart_uxid = ? ORDER BY cart_id ASC LIMIT 1");
    return sql;
}

bool lineExists(Database& db, const QString& cartUxid) {
    Statement st = db.prepare(selectLineSql());
    st.bindText(1, cartUxid);
    return st.step();
}

} // namespace

std::optional<CartLine> readLine(Database& db, const QString& cartUxid) {
    Statement st = db.prepare(selectLineSql());
    st.bindText(1, cartUxid);
    if (!st.step()) return std::nullopt;
    const Row r(tables::cart(), st);
    CartLine l;
    l.uxid = r.text("cart_uxid");
    l.productUxid = r.text("cart_product_uxid");
    l.productName = r.text("cart_product_name");
    l.amount = r.real("cart_amount");
    l.price = r.real("cart_product_sale_price");
    l.total = r.real("cart_sale_value");
    l.discountValue = r.real("cart_discount_value");
    l.discountType = r.text("cart_discount_type");
    l.note = r.text("cart_note");
    l.manualEdit = r.text("cart_manual_edit");
    return l;
}

std::optional<Tier> tierFor(Database& db, const QString& productUxid, double amount) {
    // Thresholds at or below the quantity, highest first: with tiers at 5 and 10, quantity 7 gets
    // the 5 tier, and a quantity below 5 gets none.
    Statement st = db.prepare(QStringLiteral("SELECT discount_type, discount_value FROM table_discount WHERE "
                                             "discount_product_uxid = ? AND discount_amount <= ? ORDER BY "
                                             "discount_amount DESC LIMIT 1"));
    st.bindText(1, productUxid).bindDouble(2, amount);
    if (!st.step()) return std::nullopt;
    // Any type other than PERCENTAGE counts as an amount discount.
    return Tier{st.columnDouble(1), st.columnText(0) == codes::kDiscountPercentage};
}

std::optional<Tier> lookupTier(const QString& productUxid, double amount) {
    try {
        if (!databaseFileExists(kDataDb)) return std::nullopt;
        Database db(kDataDb);
        return tierFor(db, productUxid, amount);
    } catch (const std::exception& e) {
        // The discount stays as it is.
        qCWarning(lcRegister) << "quantity tier not read:" << e.what();
        return std::nullopt;
    }
}

bool discountExceedsLine(const LineEdit& e) {
    pricing::LineInput in;
    in.amount = e.amount;
    in.salePrice = e.price;
    in.discountType = e.percent ? codes::kDiscountPercentage : kMoney;
    in.discountValue = e.discountValue;
    // Only quantity, sale price and discount go in: 2 units at 5000 with a MONEY discount of 12000
    // give -2000, so the check returns true.
    return pricing::lineValues(in).saleTotal < 0;
}

bool saveLine(SaleStore& store, const QString& cartUxid, const LineEdit& e) {
    // Checked first, so a missing line reports false rather than running an update that touches no
    // rows.
    if (!lineExists(store.connection().db(), cartUxid)) return false;
    store.updateLine(cartUxid, {{"cart_amount", e.amount},
                                {"cart_product_sale_price", e.price},
                                {"cart_sale_value", e.total},
                                {"cart_discount_type", e.percent ? codes::kDiscountPercentage : kMoney},
                                {"cart_discount_value", e.discountValue},
                                {"cart_note", e.note},
                                {"cart_manual_edit", e.manualEdit}});
    return true;
}

bool deleteLine(SaleStore& store, const QString& cartUxid) {
    if (!lineExists(store.connection().db(), cartUxid)) return false;
    // The statement is the connection's cached one, which prepare hands out reset.
    Statement& st = store.connection().prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_uxid = ?"));
    st.bindText(1, cartUxid);
    st.execute();
    return true;
}

std::vector<Level> levelsOf(Database& db, const QString& productUxid) {
    Statement st = db.prepare(QStringLiteral("SELECT level_uxid, level_name, level_price FROM table_level WHERE "
                                             "level_product_uxid = ? ORDER BY level_price ASC"));
    st.bindText(1, productUxid);
    std::vector<Level> out;
    while (st.step())
        out.push_back({st.columnText(0), st.columnText(1), st.columnDouble(2)});
    return out;
}

std::optional<Level> levelByUxid(Database& db, const QString& levelUxid) {
    Statement st = db.prepare(QStringLiteral("SELECT level_uxid, level_name, level_price FROM table_level WHERE "
                                             "level_uxid = ? ORDER BY level_id ASC LIMIT 1"));
    st.bindText(1, levelUxid);
    if (!st.step()) return std::nullopt;
    return Level{st.columnText(0), st.columnText(1), st.columnDouble(2)};
}

double wholeRupiah(double value) {
    // Exactly what the field shows, read back.
    QString digits = formatNumber(false, value);
    digits.remove(u'.');
    return digits.toDouble();
}

// 1.234 becomes 1.23.
double twoDecimals(double value) { return std::round(value * 100.0) / 100.0; }

// ---- the model ----

void CartEditModel::load(const CartLine& l) {
    // Saving and restoring live_ lets load run on a live model without firing rules, and leaves
    // the model as live as it was.
    const bool wasLive = live_;
    live_ = false;
    productUxid_ = l.productUxid;
    amount_ = twoDecimals(l.amount);
    // amountTemp_ and discountValueTemp_ keep the show-time values; amountChanged scales the
    // per-unit amount discount from them.
    amountTemp_ = amount_;
    price_ = wholeRupiah(l.price);
    total_ = wholeRupiah(l.total);
    discountValue_ = wholeRupiah(l.discountValue);
    discountValueTemp_ = discountValue_;
    discountTypeTemp_ = l.discountType;
    percent_ = l.discountType == codes::kDiscountPercentage;
    manualEdit_ = l.manualEdit;
    live_ = wasLive;
}

void CartEditModel::setAmount(double amount) {
    amount = twoDecimals(amount);
    // The comparison is made after rounding, so typing 2.001 over an amount of 2 changes nothing
    // and runs no rule.
    if (amount == amount_) return;
    amount_ = amount;
    if (live_) amountChanged();
}

void CartEditModel::setPrice(double price) { assignPrice(price); }

void CartEditModel::setTotal(double total) { assignTotal(total); }

void CartEditModel::setDiscountValue(double value) { assignDiscount(value); }

void CartEditModel::discountKeyUp() {
    if (!live_) return;
    // It only turns "0" into "1", and only for a positive discount. From then on, amountChanged no
    // longer applies tiers.
    if (discountValue_ > 0 && manualEdit_ == QStringLiteral("0")) manualEdit_ = QStringLiteral("1");
}

void CartEditModel::assignPrice(double v) {
    v = wholeRupiah(v);
    if (v == price_) return;
    price_ = v;
    if (live_) priceChanged();
}

void CartEditModel::assignTotal(double v) {
    v = wholeRupiah(v);
    if (v == total_) return;
    total_ = v;
    if (live_) totalChanged();
}

void CartEditModel::priceChanged() {
    // Price and total settle within a step or two; the bound only guards against a cycle.
    if (depth_ > 16) return;
    ++depth_;
    // Amount 3 at price 2500 sets the total to 7500; totalChanged then gets 2500 back, which is
    // unchanged, so the exchange stops.
    if (amount_ > 0 && price_ > 0) assignTotal(amount_ * price_);
    --depth_;
}

void CartEditModel::totalChanged() {
    if (depth_ > 16) return;
    ++depth_;
    // When the rounded price times the amount does not give back the total, priceChanged resets
    // the total to that product, and that product is what the field keeps.
    if (amount_ > 0 && total_ > 0) assignPrice(total_ / amount_);
    --depth_;
}

void CartEditModel::amountChanged() {
    if (amount_ > 0) {
        if (price_ > 0) assignTotal(amount_ * price_);
        // An amount discount stays the same per unit.
        if (discountValueTemp_ > 0 && amountTemp_ > 0 && !percent_ && discountTypeTemp_ == kMoney)
            assignDiscount(discountValueTemp_ / amountTemp_ * amount_);
    }
    // Tiers apply only while manualEdit_ is "0" and a lookup is set. A found tier replaces both
    // the discount value and its type; when no tier is found, both stay as they are.
    if (manualEdit_ == QStringLiteral("0") && tiers) {
        if (const std::optional<Tier> t = tiers(productUxid_, amount_)) {
            assignDiscount(t->value);
            percent_ = t->percent;
        }
    }
}

} // namespace zema::cartedit
