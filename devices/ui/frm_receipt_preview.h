#pragma once
// The open sale's receipt on screen ("Pratinjau Struk"): the printed lines in a fixed-width font,
// as wide as the receipt, for a till without a printer. It prints nothing.
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

namespace zema {

class frmReceiptPreview : public QDialog {
    Q_OBJECT
public:
    explicit frmReceiptPreview(QWidget* parent = nullptr);

    // Shows these lines; the text area is sized to width characters.
    void setReceipt(const QStringList& lines, int width);
    // The lines as shown, one per entry.
    QStringList shownLines() const;

    QPlainTextEdit* mmoReceipt = nullptr;
    QPushButton* btnClose = nullptr;
};

} // namespace zema
