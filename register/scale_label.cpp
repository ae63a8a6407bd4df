#include "scale_label.h"

#include "storage/settings.h"

#include <QRegularExpression>
#include <cmath>

namespace zema::scale {

namespace {

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

} // namespace

std::vector<Rule::Range> parsePrefixes(const QString& text) {
    std::vector<Rule::Range> out;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression dash(QStringLiteral("[-\u2013\u2014]"));
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(dash);
        if (ends.size() == 1 && allDigits(ends[0])) {
            out.push_back({ends[0], ends[0]});
        } else if (ends.size() == 2 && allDigits(ends[0]) && allDigits(ends[1]) && ends[0].size() == ends[1].size()) {
            if (ends[0] <= ends[1]) out.push_back({ends[0], ends[1]});
            else out.push_back({ends[1], ends[0]});
        }
    }
    return out;
}

Rule ruleFromSettings() {
    const Settings s;
    Rule r;
    r.prefixes = parsePrefixes(s.text(key::scalePrefixes));
    r.itemDigits = s.integer(key::scaleItemDigits);
    r.value = s.text(key::scaleValue).trimmed().compare(QStringLiteral("WEIGHT"), Qt::CaseInsensitive) == 0
                  ? Value::Weight
                  : Value::Price;
    return r;
}

bool checkDigitRight(const QString& code) {
    if (code.size() != 13 || !allDigits(code)) return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (code[i].unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10 == code[12].unicode() - u'0';
}

std::optional<Label> readLabel(const QString& code, const Rule& rule) {
    if (code.size() != 13 || !allDigits(code) || rule.itemDigits < 1) return std::nullopt;
    for (const Rule::Range& p : rule.prefixes) {
        const qsizetype n = p.first.size();
        const QString head = code.left(n);
        if (head < p.first || head > p.last) continue;
        const qsizetype valueDigits = 12 - n - rule.itemDigits;
        if (valueDigits < 1 || !checkDigitRight(code)) return std::nullopt;
        return Label{code.mid(n, rule.itemDigits), code.mid(n + rule.itemDigits, valueDigits).toDouble()};
    }
    return std::nullopt;
}

LineFigures priceLabelLine(double printedPrice, double unitPrice) {
    if (!(unitPrice > 0)) return {1.0, printedPrice, 0};
    double amount = std::round(printedPrice / unitPrice * 1000.0) / 1000.0;
    if (!(amount > 0)) amount = 0.001; // a price below half a thousandth of the unit price
    // Quantity and price rounded apart would miss the printed price by a fraction of a Rupiah;
    // the unit price carries the difference, moved by its last binary digit while that helps.
    double price = printedPrice / amount;
    for (int i = 0; i < 8 && amount * price != printedPrice; ++i)
        price = std::nextafter(price, amount * price < printedPrice ? INFINITY : -INFINITY);
    if (amount * price == printedPrice) return {amount, price, 0};
    // Some quantities have no such price: the line then charges a hair more and takes that hair
    // off as an amount discount. Both are within a factor of two of the printed price, so the
    // difference, and the recompute's line value less it, are exact.
    while (amount * price < printedPrice)
        price = std::nextafter(price, INFINITY);
    return {amount, price, amount * price - printedPrice};
}

LineFigures weightLabelLine(double grams, double unitPrice) { return {grams / 1000.0, unitPrice, 0}; }

} // namespace zema::scale
