#pragma once
// The login record the server returns for the signed-in cashier, read in one place into a typed
// value. Keys are read by the reply reading rules (json_read.h): a missing key is empty or 0, and a
// flag is on only when its text is exactly "1". Never log it.
#include <QJsonObject>
#include <QString>
#include <array>

namespace zema {

struct LoginRecord {
    QString workerType;                   // login_worker_type
    QString workerUxid;                   // login_worker_uxid
    QString workerRealname;               // login_worker_realname
    bool taxEnable = false;               // login_tax_enable
    double taxPercent = 0;                // login_tax_percent
    bool rightsChangeDiscount = false;    // login_rights_change_discount
    bool rightsChangePrice = false;       // login_rights_change_price
    bool rightsOpenPriceLevel = false;    // login_rights_open_price_level
    bool printBeforeSaveEnable = false;   // login_print_before_save_enable
    QString storeName;                    // login_store_name
    std::array<QString, 4> receiptHeader; // login_receipt_header1..4
    std::array<QString, 4> receiptFooter; // login_receipt_footer1..4
    QString cashboxDefault;               // login_cashbox_default

    static LoginRecord fromJson(const QJsonObject& record);
    // The record's JSON text as kept in edtLoginDetail; throws JsonError when it is not an object.
    static LoginRecord parse(const QString& text);
};

} // namespace zema
