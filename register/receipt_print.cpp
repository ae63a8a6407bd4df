/*
 * Builds the open sale's receipt from data.db: the sale's row and its TRS cart lines in the order
 * they were inserted. It lays them out at the width set in the settings, writes the lines to a
 * spool file, then sends that file raw to the printer. A copy carries the clock time it was
 * printed; an original carries an empty time.
 */
#include "receipt_print.h"

#include "devices/raw_print.h"
#include "devices/receipt_layout.h"

#include "common/helpers.h"
#include "common/login_record.h"
#include "session_state.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"

namespace zema {

QString receiptSpoolPath() { return spoolFolder() + QStringLiteral("print_struk.txt"); }

std::optional<QStringList> receiptLinesOf(const SessionState& state, int width, ReceiptKind kind) {
    if (!databaseFileExists(kDataDb) || !state.loggedIn()) return std::nullopt;
    const LoginRecord login = state.login();
    Database db(kDataDb);
    const std::optional<Row> row = newestSale(db, state.transactionUxidOpen);
    // If no row is found for the open sale's uxid, there is nothing to print and the caller gets
    // no lines.
    if (!row) return std::nullopt;
    const ReceiptSale sale = ReceiptSale::fromRow(*row);

    std::vector<ReceiptLine> lines;
    Statement cart = db.prepare(QStringLiteral(
        "SELECT * FROM table_cart WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ? ORDER BY cart_id ASC"));
    cart.bindText(1, state.transactionUxidOpen);
    while (cart.step())
        lines.push_back(ReceiptLine::fromRow(Row(tables::cart(), cart)));
    // The cart statement is finished and the connection closed before layout starts, so
    // receiptLines works only on rows already read.
    cart.finalize();
    db.close();
    const QString printedAt =
        kind == ReceiptKind::Copy ? localNow().toString(QStringLiteral("dd/MM/yyyy hh:mm")) : QString();
    return receiptLines(login, sale, lines, width, printedAt);
}

bool receiptPrint(const SessionState& state, ReceiptKind kind) {
    const Settings settings;
    const int width = settings.integer(key::receiptMaxLine);
    const bool autoCut = settings.boolean(key::autoCut);
    const std::optional<QStringList> lines = receiptLinesOf(state, width, kind);
    if (!lines) return false;

    const QString path = receiptSpoolPath();
    writeSpoolFile(path, *lines);
    // The spool file is written in both cases; auto_cut only decides which print call sends it.
    if (autoCut) printRawFileWithDriverPage(path);
    else printRawFile(path);
    return true;
}

} // namespace zema
