/*
 * Lays out one cashier's day close as receipt-width lines and prints them: dayClosePrintRaw reads
 * the width and auto_cut from settings, writes dayCloseLines to the spool file and prints that
 * file raw.
 */
#include "day_close.h"

#include "raw_print.h"
#include "receipt_layout.h"

#include "common/helpers.h"
#include "storage/settings.h"

namespace zema {

namespace {
QString money(double v) { return formatNumber(false, v); }
} // namespace

QStringList dayCloseLines(const DayClose& c, int w) {
    QStringList out;
    out << centerText(c.storeName, w);
    out << centerText(QStringLiteral("LAPORAN HARIAN"), w);
    out << equalSigns(w);
    out << spreadText(QStringLiteral("Tanggal"), c.date, w);
    out << spreadText(QStringLiteral("Kasir"), c.cashier, w);
    out << equalSigns(w);
    out << spreadText(QStringLiteral("TRANSAKSI LUNAS"), money(c.paidSales), w);
    out << spreadTextDotted(QStringLiteral("UANG MASUK"), money(c.moneyIn), w);
    out << spreadTextDotted(QStringLiteral("UANG KELUAR"), money(c.moneyOut), w);
    out << equalSigns(w);
    out << spreadText(QStringLiteral("PENDAPATAN "), money(c.moneyIn - c.moneyOut), w);
    out << equalSigns(w);
    if (c.cash) {
        // A float of 200000, money in of 500000 and money out of 120000 give 580000 expected; a
        // count of 575000 then shows SELISIH as -5000, and an empty count prints "-" in both rows.
        const double expected = c.cash->openingFloat + c.moneyIn - c.moneyOut;
        const std::optional<double> counted = c.cash->counted;
        out << spreadTextDotted(QStringLiteral("MODAL AWAL"), money(c.cash->openingFloat), w);
        out << spreadTextDotted(QStringLiteral("KAS SEHARUSNYA"), money(expected), w);
        out << spreadTextDotted(QStringLiteral("KAS DIHITUNG"), counted ? money(*counted) : QStringLiteral("-"), w);
        out << spreadTextDotted(QStringLiteral("SELISIH"), counted ? money(*counted - expected) : QStringLiteral("-"),
                                w);
        out << equalSigns(w);
    }
    // Unsent sales always get a row; the cash block and the drawer line appear only when set, so
    // the report's length varies.
    out << spreadText(QStringLiteral("BELUM TERKIRIM"), c.unsentSales ? money(*c.unsentSales) : QStringLiteral("-"), w);
    if (c.drawerOpenings) out << QStringLiteral("LACI DIBUKA: ") + money(*c.drawerOpenings);
    out << equalSigns(w);
    // Three blank lines of full width feed the paper, as at a receipt's end.
    for (int i = 0; i < 3; ++i)
        out << spaces(w);
    return out;
}

QString dayCloseSpoolPath() { return spoolFolder() + QStringLiteral("print_laporan.txt"); }

void dayClosePrintRaw(const DayClose& close) {
    const Settings settings;
    const int width = settings.integer(key::receiptMaxLine);
    const bool autoCut = settings.boolean(key::autoCut);
    const QString path = dayCloseSpoolPath();
    writeSpoolFile(path, dayCloseLines(close, width));
    // Only the print route changes with auto_cut; the spool file is the same.
    if (autoCut) printRawFileWithDriverPage(path);
    else printRawFile(path);
}

} // namespace zema
