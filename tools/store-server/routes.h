#pragma once
// The endpoints of the store server: form and multipart requests in, JSON replies out.
#include "login_throttle.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryFile>
#include <functional>
#include <httplib.h>
#include <string>

namespace store {

class Store;

class Routes {
public:
    Routes(Store& store, int pageSize);
    // Adds every endpoint under "/zema_pc/" to the server.
    void install(httplib::Server& svr);
    // Test faults are looked up only when the server was started to allow them.
    void allowFaults(bool allowed) { faultsAllowed_ = allowed; }

private:
    using Handler = std::function<QJsonObject(const httplib::Request&)>;
    // True when the fault answered the request itself; a "status" fault is applied afterwards.
    bool applyFault(const QString& endpoint, httplib::Response& res, QString* statusOverride = nullptr);
    void post(httplib::Server& svr, const std::string& endpoint, Handler handler);
    // The answer as JSON, or the fault set for the endpoint; a failure answers 500.
    void handle(httplib::Response& res, const QString& endpoint, const std::function<QJsonObject()>& answer);
    // Writes the upload's file part to `file` once the token is known good; the refusal, or an
    // empty object when the file is in.
    QJsonObject receiveUpload(const httplib::Request& req, const httplib::ContentReader& content, QTemporaryFile& file);

    Store& store_;
    int pageSize_;
    LoginThrottle throttle_;
    bool faultsAllowed_ = false;
};

} // namespace store
