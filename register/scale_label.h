#pragma once
// Labels printed by a shop's scale: an EAN-13 whose first digits mark a scale label, then the
// item's number, then the price in Rupiah or the weight in grams, then the check digit. Plain
// rules over text and numbers; the scan path in SaleOps uses them.
#include <QString>
#include <optional>
#include <vector>

namespace zema::scale {

enum class Value { Price, Weight };

struct Rule {
    // Prefixes that mark a scale label, as [first, last] ranges of digit strings of one length.
    struct Range {
        QString first, last;
    };
    std::vector<Range> prefixes; // empty: scale labels are off
    int itemDigits = 5;
    Value value = Value::Price;
};

// "20-29", "20–29", "21, 28" or "2": a list of prefixes and ranges; parts that are not digits,
// or ranges whose ends differ in length, are left out. Empty text: no prefixes.
std::vector<Rule::Range> parsePrefixes(const QString& text);

// The rule as ZEMA.ini sets it (scale_prefixes, scale_item_digits, scale_value).
Rule ruleFromSettings();

// Whether the 13 digits end in the EAN-13 check digit of the first 12.
bool checkDigitRight(const QString& code);

struct Label {
    QString itemCode; // the item's number as printed, leading zeros kept
    double value = 0; // Rupiah or grams
};

// The label a scanned code is, or nothing: not 13 digits, no prefix of the rule, a wrong check
// digit, or no digits left for the value.
std::optional<Label> readLabel(const QString& code, const Rule& rule);

struct LineFigures {
    double amount = 0;        // cart_amount, three decimals at most
    double salePrice = 0;     // cart_product_sale_price
    double discountMoney = 0; // cart_discount_value as an amount ("MONEY"), or 0
};

// A price label's line: quantity = printed price ÷ unit price with three decimals, and a unit
// price (with, for a few quantities, an amount discount far below a Rupiah) chosen so that the
// recompute's line total (quantity × unit price − discount) is the printed price exactly.
// Without a unit price above 0 the line is one unit at the printed price.
LineFigures priceLabelLine(double printedPrice, double unitPrice);
// A weight label's line: the weight in kilograms at the product's unit price.
LineFigures weightLabelLine(double grams, double unitPrice);

// cart_detail of a line a scale label made: a later scan of the product never raises it.
inline const QString kLineDetail = QStringLiteral("LABEL TIMBANGAN");

} // namespace zema::scale
