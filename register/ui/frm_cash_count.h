#pragma once
// The cash counted in the drawer, asked before the day close is printed; it may be left empty.
#include <QDialog>
#include <functional>
#include <optional>

class QPushButton;

namespace zema {

class MoneyEdit;

class frmCashCount : public QDialog {
    Q_OBJECT
public:
    // print gets the amount counted, or nothing when the field was left empty.
    using Print = std::function<void(std::optional<double> counted)>;
    explicit frmCashCount(Print print, QWidget* parent = nullptr);

    MoneyEdit* edtCashCounted = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void btnPrintClick();
    void btnCloseClick();

private:
    Print print_;
};

} // namespace zema
