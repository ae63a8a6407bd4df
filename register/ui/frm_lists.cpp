/*
 * Builds the shared lookup dialog and the four lists derived from it. DataListDialog lays out a
 * search field above a tree whose column captions, widths and right alignment come from its
 * ColumnSpec list. Each subclass gives rows, which calls lookup::fill for its own list, and pick,
 * which hands the chosen key to the sales window. The list refills unfiltered on show and with the
 * typed text at each edit, and a click or Enter on a row picks that row's key and then accepts.
 */
#include "frm_lists.h"

#include "form_main.h"
#include "list_view.h"

#include "common/reported.h"
#include "register/sales_window.h"
#include "widgets/dialog_steps.h"
#include "widgets/edit_filters.h"
#include "widgets/error_app.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace zema {

namespace {

// Data role holding each row's key in column 0; lvDataClick reads it back from there.
constexpr int kKeyRole = Qt::UserRole + 1;

bool isEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

} // namespace

DataListDialog::DataListDialog(SalesWindow& main, const char* name, const QString& caption,
                               const QList<ColumnSpec>& columns, bool escCloses, QWidget* parent)
    : QDialog(parent), main_(main), escCloses_(escCloses), columns_(columns) {
    setObjectName(QLatin1String(name));
    runOnShow(this, [this] { FormShow(); });
    setWindowTitle(caption);
    setModal(true);

    auto* group = new QGroupBox(this);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(new QLabel(QStringLiteral("Cari Data"), group));
    edtSearch = new QLineEdit(group);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    edtSearch->setValidator(new AlnumValidator(edtSearch));
    groupLayout->addWidget(edtSearch, 1);

    lvData = new QTreeWidget(this);
    lvData->setObjectName(QStringLiteral("lvData"));
    setUpListView(lvData);
    QStringList captions;
    int width = 0;
    for (const ColumnSpec& c : columns) {
        captions << c.caption;
        width += c.width;
    }
    lvData->setHeaderLabels(captions);
    for (int i = 0; i < columns.size(); ++i) {
        lvData->setColumnWidth(i, columns.at(i).width);
        if (columns.at(i).right) lvData->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(lvData, 1);
    // Width is the sum of the column widths plus 40, never below 460. The product list's
    // 150+220+150 = 520 gives 560, and the queue list's 400 gives 440, raised to 460.
    resize(std::max(width + 40, 460), 420);

    connect(edtSearch, &QLineEdit::textChanged, this, reported(this, &DataListDialog::edtSearchChange));
    connect(lvData, &QTreeWidget::itemClicked, this, reported([this](QTreeWidgetItem*, int) { lvDataClick(); }));
    edtSearch->installEventFilter(this);
    lvData->installEventFilter(this);
}

// The unfiltered list, even when the search field still holds an earlier text.
void DataListDialog::FormShow() { fillList(lookup::Search::none()); }

void DataListDialog::edtSearchChange() { fillList(lookup::Search::of(edtSearch->text())); }

void DataListDialog::fillList(const lookup::Search& search) {
    std::optional<lookup::ListRows> found;
    try {
        // A lookup that throws shows its message and leaves the old rows in place. An empty
        // optional also returns before the clear, so only a real result replaces the rows.
        found = rows(search);
    } catch (const std::exception& e) {
        ErrorApplication::showError(QString::fromUtf8(e.what()));
        return;
    }
    if (!found) return;
    lvData->clear();
    QList<QTreeWidgetItem*> items;
    for (const lookup::ListRow& r : *found) {
        auto* item = new QTreeWidgetItem(r.cells);
        // Only column 0 carries the key; the cells are shown as the row gives them.
        item->setData(0, kKeyRole, r.key);
        for (int i = 0; i < columns_.size(); ++i)
            if (columns_.at(i).right) item->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    lvData->addTopLevelItems(items);
    // Focus goes back to the search field after each fill, so typing continues while the list
    // narrows.
    edtSearch->setFocus();
}

void DataListDialog::lvDataClick() {
    const QList<QTreeWidgetItem*> selected = lvData->selectedItems();
    if (selected.isEmpty()) return;
    // The list allows single selection only, so first() is the one selected row.
    const QString key = selected.first()->data(0, kKeyRole).toString();
    pick(key);
    // pick runs before accept, so the sales window acts on the key while this dialog is still
    // open.
    accept();
}

void DataListDialog::selectFirstRow() {
    // A list entered by keyboard has a row selected, so Enter picks something.
    if (lvData->selectedItems().isEmpty() && lvData->topLevelItemCount() > 0)
        lvData->setCurrentItem(lvData->topLevelItem(0));
}

void DataListDialog::keyPressEvent(QKeyEvent* event) {
    // Enter never presses a default button here, and Esc closes only the lists that allow it.
    if (isEnter(event)) return;
    if (event->key() == Qt::Key_Escape && !escCloses_) return;
    QDialog::keyPressEvent(event);
}

bool DataListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == lvData && isEnter(key)) {
            // Enter on the list is handled here and consumed, so keyPressEvent never sees it. The
            // pick runs under runReported, just as the click signal's pick runs under reported.
            runReported([this] { lvDataClick(); });
            return true;
        }
        // From the search field into the list by keyboard.
        if (watched == edtSearch && key->key() == Qt::Key_Down && lvData->topLevelItemCount() > 0) {
            // With an empty list the condition fails and Down passes on to the search field
            // unchanged.
            selectFirstRow();
            lvData->setFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusIn && watched == lvData) {
        // Focus gained by mouse or Tab also selects the first row when none is selected, so an
        // Enter right after it picks that row.
        selectFirstRow();
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the four lists ----

frmDataProduct::frmDataProduct(SalesWindow& main, QWidget* parent)
    : DataListDialog(
          main, "frmDataProduct", QStringLiteral("Data Produk"),
          {{QStringLiteral("Kode"), 150}, {QStringLiteral("Keterangan"), 220}, {QStringLiteral("Harga"), 150, true}},
          true, parent) {}

std::optional<lookup::ListRows> frmDataProduct::rows(const lookup::Search& search) {
    return lookup::fill(lookup::List::Product, search);
}

void frmDataProduct::pick(const QString& key) { main_.cartAddProductCode(key); }

frmDataCustomer::frmDataCustomer(SalesWindow& main, QWidget* parent)
    : DataListDialog(main, "frmDataCustomer", QStringLiteral("Data Customer"),
                     {{QStringLiteral("Kode"), 225}, {QStringLiteral("Nama"), 200}}, true, parent) {}

std::optional<lookup::ListRows> frmDataCustomer::rows(const lookup::Search& search) {
    return lookup::fill(lookup::List::Customer, search);
}

void frmDataCustomer::pick(const QString& key) { main_.customerSet(key); }

// Esc does not close the queue list or the paid-sales list; the product and customer lists pass
// true.
frmDataAntrian::frmDataAntrian(SalesWindow& main, QWidget* parent)
    : DataListDialog(main, "frmDataAntrian", QStringLiteral("Data Antrian"), {{QStringLiteral("Nama Antrian"), 400}},
                     false, parent) {}

std::optional<lookup::ListRows> frmDataAntrian::rows(const lookup::Search& search) {
    return lookup::fill(lookup::List::Queue, search);
}

// Both the queue list and the paid-sales list open a transaction by the picked key.
void frmDataAntrian::pick(const QString& key) { main_.transactionOpen(key); }

frmDataTransaksi::frmDataTransaksi(SalesWindow& main, QWidget* parent)
    : DataListDialog(main, "frmDataTransaksi", QStringLiteral("Data Transaksi"),
                     {{QStringLiteral("Id"), 250}, {QStringLiteral("Customer"), 200}}, false, parent) {}

std::optional<lookup::ListRows> frmDataTransaksi::rows(const lookup::Search& search) {
    // Only this list narrows its lookup by the window's edtLoginDetail as well as by the search
    // text.
    return lookup::fill(lookup::List::PaidSales, search, main_.state().edtLoginDetail);
}

void frmDataTransaksi::pick(const QString& key) { main_.transactionOpen(key); }

} // namespace zema
