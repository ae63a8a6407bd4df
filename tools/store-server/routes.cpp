/*
 * Registers the store server's HTTP endpoints on an httplib server and turns each request into a
 * JSON reply. Most POST endpoints are added through post(), which wraps the handler in handle().
 * handle() first consults a test fault for the endpoint when faults are allowed, then runs the
 * handler and serialises its object, and turns any thrown exception into a 500 HTML page. Logins
 * pass through the shared LoginThrottle before the password is tried. The upload endpoint streams
 * its multipart body to a temporary file beside the database before the importer sees it.
 */
#include "routes.h"

#include "store.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <chrono>
#include <cstdio>
#include <thread>

namespace store {

namespace {

// What a refused upload reads of its body at most.
constexpr size_t kDrainBytes = 256 * 1024;

// With a charset the library leaves the body uncompressed: brotli on a 1,000-record page costs
// more than a second of server time.
const char* const kJsonType = "application/json; charset=utf-8";

std::string jsonBody(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

const std::string kErrorPage =
    "<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head>"
    "<body><h1>Internal Server Error</h1><p>The server could not complete the request.</p></body></html>";

// An absent parameter comes back from httplib as an empty string, so callers see an empty QString
// rather than an error.
QString param(const httplib::Request& req, const std::string& name) {
    return QString::fromStdString(req.get_param_value(name.c_str()));
}
QJsonObject invalidToken() { return {{"status", "ERROR"}, {"message", "Token tidak valid"}}; }

} // namespace

Routes::Routes(Store& store, int pageSize) : store_(store), pageSize_(pageSize) {}

void Routes::install(httplib::Server& svr) {
    // Order matters: the throttle is asked first, a wrong password is recorded against both user
    // and address, and success is reported for the user alone.
    post(svr, "account/account_login/", [this](const httplib::Request& req) {
        const QString user = param(req, "username");
        const QString address = QString::fromStdString(req.remote_addr);
        // Guesses are answered without trying the password while the user or address waits.
        if (const qint64 wait = throttle_.waitSeconds(user, address, LoginThrottle::Clock::now()); wait > 0)
            return QJsonObject{
                {"status", "FAILED"},
                {"message", QStringLiteral("Terlalu banyak percobaan login, coba lagi dalam %1 detik").arg(wait)}};
        const auto token = store_.login(user, param(req, "password"));
        if (!token) {
            throttle_.failed(user, address, LoginThrottle::Clock::now());
            return QJsonObject{{"status", "FAILED"}, {"message", "Username atau password salah"}};
        }
        throttle_.succeeded(user);
        return QJsonObject{{"status", "OK"}, {"token", *token}};
    });
    post(svr, "account/account_detail/", [this](const httplib::Request& req) {
        const auto detail = store_.loginDetail(param(req, "token"));
        if (!detail) return QJsonObject{{"status", "ERROR"}, {"message", "Sesi login sudah berakhir"}};
        // The version number here is the same 10 that the update page advertises.
        return QJsonObject{{"status", "OK"}, {"login_detail", *detail}, {"software_version", 10}};
    });
    // Each pair is an endpoint name and a table. "pack" gives master/pack_download/, which reads
    // the parameter pack_id from table_pack and answers with pack_array.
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
                 // The cursor is trimmed before parsing, so " 15 " reads as 15. An empty or
                 // non-numeric value fails the parse and gets FAILED rather than a page.
                 const qint64 after = param(req, (k + QStringLiteral("_id")).toStdString()).trimmed().toLongLong(&ok);
                 if (!ok) return QJsonObject{{"status", "FAILED"}, {"message", "Posisi halaman tidak valid"}};
                 QJsonObject reply{{"status", "OK"}, {k + QStringLiteral("_array"), store_.page(t, after, pageSize_)}};
                 // Only the product download carries the data version, which a client can later
                 // send to check_data_update.
                 if (k == QStringLiteral("product")) reply.insert("update_timestamp", store_.dataVersion());
                 return reply;
             });
    }
    post(svr, "master/check_data_update/", [this](const httplib::Request& req) {
        if (!store_.tokenValid(param(req, "token"))) return invalidToken();
        const store::CheckResult r = store_.changesSince(param(req, "update_timestamp"));
        // When the store cannot give a delta, the client is told to download everything again. The
        // arrays are sent only in the OK case.
        if (r.needDownload) return QJsonObject{{"status", "NEED_DOWNLOAD"}, {"update_timestamp", r.version}};
        return QJsonObject{{"status", "OK"},
                           {"update_timestamp", r.version},
                           {"product_array", r.products},
                           {"customer_array", r.customers}};
    });
    // The token is checked before the body is read, and the file goes to disk as it comes.
    svr.Post("/zema_pc/lite/db_upload/", [this](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader& content) {
        const QString ep = QStringLiteral("lite/db_upload/");
        // The temporary file is placed in the directory of the store's database, and
        // QTemporaryFile deletes it when this handler returns, after the import.
        QTemporaryFile file(QFileInfo(store_.path()).absolutePath() + QStringLiteral("/upload-XXXXXX.db"));
        // The body is read before handle() runs. Any fault for this endpoint therefore takes
        // effect only after the upload has been consumed.
        const QJsonObject refused = receiveUpload(req, content, file);
        // A fault answers once the body is in, as a server that read it would.
        handle(res, ep, [&] {
            if (!refused.isEmpty()) return refused;
            const store::UploadResult r = store_.importLedgerFile(param(req, "token"), file.fileName());
            // Three outcomes: accepted gives OK, refused gives ERROR, and anything else gives
            // FAILED. The store's message is passed through in each case.
            return QJsonObject{{"status", r.accepted ? "OK" : r.refused ? "ERROR" : "FAILED"}, {"message", r.message}};
        });
    });
    // This route is not wrapped by handle(), so a fault here can change the answer but an
    // exception gets no 500 page.
    svr.Get("/zema_pc/info/check_inet/", [this](const httplib::Request&, httplib::Response& res) {
        if (faultsAllowed_ && applyFault("info/check_inet/", res)) return;
        res.set_content("OK", "text/plain");
    });
    svr.Get("/zema_pc/info/update/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Pembaruan ZEMA</title></head>"
                        "<body><h1>Pembaruan ZEMA</h1><p>Versi terbaru: 10. Hubungi admin toko untuk "
                        "memasang pembaruan.</p></body></html>",
                        "text/html; charset=utf-8");
    });
}

// The fault's kind picks the effect. "delay" sleeps arg milliseconds and lets the request go on.
// "status" is stored for the caller when it gave a place for it. "http500" and "malformed" write
// fixed bodies. Any other kind sends arg itself as the JSON body.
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
        // A truncated JSON body, sent with the status left as it is, for testing client parse
        // errors.
        res.set_content("{\"status\": \"OK\", \"token\": \"abc", kJsonType);
    } else {
        res.set_content(fault->arg.toStdString(), kJsonType);
    }
    return true;
}

void Routes::post(httplib::Server& svr, const std::string& endpoint, Handler handler) {
    const QString ep = QString::fromStdString(endpoint);
    // Every endpoint is registered under "/zema_pc/", while faults are keyed by the shorter
    // endpoint name in ep.
    svr.Post("/zema_pc/" + endpoint, [this, ep, handler](const httplib::Request& req, httplib::Response& res) {
        handle(res, ep, [&] { return handler(req); });
    });
}

void Routes::handle(httplib::Response& res, const QString& endpoint, const std::function<QJsonObject()>& answer) {
    try {
        QString statusOverride;
        // A fault that answers stops here, before the handler runs. A faulted login therefore
        // never reaches the throttle or the store.
        if (faultsAllowed_ && applyFault(endpoint, res, &statusOverride)) return;
        QJsonObject reply = answer();
        // A stored status fault overwrites whatever status the handler chose, while keeping the
        // rest of its reply.
        if (!statusOverride.isNull()) reply.insert("status", statusOverride);
        res.status = 200;
        res.set_content(jsonBody(reply), kJsonType);
    } catch (const std::exception& e) {
        // The endpoint name and the exception text go to stderr, and the client gets only the
        // generic page.
        std::fprintf(stderr, "%s: %s\n", endpoint.toLocal8Bit().constData(), e.what());
        res.status = 500;
        res.set_content(kErrorPage, "text/html");
    }
}

// The checks run in order: token, then multipart, then opening the file. The first one that fails
// decides the refusal message.
QJsonObject Routes::receiveUpload(const httplib::Request& req, const httplib::ContentReader& content,
                                  QTemporaryFile& file) {
    // Read a little of a refused body, so the answer is not lost to a reset of unread data; the
    // rest of a large body is never read.
    auto drainAndRefuse = [&](const QString& message) {
        size_t drained = 0;
        // Returning false stops httplib's reader. With 100 KiB chunks, the totals 100 and 200 KiB
        // continue, and 300 KiB reaches the limit and stops.
        auto drain = [&](const char*, size_t n) { return (drained += n) < kDrainBytes; };
        // A multipart body needs a part-header callback too. It accepts every part so that only
        // the byte count ends the drain.
        if (req.is_multipart_form_data()) content([](const httplib::MultipartFormData&) { return true; }, drain);
        else content(drain);
        return QJsonObject{{"status", "FAILED"}, {"message", message}};
    };
    if (!store_.tokenValid(param(req, "token"))) return drainAndRefuse(QStringLiteral("Token tidak valid"));
    if (!req.is_multipart_form_data()) return drainAndRefuse(QStringLiteral("File tidak ditemukan"));
    if (!file.open()) return drainAndRefuse(QStringLiteral("Gagal menyimpan file"));
    bool inUpload = false, found = false, written = true;
    const bool read = content(
        [&](const httplib::MultipartFormData& part) {
            // Only the first part named "upload" is written. Later parts with that name, and all
            // other parts, are read and dropped.
            inUpload = part.name == "upload" && !found;
            found = found || inUpload;
            return true;
        },
        [&](const char* data, size_t n) {
            if (!inUpload) return true;
            // A short write returns false, which also stops the reader. read is then false, but
            // the write failure is reported first.
            written = file.write(data, qint64(n)) == qint64(n);
            return written;
        });
    if (!written || !file.flush()) return QJsonObject{{"status", "FAILED"}, {"message", "Gagal menyimpan file"}};
    if (!read) return QJsonObject{{"status", "FAILED"}, {"message", "Upload tidak lengkap"}};
    if (!found) return QJsonObject{{"status", "FAILED"}, {"message", "File tidak ditemukan"}};
    // Closing keeps the file on disk under its name for importLedgerFile. The empty object tells
    // the caller nothing was refused.
    file.close();
    return {};
}

} // namespace store
