/*
 * A modal editor changes or removes one cart line, and a price-level picker can feed it a price.
 * On show, frmCartEdit loads the line named by edtCartUxid into model_. Each change to amount,
 * price, total, discount or discount type goes into the model, and render() writes the model's
 * values back, with rendering_ stopping the echoes. Save and delete both go through edit(), which
 * writes via ops_.saleEdit only when the model is live, someone is logged in and the data file
 * exists. frmLevelHarga lists the levels of the model's product; a chosen positive price enters
 * the editor's price field and follows the same path as a typed one.
 */
#include "frm_cart_edit.h"

#include "form_main.h"
#include "list_view.h"
#include "register/sale_ops.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "common/login_record.h"
#include "common/reported.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "widgets/dialog_steps.h"
#include "widgets/edit_filters.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"
#include "widgets/radio_group.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zema {

namespace {

// Column 0 of each level row holds the level's uxid under this role; lvDataClick reads it back to
// fetch the level again.
constexpr int kLevelUxidRole = Qt::UserRole + 1;

// Both the main Return key and the keypad Enter count.
bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

} // namespace

const QString frmCartEdit::kDiscountTooHighMessage = QStringLiteral("Diskon tidak boleh melebihi Harga Total");

// The tier lookup is installed before any load; the model calls it with the product and amount.
frmCartEdit::frmCartEdit(SaleOps& ops, QWidget* parent) : QDialog(parent), ops_(ops) {
    setObjectName(QStringLiteral("frmCartEdit"));
    runOnShow(this, [this] { FormShow(); });
    setWindowTitle(QStringLiteral("Edit Belanja"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFont(windowFont(QStringLiteral("Tahoma"), 11));
    setFixedSize(289, 384);
    model_.tiers = [](const QString& product, double amount) { return cartedit::lookupTier(product, amount); };

    edtCartProductName = new QLineEdit(this);
    edtCartProductName->setObjectName(QStringLiteral("edtCartProductName"));
    edtCartProductName->setReadOnly(true);
    // The product name is only shown; neither save nor delete reads it.
    edtCartProductName->setEnabled(false);
    edtCartAmount = new DecimalEdit(this);
    edtCartAmount->setObjectName(QStringLiteral("edtCartAmount"));
    edtCartProductSalePrice = new MoneyEdit(this);
    edtCartProductSalePrice->setObjectName(QStringLiteral("edtCartProductSalePrice"));
    edtCartSaleValue = new MoneyEdit(this);
    edtCartSaleValue->setObjectName(QStringLiteral("edtCartSaleValue"));
    btnLevelHarga = new QPushButton(QStringLiteral("Level Harga"), this);
    btnLevelHarga->setObjectName(QStringLiteral("btnLevelHarga"));
    edtCartDiscountValue = new MoneyEdit(this);
    edtCartDiscountValue->setObjectName(QStringLiteral("edtCartDiscountValue"));
    rgCartDiscountType = new RadioGroup({QStringLiteral("Persen (%)"), QStringLiteral("Rupiah (Rp)")}, this);
    rgCartDiscountType->setObjectName(QStringLiteral("rgCartDiscountType"));
    edtCartNote = new QLineEdit(this);
    edtCartNote->setObjectName(QStringLiteral("edtCartNote"));
    btnDelete = new QPushButton(QStringLiteral("HAPUS"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("TUTUP"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave = new QPushButton(QStringLiteral("SIMPAN"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // No button is autoDefault, because Enter is handled in eventFilter, which clicks btnSave
    // itself.
    for (QPushButton* b : {btnLevelHarga, btnDelete, btnClose, btnSave})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    int row = 0;
    auto add = [&](const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(field, row++, 1);
    };
    add(QStringLiteral("Nama Produk"), edtCartProductName);
    add(QStringLiteral("Jumlah"), edtCartAmount);
    add(QStringLiteral("Harga Satuan"), edtCartProductSalePrice);
    add(QStringLiteral("Harga Total"), edtCartSaleValue);
    grid->addWidget(btnLevelHarga, row++, 1);
    add(QStringLiteral("Diskon"), edtCartDiscountValue);
    grid->addWidget(rgCartDiscountType, row++, 1);
    add(QStringLiteral("Catatan"), edtCartNote);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    buttons->addWidget(btnSave);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    // textChanged also fires on programmatic text changes, which is why fieldChanged ignores calls
    // while render() has rendering_ set. The note field is not connected; it is read only at save.
    for (QLineEdit* e : {static_cast<QLineEdit*>(edtCartAmount), static_cast<QLineEdit*>(edtCartProductSalePrice),
                         static_cast<QLineEdit*>(edtCartSaleValue), static_cast<QLineEdit*>(edtCartDiscountValue)})
        connect(e, &QLineEdit::textChanged, this, reported([this, e] { fieldChanged(e); }));
    // Only item 0's toggle is connected. fieldChanged reads the current index, so either direction
    // of that toggle reports the type now selected.
    connect(rgCartDiscountType->item(0), &QAbstractButton::toggled, this,
            reported([this] { fieldChanged(rgCartDiscountType); }));
    // All five editable fields are filtered so Enter saves from any of them. Only the amount field
    // gets the scanner check, and only the discount field reports key release.
    for (QWidget* w : {static_cast<QWidget*>(edtCartAmount), static_cast<QWidget*>(edtCartProductSalePrice),
                       static_cast<QWidget*>(edtCartSaleValue), static_cast<QWidget*>(edtCartDiscountValue),
                       static_cast<QWidget*>(edtCartNote)})
        w->installEventFilter(this);

    connect(btnSave, &QPushButton::clicked, this, reported(this, &frmCartEdit::btnSaveClick));
    connect(btnDelete, &QPushButton::clicked, this, reported(this, &frmCartEdit::btnDeleteClick));
    connect(btnClose, &QPushButton::clicked, this, reported(this, &frmCartEdit::btnCloseClick));
    connect(btnLevelHarga, &QPushButton::clicked, this, reported(this, &frmCartEdit::btnLevelHargaClick));
}

// Every failed show path ends here, and model_ is left not live until then.
void frmCartEdit::closeSoon() {
    // Closing inside the show step would end a modal loop that has not begun yet.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void frmCartEdit::FormShow() {
    // Live stays false until the whole show succeeds. Every early return leaves it false, so a
    // save before the queued close writes nothing. The scanner detector starts fresh for each
    // showing.
    model_.setLive(false);
    amountBurst_.reset();
    const QString& loginDetail = ops_.state().edtLoginDetail;
    if (loginDetail.isEmpty()) {
        closeSoon();
        return;
    }
    LoginRecord login;
    try {
        // A parse failure lands in the catch below and closes the editor like any other failure.
        login = LoginRecord::parse(loginDetail);
        if (!databaseFileExists(kDataDb)) {
            closeSoon();
            return;
        }
        Database db(kDataDb);
        const std::optional<cartedit::CartLine> line = cartedit::readLine(db, edtCartUxid);
        if (!line) {
            closeSoon();
            return;
        }
        model_.load(*line);
        edtCartProductName->setText(line->productName);
        edtCartNote->setText(line->note);
        render();
    } catch (const std::exception& e) {
        // Its fields may still hold the line edited before: saving them would write that line's
        // values onto this one.
        qCWarning(lcRegister) << "line editor not filled:" << e.what();
        closeSoon();
        return;
    }
    // Rights are applied only after the line loaded; every failure returned before this point.
    const bool discount = login.rightsChangeDiscount;
    edtCartDiscountValue->setEnabled(discount);
    rgCartDiscountType->setEnabled(discount);
    btnLevelHarga->setEnabled(login.rightsOpenPriceLevel);
    const bool price = login.rightsChangePrice;
    edtCartProductSalePrice->setEnabled(price);
    edtCartSaleValue->setEnabled(price);
    // Selecting the amount lets the first key typed replace it.
    edtCartAmount->setFocus();
    edtCartAmount->selectAll();
    model_.setLive(true);
}

// A field is rewritten only when its value differs from the model. The field being typed in
// already equals the model, so its text is not reset under the cursor.
void frmCartEdit::render() {
    rendering_ = true;
    if (edtCartAmount->value() != model_.amount()) edtCartAmount->setValue(model_.amount());
    if (edtCartProductSalePrice->value() != model_.price()) edtCartProductSalePrice->setValue(model_.price());
    if (edtCartSaleValue->value() != model_.total()) edtCartSaleValue->setValue(model_.total());
    if (edtCartDiscountValue->value() != model_.discountValue()) edtCartDiscountValue->setValue(model_.discountValue());
    rgCartDiscountType->setItemIndex(model_.percent() ? 0 : 1);
    rendering_ = false;
}

// Setters run even when the model is not live, but the fields are redrawn only when it is. For
// example, typing into the amount calls model_.setAmount, and render() then writes whatever price,
// total and discount the model now holds.
void frmCartEdit::fieldChanged(QObject* field) {
    if (rendering_) return;
    if (field == edtCartAmount) model_.setAmount(edtCartAmount->value());
    else if (field == edtCartProductSalePrice) model_.setPrice(edtCartProductSalePrice->value());
    else if (field == edtCartSaleValue) model_.setTotal(edtCartSaleValue->value());
    else if (field == edtCartDiscountValue) model_.setDiscountValue(edtCartDiscountValue->value());
    else if (field == rgCartDiscountType) model_.setPercent(rgCartDiscountType->itemIndex() == 0);
    if (model_.live()) render();
}

// Goes through the field, so its textChanged carries the price into the model exactly like a typed
// one.
void frmCartEdit::setSalePrice(double price) { edtCartProductSalePrice->setValue(price); }

bool frmCartEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtCartAmount && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool digit = key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9;
        // A Start verdict snapshots the model before the run. Undo restores that snapshot, redraws
        // and swallows the key. Drop swallows the key. Key lets it through, and an Enter that
        // passes falls into the save check below.
        switch (amountBurst_.key(qint64(key->timestamp()), digit)) {
        case ScannerBurst::Verdict::Start: beforeRun_ = model_; break;
        case ScannerBurst::Verdict::Key: break;
        case ScannerBurst::Verdict::Undo:
            qCWarning(lcRegister) << "scanner input in the quantity field dropped";
            model_ = beforeRun_;
            render();
            return true;
        case ScannerBurst::Verdict::Drop: return true;
        }
    }
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        btnSave->click();
        return true;
    }
    // Release, not press, is reported for the discount field.
    if (event->type() == QEvent::KeyRelease && watched == edtCartDiscountValue) model_.discountKeyUp();
    return QDialog::eventFilter(watched, event);
}

void frmCartEdit::edit(const std::function<void(SaleStore&)>& write) {
    // Not live: the show step did not fill the fields from this line.
    const bool tried = model_.live() && ops_.state().loggedIn() && databaseFileExists(kDataDb);
    try {
        ops_.saleEdit([&](SaleStore& store, const Row&) {
            if (tried) write(store);
        });
    } catch (const std::exception& e) {
        // The change was not kept: the editor stays open with what the cashier typed.
        ErrorApplication::showError(QString::fromUtf8(e.what()));
        return;
    }
    if (tried) accept();
}

void frmCartEdit::btnSaveClick() {
    // The discount check runs only when live, so a save of a not-live model skips it and then
    // writes nothing in edit().
    const cartedit::LineEdit line = model_.edit(edtCartNote->text());
    if (model_.live() && cartedit::discountExceedsLine(line)) {
        informUser(kDiscountTooHighMessage, this);
        return;
    }
    edit([&](SaleStore& store) { cartedit::saveLine(store, edtCartUxid, line); });
}

void frmCartEdit::btnDeleteClick() {
    edit([&](SaleStore& store) { cartedit::deleteLine(store, edtCartUxid); });
}

void frmCartEdit::btnLevelHargaClick() {
    // Nothing happens without a picker, or when it is already open. runner_, when set, shows the
    // picker in place of a blocking exec().
    if (!levels_ || levels_->isVisible()) return;
    if (runner_) runner_(levels_);
    else levels_->exec();
}

// ---- price levels ----

frmLevelHarga::frmLevelHarga(frmCartEdit& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
    setObjectName(QStringLiteral("frmLevelHarga"));
    runOnShow(this, [this] { FormShow(); });
    setWindowTitle(QStringLiteral("Level Harga"));
    setModal(true);
    setFixedSize(479, 302);
    lvData = new QTreeWidget(this);
    lvData->setObjectName(QStringLiteral("lvData"));
    setUpListView(lvData);
    lvData->setHeaderLabels({QStringLiteral("Level"), QStringLiteral("Harga")});
    lvData->setColumnWidth(0, 200);
    lvData->setColumnWidth(1, 200);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lvData);
    connect(lvData, &QTreeWidget::itemClicked, this, reported([this](QTreeWidgetItem*, int) { lvDataClick(); }));
    lvData->installEventFilter(this);
}

void frmLevelHarga::FormShow() {
    // With no data file, the list keeps whatever it held from an earlier showing.
    if (!databaseFileExists(kDataDb)) return;
    try {
        Database db(kDataDb);
        const std::vector<cartedit::Level> levels = cartedit::levelsOf(db, editor_.model().productUxid());
        // The list is cleared only after the query returned, so a query error leaves the previous
        // rows in place.
        lvData->clear();
        for (const cartedit::Level& l : levels) {
            auto* item = new QTreeWidgetItem({l.name, formatNumber(false, l.price)});
            item->setData(0, kLevelUxidRole, l.uxid);
            lvData->addTopLevelItem(item);
        }
        // The cheapest level is selected to start with, so the keyboard alone can pick.
        if (lvData->topLevelItemCount() > 0) lvData->setCurrentItem(lvData->topLevelItem(0));
    } catch (const std::exception& e) {
        ErrorApplication::showError(QString::fromUtf8(e.what()));
    }
    lvData->setFocus();
}

void frmLevelHarga::lvDataClick() {
    const QList<QTreeWidgetItem*> selected = lvData->selectedItems();
    // Nothing selected means no price and no close. Otherwise the level is fetched again by uxid,
    // and only a price above zero is passed on. The picker closes even when the fetch failed or
    // the price was zero.
    if (selected.isEmpty()) return;
    const QString uxid = selected.first()->data(0, kLevelUxidRole).toString();
    try {
        if (databaseFileExists(kDataDb)) {
            Database db(kDataDb);
            if (const std::optional<cartedit::Level> l = cartedit::levelByUxid(db, uxid); l && l->price > 0)
                editor_.setSalePrice(l->price);
        }
    } catch (const std::exception& e) {
        ErrorApplication::showError(QString::fromUtf8(e.what()));
    }
    accept();
}

void frmLevelHarga::keyPressEvent(QKeyEvent* event) {
    // Enter reaching the dialog is dropped instead of going to QDialog's default-button handling;
    // other keys, Escape included, still go to QDialog.
    if (isEnter(event)) return; // no default button
    QDialog::keyPressEvent(event);
}

bool frmLevelHarga::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the list picks the selected level, as a click does, through runReported.
    if (watched == lvData && event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent*>(event))) {
        runReported([this] { lvDataClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace zema
