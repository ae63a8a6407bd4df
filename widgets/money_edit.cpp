/*
 * Money input: the validator strips grouping dots, drops leading zeros, caps the digit count and
 * regroups the digits in threes. MoneyEdit keeps a value set by code next to the text it produced,
 * so value() returns the unrounded amount until that text changes.
 */
#include "money_edit.h"

#include "common/helpers.h"

namespace zema {

QString MoneyValidator::group(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    out.reserve(n + n / 3);
    for (qsizetype i = 0; i < n; ++i) {
        // A dot goes before each digit whose remaining count is a multiple of three: in "1234567"
        // (n 7) that is before indices 1 and 4.
        if (i > 0 && (n - i) % 3 == 0) out += u'.';
        out += digits.at(i);
    }
    return out;
}

QValidator::State MoneyValidator::validate(QString& input, int& pos) const {
    QString digits;
    int digitsBeforeCursor = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c == u'.') continue;
        if (c < u'0' || c > u'9') return Invalid;
        digits += c;
        if (i < pos) ++digitsBeforeCursor;
    }
    // Leading zeros carry no amount: "050" is 50, but "0" itself stays.
    qsizetype zeros = 0;
    // Stops one digit short of the end, so "000" keeps a single "0".
    while (zeros < digits.size() - 1 && digits.at(zeros) == u'0')
        ++zeros;
    digits.remove(0, zeros);
    digitsBeforeCursor = qMax(0, digitsBeforeCursor - int(zeros));
    if (digits.size() > kMaxDigits) return Invalid;

    input = group(digits);
    // Put the cursor back after the same number of digits.
    int p = 0, seen = 0;
    // Walks the regrouped text until as many digits as stood before the cursor are passed:
    // "1234|5" becomes "12.34|5", pos 5.
    while (p < input.size() && seen < digitsBeforeCursor) {
        if (input.at(p) != u'.') ++seen;
        ++p;
    }
    pos = p;
    return Acceptable;
}

void MoneyValidator::fixup(QString& input) const {
    int pos = int(input.size());
    // Input that is still invalid, such as letters or more than kMaxDigits digits, falls back to
    // "0".
    if (validate(input, pos) == Invalid) input = QStringLiteral("0");
}

MoneyEdit::MoneyEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new MoneyValidator(this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0"));
}

void MoneyEdit::setValue(double value) {
    exact_ = value;
    exactText_ = formatNumber(false, value);
    setText(exactText_);
}

double MoneyEdit::value() const {
    const QString shown = text();
    // The shown text is compared with the exact text, so any edit makes value() parse the shown
    // digits instead.
    if (!exactText_.isNull() && shown == exactText_) return exact_;
    QString digits = shown;
    digits.remove(u'.');
    return digits.isEmpty() ? 0.0 : digits.toDouble();
}

} // namespace zema
