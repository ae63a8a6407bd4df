/*
 * Turns a sale and its cart rows into fixed-width receipt lines, then into spool bytes. The
 * fromRow functions copy each value by column name. receiptLines stacks the header taken from the
 * login record, the sale's details, one block per product, the sums and the footer, and builds
 * every line with the padding helpers. spoolBytes converts the finished lines to the printer's
 * code page and ends each one with CR LF. Widths are counted with textLength, and no helper ever
 * cuts a line that is longer than the width.
 */
#include "receipt_layout.h"

#include "common/helpers.h"
#include "common/sale_codes.h"
#include "storage/catalogue.h"

namespace zema {

QString spaces(int n) { return n > 0 ? QString(n, u' ') : QString(); }
QString dots(int n) { return n > 0 ? QString(n, u'.') : QString(); }
QString equalSigns(int n) { return n > 0 ? QString(n, u'=') : QString(); }

QString centerText(const QString& text, int width) {
    // room is negative when the text is wider than the line, and then there is no margin. Example:
    // width 32 and a text of 9 characters give room 23, a margin of 11 and a line of 20
    // characters.
    const int room = width - textLength(text);
    // floor, also for an odd room
    return spaces(room >= 0 ? room / 2 : 0) + text;
}

QString padRight(const QString& text, int width) { return text + spaces(width - textLength(text)); }

QString spreadText(const QString& left, const QString& right, int width) {
    // Example: "ID" and "A12" at width 10 give 10 - 2 - 3 = 5 spaces, so "ID     A12". A negative
    // count adds no filler, because spaces returns an empty string for it.
    return left + spaces(width - textLength(left) - textLength(right)) + right;
}

QString spreadTextDotted(const QString& left, const QString& right, int width) {
    return left + dots(width - textLength(left) - textLength(right)) + right;
}

ReceiptSale ReceiptSale::fromRow(const Row& r) {
    ReceiptSale s;
    s.uxid = r.text("transaction_uxid");
    s.customerName = r.text("transaction_customer_realname");
    s.day = r.text("transaction_day");
    s.month = r.text("transaction_month");
    s.year = r.text("transaction_year");
    s.value = r.real("transaction_value");
    s.taxPercent = r.real("transaction_tax_percent");
    s.taxValue = r.real("transaction_tax_value");
    s.discountType = r.text("transaction_discount_type");
    s.discountValue = r.real("transaction_discount_value");
    s.discountPrice = r.real("transaction_discount_price");
    s.shippingCost = r.real("transaction_shipping_cost");
    s.total = r.real("transaction_total");
    s.cashPay = r.real("transaction_cash_pay");
    s.cashChange = r.real("transaction_cash_change");
    return s;
}

ReceiptLine ReceiptLine::fromRow(const Row& r) {
    ReceiptLine l;
    l.productName = r.text("cart_product_name");
    l.productUnit = r.text("cart_product_unit");
    l.salePrice = r.real("cart_product_sale_price");
    l.amount = r.real("cart_amount");
    l.discountType = r.text("cart_discount_type");
    l.discountValue = r.real("cart_discount_value");
    l.saleTotal = r.real("cart_sale_total");
    return l;
}

namespace {
QString money(double v) { return formatNumber(false, v); }
QString quantity(double v) { return formatQuantity(v); }
} // namespace

QStringList receiptHeaderLines(const LoginRecord& login, int w) {
    QStringList out;
    // An empty first header line falls back to the store name, while later empty lines are
    // dropped, so the header always has at least one text line.
    QString first = login.receiptHeader[0];
    if (first.isEmpty()) first = login.storeName;
    out << centerText(first, w);
    for (size_t i = 1; i < login.receiptHeader.size(); ++i) {
        const QString& h = login.receiptHeader[i];
        if (!h.isEmpty()) out << centerText(h, w);
    }
    out << equalSigns(w);
    return out;
}

QStringList receiptLines(const LoginRecord& login, const ReceiptSale& sale, const std::vector<ReceiptLine>& lines,
                         int w, const QString& printedAt) {
    QStringList out = receiptHeaderLines(login, w);

    if (!printedAt.isEmpty()) out << centerText(QStringLiteral("SALINAN"), w);
    out << spreadText(QStringLiteral("ID"), sale.uxid, w);
    out << spreadText(QStringLiteral("Tanggal"), sale.day + u'/' + sale.month + u'/' + sale.year, w);
    if (!printedAt.isEmpty()) out << spreadText(QStringLiteral("Dicetak"), printedAt, w);
    if (!sale.customerName.isEmpty()) out << spreadText(QStringLiteral("Customer"), sale.customerName, w);
    out << spreadText(QStringLiteral("Kasir"), login.workerRealname, w);
    out << equalSigns(w);

    int count = 0;
    double quantitySum = 0;
    for (const ReceiptLine& l : lines) {
        ++count;
        quantitySum += l.amount;
        out << padRight(l.productName, w);
        // An amount below half a Rupiah (a scale label's hair) prints as none.
        if (l.discountValue > 0 && (l.discountType == codes::kDiscountPercentage || shownWhole(l.discountValue) > 0))
            out << padRight(QStringLiteral("Diskon ") + money(l.discountValue) +
                                (l.discountType == codes::kDiscountPercentage ? QStringLiteral(" %") : QString()),
                            w);
        // Quantity, unit and unit price go on the left and the line total on the right, with dots
        // between them; saleTotal is printed as stored, not worked out from amount times price.
        out << spreadTextDotted(quantity(l.amount) + u' ' + l.productUnit + QStringLiteral(" X ") + money(l.salePrice),
                                money(l.saleTotal), w);
    }

    out << equalSigns(w);
    // PRODUK counts the cart lines; ITEM is the sum of their amounts.
    out << spreadText(QStringLiteral("PRODUK"), money(count), w);
    out << spreadText(QStringLiteral("ITEM"), quantity(quantitySum), w);
    // SUB TOTAL appears only when something stands between it and the grand total: tax, a discount
    // or shipping.
    if (sale.taxPercent > 0 || sale.discountValue > 0 || sale.shippingCost > 0)
        out << spreadTextDotted(QStringLiteral("SUB TOTAL"), money(sale.value), w);
    if (sale.taxPercent > 0)
        out << spreadText(QStringLiteral("PAJAK ") + money(sale.taxPercent) + QStringLiteral(" %"),
                          money(sale.taxValue), w);
    if (sale.discountValue > 0) {
        // A percentage discount shows its rate on the left, and any other type shows only the
        // label; the right side always shows discountPrice.
        const QString left = sale.discountType == codes::kDiscountPercentage
                                 ? QStringLiteral("DISKON ") + money(sale.discountValue) + QStringLiteral(" %")
                                 : QStringLiteral("DISKON ");
        out << spreadText(left, money(sale.discountPrice), w);
    }
    if (sale.shippingCost > 0) out << spreadText(QStringLiteral("PENGIRIMAN "), money(sale.shippingCost), w);
    out << equalSigns(w);
    out << spreadText(QStringLiteral("GRAND TOTAL "), money(sale.total), w);
    // The change lines appear only when cash was recorded. A negative change is printed with its
    // sign removed under the shortfall label, so a change of -10 shows as 10.
    if (sale.cashPay > 0) {
        out << spreadText(QStringLiteral("TUNAI "), money(sale.cashPay), w);
        // The change of the figures as printed, so the receipt adds up (the stored change is exact).
        const double change = changeAsShown(sale.cashPay, sale.total);
        if (change >= 0) out << spreadText(QStringLiteral("KEMBALI "), money(change), w);
        else out << spreadText(QStringLiteral("KEKURANGAN PEMBAYARAN "), money(change * -1), w);
    }
    out << equalSigns(w);

    for (const QString& f : login.receiptFooter)
        if (!f.isEmpty()) out << centerText(f, w);
    for (int i = 0; i < 3; ++i)
        out << spaces(w);
    return out;
}

QByteArray spoolBytes(const QStringList& lines) {
    QByteArray out;
    for (const QString& line : lines) {
        // Every line ends with CR LF, the last one included, so the trailing blank lines still
        // feed the paper.
        out += codePageBytes(line);
        out += "\r\n";
    }
    return out;
}

} // namespace zema
