#pragma once
// Line values and sale totals of the recompute, as pure functions over numbers.
// Nothing is rounded here: rounding happens only when a value is shown.
#include "common/sale_codes.h"

#include <QString>

namespace zema::pricing {

struct LineInput {
    double amount = 0;        // cart_amount
    double weight = 0;        // cart_product_weight
    double basePrice = 0;     // cart_product_base_price
    double salePrice = 0;     // cart_product_sale_price
    QString discountType;     // cart_discount_type
    double discountValue = 0; // cart_discount_value
};

struct LineValues {
    double weight = 0;
    double baseValue = 0;
    double saleValue = 0;
    double discountUnit = 0;
    double discountTotal = 0;
    double baseTotal = 0;
    double saleTotal = 0;
    double profit = 0;
};

// A percentage applies to the unit price; any other type is an amount for the whole line.
// An amount discount on a line of quantity 0 or below has unit discount 0 (no division by zero).
LineValues lineValues(const LineInput& in);

struct SaleInput {
    double value = 0;         // sum of the line totals
    QString discountType;     // transaction_discount_type
    double discountValue = 0; // transaction_discount_value
    double taxPercent = 0;    // transaction_tax_percent
    double shippingCost = 0;  // transaction_shipping_cost
    double cashPay = 0;       // transaction_cash_pay
};

struct SaleTotals {
    double discount = 0; // transaction_discount_price
    double tax = 0;      // transaction_tax_value
    double total = 0;    // transaction_total
    double change = 0;   // transaction_cash_change
};

// The tax is a percentage of the line totals before the sale discount.
SaleTotals saleTotals(const SaleInput& in);

// Discount value a repeat scan writes at quantity n: an amount per unit grows with the quantity,
// a percentage stays as it is.
double scanDiscountValue(const QString& productDiscountType, double productDiscountValue, double n);

} // namespace zema::pricing
