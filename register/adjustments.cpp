#include "adjustments.h"

#include "pricing.h"

#include "common/db.h"
#include "common/dbfiles.h"

#include <functional>

namespace zema::adjust {

namespace {

const QString kMoney = QStringLiteral("MONEY");

// The shared save step: the update runs only when the sale's row is found.
bool updateSale(const QString& saleUxid, const QString& sql, const std::function<void(Statement&)>& bind) {
    if (!databaseFileExists(kDataDb)) return false;
    Database db(kDataDb);
    if (!readSale(db, saleUxid)) return false;
    Statement st = db.prepare(sql);
    bind(st);
    st.execute();
    return true;
}

} // namespace

std::optional<Row> readSale(Database& db, const QString& saleUxid) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT * FROM table_transaction WHERE transaction_uxid = ? ORDER BY transaction_id DESC LIMIT 1"));
    st.bindText(1, saleUxid);
    if (!st.step()) return std::nullopt;
    return Row(tables::transaction(), st);
}

std::optional<Row> readOpenSale(const QString& saleUxid) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    Database db(kDataDb);
    return readSale(db, saleUxid);
}

double proposedTaxPercent(double stored) { return stored > 0 ? stored : 10.0; }

Discount discountToStore(double value, bool percentChosen) {
    const bool percent = percentChosen && value < 100;
    return {percent ? pricing::kPercentage : kMoney, value};
}

ShippingAddress shippingAddressOf(const Row& sale) {
    ShippingAddress a;
    a.realname = sale.text(QStringLiteral("transaction_shipping_realname"));
    a.phone = sale.text(QStringLiteral("transaction_shipping_phone"));
    for (int i = 0; i < 5; ++i)
        a.lines[size_t(i)] = sale.text(QStringLiteral("transaction_shipping_address%1").arg(i + 1));
    return a;
}

QString proposedDraftName(const Row& sale) {
    const QString name = sale.text(QStringLiteral("transaction_draft_name"));
    return name.isEmpty() ? sale.text(QStringLiteral("transaction_uxid")) : name;
}

bool saveTaxPercent(const QString& saleUxid, double percent) {
    return updateSale(saleUxid,
                      QStringLiteral("UPDATE table_transaction SET transaction_tax_percent = ? WHERE transaction_uxid = ?"),
                      [&](Statement& st) { st.bindDouble(1, percent).bindText(2, saleUxid); });
}

bool saveDiscount(const QString& saleUxid, const Discount& d) {
    return updateSale(saleUxid,
                      QStringLiteral("UPDATE table_transaction SET transaction_discount_type = ?, "
                                     "transaction_discount_value = ? WHERE transaction_uxid = ?"),
                      [&](Statement& st) { st.bindText(1, d.type).bindDouble(2, d.value).bindText(3, saleUxid); });
}

bool saveShippingCost(const QString& saleUxid, double cost) {
    return updateSale(
        saleUxid, QStringLiteral("UPDATE table_transaction SET transaction_shipping_cost = ? WHERE transaction_uxid = ?"),
        [&](Statement& st) { st.bindDouble(1, cost).bindText(2, saleUxid); });
}

bool saveShippingAddress(const QString& saleUxid, const ShippingAddress& a) {
    return updateSale(saleUxid,
                      QStringLiteral("UPDATE table_transaction SET transaction_shipping_realname = ?, "
                                     "transaction_shipping_phone = ?, transaction_shipping_address1 = ?, "
                                     "transaction_shipping_address2 = ?, transaction_shipping_address3 = ?, "
                                     "transaction_shipping_address4 = ?, transaction_shipping_address5 = ? WHERE "
                                     "transaction_uxid = ?"),
                      [&](Statement& st) {
                          // Empty fields are stored as empty text (bindText never binds NULL).
                          st.bindText(1, a.realname).bindText(2, a.phone);
                          for (int i = 0; i < 5; ++i)
                              st.bindText(3 + i, a.lines[size_t(i)]);
                          st.bindText(8, saleUxid);
                      });
}

bool saveDraft(const QString& saleUxid, const QString& draftName) {
    return updateSale(saleUxid,
                      QStringLiteral("UPDATE table_transaction SET transaction_draft_name = ?, transaction_status = ? "
                                     "WHERE transaction_uxid = ?"),
                      [&](Statement& st) {
                          st.bindText(1, draftName)
                              .bindText(2, QStringLiteral("DRAFT"))
                              .bindText(3, saleUxid);
                      });
}

} // namespace zema::adjust
