#pragma once
// What the five adjustment dialogs read and write on the open sale: tax, sale discount,
// shipping cost, shipping address and the queue name. The writes go through the sale store
// inside SaleOps::saleEdit (the queue name, which ends the sale, on its own); database errors
// are thrown ("SQLite3 error: ...").
#include "storage/catalogue.h"

#include <QString>
#include <array>
#include <optional>

namespace zema {

class Database;
class SaleStore;

namespace adjust {

// The sale's newest row in data.db; nothing without the file or the row.
std::optional<Row> readOpenSale(const QString& saleUxid);

// A sale without tax is offered 10 percent.
double proposedTaxPercent(double stored);

struct Discount {
    QString type; // "PERCENTAGE" or "MONEY"
    double value = 0;
};
// A value of 100 or more is an amount, whatever was chosen: a percentage stays below 100.
Discount discountToStore(double value, bool percentChosen);
// True when the discount takes more than the sale's sub total (the sum of its line totals):
// the sale would go below 0. A discount of the whole sub total is allowed.
bool discountExceedsSubTotal(const Discount& discount, double subTotal);
// The sub total the recompute will store for the sale: its product lines' totals, in list order.
// Nothing without data.db.
std::optional<double> openSaleSubTotal(const QString& saleUxid);

struct ShippingAddress {
    QString realname, phone;
    std::array<QString, 5> lines;
};
ShippingAddress shippingAddressOf(const Row& sale);

// The sale's own uxid when it has no queue name yet.
QString proposedDraftName(const Row& sale);

// Each writes only its own columns of the sale's row.
void writeTaxPercent(SaleStore& store, const Row& sale, double percent);
void writeDiscount(SaleStore& store, const Row& sale, const Discount& discount);
void writeShippingCost(SaleStore& store, const Row& sale, double cost);
void writeShippingAddress(SaleStore& store, const Row& sale, const ShippingAddress& address);
// Parks the sale: queue name and status "DRAFT". Only when data.db exists and the sale has a
// row; true when written.
bool saveDraft(const QString& saleUxid, const QString& draftName);
// Puts back the queue name and status the sale held before it was parked.
bool unparkSale(const QString& saleUxid, const QString& draftName, const QString& status);

} // namespace adjust
} // namespace zema
