/*
 * Line-edit filters: validators that rewrite or refuse text as it changes and never answer
 * Intermediate, a timing detector for scanner key runs, a decimal field built on the decimal
 * validator, and a filter that swallows Alt-typed letters.
 */
#include "edit_filters.h"

#include <QKeyEvent>
#include <cmath>

namespace zema {

namespace {
bool isAsciiAlnum(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'); }
} // namespace

QString AlnumValidator::filtered(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (isAsciiAlnum(c)) out += c;
    return out;
}

// Keeps only the alphanumerics and uses the count of those before the cursor as its new position:
// "a-b|c" at pos 3 becomes "ab|c" at pos 2.
QValidator::State AlnumValidator::validate(QString& input, int& pos) const {
    int kept = 0;
    QString out;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (!isAsciiAlnum(input.at(i))) continue;
        out += input.at(i);
        if (i < pos) ++kept;
    }
    input = out;
    pos = kept;
    return Acceptable;
}

QValidator::State DecimalValidator::validate(QString& input, int& pos) const {
    int whole = 0, decimals = 0;
    bool separator = false;
    for (qsizetype i = 0; i < input.size(); ++i) {
        QChar& c = input[i];
        if (c == u'.' || c == u',') {
            if (separator) return Invalid;
            separator = true;
            // The character is rewritten in place, so a typed "." shows as ","; a second separator
            // of either kind is refused.
            c = u',';
        } else if (c >= u'0' && c <= u'9') {
            if (separator) ++decimals;
            else ++whole;
        } else {
            return Invalid;
        }
    }
    (void)pos;
    if (decimals > 2) return Invalid;
    QString number = input;
    number.replace(u',', u'.');
    // ",5" has no whole digits, so it skips the bound check.
    if (whole > 0 && number.toDouble() > kMaxValue) return Invalid;
    return Acceptable;
}

ScannerBurst::Verdict ScannerBurst::key(qint64 ms, bool digit) {
    Verdict verdict = Verdict::Key;
    // A run restarts on the first key, on a clock that went backwards, or after a gap over kGapMs:
    // keys at 100 and 131 ms are two runs.
    if (!started_ || ms < last_ || ms - last_ > kGapMs) {
        started_ = true;
        digits_ = 0;
        burst_ = false;
        verdict = Verdict::Start;
    }
    last_ = ms;
    if (burst_) return Verdict::Drop;
    // The eighth digit of a run answers Undo once, and every later key of it answers Drop;
    // non-digits neither count nor end the run.
    if (digit && ++digits_ >= kDigits) {
        burst_ = true;
        return Verdict::Undo;
    }
    return verdict;
}

DecimalEdit::DecimalEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new DecimalValidator(this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0,00"));
}

QString DecimalEdit::text2(double value) {
    if (!std::isfinite(value) || value < 0) value = 0;
    return QString::number(value, 'f', 2).replace(u'.', u',');
}

void DecimalEdit::setValue(double value) { setText(text2(value)); }

double DecimalEdit::value() const {
    QString t = text();
    t.replace(u',', u'.');
    if (t.isEmpty() || t == QStringLiteral(".")) return 0;
    return t.toDouble();
}

bool AltTextGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !qobject_cast<QLineEdit*>(watched)) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers m = key->modifiers();
    if (!(m & (Qt::AltModifier | Qt::MetaModifier)) || (m & Qt::ControlModifier)) return false;
    // Only keys that would insert a printable character are swallowed, so Alt with an arrow key
    // passes.
    return !key->text().isEmpty() && key->text().at(0).isPrint();
}

} // namespace zema
