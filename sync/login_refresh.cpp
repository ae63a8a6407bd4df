/*
 * Asks the account-detail endpoint about a token and stores the login record it returns, either
 * for a fresh login (fetchForLogin) or for the service program's periodic pass over a ServiceState
 * (refresh). Both go through readRecord, which sorts the reply into an Outcome and, only on "OK",
 * replaces record_ and till_. The callers then write those values into the settings, with the
 * record scrambled.
 */
#include "login_refresh.h"

#include "service_state.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "storage/settings.h"
#include "storage/till_number.h"

namespace zema {

LoginRefresh::LoginRefresh(int timeoutMs, QObject* parent)
    : QObject(parent), client_(QStringLiteral("account/account_detail/"), timeoutMs) {}

LoginRefresh::Outcome LoginRefresh::readRecord(const ServerReply& reply) {
    // An unreadable reply, or any status other than "OK" or "ERROR", gives Other and leaves
    // record_ and till_ as they were, so record() still holds the last "OK".
    if (!reply.readable()) return Outcome::Other;
    const QString status = reply.status();
    if (status == QStringLiteral("ERROR")) return Outcome::Error;
    if (status != QStringLiteral("OK")) return Outcome::Other;
    const QJsonValue record = reply.object().value(QStringLiteral("login_detail"));
    // Escaped to printable ASCII: the settings scrambler round-trips nothing else.
    record_ = record.isObject() ? asciiJson(record.toObject()) : jsonText(record);
    // A login_detail that is no object is read here as an empty object.
    till_ = tillNumberOf(record.toObject());
    return Outcome::Ok;
}

LoginRefresh::Outcome LoginRefresh::fetchForLogin(const QString& token) {
    if (!serverReachable() || client_.isBusy()) return Outcome::NotSent;
    const Outcome outcome = readRecord(client_.post({{QStringLiteral("token"), token}}));
    if (outcome == Outcome::Ok) {
        std::vector<std::pair<QString, QString>> values{
            {key::loginDetail, record_.isEmpty() ? QString("") : scrambleText(record_)},
            {key::updateTimestamp, QStringLiteral("0")}};
        if (!till_.isEmpty()) values.push_back({key::tillNumber, till_});
        Settings().setMany(values);
    } else if (outcome == Outcome::Error) {
        // Only the settings are cleared; this object keeps no token of its own.
        Settings().setMany({{key::loginDetail, QString("")}, {key::token, QString("")}});
    }
    return outcome;
}

LoginRefresh::Outcome LoginRefresh::refresh(ServiceState& state) {
    // The settings are read before the exchange, so uploadDue reflects on_change as stored now and
    // the token sent is the current one.
    state.settingsRead();
    const bool uploadDue = state.edtOnChange == QStringLiteral("1");
    if (!serverReachable() || client_.isBusy()) return Outcome::NotSent;
    const ServerReply reply = client_.post({{QStringLiteral("token"), state.edtLoginToken}});
    const Outcome outcome = readRecord(reply);
    if (outcome == Outcome::Error) {
        Settings().setMany({{key::token, QString("")}, {key::loginDetail, QString("")}});
        // Memory is cleared along with the settings, so the service's next pass sends no stale
        // token.
        state.edtLoginToken.clear();
        state.edtLoginDetail.clear();
        emit revoked();
    } else if (outcome == Outcome::Ok) {
        // Memory gets the unscrambled text; only the stored copy is scrambled.
        state.edtLoginDetail = record_;
        std::vector<std::pair<QString, QString>> values{
            {key::loginDetail, record_.isEmpty() ? QString("") : scrambleText(record_)},
            {key::softwareVersion, QString::number(reply.integer(QStringLiteral("software_version")))}};
        // The store's number for this till's session; without one the till keeps its own.
        if (!till_.isEmpty()) values.push_back({key::tillNumber, till_});
        Settings().setMany(values);
        emit refreshed(uploadDue);
    }
    return outcome;
}

} // namespace zema
