#pragma once
// What the service program holds in memory between its timers: the login, the data version,
// the pending-ledger flag and the pass-allowed flag. Plain data with the settings access of the
// service program, so every step can be run and checked without a window.
#include <QString>

namespace zema {

struct ServiceState {
    QString edtLoginToken;
    QString edtLoginDetail;
    QString edtUpdateTimestamp = QStringLiteral("0");
    QString edtOnChange = QStringLiteral("0");
    // On after each change check that sent its request; off when the program closes. The
    // partial download pass pages only while it is on.
    bool passAllowed = false;

    // Reads token, login_detail, update_timestamp and on_change from ZEMA.ini. An empty stored
    // token or record leaves the copy in memory as it was.
    void settingsRead();
    // update_timestamp <- edtUpdateTimestamp.
    void settingsWrite() const;
    static void settingsOnUpload(const QString& value);
    static void settingsOnChange(const QString& value);
};

} // namespace zema
