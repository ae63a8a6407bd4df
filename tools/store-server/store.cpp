#include "store.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/json_read.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace store {

using zema::ColType;
using zema::Database;
using zema::Statement;
using zema::Table;
using zema::Transaction;

namespace {

constexpr int kIterations = 60000;

const Table& catalogueTable(const QString& name) {
    for (const Table* t : zema::tables::all())
        if (t->name == name) return *t;
    throw std::invalid_argument("unknown table " + name.toStdString());
}

QString uxidColumnOf(const Table& t) {
    QString prefix = t.idColumn;
    prefix.chop(2); // "product_id" -> "product_"
    return prefix + QStringLiteral("uxid");
}

QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1) throw std::runtime_error("no randomness");
    return b;
}

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray pw = password.toUtf8();
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

// Every column as its stored type, plus the paging id as a number.
QJsonObject rowJson(const Table& t, const Statement& st) {
    QJsonObject o;
    o.insert(t.idColumn, double(st.columnInt(0)));
    for (int i = 0; i < t.columnCount(); ++i) {
        const auto& c = t.columns[size_t(i)];
        switch (c.type) {
        case ColType::Text: o.insert(c.name, st.columnText(i + 1)); break;
        case ColType::Real: o.insert(c.name, st.columnDouble(i + 1)); break;
        case ColType::Integer: o.insert(c.name, double(st.columnInt(i + 1))); break;
        }
    }
    return o;
}

QString meta(Database& db, const QString& key) {
    Statement st = db.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    st.bindText(1, key);
    return st.step() ? st.columnText(0) : QString();
}

void setMeta(Database& db, const QString& key, const QString& value) {
    Statement st = db.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    st.bindText(1, key).bindText(2, value);
    st.execute();
}

std::optional<qint64> accountOfToken(Database& db, const QString& token) {
    Statement st = db.prepare(QStringLiteral("SELECT account_id FROM token WHERE token = ? AND revoked = 0"));
    st.bindText(1, token);
    if (token.isEmpty() || !st.step()) return std::nullopt;
    return st.columnInt(0);
}

std::optional<QJsonObject> recordByUxid(Database& db, const Table& t, const QString& uxid) {
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(t.name, uxidColumnOf(t)));
    st.bindText(1, uxid);
    if (!st.step()) return std::nullopt;
    return rowJson(t, st);
}

} // namespace

Store::Store(QString dbPath) : path_(std::move(dbPath)) {}

bool Store::initialise() {
    Database db(path_);
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Transaction tx(db);
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE IF NOT EXISTS account (account_id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE,"
        " salt TEXT, hash TEXT, iterations INTEGER, login_detail TEXT);"
        "CREATE TABLE IF NOT EXISTS token (token TEXT PRIMARY KEY, account_id INTEGER, created INTEGER,"
        " revoked INTEGER DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS change_log (version INTEGER PRIMARY KEY, kind TEXT, uxid TEXT);"
        "CREATE TABLE IF NOT EXISTS upload (upload_id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER,"
        " received INTEGER, bytes INTEGER, sales_new INTEGER);"
        "CREATE TABLE IF NOT EXISTS uploaded_row (table_name TEXT, uxid TEXT, upload_id INTEGER, account_id INTEGER,"
        " row_json TEXT, PRIMARY KEY (table_name, uxid));"
        "CREATE TABLE IF NOT EXISTS fault (endpoint TEXT PRIMARY KEY, kind TEXT, arg TEXT, remaining INTEGER);"));
    for (const Table* t : {&zema::tables::product(), &zema::tables::pack(), &zema::tables::discount(),
                           &zema::tables::level(), &zema::tables::customer()}) {
        QString create = t->createSql();
        create.replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        db.exec(create);
        db.exec(
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS srv_%1_uxid ON %1 (%2)").arg(t->name, uxidColumnOf(*t)));
    }
    if (meta(db, QStringLiteral("data_version")).isEmpty()) {
        const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
        setMeta(db, QStringLiteral("data_version"), now);
        setMeta(db, QStringLiteral("log_floor"), now);
        setMeta(db, QStringLiteral("log_keep"), QStringLiteral("500"));
    }
    Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM account"));
    st.step();
    const bool empty = st.columnInt(0) == 0;
    st.finalize();
    tx.commit();
    return empty;
}

void Store::addAccount(const QString& username, const QString& password, const QJsonObject& loginDetail) {
    const QByteArray salt = randomBytes(16);
    Database db(path_);
    Statement st = db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO account (username, salt, hash, iterations, login_detail) VALUES (?, ?, ?, ?, ?)"));
    st.bindText(1, username)
        .bindText(2, QString::fromLatin1(salt.toHex()))
        .bindText(3, QString::fromLatin1(pbkdf2(password, salt, kIterations).toHex()))
        .bindInt(4, kIterations)
        .bindText(5, QString::fromUtf8(QJsonDocument(loginDetail).toJson(QJsonDocument::Compact)));
    st.execute();
}

std::optional<QString> Store::login(const QString& username, const QString& password) {
    Database db(path_);
    Statement st =
        db.prepare(QStringLiteral("SELECT account_id, salt, hash, iterations FROM account WHERE username = ?"));
    st.bindText(1, username);
    if (!st.step()) {
        // Same work for an unknown name, so timing does not tell names apart.
        pbkdf2(password, QByteArray(16, 'x'), kIterations);
        return std::nullopt;
    }
    const qint64 account = st.columnInt(0);
    const QByteArray salt = QByteArray::fromHex(st.columnText(1).toLatin1());
    const QByteArray hash = QByteArray::fromHex(st.columnText(2).toLatin1());
    const int iterations = int(st.columnInt(3));
    st.finalize();
    const QByteArray given = pbkdf2(password, salt, iterations);
    if (given.size() != hash.size() || CRYPTO_memcmp(given.constData(), hash.constData(), size_t(hash.size())) != 0)
        return std::nullopt;
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    Statement ins = db.prepare(QStringLiteral("INSERT INTO token (token, account_id, created) VALUES (?, ?, ?)"));
    ins.bindText(1, token).bindInt(2, account).bindInt(3, QDateTime::currentSecsSinceEpoch());
    ins.execute();
    return token;
}

std::optional<QJsonObject> Store::loginDetail(const QString& token) {
    Database db(path_);
    const auto account = accountOfToken(db, token);
    if (!account) return std::nullopt;
    Statement st = db.prepare(QStringLiteral("SELECT login_detail FROM account WHERE account_id = ?"));
    st.bindInt(1, *account);
    if (!st.step()) return std::nullopt;
    return QJsonDocument::fromJson(st.columnText(0).toUtf8()).object();
}

bool Store::tokenValid(const QString& token) {
    Database db(path_);
    return accountOfToken(db, token).has_value();
}

int Store::revokeToken(const QString& token) {
    Database db(path_);
    Statement st = db.prepare(QStringLiteral("UPDATE token SET revoked = 1 WHERE token = ? AND revoked = 0"));
    st.bindText(1, token);
    st.execute();
    return db.changes();
}

int Store::revokeUser(const QString& username) {
    Database db(path_);
    Statement st = db.prepare(QStringLiteral("UPDATE token SET revoked = 1 WHERE revoked = 0 AND account_id IN (SELECT "
                                             "account_id FROM account WHERE username = ?)"));
    st.bindText(1, username);
    st.execute();
    return db.changes();
}

QJsonArray Store::page(const QString& table, qint64 afterId, int limit) {
    const Table& t = catalogueTable(table);
    Database db(path_);
    Statement st =
        db.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 > ? ORDER BY %2 LIMIT ?").arg(t.name, t.idColumn));
    st.bindInt(1, afterId).bindInt(2, limit);
    QJsonArray out;
    while (st.step())
        out.append(rowJson(t, st));
    return out;
}

QString Store::dataVersion() {
    Database db(path_);
    return meta(db, QStringLiteral("data_version"));
}

CheckResult Store::changesSince(const QString& version) {
    CheckResult r;
    Database db(path_);
    r.version = meta(db, QStringLiteral("data_version"));
    bool ok = false;
    const qint64 v = version.trimmed().toLongLong(&ok);
    const qint64 current = r.version.toLongLong();
    const qint64 floor = meta(db, QStringLiteral("log_floor")).toLongLong();
    // Older than the log keeps, or a version this server never gave: only a complete download helps.
    if (!ok || v < floor || v > current) {
        r.needDownload = true;
        return r;
    }
    Statement st = db.prepare(QStringLiteral(
        "SELECT kind, uxid, MAX(version) AS last FROM change_log WHERE version > ? GROUP BY kind, uxid ORDER BY last"));
    st.bindInt(1, v);
    while (st.step()) {
        const Table& t = catalogueTable(st.columnText(0));
        const auto rec = recordByUxid(db, t, st.columnText(1));
        if (!rec) continue;
        if (t.name == QStringLiteral("table_product")) r.products.append(*rec);
        else if (t.name == QStringLiteral("table_customer")) r.customers.append(*rec);
    }
    return r;
}

QString Store::putRecord(const QString& table, const QJsonObject& record, bool logChange) {
    const Table& t = catalogueTable(table);
    const QString uxidColumn = uxidColumnOf(t);
    const QString uxid = zema::jsonText(record, uxidColumn);
    if (uxid.isEmpty()) throw std::invalid_argument("record without " + uxidColumn.toStdString());
    const zema::RowValues values = zema::RowValues::fromJson(t, record);
    Database db(path_);
    Transaction tx(db);
    if (recordByUxid(db, t, uxid)) {
        Statement up = db.prepare(t.updateAllSql(uxidColumn));
        values.bindAll(up);
        up.bindText(t.columnCount() + 1, uxid);
        up.execute();
    } else {
        values.insert(db);
    }
    QString version = meta(db, QStringLiteral("data_version"));
    if (logChange) {
        const qint64 next = qMax(version.toLongLong() + 1, QDateTime::currentSecsSinceEpoch());
        version = QString::number(next);
        Statement log = db.prepare(QStringLiteral("INSERT INTO change_log (version, kind, uxid) VALUES (?, ?, ?)"));
        log.bindInt(1, next).bindText(2, t.name).bindText(3, uxid);
        log.execute();
        setMeta(db, QStringLiteral("data_version"), version);
        // The log keeps its newest entries; a client older than that must download everything.
        const int keep = meta(db, QStringLiteral("log_keep")).toInt();
        Statement cut =
            db.prepare(QStringLiteral("SELECT version FROM change_log ORDER BY version DESC LIMIT 1 OFFSET ?"));
        cut.bindInt(1, qMax(keep, 1));
        if (cut.step()) {
            const qint64 oldestGone = cut.columnInt(0);
            cut.finalize();
            Statement del = db.prepare(QStringLiteral("DELETE FROM change_log WHERE version <= ?"));
            del.bindInt(1, oldestGone);
            del.execute();
            setMeta(db, QStringLiteral("log_floor"), QString::number(oldestGone));
        }
    }
    tx.commit();
    return version;
}

std::optional<QJsonObject> Store::productByCode(const QString& code) {
    Database db(path_);
    const Table& t = zema::tables::product();
    Statement st = db.prepare(t.newestRowSql(QStringLiteral("product_code")));
    st.bindText(1, code);
    if (!st.step()) return std::nullopt;
    return rowJson(t, st);
}

void Store::setLogKeep(int entries) {
    Database db(path_);
    setMeta(db, QStringLiteral("log_keep"), QString::number(qMax(entries, 1)));
}

UploadResult Store::importLedger(const QString& token, const QByteArray& fileBytes) {
    UploadResult r;
    Database db(path_);
    const auto account = accountOfToken(db, token);
    if (!account) {
        r.message = QStringLiteral("Token tidak valid");
        return r;
    }
    QTemporaryFile tmp(QFileInfo(path_).absolutePath() + QStringLiteral("/upload-XXXXXX.db"));
    if (!tmp.open() || tmp.write(fileBytes) != fileBytes.size() || !tmp.flush()) {
        r.message = QStringLiteral("Gagal menyimpan file");
        return r;
    }
    tmp.close();
    static const std::pair<const char*, const char*> ledgerTables[] = {{"table_transaction", "transaction_uxid"},
                                                                       {"table_cart", "cart_uxid"},
                                                                       {"table_payment", "payment_uxid"},
                                                                       {"table_cashflow", "cashflow_uxid"}};
    try {
        Database ledger(tmp.fileName());
        Statement check = ledger.prepare(QStringLiteral("PRAGMA integrity_check"));
        if (!check.step() || check.columnText(0) != QStringLiteral("ok")) {
            r.message = QStringLiteral("File database rusak");
            return r;
        }
        check.finalize();
        Transaction tx(db);
        Statement up = db.prepare(
            QStringLiteral("INSERT INTO upload (account_id, received, bytes, sales_new) VALUES (?, ?, ?, 0)"));
        up.bindInt(1, *account).bindInt(2, QDateTime::currentSecsSinceEpoch()).bindInt(3, fileBytes.size());
        up.execute();
        const qint64 uploadId = db.lastInsertRowId();
        Statement ins = db.prepare(QStringLiteral("INSERT OR IGNORE INTO uploaded_row (table_name, uxid, upload_id, "
                                                  "account_id, row_json) VALUES (?, ?, ?, ?, ?)"));
        for (const auto& [name, uxidColumn] : ledgerTables) {
            const Table& t = catalogueTable(QString::fromLatin1(name));
            Statement rows = ledger.prepare(QStringLiteral("SELECT * FROM %1").arg(t.name));
            const int uxidPos = t.position(QString::fromLatin1(uxidColumn));
            while (rows.step()) {
                QJsonObject o = rowJson(t, rows);
                o.remove(t.idColumn);
                ins.bindText(1, t.name).bindText(2, rows.columnText(uxidPos)).bindInt(3, uploadId).bindInt(4, *account);
                ins.bindText(5, QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
                ins.execute();
                if (db.changes() > 0 && t.name == QStringLiteral("table_transaction")) ++r.newSales;
            }
        }
        Statement done = db.prepare(QStringLiteral("UPDATE upload SET sales_new = ? WHERE upload_id = ?"));
        done.bindInt(1, r.newSales).bindInt(2, uploadId);
        done.execute();
        tx.commit();
    } catch (const zema::DbError&) {
        r.message = QStringLiteral("File database tidak valid");
        return r;
    }
    r.accepted = true;
    r.message = QStringLiteral("Upload berhasil, %1 transaksi baru").arg(r.newSales);
    return r;
}

QJsonArray Store::uploadedSales() {
    Database db(path_);
    Statement st = db.prepare(QStringLiteral("SELECT row_json, upload_id FROM uploaded_row WHERE table_name = "
                                             "'table_transaction' ORDER BY upload_id, rowid"));
    QJsonArray out;
    while (st.step()) {
        QJsonObject o = QJsonDocument::fromJson(st.columnText(0).toUtf8()).object();
        o.insert(QStringLiteral("upload_id"), double(st.columnInt(1)));
        out.append(o);
    }
    return out;
}

std::optional<Fault> Store::takeFault(const QString& endpoint) {
    Database db(path_);
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral("SELECT kind, arg, remaining FROM fault WHERE endpoint = ?"));
    st.bindText(1, endpoint);
    if (!st.step()) return std::nullopt;
    Fault f{st.columnText(0), st.columnText(1)};
    const qint64 remaining = st.columnInt(2);
    st.finalize();
    if (remaining > 0) {
        Statement up = db.prepare(
            remaining == 1 ? QStringLiteral("DELETE FROM fault WHERE endpoint = ?")
                           : QStringLiteral("UPDATE fault SET remaining = remaining - 1 WHERE endpoint = ?"));
        up.bindText(1, endpoint);
        up.execute();
    }
    tx.commit();
    return f;
}

void Store::setFault(const QString& endpoint, const QString& kind, const QString& arg, int times) {
    Database db(path_);
    Statement st =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO fault (endpoint, kind, arg, remaining) VALUES (?, ?, ?, ?)"));
    st.bindText(1, endpoint).bindText(2, kind).bindText(3, arg).bindInt(4, times);
    st.execute();
}

void Store::clearFaults(const QString& endpoint) {
    Database db(path_);
    Statement st = db.prepare(endpoint.isEmpty() ? QStringLiteral("DELETE FROM fault")
                                                 : QStringLiteral("DELETE FROM fault WHERE endpoint = ?"));
    if (!endpoint.isEmpty()) st.bindText(1, endpoint);
    st.execute();
}

} // namespace store
