#pragma once
// The service program's change check: asks the server what changed since the data version it
// holds, stores changed products and customers, marks the kinds to fetch again and starts the
// partial download pass; passes a demand for a complete download on to the cashier program.
#include "server_client.h"

#include <QObject>

namespace zema {

struct ServiceState;
class DownloadPass;

class ChangeCheck : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        NotSent,      // short token, no reachability, version "0" or the client busy: nothing else
        Ok,           // changes stored, version advanced
        NeedDownload, // version "0", downloadNeeded() emitted
        Other,        // another status, an unreadable reply or an error while storing
    };
    Q_ENUM(Outcome)

    ChangeCheck(ServiceState& state, DownloadPass& pass, QObject* parent = nullptr);

    // checkDataUpdate: the settings read first. Every check whose request was answered ends by
    // starting the pass (databaseDownloadUpdate), whatever the answer; a transfer failure is
    // thrown and starts no pass.
    Outcome checkDataUpdate();
    ServerClient& client() { return client_; }

signals:
    // "NEED_DOWNLOAD": update_timestamp is already "0" when this is emitted ("DOWNLOAD").
    void downloadNeeded();

private:
    Outcome storeChanges(const ServerReply& reply);
    ServiceState& state_;
    DownloadPass& pass_;
    ServerClient client_{QStringLiteral("master/check_data_update/")};
};

} // namespace zema
