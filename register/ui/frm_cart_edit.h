#pragma once
// The cart line editor and the price-level picker. The change rules between the fields live in
// cartedit::CartEditModel; these windows render it and route the cashier's input to it.
#include "register/cart_edit.h"

#include "widgets/edit_filters.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace zema {

class DecimalEdit;
class MoneyEdit;
class RadioGroup;
class SaleOps;
class SaleStore;
class frmLevelHarga;

class frmCartEdit : public QDialog {
    Q_OBJECT
public:
    // SIMPAN refused: the discount would take the line below 0.
    static const QString kDiscountTooHighMessage;

    explicit frmCartEdit(SaleOps& ops, QWidget* parent = nullptr);

    QLineEdit* edtCartProductName = nullptr;
    DecimalEdit* edtCartAmount = nullptr;
    MoneyEdit* edtCartProductSalePrice = nullptr;
    MoneyEdit* edtCartSaleValue = nullptr;
    QPushButton* btnLevelHarga = nullptr;
    MoneyEdit* edtCartDiscountValue = nullptr;
    RadioGroup* rgCartDiscountType = nullptr;
    QLineEdit* edtCartNote = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnSave = nullptr;
    // The line to edit; the sales window sets it before showing the editor.
    QString edtCartUxid;

    void setLevelDialog(frmLevelHarga* levels) { levels_ = levels; }
    // Tests show the level dialog without a modal loop; unset runs QDialog::exec().
    void setDialogRunnerForTesting(std::function<void(QDialog*)> runner) { runner_ = std::move(runner); }

    const cartedit::CartEditModel& model() const { return model_; }
    bool editorLive() const { return model_.live(); }

    // Puts a price into the unit price field, as if typed (the level dialog's pick).
    void setSalePrice(double price);

    void FormShow();
    void btnSaveClick();
    void btnDeleteClick();
    void btnCloseClick() { reject(); }
    void btnLevelHargaClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fieldChanged(QObject* field);
    // Shows the model's values in the fields without running the rules again.
    void render();
    // Closes the dialog once the show step has returned.
    void closeSoon();
    // Save and delete: the write and the recompute in one step, then the sale shown again. The
    // editor closes once something could be tried (a login record, data.db and a line shown).
    void edit(const std::function<void(SaleStore&)>& write);

    SaleOps& ops_;
    cartedit::CartEditModel model_;
    frmLevelHarga* levels_ = nullptr;
    std::function<void(QDialog*)> runner_;
    bool rendering_ = false;
    // A code scanned while the quantity field has the focus must not become a quantity: the
    // editor goes back to what it showed before the scanner's run began.
    ScannerBurst amountBurst_;
    cartedit::CartEditModel beforeRun_;
};

class frmLevelHarga : public QDialog {
    Q_OBJECT
public:
    frmLevelHarga(frmCartEdit& editor, QWidget* parent = nullptr);

    QTreeWidget* lvData = nullptr;

    void FormShow();
    // Takes the selected level's price into the editor and closes; nothing without a selection.
    void lvDataClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    frmCartEdit& editor_;
};

} // namespace zema
