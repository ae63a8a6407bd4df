/*
 * Posts the held token and update_timestamp to the change check endpoint and acts on the reply's
 * status. On "OK", storeChanges writes products and customers and marks pack, discount and level
 * kinds pending in the DownloadPass. On "NEED_DOWNLOAD", the version becomes "0" and
 * downloadNeeded is emitted. Once a reply is in hand, the pass is started whatever the status, so
 * kinds marked here are fetched afterwards. ServiceState is shared with the pass and reread from
 * settings first.
 */
#include "change_check.h"

#include "download_pass.h"
#include "master_save.h"
#include "service_state.h"

#include "common/json_read.h"
#include "common/logging.h"
#include "common/sale_codes.h"
#include "storage/db.h"
#include "storage/dbfiles.h"

#include <stdexcept>

namespace zema {

ChangeCheck::ChangeCheck(ServiceState& state, DownloadPass& pass, QObject* parent)
    : QObject(parent), state_(state), pass_(pass) {}

ChangeCheck::Outcome ChangeCheck::checkDataUpdate() {
    state_.settingsRead();
    if (state_.edtLoginToken.size() < 6) return Outcome::NotSent;
    if (!serverReachable()) return Outcome::NotSent;
    // Version "0" stands for a complete download still due, so no change check is sent until it
    // has been replaced.
    if (state_.edtUpdateTimestamp == QStringLiteral("0") || client_.isBusy()) return Outcome::NotSent;

    const ServerReply reply = client_.post({{QStringLiteral("token"), state_.edtLoginToken},
                                            {QStringLiteral("update_timestamp"), state_.edtUpdateTimestamp}});
    Outcome outcome = Outcome::Other;
    try {
        // An unreadable reply gives an empty status, which matches neither branch and leaves
        // Outcome::Other.
        const QString status = reply.readable() ? reply.status() : QString();
        if (status == QStringLiteral("OK")) {
            outcome = storeChanges(reply);
        } else if (status == QStringLiteral("NEED_DOWNLOAD")) {
            state_.edtUpdateTimestamp = QStringLiteral("0");
            state_.settingsWrite();
            outcome = Outcome::NeedDownload;
            emit downloadNeeded();
        }
    } catch (const std::exception& e) {
        qCWarning(lcSync, "change check reply not stored completely: %s", e.what());
        outcome = Outcome::Other;
    }
    // Also runs after a storing error, so kinds marked pending before the failure are still paged.
    pass_.databaseDownloadUpdate();
    return outcome;
}

ChangeCheck::Outcome ChangeCheck::storeChanges(const ServerReply& reply) {
    const auto products = reply.array(QStringLiteral("product_array"));
    const auto customers = reply.array(QStringLiteral("customer_array"));
    if (!products || !customers) return Outcome::Other;

    state_.edtUpdateTimestamp = reply.text(QStringLiteral("update_timestamp"));
    state_.settingsWrite();

    std::optional<Database> db;
    // Without data.db nothing is written, but both loops still run, so the pending flags follow
    // the reply anyway.
    if (databaseFileExists(kDataDb)) db.emplace(kDataDb);
    std::optional<Transaction> tx;
    if (db) tx.emplace(*db);
    auto commitSaved = [&] {
        if (tx) tx->commit();
    };
    try {
        std::optional<MasterWriter> productWriter;
        if (db) productWriter.emplace(*db, MasterKind::Product);
        for (const QJsonValue& v : *products) {
            if (!v.isObject()) throw std::runtime_error("Invalid record in product_array");
            const QJsonObject item = v.toObject();
            if (productWriter) productWriter->save(item);
            // A package product, or a positive discount or price-level field, marks that kind's
            // table to be emptied and paged again by the pass.
            if (jsonText(item, QStringLiteral("product_type")) == codes::kProductPack)
                pass_.setPending(MasterKind::Pack, true);
            if (jsonInteger(item, QStringLiteral("product_discount_cart_item")) > 0)
                pass_.setPending(MasterKind::Discount, true);
            if (jsonInteger(item, QStringLiteral("product_price_level_item")) > 0)
                pass_.setPending(MasterKind::Level, true);
        }
        std::optional<MasterWriter> customerWriter;
        if (db) customerWriter.emplace(*db, MasterKind::Customer);
        for (const QJsonValue& v : *customers) {
            if (!v.isObject()) throw std::runtime_error("Invalid record in customer_array");
            if (customerWriter) customerWriter->save(v.toObject());
        }
    } catch (...) {
        // What was saved before the failure stays saved; the version is already the new one.
        try {
            // A failing commit is swallowed here so that the exception rethrown below is the
            // original one.
            commitSaved();
        } catch (...) {
        }
        throw;
    }
    commitSaved();
    return Outcome::Ok;
}

} // namespace zema
