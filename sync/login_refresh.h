#pragma once
// The account-detail exchange without a window: fetching the login record with a token and
// storing it, as the login dialog does right after a login and as the service program does
// every minute.
#include "server_client.h"

#include <QObject>

namespace zema {

struct ServiceState;

class LoginRefresh : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        NotSent, // no reachability, no token or the client was busy: nothing asked, nothing stored
        Ok,      // the record was stored
        Error,   // the server no longer accepts the token: token and record emptied
        Other,   // another status or an unreadable reply: nothing stored
    };
    Q_ENUM(Outcome)

    // timeoutMs: 60 s for the login dialog; the service program uses kServiceDetailTimeoutMs.
    explicit LoginRefresh(int timeoutMs = kRequestTimeoutMs, QObject* parent = nullptr);

    // After a login (cashier program): on "OK" the record goes to login_detail (scrambled), its
    // till_number (when it has one) to till_number, and update_timestamp becomes "0", so the
    // complete download follows; on "ERROR" token and
    // login_detail are emptied in the settings. A transfer failure throws TransferError.
    Outcome fetchForLogin(const QString& token);

    // The service program's refresh (getLoginDetail): reads the settings into `state`, then asks
    // with the token in memory.
    //  "OK": record into memory and login_detail, its till_number (when it has one) to
    //        till_number, the reply's software_version (0 when missing) to software_version;
    //        emits refreshed(on_change was "1").
    //  "ERROR": token and login_detail emptied in the settings and in memory; emits revoked()
    //        (the caller sends "LOGIN" to the cashier program).
    // Never stores a token, never writes update_timestamp. A transfer failure throws
    // TransferError (the caller decides whether it reaches the top-level handler).
    Outcome refresh(ServiceState& state);

    // The record's JSON text from the last "OK" (printable ASCII, as stored).
    const QString& record() const { return record_; }
    ServerClient& client() { return client_; }

signals:
    void refreshed(bool uploadDue);
    void revoked();

private:
    Outcome readRecord(const ServerReply& reply);
    ServerClient client_;
    QString record_;
    QString till_; // the record's till number, empty when it has none
};

} // namespace zema
