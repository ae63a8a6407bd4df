/*
 * Five modal dialogs change the open sale through one shared base. On show, the base reads the
 * open sale by its uxid and hands the row to the subclass's fill(). "SIMPAN", or Enter in a listed
 * field, asks refusal() first, then save(), then closes with accept(). Every save writes through
 * ops_.saleEdit; the address dialog asks it for no recompute, and the queue dialog parks the sale,
 * then starts and loads a new one. An exception while saving is shown and leaves the dialog open.
 */
#include "frm_adjustments.h"

#include "form_main.h"
#include "register/adjustments.h"
#include "register/sale_ops.h"

#include "devices/label_layout.h"

#include "common/logging.h"
#include "common/reported.h"
#include "widgets/dialog_steps.h"
#include "widgets/edit_filters.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"
#include "widgets/radio_group.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zema {

namespace {

// Sets only the object name on a new MoneyEdit; the parent owns the widget.
MoneyEdit* moneyField(const char* name, QWidget* parent) {
    auto* e = new MoneyEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QLineEdit* textField(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

} // namespace

// The two shared buttons are made here, before any subclass constructor runs, so the subclass's
// call to build() can place them. FormShow is handed to runOnShow rather than called here because
// subclass fields do not exist yet.
AdjustmentDialog::AdjustmentDialog(SaleOps& ops, const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent), ops_(ops) {
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave = new QPushButton(QStringLiteral("SIMPAN"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter belongs to the fields; no button takes it as the dialog's default.
    btnClose->setAutoDefault(false);
    btnSave->setAutoDefault(false);
    // Both handlers are wrapped by reported(), as every button handler in these dialogs is.
    connect(btnSave, &QPushButton::clicked, this, reported(this, &AdjustmentDialog::btnSaveClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &AdjustmentDialog::btnCloseClick));
    runOnShow(this, [this] { FormShow(); });
}

// An empty label makes QFormLayout span the field across both columns with no caption.
// SetFixedSize pins the dialog to the layout's size hint, so it cannot be resized.
void AdjustmentDialog::build(const QList<QPair<QString, QWidget*>>& rows, const QList<QPushButton*>& extraButtons) {
    auto* form = new QFormLayout;
    for (const auto& [label, field] : rows) {
        if (label.isEmpty()) form->addRow(field);
        else form->addRow(new QLabel(label, this), field);
    }
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : extraButtons) {
        // Extra buttons also lose autoDefault, so Enter never presses them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The list is kept so FormShow can focus its first widget; clickOnEnter wires Enter in each of
// them to btnSave.
void AdjustmentDialog::saveOnEnter(const QList<QWidget*>& fields) {
    enterFields_ = fields;
    clickOnEnter(fields, btnSave);
}

// Returns a reference into the shared state; a caller that must keep this sale's uxid across calls
// that change the state has to copy it.
const QString& AdjustmentDialog::saleUxid() const { return ops_.state().transactionUxidOpen; }

// Focus and selectAll come after fill(), so the selection covers the value just loaded. A read
// error is shown, but focus is still set.
void AdjustmentDialog::FormShow() {
    try {
        // Missing file or row: the fields keep what they held.
        if (const std::optional<Row> sale = adjust::readOpenSale(saleUxid())) fill(*sale);
    } catch (const std::exception& e) {
        ErrorApplication::showError(QString::fromUtf8(e.what()));
    }
    if (!enterFields_.isEmpty()) {
        enterFields_.first()->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(enterFields_.first())) edit->selectAll();
    }
}

// refusal() sits inside the try, so an exception while checking (for example, reading the sub
// total) is shown the same way as a failed save. A refusal message leaves the dialog open and
// writes nothing. accept() is reached only when save() returned normally.
void AdjustmentDialog::btnSaveClick() {
    try {
        if (const QString why = refusal(); !why.isEmpty()) {
            informUser(why, this);
            return;
        }
        save();
    } catch (const std::exception& e) {
        // Nothing was kept: the cashier must not believe otherwise.
        ErrorApplication::showError(QString::fromUtf8(e.what()));
        return;
    }
    accept();
}

// ---- tax ----

frmTax::frmTax(SaleOps& ops, QWidget* parent)
    : AdjustmentDialog(ops, "frmTax", QStringLiteral("Pajak Transaksi"), parent) {
    // The tax dialog has one field, which is also the Enter field and gets focus on show.
    edtTransactionTaxPercent = moneyField("edtTransactionTaxPercent", this);
    build({{QStringLiteral("Persen Pajak"), edtTransactionTaxPercent}});
    saveOnEnter({edtTransactionTaxPercent});
}

void frmTax::fill(const Row& sale) {
    // The stored percent is loaded first, then replaced by adjust::proposedTaxPercent of that
    // value, so the field opens on the proposal derived from the stored percent.
    edtTransactionTaxPercent->setValue(sale.real("transaction_tax_percent"));
    edtTransactionTaxPercent->setValue(adjust::proposedTaxPercent(edtTransactionTaxPercent->value()));
}

void frmTax::save() {
    // The value is read before saleEdit, and the lambda captures it by reference; saleEdit
    // supplies the store and the current sale row.
    const double percent = edtTransactionTaxPercent->value();
    ops_.saleEdit([&](SaleStore& store, const Row& sale) { adjust::writeTaxPercent(store, sale, percent); });
}

// ---- discount ----

frmDiscount::frmDiscount(SaleOps& ops, QWidget* parent)
    : AdjustmentDialog(ops, "frmDiscount", QStringLiteral("Diskon Transaksi"), parent) {
    edtTransactionDiscountValue = moneyField("edtTransactionDiscountValue", this);
    // Index 0 is percent and index 1 is rupiah; fill, refusal and save all rely on this order.
    rgTransactionDiscountType = new RadioGroup({QStringLiteral("Persen (%)"), QStringLiteral("Rupiah (Rp)")}, this);
    rgTransactionDiscountType->setObjectName(QStringLiteral("rgTransactionDiscountType"));
    // The radio group's empty label makes it span the row under the value field.
    build({{QStringLiteral("Diskon"), edtTransactionDiscountValue}, {QString(), rgTransactionDiscountType}});
    saveOnEnter({edtTransactionDiscountValue});
}

void frmDiscount::fill(const Row& sale) {
    edtTransactionDiscountValue->setValue(sale.real("transaction_discount_value"));
    // Only the percentage code selects index 0; any other stored type, including an empty one,
    // shows Rupiah.
    rgTransactionDiscountType->setItemIndex(sale.text("transaction_discount_type") == codes::kDiscountPercentage ? 0
                                                                                                                 : 1);
}

const QString frmDiscount::kDiscountTooHighMessage = QStringLiteral("Diskon tidak boleh melebihi Sub Total");

// The same Discount that save() will write is built here, so the check and the write agree. When
// the sub total cannot be read (nullopt), nothing is refused and the save goes ahead.
QString frmDiscount::refusal() {
    const adjust::Discount d =
        adjust::discountToStore(edtTransactionDiscountValue->value(), rgTransactionDiscountType->itemIndex() == 0);
    const std::optional<double> subTotal = adjust::openSaleSubTotal(saleUxid());
    if (subTotal && adjust::discountExceedsSubTotal(d, *subTotal)) return kDiscountTooHighMessage;
    return {};
}

void frmDiscount::save() {
    const adjust::Discount d =
        adjust::discountToStore(edtTransactionDiscountValue->value(), rgTransactionDiscountType->itemIndex() == 0);
    // discountToStore may return a type other than the one picked. When it is not percentage, the
    // radio is moved to Rupiah so the dialog shows what was written.
    if (d.type != codes::kDiscountPercentage) rgTransactionDiscountType->setItemIndex(1);
    ops_.saleEdit([&](SaleStore& store, const Row& sale) { adjust::writeDiscount(store, sale, d); });
}

// ---- shipping cost ----

frmShippingCost::frmShippingCost(SaleOps& ops, QWidget* parent)
    : AdjustmentDialog(ops, "frmShippingCost", QStringLiteral("Biaya Pengiriman"), parent) {
    edtTransactionWeight = moneyField("edtTransactionWeight", this);
    // Weight is only shown; save() writes the cost alone.
    edtTransactionWeight->setReadOnly(true);
    edtTransactionShippingCost = moneyField("edtTransactionShippingCost", this);
    build({{QStringLiteral("Berat Belanja (gr)"), edtTransactionWeight},
           {QStringLiteral("Biaya Pengiriman"), edtTransactionShippingCost}});
    saveOnEnter({edtTransactionShippingCost});
}

void frmShippingCost::fill(const Row& sale) {
    edtTransactionWeight->setValue(sale.real("transaction_weight"));
    edtTransactionShippingCost->setValue(sale.real("transaction_shipping_cost"));
}

void frmShippingCost::save() {
    const double cost = edtTransactionShippingCost->value();
    ops_.saleEdit([&](SaleStore& store, const Row& sale) { adjust::writeShippingCost(store, sale, cost); });
}

// ---- shipping address ----

frmShippingAddress::frmShippingAddress(SaleOps& ops, QWidget* parent)
    : AdjustmentDialog(ops, "frmShippingAddress", QStringLiteral("Alamat Pengiriman"), parent) {
    // One bold font and one minimum width are applied below to all seven text fields.
    const QFont bold = windowFont(QStringLiteral("MS Sans Serif"), 16, true);
    edtTransactionShippingRealname = textField(QStringLiteral("edtTransactionShippingRealname"), this);
    edtTransactionShippingPhone = textField(QStringLiteral("edtTransactionShippingPhone"), this);
    QList<QPair<QString, QWidget*>> rows = {{QStringLiteral("Nama"), edtTransactionShippingRealname},
                                            {QStringLiteral("Telepon"), edtTransactionShippingPhone}};
    QList<QWidget*> fields = {edtTransactionShippingRealname, edtTransactionShippingPhone};
    // The five address lines get 1-based names (edtTransactionShippingAddress1 to 5) but are
    // stored 0-based in the array.
    for (int i = 0; i < 5; ++i) {
        edtTransactionShippingAddress[i] =
            textField(QStringLiteral("edtTransactionShippingAddress%1").arg(i + 1), this);
        rows.append({i == 0 ? QStringLiteral("Alamat") : QStringLiteral(" "), edtTransactionShippingAddress[i]});
        fields << edtTransactionShippingAddress[i];
    }
    for (QWidget* f : fields) {
        f->setFont(bold);
        f->setMinimumWidth(360);
    }
    btnPrint = new QPushButton(QStringLiteral("PRINT"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    connect(btnPrint, &QPushButton::clicked, this, reported(this, &frmShippingAddress::btnPrintClick));
    build(rows, {btnPrint});
    // All seven fields save on Enter; the name field gets focus on show.
    saveOnEnter(fields);
}

void frmShippingAddress::fill(const Row& sale) {
    const adjust::ShippingAddress a = adjust::shippingAddressOf(sale);
    edtTransactionShippingRealname->setText(a.realname);
    edtTransactionShippingPhone->setText(a.phone);
    // a.lines is indexed 0 to 4, matching the five fields in order.
    for (int i = 0; i < 5; ++i)
        edtTransactionShippingAddress[i]->setText(a.lines[size_t(i)]);
}

void frmShippingAddress::save() {
    adjust::ShippingAddress a;
    a.realname = edtTransactionShippingRealname->text();
    a.phone = edtTransactionShippingPhone->text();
    for (int i = 0; i < 5; ++i)
        a.lines[size_t(i)] = edtTransactionShippingAddress[i]->text();
    // Totals do not depend on the address: shown again, not recomputed.
    ops_.saleEdit([&](SaleStore& store, const Row& sale) { adjust::writeShippingAddress(store, sale, a); },
                  SaleOps::Recompute::No);
}

// The label is built from the fields' current text, without reading the store. Print errors are
// caught here, so the dialog stays open either way.
void frmShippingAddress::btnPrintClick() {
    ShippingLabel label;
    label.name = edtTransactionShippingRealname->text();
    label.phone = edtTransactionShippingPhone->text();
    for (int i = 0; i < 5; ++i)
        label.address[size_t(i)] = edtTransactionShippingAddress[i]->text();
    try {
        labelPrint(label);
    } catch (const std::exception& e) {
        ErrorApplication::showError(QString::fromUtf8(e.what()));
    }
}

// ---- save to queue ----

frmSaveDraft::frmSaveDraft(SaleOps& ops, QWidget* parent)
    : AdjustmentDialog(ops, "frmSaveDraft", QStringLiteral("Simpan Ke Antrian"), parent) {
    edtTransactionDraftName = textField(QStringLiteral("edtTransactionDraftName"), this);
    // The validator is parented to the field, which owns it.
    edtTransactionDraftName->setValidator(new AlnumValidator(edtTransactionDraftName));
    edtTransactionDraftName->setMinimumWidth(300);
    build({{QStringLiteral("Nama Antrian"), edtTransactionDraftName}});
    saveOnEnter({edtTransactionDraftName});
}

void frmSaveDraft::fill(const Row& sale) { edtTransactionDraftName->setText(adjust::proposedDraftName(sale)); }

// Parking ends the sale, so it takes no recompute and no reload of it: a new sale follows.
void frmSaveDraft::save() {
    // The uxid is copied, not bound by reference, so unparkSale below still targets this sale
    // after transactionNew has run. The row is read before saveDraft so its earlier draft name and
    // status can be written back.
    const QString uxid = saleUxid();
    const std::optional<Row> before = adjust::readOpenSale(uxid);
    adjust::saveDraft(uxid, edtTransactionDraftName->text());
    try {
        ops_.transactionNew();
    } catch (const std::exception&) {
        // No next sale could be made (a locked or full file, settings that cannot be stored): the
        // sale stays the open one, as it was, rather than parked and still on screen.
        try {
            if (before)
                adjust::unparkSale(uxid, before->text("transaction_draft_name"), before->text("transaction_status"));
        } catch (const std::exception& e) {
            qCWarning(lcRegister) << "parked sale not put back:" << e.what();
        }
        // The original exception from transactionNew is rethrown, even when putting the sale back
        // failed, so btnSaveClick shows it and keeps the dialog open. When `before` is nullopt,
        // there was nothing to restore.
        throw;
    }
    // transactionLoad runs only after a new sale was made.
    ops_.transactionLoad();
}

} // namespace zema
