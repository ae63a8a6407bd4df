/*
 * Reads and writes the open sale's adjustments in data.db. The read functions open their own
 * Database on kDataDb and return nothing when the file is missing. The four write functions go
 * through the caller's SaleStore and find the sale's row by its transaction_uxid. saveDraft and
 * unparkSale instead open their own connection through updateSale and write only after newestSale
 * finds the row. The discount checks use pricing's calculations, not arithmetic of their own.
 */
#include "adjustments.h"

#include "pricing.h"
#include "sale_store.h"

#include "storage/db.h"
#include "storage/dbfiles.h"

#include <functional>

namespace zema::adjust {

namespace {

const QString& kMoney = codes::kDiscountMoney;

// The queue name's save step: the update runs only when the sale's row is found.
bool updateSale(const QString& saleUxid, const QString& sql, const std::function<void(Statement&)>& bind) {
    // Without data.db nothing is opened and the caller gets false.
    if (!databaseFileExists(kDataDb)) return false;
    Database db(kDataDb);
    // The newest row is fetched only to prove the sale exists; its contents are dropped.
    if (!newestSale(db, saleUxid)) return false;
    Statement st = db.prepare(sql);
    bind(st);
    st.execute();
    return true;
}

} // namespace

std::optional<Row> readOpenSale(const QString& saleUxid) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    Database db(kDataDb);
    return newestSale(db, saleUxid);
}

// A zero or negative stored value both give 10: 0 becomes 10.0, 11 stays 11.
double proposedTaxPercent(double stored) { return stored > 0 ? stored : 10.0; }

Discount discountToStore(double value, bool percentChosen) {
    // 15 chosen as percent is stored as PERCENTAGE 15; 150 chosen as percent becomes MONEY 150; a
    // value not chosen as percent is always MONEY.
    const bool percent = percentChosen && value < 100;
    return {percent ? codes::kDiscountPercentage : kMoney, value};
}

bool discountExceedsSubTotal(const Discount& d, double subTotal) {
    pricing::SaleInput in;
    in.value = subTotal;
    in.discountType = d.type;
    in.discountValue = d.value;
    // Only the sub total and the discount go in, so tax and shipping play no part. The comparison
    // is strict, so a discount exactly equal to the sub total returns false.
    return pricing::saleTotals(in).discount > subTotal;
}

std::optional<double> openSaleSubTotal(const QString& saleUxid) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    Database db(kDataDb);
    // From the lines, not the stored value: that is only as new as the last recompute.
    Statement st = db.prepare(QStringLiteral(
        "SELECT * FROM table_cart WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ? ORDER BY cart_id ASC"));
    st.bindText(1, saleUxid);
    double sum = 0;
    // Each line is priced by pricing::lineValues from its stored columns. A sale with no lines
    // gives 0, not nothing.
    while (st.step()) {
        const Row line(tables::cart(), st);
        pricing::LineInput in;
        in.amount = line.real("cart_amount");
        in.weight = line.real("cart_product_weight");
        in.basePrice = line.real("cart_product_base_price");
        in.salePrice = line.real("cart_product_sale_price");
        in.discountType = line.text("cart_discount_type");
        in.discountValue = line.real("cart_discount_value");
        sum += pricing::lineValues(in).saleTotal;
    }
    return sum;
}

ShippingAddress shippingAddressOf(const Row& sale) {
    ShippingAddress a;
    a.realname = sale.text("transaction_shipping_realname");
    a.phone = sale.text("transaction_shipping_phone");
    // The address columns are numbered from 1, so lines[0] reads transaction_shipping_address1.
    for (int i = 0; i < 5; ++i)
        a.lines[size_t(i)] = sale.text(QStringLiteral("transaction_shipping_address%1").arg(i + 1));
    return a;
}

QString proposedDraftName(const Row& sale) {
    const QString name = sale.text("transaction_draft_name");
    // An empty queue name falls back to the uxid; a name that is set is offered as it is.
    return name.isEmpty() ? sale.text("transaction_uxid") : name;
}

namespace {
QString uxidOf(const Row& sale) { return sale.text("transaction_uxid"); }
} // namespace

void writeTaxPercent(SaleStore& store, const Row& sale, double percent) {
    store.updateSale(uxidOf(sale), {{"transaction_tax_percent", percent}});
}

void writeDiscount(SaleStore& store, const Row& sale, const Discount& d) {
    store.updateSale(uxidOf(sale), {{"transaction_discount_type", d.type}, {"transaction_discount_value", d.value}});
}

void writeShippingCost(SaleStore& store, const Row& sale, double cost) {
    store.updateSale(uxidOf(sale), {{"transaction_shipping_cost", cost}});
}

void writeShippingAddress(SaleStore& store, const Row& sale, const ShippingAddress& a) {
    // Empty fields are stored as empty text (a text column never binds NULL).
    ColumnValues values = {{"transaction_shipping_realname", a.realname}, {"transaction_shipping_phone", a.phone}};
    for (int i = 0; i < 5; ++i)
        values.emplace_back(QStringLiteral("transaction_shipping_address%1").arg(i + 1), a.lines[size_t(i)]);
    store.updateSale(uxidOf(sale), values);
}

bool unparkSale(const QString& saleUxid, const QString& draftName, const QString& status) {
    return updateSale(saleUxid,
                      QStringLiteral("UPDATE table_transaction SET transaction_draft_name = ?, transaction_status = ? "
                                     "WHERE transaction_uxid = ?"),
                      [&](Statement& st) { st.bindText(1, draftName).bindText(2, status).bindText(3, saleUxid); });
}

bool saveDraft(const QString& saleUxid, const QString& draftName) {
    // Parking is unparkSale with the fixed status "DRAFT".
    return unparkSale(saleUxid, draftName, codes::kStatusDraft);
}

} // namespace zema::adjust
