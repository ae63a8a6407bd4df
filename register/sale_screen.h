#pragma once
// What the sales window shows of the open sale, and how a sale's row and lines become that
// screen: numbers formatted, the menu by status and rights, selection and buttons.
#include "session_state.h"

#include <QString>
#include <array>
#include <vector>

namespace zema {

class Row;
struct ListedLine;

// One row of the cart list as shown.
struct CartListRow {
    QString no, code, name, price, amount, discount, total;
    QString cartUxid; // kept with the row, not shown
};

// Menu entries whose enabled state follows the open sale.
struct MenuState {
    bool customerPick = true;  // "Pilih Customer <F6>"
    bool customerClear = true; // "Hapus Customer"
    bool productPick = true;   // "Pilih Produk <F7>"
    bool tax = true;           // "Pajak Transaksi"
    bool discount = true;      // "Diskon Transaksi"
    bool shippingCost = true;  // "Biaya Pengiriman"
    bool receipt = true;       // "Struk"
};

// What the sales window shows. Parts a failed load does not reach keep their previous values.
struct SaleScreen {
    std::vector<CartListRow> rows;
    // The one row that differs from the rows drawn before (changed, or added at the end), or -1
    // when any may differ.
    int changedRow = -1;
    QString highlightCode; // product code highlighted in the list, empty for none
    QString subTotal, taxValue, discountPrice, shippingCost;
    QString grandTotal = QStringLiteral("0");
    bool taxInfoVisible = false;
    QString taxInfo;
    bool discountInfoVisible = false;
    QString discountInfo;
    QString customerCaption = QStringLiteral("Customer");
    std::array<QString, 5> addressLines;
    QString caption = QStringLiteral("ZEMA");
    MenuState menu;
    bool payEnabled = true;
    bool saveDraftEnabled = true;
    QString cancelCaption = QStringLiteral("BATALKAN TRANSAKSI");
    QString dateText;
};

// The list rows of the sale's lines, numbered from 1.
std::vector<CartListRow> cartListRows(const std::vector<ListedLine>& lines);
// Totals, tax, discount, shipping, customer, menu and caption from the sale's row (the columns of
// SaleStore::sale) and the signed-in cashier's record.
void showSaleFields(SaleScreen& screen, const Row& sale, const LoginRecord& login);
// After every load: the selected line (the last one when the selection is gone), the buttons by
// the sale's state and the date. Updates cartUxidSelected to what is highlighted.
void showSelectionAndButtons(SaleScreen& screen, SessionState& state);

} // namespace zema
