/*
 * Mirrors the pole display in a small frameless tool window that stays on top, with one
 * fixed-width label per display row. The constructor connects to the display's frameShown signal
 * and then paints the display's last frame at once, so a copy opened mid-sale shows what the
 * customer already sees. showFrame cuts the cell bytes into rows and blanks control codes. The
 * mouse handlers let the borderless window be dragged, and a double click hides it without
 * deleting it.
 */
#include "frm_display_mirror.h"

#include "devices/display_text.h"
#include "devices/pole_display.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zema {

frmDisplayMirror::frmDisplayMirror(PoleDisplay& display, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("frmDisplayMirror"));
    setWindowTitle(QStringLiteral("Customer Display"));
    setToolTip(QStringLiteral("Geser untuk memindahkan, klik dua kali untuk menutup"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(10, 20, 18));
    p.setColor(QPalette::WindowText, QColor(80, 255, 210)); // vacuum fluorescent blue-green
    setPalette(p);

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(22);
    font.setBold(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(2);
    for (int r = 0; r < kDisplayRows; ++r) {
        lblRows[r] = new QLabel(this);
        lblRows[r]->setObjectName(QStringLiteral("lblRow%1").arg(r + 1));
        lblRows[r]->setFont(font);
        lblRows[r]->setTextFormat(Qt::PlainText);
        // Twenty cells, whatever the row holds (trailing blanks included).
        lblRows[r]->setFixedWidth(QFontMetrics(font).horizontalAdvance(QString(kDisplayColumns, u'M')) + 2);
        layout->addWidget(lblRows[r]);
    }
    connect(&display, &PoleDisplay::frameShown, this, &frmDisplayMirror::showFrame);
    showFrame(display.lastFrame());
    // Fixed to the size hint once the first frame has set the text, so the window keeps one size
    // from then on.
    setFixedSize(sizeHint());
}

QStringList frmDisplayMirror::rows() const { return {lblRows[0]->text(), lblRows[1]->text()}; }

// Row r takes the cells from r * kDisplayColumns onward. With 20 columns, row 1 is bytes 20 to 39.
// A cell array that is too short gives a shorter or empty row.
void frmDisplayMirror::showFrame(const QByteArray& frame) {
    const QByteArray cells = displayCells(frame);
    for (int r = 0; r < kDisplayRows; ++r) {
        // Each cell a character of the code page; control bytes show as blanks.
        QString row = QString::fromLatin1(cells.mid(r * kDisplayColumns, kDisplayColumns));
        for (QChar& c : row)
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0)) c = u' ';
        lblRows[r]->setText(row);
    }
}

void frmDisplayMirror::mousePressEvent(QMouseEvent* event) {
    // Stores the cursor's offset from the window's top-left, so the move handler can keep the
    // window in the same place under the cursor.
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void frmDisplayMirror::mouseMoveEvent(QMouseEvent* event) {
    // The window moves only while the left button is held, and it keeps the offset taken at the
    // press.
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
}

// Hides the window without deleting it, so the settings dialog can show the same window again
// through the pointer it keeps.
void frmDisplayMirror::mouseDoubleClickEvent(QMouseEvent*) { hide(); }

} // namespace zema
