#pragma once
// The endpoints of the store server: form and multipart requests in, JSON replies out.
#include <QJsonObject>
#include <QString>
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

private:
    using Handler = std::function<QJsonObject(const httplib::Request&)>;
    // True when the fault answered the request itself; a "status" fault is applied afterwards.
    bool applyFault(const QString& endpoint, httplib::Response& res, QString* statusOverride = nullptr);
    void post(httplib::Server& svr, const std::string& endpoint, Handler handler);

    Store& store_;
    int pageSize_;
};

} // namespace store
