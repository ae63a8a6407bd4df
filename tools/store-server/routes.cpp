#include "routes.h"

#include "store.h"

#include <QJsonDocument>
#include <chrono>
#include <cstdio>
#include <thread>

namespace store {

namespace {

// With a charset the library leaves the body uncompressed: brotli on a 1,000-record page costs
// more than a second of server time.
const char* const kJsonType = "application/json; charset=utf-8";

std::string jsonBody(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

const std::string kErrorPage =
    "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
    "<body><h1>Internal Server Error</h1><p>The server could not complete the request.</p></body></html>";

QString param(const httplib::Request& req, const std::string& name) {
    return QString::fromStdString(req.get_param_value(name.c_str()));
}
QJsonObject invalidToken() { return {{"status", "ERROR"}, {"message", "Token tidak valid"}}; }

} // namespace

Routes::Routes(Store& store, int pageSize) : store_(store), pageSize_(pageSize) {}

void Routes::install(httplib::Server& svr) {
    post(svr, "account/account_login/", [this](const httplib::Request& req) {
        const auto token = store_.login(param(req, "username"), param(req, "password"));
        if (!token) return QJsonObject{{"status", "FAILED"}, {"message", "Username atau password salah"}};
        return QJsonObject{{"status", "OK"}, {"token", *token}};
    });
    post(svr, "account/account_detail/", [this](const httplib::Request& req) {
        const auto detail = store_.loginDetail(param(req, "token"));
        if (!detail) return QJsonObject{{"status", "ERROR"}, {"message", "Sesi login sudah berakhir"}};
        return QJsonObject{{"status", "OK"}, {"login_detail", *detail}, {"software_version", 10}};
    });
    const std::pair<const char*, const char*> kinds[] = {{"product", "table_product"},
                                                         {"pack", "table_pack"},
                                                         {"discount", "table_discount"},
                                                         {"level", "table_level"},
                                                         {"customer", "table_customer"}};
    for (const auto& [kind, table] : kinds) {
        const QString k = QString::fromLatin1(kind), t = QString::fromLatin1(table);
        post(svr, QStringLiteral("master/%1_download/").arg(k).toStdString(),
             [this, k, t](const httplib::Request& req) {
                 if (!store_.tokenValid(param(req, "token"))) return invalidToken();
                 bool ok = false;
                 const qint64 after = param(req, (k + QStringLiteral("_id")).toStdString()).trimmed().toLongLong(&ok);
                 if (!ok) return QJsonObject{{"status", "FAILED"}, {"message", "Posisi halaman tidak valid"}};
                 QJsonObject reply{{"status", "OK"}, {k + QStringLiteral("_array"), store_.page(t, after, pageSize_)}};
                 if (k == QStringLiteral("product")) reply.insert("update_timestamp", store_.dataVersion());
                 return reply;
             });
    }
    post(svr, "master/check_data_update/", [this](const httplib::Request& req) {
        if (!store_.tokenValid(param(req, "token"))) return invalidToken();
        const store::CheckResult r = store_.changesSince(param(req, "update_timestamp"));
        if (r.needDownload) return QJsonObject{{"status", "NEED_DOWNLOAD"}, {"update_timestamp", r.version}};
        return QJsonObject{{"status", "OK"},
                           {"update_timestamp", r.version},
                           {"product_array", r.products},
                           {"customer_array", r.customers}};
    });
    post(svr, "lite/db_upload/", [this](const httplib::Request& req) {
        if (!req.has_file("upload")) return QJsonObject{{"status", "FAILED"}, {"message", "File tidak ditemukan"}};
        const auto& file = req.get_file_value("upload");
        const store::UploadResult r = store_.importLedger(param(req, "token"), QByteArray::fromStdString(file.content));
        return QJsonObject{{"status", r.accepted ? "OK" : r.refused ? "ERROR" : "FAILED"}, {"message", r.message}};
    });
    svr.Get("/zema_pc/info/check_inet/", [this](const httplib::Request&, httplib::Response& res) {
        if (applyFault("info/check_inet/", res)) return;
        res.set_content("OK", "text/plain");
    });
    svr.Get("/zema_pc/info/update/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pembaruan ZEMA</title></head>"
                        "<body><h1>Pembaruan ZEMA</h1><p>Versi terbaru: 10. Hubungi admin toko untuk "
                        "memasang pembaruan.</p></body></html>",
                        "text/html; charset=utf-8");
    });
}

bool Routes::applyFault(const QString& endpoint, httplib::Response& res, QString* statusOverride) {
    const auto fault = store_.takeFault(endpoint);
    if (!fault) return false;
    if (fault->kind == QStringLiteral("delay")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->arg.toInt()));
        return false;
    }
    if (fault->kind == QStringLiteral("status") && statusOverride) {
        *statusOverride = fault->arg;
        return false;
    }
    if (fault->kind == QStringLiteral("http500")) {
        res.status = 500;
        res.set_content(kErrorPage, "text/html");
    } else if (fault->kind == QStringLiteral("malformed")) {
        res.set_content("{\"status\": \"OK\", \"token\": \"abc", kJsonType);
    } else {
        res.set_content(fault->arg.toStdString(), kJsonType);
    }
    return true;
}

void Routes::post(httplib::Server& svr, const std::string& endpoint, Handler handler) {
    const QString ep = QString::fromStdString(endpoint);
    svr.Post("/zema_pc/" + endpoint, [this, ep, handler](const httplib::Request& req, httplib::Response& res) {
        try {
            QString statusOverride;
            if (applyFault(ep, res, &statusOverride)) return;
            QJsonObject reply = handler(req);
            if (!statusOverride.isNull()) reply.insert("status", statusOverride);
            res.set_content(jsonBody(reply), kJsonType);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", ep.toLocal8Bit().constData(), e.what());
            res.status = 500;
            res.set_content(kErrorPage, "text/html");
        }
    });
}

} // namespace store
