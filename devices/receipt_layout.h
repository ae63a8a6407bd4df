#pragma once
// Plain-text receipt layout: fixed-width lines, widths counted in characters.
#include "code_page.h"

#include "common/login_record.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zema {

class Row;

QString spaces(int n);     // n spaces; empty for n <= 0
QString dots(int n);       // n full stops
QString equalSigns(int n); // n "="
// Left margin of floor((width - length) / 2); nothing on the right; never cut.
QString centerText(const QString& text, int width);
QString padRight(const QString& text, int width);
// left, filler, right: filled to the width, never cut (a long line simply gets no filler).
QString spreadText(const QString& left, const QString& right, int width);
QString spreadTextDotted(const QString& left, const QString& right, int width);

// The sale columns a receipt shows.
struct ReceiptSale {
    QString uxid;
    QString customerName;
    QString day, month, year;
    double value = 0;
    double taxPercent = 0;
    double taxValue = 0;
    QString discountType;
    double discountValue = 0;
    double discountPrice = 0;
    double shippingCost = 0;
    double total = 0;
    double cashPay = 0;
    double cashChange = 0;

    static ReceiptSale fromRow(const Row& transactionRow);
};

// One product line ("TRS" cart row).
struct ReceiptLine {
    QString productName;
    QString productUnit;
    double salePrice = 0;
    double amount = 0;
    QString discountType;
    double discountValue = 0;
    double saleTotal = 0;

    static ReceiptLine fromRow(const Row& cartRow);
};

// The header lines, made from the login record alone.
QStringList receiptHeaderLines(const LoginRecord& login, int width);
// The whole receipt of a sale: header, sale, product lines, sums, footer and three blank lines.
// A copy (printedAt given, "dd/mm/yyyy hh:mm") says "SALINAN" under the header and when it was
// printed under the date, so a receipt printed again cannot pass for a second sale.
QStringList receiptLines(const LoginRecord& login, const ReceiptSale& sale, const std::vector<ReceiptLine>& lines,
                         int width, const QString& printedAt = QString());

// Spool file bytes: every line in the 8-bit code page (Latin-1; a character it cannot hold
// becomes one "?"), each followed by CR LF, the last one included.
QByteArray spoolBytes(const QStringList& lines);

} // namespace zema
