#pragma once
// The 8-bit code page that receipts and the pole display share: Latin-1, one byte per
// character, so a text's width in characters is its width on paper or on the display.
#include <QByteArray>
#include <QString>

namespace zema {

// Characters of a text as the devices count them (one per code point).
int textLength(const QString& text);

// The leftmost n characters; a surrogate pair is never split.
QString leftChars(const QString& text, int n);

// One byte per character; a character the code page cannot hold, and a control character
// (U+0000-U+001F, U+007F), becomes one "?".
QByteArray codePageBytes(const QString& text);

} // namespace zema
