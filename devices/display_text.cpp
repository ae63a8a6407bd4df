#include "display_text.h"

#include "code_page.h"

namespace zema {

namespace {
constexpr char kClearDisplay = 0x0C;
constexpr int kMinGap = 5;

QString blanks(int n) { return n > 0 ? QString(n, u' ') : QString(); }
} // namespace

QString composeDisplayText(const QString& first, const QString& second, int width) {
    const int secondLength = textLength(second);
    const int gap = width - textLength(first) - secondLength;
    if (gap > kMinGap) return first + blanks(gap) + second;
    const QString cut = leftChars(first, width - secondLength - kMinGap);
    return cut + blanks(width - textLength(cut) - secondLength) + second;
}

QByteArray displayFrame(const QString& text) { return kClearDisplay + codePageBytes(text); }

QByteArray displayCells(const QByteArray& bytes) {
    constexpr int cells = kDisplayColumns * kDisplayRows;
    QByteArray screen(cells, ' ');
    int cursor = 0;
    for (const char b : bytes) {
        if (b == kClearDisplay) {
            screen.fill(' ');
            cursor = 0;
            continue;
        }
        screen[cursor] = b;
        cursor = (cursor + 1) % cells;
    }
    return screen;
}

} // namespace zema
