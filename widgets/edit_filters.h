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

// A non-negative quantity of at most 99.999 with at most two decimals, "," as the decimal
// separator ("." typed counts as one); no sign, no grouping. The bound keeps a scanned code
// that lands in the field from becoming a quantity.
class DecimalValidator : public QValidator {
    Q_OBJECT
public:
    static constexpr double kMaxValue = 99999;
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Tells the keys of a barcode scanner from a person's: a run of kDigits digits or more, each key
// pressed within kGapMs of the one before (nobody types 8 digits at more than 30 a second).
// Fed with the key events' time stamps, so keys queued while the window was busy keep their
// real spacing.
class ScannerBurst {
public:
    static constexpr int kDigits = 8;
    static constexpr qint64 kGapMs = 30;
    enum class Verdict {
        Start, // the first key of a run: let it through; the field notes what it holds now
        Key,   // let the key through
        Undo,  // the run just proved to be a scanner's: drop the key, go back to the noted state
        Drop,  // a later key of that run (its Enter too): drop it
    };
    // A key pressed at `ms`.
    Verdict key(qint64 ms, bool digit);
    void reset() { *this = ScannerBurst(); }

private:
    qint64 last_ = 0;
    bool started_ = false;
    int digits_ = 0;
    bool burst_ = false;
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

// Alt (or Meta) with a printable key that no shortcut took types nothing into a text field:
// Qt's line edits would insert the letter, so a menu letter pressed where no menu listens ends
// up in a name or a search. Shortcuts (the menus' letters, a dialog's accelerators) are matched
// before a key reaches any field, so they keep working; plain and shifted letters pass, and so
// does Ctrl+Alt, which some keyboards use for AltGr characters. Install on the application.
class AltTextGuard : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zema
