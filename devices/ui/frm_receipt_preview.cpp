/*
 * Shows receipt lines, read-only and unwrapped, in a fixed-width font. setReceipt fills the text
 * and then sizes the text area from the font's metrics. Its width comes from the receipt width in
 * characters, and its height from the line count, kept between 12 and 34 rows. shownLines reads
 * the text back as lines. TUTUP simply accepts the dialog.
 */
#include "frm_receipt_preview.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace zema {

frmReceiptPreview::frmReceiptPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmReceiptPreview"));
    setWindowTitle(QStringLiteral("Pratinjau Struk"));
    setModal(true);

    mmoReceipt = new QPlainTextEdit(this);
    mmoReceipt->setObjectName(QStringLiteral("mmoReceipt"));
    mmoReceipt->setReadOnly(true);
    // A receipt line never wraps on paper either: a long one runs past the width.
    mmoReceipt->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // DejaVu Sans Mono is tried first, with the system fixed font's family as the fallback.
    fixed.setFamilies({QStringLiteral("DejaVu Sans Mono"), fixed.family()});
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPixelSize(14);
    mmoReceipt->setFont(fixed);

    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mmoReceipt, 1);
    layout->addLayout(buttons);
}

void frmReceiptPreview::setReceipt(const QStringList& lines, int width) {
    mmoReceipt->setPlainText(lines.join(u'\n'));
    const QFontMetrics fm(mmoReceipt->font());
    // A width of 0 or less counts as one column, so the minimum width never comes from a negative
    // count.
    const int columns = std::max(width, 1);
    // Leaves room for width 'M' glyphs, the document margin and frame on both sides, and a
    // vertical scroll bar. A full-width line then fits even while the receipt scrolls.
    const int textWidth = fm.horizontalAdvance(QString(columns, u'M')) +
                          2 * int(mmoReceipt->document()->documentMargin()) + 2 * mmoReceipt->frameWidth() +
                          mmoReceipt->verticalScrollBar()->sizeHint().width();
    mmoReceipt->setMinimumWidth(textWidth);
    // The whole receipt where the screen allows; a longer one scrolls.
    const int rows = std::clamp(int(lines.size()) + 1, 12, 34);
    // For example, 5 lines give 12 rows, 20 lines give 21 rows, and 50 lines give 34 rows, with
    // the rest scrolling.
    mmoReceipt->setMinimumHeight(fm.lineSpacing() * rows);
    // Grows the dialog to fit the new minimum sizes.
    adjustSize();
}

// Splits on newlines, so an empty receipt reads back as one empty line.
QStringList frmReceiptPreview::shownLines() const { return mmoReceipt->toPlainText().split(u'\n'); }

} // namespace zema
