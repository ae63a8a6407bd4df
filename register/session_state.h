#pragma once
// State of the sales window that several windows read: the open sale, the selected line,
// the stored status and the login values. Plain data, so dialogs and tests need no widget.
#include "common/login_record.h"
#include "common/sale_codes.h"

#include <QString>

namespace zema {

struct SessionState {
    QString transactionUxidOpen;
    QString cartUxidSelected;
    QString edtTransactionStatus;
    QString edtLoginToken;
    QString edtLoginDetail;
    QString edtOnUpload = QStringLiteral("0");

    // Every test of whether the open sale is still unpaid compares the stored status with "OK".
    bool openSalePaid() const { return edtTransactionStatus == codes::kStatusOk; }
    bool loggedIn() const { return !edtLoginDetail.isEmpty(); }
    // The login record held in edtLoginDetail; throws JsonError when it is not a JSON object.
    LoginRecord login() const { return LoginRecord::parse(edtLoginDetail); }
};

} // namespace zema
