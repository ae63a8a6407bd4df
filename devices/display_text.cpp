/*
 * Lays out text for the pole display and turns it into bytes: the compose functions build one run
 * of characters, displayFrame puts the clear byte before its code-page bytes, and displayCells
 * replays bytes onto the 40 screen cells.
 */
#include "display_text.h"

#include "code_page.h"

#include "common/helpers.h"

#include <cmath>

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
    // The first text gets the room left after the second and five spaces: width 20 and a
    // 10-character second leave 5; a negative room leaves the second text alone.
    const QString cut = cutAtWord(first, width - secondLength - kMinGap);
    return cut + blanks(width - textLength(cut) - secondLength) + second;
}

QString cutAtWord(const QString& text, int n) {
    QString cut = leftChars(text, n);
    // "Teh Botol" cut to 5 is "Teh B"; the next character is not a space, so it falls back to
    // "Teh".
    const bool atWordEnd = cut.size() >= text.size() || text.at(cut.size()).isSpace();
    if (!atWordEnd) {
        const qsizetype space = cut.lastIndexOf(u' ');
        if (space > 0) cut.truncate(space);
    }
    while (!cut.isEmpty() && cut.back().isSpace())
        cut.chop(1);
    return cut;
}

namespace {
// One row: the label at the left, the amount at the right end.
QString amountRow(const QString& label, double amount, int width) {
    const QString number = formatNumber(false, amount);
    // The label with the full "Rp" form wins when it leaves at least one space, then the label
    // with the bare number; otherwise the label goes and the number is right-aligned.
    for (const QString& a : {QStringLiteral("Rp ") + number + QStringLiteral(",-"), number}) {
        const int room = width - textLength(label) - textLength(a);
        if (room >= 1) return label + blanks(room) + a;
    }
    return blanks(width - textLength(number)) + number;
}
} // namespace

QString paidDisplayText(double cash, double change, int width) {
    const QString changeLabel = change >= 0 ? QStringLiteral("Kembali") : QStringLiteral("Kurang");
    if (width < 2 * kDisplayColumns) return amountRow(changeLabel, std::abs(change), width);
    const int row = width / 2;
    return amountRow(QStringLiteral("Tunai"), cash, row) + amountRow(changeLabel, std::abs(change), width - row);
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
