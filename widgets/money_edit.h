#pragma once
// Money field: whole non-negative Rupiah shown with "." grouping ("15.000"). Letters, signs
// and decimal commas are refused as they are typed.
#include <QLineEdit>
#include <QValidator>

namespace zema {

// Accepts digits and "." only and regroups the digits as they are typed, keeping the cursor
// after the same digit.
class MoneyValidator : public QValidator {
    Q_OBJECT
public:
    // More digits than a double holds exactly would change the amount silently.
    static constexpr int kMaxDigits = 15;
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    // "1234567" -> "1.234.567"
    static QString group(const QString& digits);
};

class MoneyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MoneyEdit(QWidget* parent = nullptr);

    // A value set by the program is kept exactly (a total with a fraction stays exact) for as
    // long as its shown text is not changed; the text shows it rounded to whole Rupiah.
    void setValue(double value);
    // The amount shown: the exact value set, or the digits typed; empty text is 0.
    double value() const;

private:
    double exact_ = 0;
    QString exactText_;
};

} // namespace zema
