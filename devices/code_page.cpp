#include "code_page.h"

namespace zema {

namespace {
bool pairAt(const QString& text, qsizetype i) {
    return text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
}
} // namespace

int textLength(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (pairAt(text, i)) ++i;
        ++n;
    }
    return n;
}

QString leftChars(const QString& text, int n) {
    qsizetype i = 0;
    for (int taken = 0; taken < n && i < text.size(); ++taken)
        i += pairAt(text, i) ? 2 : 1;
    return text.left(i);
}

QByteArray codePageBytes(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (pairAt(text, i)) {
            out += '?';
            ++i;
        } else {
            const char16_t c = text.at(i).unicode();
            // A control character is no character on paper: sent raw it would break the line or
            // reach the printer or display as a command (ESC, GS, form feed).
            const bool control = c < 0x20 || c == 0x7F;
            out += c <= 0xFF && !control ? char(c) : '?';
        }
    }
    return out;
}

} // namespace zema
