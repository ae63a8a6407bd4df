#pragma once
// Edit filters besides the money field: letters and digits only, and a quantity with two
// decimals.
#include <QLineEdit>
#include <QValidator>

namespace zema {

// Only A-Z, a-z and 0-9 get in, typed or pasted: other characters of a paste are dropped, so
// no quote or wildcard reaches a query.
class AlnumValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    static QString filtered(const QString& text);
};

// A non-negative quantity with at most two decimals, "," as the decimal separator ("." typed
// counts as one); no sign, no grouping.
class DecimalValidator : public QValidator {
    Q_OBJECT
public:
    static constexpr int kMaxWholeDigits = 12;
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

class DecimalEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DecimalEdit(QWidget* parent = nullptr);
    // Shown with two decimals: 2 -> "2,00".
    void setValue(double value);
    // Empty text is 0.
    double value() const;
    static QString text2(double value);
};

} // namespace zema
