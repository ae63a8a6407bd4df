/*
 * Turns a sale's stored row and listed lines into the text and flags of SaleScreen. cartListRows
 * formats each line, showSaleFields fills the totals, customer, address lines, menu and caption
 * from the sale row and the cashier's record, and showSelectionAndButtons then picks the
 * highlighted row and sets the buttons. showSelectionAndButtons reads screen.rows, so the rows
 * must be set before it runs, and it writes the chosen line back into state.cartUxidSelected.
 */
#include "sale_screen.h"

#include "pricing.h"
#include "sale_store.h"

#include "common/helpers.h"
#include "storage/catalogue.h"

namespace zema {

std::vector<CartListRow> cartListRows(const std::vector<ListedLine>& lines) {
    std::vector<CartListRow> rows;
    rows.reserve(lines.size());
    int no = 0;
    for (const ListedLine& l : lines) {
        CartListRow r;
        r.no = QString::number(++no);
        r.code = l.code;
        r.name = l.name;
        r.price = formatNumber(false, l.price);
        r.amount = formatQuantity(l.amount);
        // An amount below half a Rupiah (a price label's hair, see scale::priceLabelLine) shows as none.
        if (l.discountValue > 0 && (l.percentage || shownWhole(l.discountValue) > 0)) {
            // A percentage discount is shown whatever its size, with " %" after it; only a fixed
            // amount passes through shownWhole, so a zero or negative discount value leaves the
            // column empty either way.
            r.discount = formatNumber(false, l.discountValue);
            if (l.percentage) r.discount += QStringLiteral(" %");
        }
        r.total = formatNumber(false, l.total);
        r.cartUxid = l.cartUxid;
        rows.push_back(std::move(r));
    }
    return rows;
}

void showSaleFields(SaleScreen& screen, const Row& sale, const LoginRecord& login) {
    screen.subTotal = formatNumber(false, sale.real("transaction_value"));
    // A tax percent of zero or below hides the tax caption and leaves both tax texts empty,
    // whatever transaction_tax_value holds.
    const double taxPercent = sale.real("transaction_tax_percent");
    screen.taxInfoVisible = taxPercent > 0;
    screen.taxInfo = taxPercent > 0 ? formatNumber(false, taxPercent) + QStringLiteral(" %") : QString();
    screen.taxValue = taxPercent > 0 ? formatNumber(false, sale.real("transaction_tax_value")) : QString();
    const double discountValue = sale.real("transaction_discount_value");
    const bool percentage = sale.text("transaction_discount_type") == codes::kDiscountPercentage;
    // The discount price is shown for either discount type once the value is above zero; only the
    // percentage type also shows the percent caption.
    screen.discountPrice = discountValue > 0 ? formatNumber(false, sale.real("transaction_discount_price")) : QString();
    screen.discountInfoVisible = discountValue > 0 && percentage;
    screen.discountInfo =
        screen.discountInfoVisible ? formatNumber(false, discountValue) + QStringLiteral(" %") : QString();
    const double shipping = sale.real("transaction_shipping_cost");
    screen.shippingCost = shipping > 0 ? formatNumber(false, shipping) : QString();
    screen.grandTotal = formatNumber(false, sale.real("transaction_total"));
    screen.customerCaption =
        QStringLiteral("Customer : ") + sale.text("transaction_customer_realname") + QStringLiteral(" ");
    // The five address lines come from transaction_shipping_address1 to
    // transaction_shipping_address5, in that order.
    for (int i = 0; i < 5; ++i)
        screen.addressLines[size_t(i)] = sale.text(QStringLiteral("transaction_shipping_address%1").arg(i + 1));

    MenuState& m = screen.menu;
    // Any status other than paid enables the editing entries, with discount and receipt following
    // the cashier's rights; a paid sale disables every editing entry and keeps only the receipt.
    if (sale.text("transaction_status") != codes::kStatusOk) {
        m.discount = login.rightsChangeDiscount;
        m.receipt = login.printBeforeSaveEnable;
        m.customerPick = m.customerClear = m.productPick = m.tax = m.shippingCost = true;
    } else {
        m.customerPick = m.customerClear = m.productPick = m.tax = m.shippingCost = m.discount = false;
        m.receipt = true;
    }
    screen.caption = QStringLiteral("ZEMA - ") + login.workerRealname;
}

void showSelectionAndButtons(SaleScreen& screen, SessionState& state) {
    screen.highlightCode.clear();
    const CartListRow* selected = nullptr;
    // The selection is matched by cart uxid rather than by position, so it survives lines being
    // added or reordered.
    if (!state.cartUxidSelected.isEmpty()) {
        for (const CartListRow& r : screen.rows)
            if (r.cartUxid == state.cartUxidSelected) {
                selected = &r;
                break;
            }
    }
    if (selected) {
        screen.highlightCode = selected->code;
    } else if (screen.rows.empty()) {
        state.cartUxidSelected.clear();
    } else {
        screen.highlightCode = screen.rows.back().code;
        state.cartUxidSelected = screen.rows.back().cartUxid;
    }

    // Paid wins over empty: a paid sale shows "TUTUP" even with no rows.
    if (state.openSalePaid()) {
        screen.cancelCaption = QStringLiteral("TUTUP");
        screen.payEnabled = screen.saveDraftEnabled = false;
    } else if (screen.rows.empty()) {
        screen.cancelCaption = QStringLiteral("REFRESH");
        screen.payEnabled = screen.saveDraftEnabled = false;
    } else {
        screen.cancelCaption = QStringLiteral("BATALKAN");
        screen.payEnabled = screen.saveDraftEnabled = true;
    }

    screen.dateText = dayText() + u'/' + monthText() + u'/' + yearText();
}

} // namespace zema
