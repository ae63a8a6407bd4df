/*
 * Works out a cart line's values and a sale's totals from plain numbers, with no rounding.
 * scanDiscountValue gives the discount value a repeat scan stores.
 */
#include "pricing.h"

namespace zema::pricing {

LineValues lineValues(const LineInput& in) {
    LineValues out;
    const double a = in.amount;
    out.weight = a * in.weight;
    out.baseValue = a * in.basePrice;
    out.saleValue = a * in.salePrice;
    if (in.discountValue > 0) {
        if (in.discountType == codes::kDiscountPercentage) {
            // Example: 10% off a unit price of 10000 is 1000 per unit, so a line of 3 units loses
            // 3000.
            out.discountUnit = in.salePrice * (in.discountValue / 100.0);
            out.discountTotal = a * out.discountUnit;
        } else {
            // An amount discount is spread over the units: 3000 on a line of 3 units is 1000 per
            // unit, while the line's discount stays 3000.
            out.discountUnit = a > 0 ? in.discountValue / a : 0.0;
            out.discountTotal = in.discountValue;
        }
    }
    out.baseTotal = out.baseValue;
    out.saleTotal = out.saleValue - out.discountTotal;
    out.profit = out.saleTotal - out.baseTotal;
    return out;
}

SaleTotals saleTotals(const SaleInput& in) {
    SaleTotals out;
    if (in.discountValue > 0)
        out.discount =
            in.discountType == codes::kDiscountPercentage ? in.discountValue / 100.0 * in.value : in.discountValue;
    if (in.taxPercent > 0) out.tax = in.taxPercent / 100.0 * in.value;
    // Example: value 100000 with a 10% discount and 10% tax gives 100000 - 10000 + 10000 = 100000.
    // Shipping, when above 0, is added after this.
    out.total = in.value - out.discount + out.tax;
    if (in.shippingCost > 0) out.total += in.shippingCost;
    // This is negative when the cash paid falls short of the total.
    out.change = in.cashPay - out.total;
    return out;
}

double scanDiscountValue(const QString& productDiscountType, double productDiscountValue, double n) {
    return productDiscountType == codes::kDiscountPercentage ? productDiscountValue : productDiscountValue * n;
}

} // namespace zema::pricing
