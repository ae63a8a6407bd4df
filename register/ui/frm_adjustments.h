#pragma once
// The five dialogs that adjust the open sale: tax, sale discount, shipping cost, shipping
// address (with the label print) and parking the sale in the queue.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace zema {

class MoneyEdit;
class RadioGroup;
class Row;
class SaleOps;

// What the five share: the show step reads the open sale, "SIMPAN" and Enter in an editable
// field save (one update and the follow-up calls), "TUTUP" closes without writing. A database
// error while saving is shown and the dialog stays open.
class AdjustmentDialog : public QDialog {
    Q_OBJECT
public:
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;

    void FormShow();
    void btnSaveClick();
    void btnCloseClick() { reject(); }

protected:
    AdjustmentDialog(SaleOps& ops, const char* name, const QString& caption, QWidget* parent);
    // Lays out the labelled fields above the buttons; extra buttons go left of "SIMPAN".
    void build(const QList<QPair<QString, QWidget*>>& rows, const QList<QPushButton*>& extraButtons = {});
    // Enter in these presses "SIMPAN"; the first gets the focus on show.
    void saveOnEnter(const QList<QWidget*>& fields);

    virtual void fill(const Row& sale) = 0;
    // Why what the fields hold cannot be saved; empty when it can. Read before save().
    virtual QString refusal() { return {}; }
    // The update and the follow-up calls; throws when nothing was stored.
    virtual void save() = 0;

    SaleOps& ops_;
    const QString& saleUxid() const;

private:
    QList<QWidget*> enterFields_;
};

class frmTax : public AdjustmentDialog {
    Q_OBJECT
public:
    frmTax(SaleOps& ops, QWidget* parent = nullptr);
    MoneyEdit* edtTransactionTaxPercent = nullptr;

protected:
    void fill(const Row& sale) override;
    void save() override;
};

class frmDiscount : public AdjustmentDialog {
    Q_OBJECT
public:
    frmDiscount(SaleOps& ops, QWidget* parent = nullptr);
    MoneyEdit* edtTransactionDiscountValue = nullptr;
    RadioGroup* rgTransactionDiscountType = nullptr;
    static const QString kDiscountTooHighMessage;

protected:
    void fill(const Row& sale) override;
    // A discount above the sub total, refused like the line editor's.
    QString refusal() override;
    void save() override;
};

class frmShippingCost : public AdjustmentDialog {
    Q_OBJECT
public:
    frmShippingCost(SaleOps& ops, QWidget* parent = nullptr);
    MoneyEdit* edtTransactionWeight = nullptr;
    MoneyEdit* edtTransactionShippingCost = nullptr;

protected:
    void fill(const Row& sale) override;
    void save() override;
};

class frmShippingAddress : public AdjustmentDialog {
    Q_OBJECT
public:
    frmShippingAddress(SaleOps& ops, QWidget* parent = nullptr);
    QLineEdit* edtTransactionShippingRealname = nullptr;
    QLineEdit* edtTransactionShippingPhone = nullptr;
    QLineEdit* edtTransactionShippingAddress[5] = {};
    QPushButton* btnPrint = nullptr;

    // Prints the label from what the fields hold now, saved or not; writes nothing.
    void btnPrintClick();

protected:
    void fill(const Row& sale) override;
    void save() override;
};

class frmSaveDraft : public AdjustmentDialog {
    Q_OBJECT
public:
    frmSaveDraft(SaleOps& ops, QWidget* parent = nullptr);
    QLineEdit* edtTransactionDraftName = nullptr;

protected:
    void fill(const Row& sale) override;
    void save() override;
};

} // namespace zema
