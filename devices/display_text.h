#pragma once
// What the customer pole display is sent: the two texts laid out in one run of characters,
// framed by the clear-display byte. Also what a two-line, 20-column display shows after a frame.
#include <QByteArray>
#include <QString>

namespace zema {

// One display line, exactly 20 characters.
inline const QString kDisplayGreeting = QStringLiteral(" Selamat Berbelanja ");

// Lines and columns of the supported display (IWARE VFD230).
inline constexpr int kDisplayColumns = 20;
inline constexpr int kDisplayRows = 2;

// The first text at the left, the second ending at the width. At least five spaces separate
// them when the second leaves room; otherwise the first is cut (possibly to nothing) at the end
// of a word, so a name never shows half a word (one word longer than the room is cut inside).
// The second text is never cut, so a long one runs past the width. Lengths count characters.
QString composeDisplayText(const QString& first, const QString& second, int width);

// The text's leftmost characters up to n, ending where a word ends; a first word longer than
// n is cut at n. Trailing spaces are dropped.
QString cutAtWord(const QString& text, int n);

// After a payment: "Tunai" and the cash on the first row, "Kembali" and the change on the
// second, each row half the width. A width under two display rows shows the change alone.
// An amount that leaves no room drops "Rp " and ",-", then its label.
QString paidDisplayText(double cash, double change, int width);

// One update: 0x0C (clear, cursor home) followed by the text in the code page of the receipt.
QByteArray displayFrame(const QString& text);

// The 40 cells (two rows of 20) a display shows after these bytes: 0x0C clears and homes the
// cursor; every other byte is written at the cursor, which runs on from the end of the first
// row to the second and from the end of the second back to the start (overwrite mode). So the
// cells hold the last 40 bytes written since the clear.
QByteArray displayCells(const QByteArray& bytes);

} // namespace zema
