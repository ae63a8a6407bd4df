/*
 * Reads the server's login reply into a LoginRecord: parse turns the text into a JSON object and
 * passes it to fromJson, which fills each field from its own key through the json_read helpers.
 */
#include "login_record.h"

#include "json_read.h"

namespace zema {

LoginRecord LoginRecord::fromJson(const QJsonObject& o) {
    LoginRecord r;
    r.workerType = jsonText(o, QStringLiteral("login_worker_type"));
    r.workerUxid = jsonText(o, QStringLiteral("login_worker_uxid"));
    r.workerRealname = jsonText(o, QStringLiteral("login_worker_realname"));
    r.taxEnable = jsonFlag(o, QStringLiteral("login_tax_enable"));
    r.taxPercent = jsonDouble(o, QStringLiteral("login_tax_percent"));
    r.rightsChangeDiscount = jsonFlag(o, QStringLiteral("login_rights_change_discount"));
    r.rightsChangePrice = jsonFlag(o, QStringLiteral("login_rights_change_price"));
    r.rightsOpenPriceLevel = jsonFlag(o, QStringLiteral("login_rights_open_price_level"));
    r.printBeforeSaveEnable = jsonFlag(o, QStringLiteral("login_print_before_save_enable"));
    r.storeName = jsonText(o, QStringLiteral("login_store_name"));
    // The key suffixes run 1 to 4 while the array slots run 0 to 3: at i = 0,
    // login_receipt_header1 goes to receiptHeader[0] and login_receipt_footer1 goes to
    // receiptFooter[0].
    for (int i = 0; i < 4; ++i) {
        r.receiptHeader[size_t(i)] = jsonText(o, QStringLiteral("login_receipt_header%1").arg(i + 1));
        r.receiptFooter[size_t(i)] = jsonText(o, QStringLiteral("login_receipt_footer%1").arg(i + 1));
    }
    r.cashboxDefault = jsonText(o, QStringLiteral("login_cashbox_default"));
    return r;
}

LoginRecord LoginRecord::parse(const QString& text) { return fromJson(parseJsonObject(text)); }

} // namespace zema
