/*
 * Keeps a cashier store server's state in one SQLite file: accounts with PBKDF2 password hashes,
 * hashed session tokens that carry till numbers, catalogue tables paged out to clients, a change
 * log that lets a client fetch only the changed products and customers, and the rows of uploaded
 * till ledgers. Each public method opens its own Database on path_, and most writes run inside a
 * WriteTx. initialise must run first, because it creates the tables and meta keys the other
 * methods read. Session checks (sessionOf, then accountOfToken and holdTill) write, so they run
 * inside the caller's write transaction. A ledger upload is first read and checked from a file,
 * then merged row by row into uploaded_row under one mutex, and one conflicting row refuses the
 * whole upload.
 */
#include "store.h"

#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryFile>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <stdexcept>

namespace store {

using zema::ColType;
using zema::Database;
using zema::Statement;
using zema::Table;

namespace {

// PBKDF2 iteration count written with every new or reset password; login uses the count stored in
// the account row, so changing this affects only passwords set afterwards.
constexpr int kIterations = 60000;

// Looks a catalogue table up by name among zema::tables::all(); an unknown name throws
// invalid_argument, so page and changesSince accept only catalogue table names, which are then
// spliced into SQL.
const Table& catalogueTable(const QString& name) {
    for (const Table* t : zema::tables::all())
        if (t->name == name) return *t;
    throw std::invalid_argument("unknown table " + name.toStdString());
}

// Drops the last two characters of the id column, so the id column must end in "id"; for example
// "customer_id" gives "customer_uxid".
QString uxidColumnOf(const Table& t) {
    QString prefix = t.idColumn;
    prefix.chop(2); // "product_id" -> "product_"
    return prefix + QStringLiteral("uxid");
}

// n bytes from OpenSSL's RAND_bytes; it throws instead of returning a partly filled buffer. Used
// for 16-byte salts and 24-byte tokens.
QByteArray randomBytes(int n) {
    QByteArray b(n, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(b.data()), n) != 1) throw std::runtime_error("no randomness");
    return b;
}

// 32-byte PBKDF2-HMAC-SHA256 of the UTF-8 password; an OpenSSL failure throws runtime_error
// instead of returning a zeroed key.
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
    // Relies on the statement yielding the paging id as column 0 and the catalogue columns after
    // it in t.columns order, as SELECT * does for these tables, so result column i + 1 belongs to
    // t.columns[i]. Integers go in as JSON numbers (doubles).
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

// An absent key gives an empty string, which callers such as initialise read as "not set yet".
QString meta(Database& db, const QString& key) {
    Statement st = db.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"));
    st.bindText(1, key);
    return st.step() ? st.columnText(0) : QString();
}

// INSERT OR REPLACE both creates and overwrites, so callers need not know whether the key exists.
void setMeta(Database& db, const QString& key, const QString& value) {
    Statement st = db.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)"));
    st.bindText(1, key).bindText(2, value);
    st.execute();
}

// A used token is marked at most this often, so reading master data rarely writes.
constexpr qint64 kTouchSeconds = 600;

// The account of a live token: not revoked and used within the idle time. An expired token is
// answered as a revoked one.
std::optional<qint64> accountOfToken(Database& db, const QString& key, qint64 idleSeconds) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Statement st = db.prepare(
        QStringLiteral("SELECT account_id, last_used FROM token WHERE token = ? AND revoked = 0 AND last_used >= ?"));
    // The idle cut is made in SQL: with idleSeconds 3600 and now 10000, last_used must be at least
    // 6400, or no row matches and the token counts as dead.
    st.bindText(1, key).bindInt(2, now - idleSeconds);
    if (!st.step()) return std::nullopt;
    const qint64 account = st.columnInt(0);
    // Because last_used is only written when it is 600 seconds or more old, it can lag the real
    // last use by up to 599 seconds. For example, with now 10000, a last_used of 9300 is 700
    // seconds old and is rewritten, but 9500 is left as it is. A token can therefore expire up to
    // that much before idleSeconds have passed since its real last use.
    const bool stale = now - st.columnInt(1) >= kTouchSeconds;
    // The read is finished before the UPDATE touches the same row.
    st.finalize();
    if (stale) {
        // A failed touch is swallowed: the account is still returned, and only the idle clock is
        // not moved forward.
        try {
            Statement touch = db.prepare(QStringLiteral("UPDATE token SET last_used = ? WHERE token = ?"));
            touch.bindInt(1, now).bindText(2, key);
            touch.execute();
        } catch (const zema::DbError&) {
            // A busy store: the next request marks it.
        }
    }
    return account;
}

std::optional<QJsonObject> recordByUxid(Database& db, const Table& t, const QString& uxid) {
    // Matches on the uxid column; initialise puts a unique index on it, so at most one row can
    // match.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(t.name, uxidColumnOf(t)));
    st.bindText(1, uxid);
    if (!st.step()) return std::nullopt;
    return rowJson(t, st);
}

// True when the column was added.
bool addColumnIfMissing(Database& db, const QString& table, const QString& declaration) {
    // The column name is the declaration's first word: "last_seen INTEGER DEFAULT 0" gives
    // "last_seen".
    const QString column = declaration.section(u' ', 0, 0);
    Statement st = db.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ?"));
    st.bindText(1, table).bindText(2, column);
    // Already present: nothing is altered, so running initialise again is harmless.
    if (st.step()) return false;
    st.finalize();
    db.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, declaration));
    return true;
}

// A session holds its till number while it refreshes; after an hour without a request it gives
// the number back, so logins that were never logged out do not run the store out of numbers.
constexpr qint64 kTillHoldSeconds = 3600;
// Numbers 1 to 99 are handed out; tillText writes them with two digits.
constexpr int kTillNumbers = 99;

// Zero-padded to two digits: 7 gives "07", and 99 stays "99".
QString tillText(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The till number of the token's session, handed out when it holds none: its old number when
// no other live session took it meanwhile, else the lowest one free; empty when all 99 are held.
// Runs inside the caller's write transaction, so two sessions never take the same number.
QString holdTill(Database& db, const QString& token, qint64 now) {
    Statement own = db.prepare(QStringLiteral("SELECT till_number, last_seen FROM token WHERE token = ?"));
    own.bindText(1, token);
    // No token row means no number and nothing is written.
    if (!own.step()) return QString();
    QString till = own.columnText(0);
    // Held means it has a number and was seen within the hold hour: last_seen 3600 seconds ago
    // still holds it, 3601 seconds ago does not.
    const bool held = !till.isEmpty() && now - own.columnInt(1) <= kTillHoldSeconds;
    own.finalize();
    if (!held) {
        // Collects the numbers of the other unrevoked sessions seen within the hour. The own token
        // is left out, so its old number counts as free unless another session took it meanwhile.
        Statement taken = db.prepare(QStringLiteral("SELECT till_number FROM token WHERE revoked = 0 AND "
                                                    "till_number <> '' AND last_seen >= ? AND token <> ?"));
        taken.bindInt(1, now - kTillHoldSeconds).bindText(2, token);
        QSet<QString> busy;
        while (taken.step())
            busy.insert(taken.columnText(0));
        // The old number is kept if it is still free; otherwise the lowest free one is taken. For
        // example, with "01", "02" and "04" busy, the session gets "03". When all 99 are busy,
        // till stays empty.
        if (till.isEmpty() || busy.contains(till)) {
            till.clear();
            for (int n = 1; n <= kTillNumbers && till.isEmpty(); ++n)
                if (!busy.contains(tillText(n))) till = tillText(n);
        }
    }
    // Runs on every call, so last_seen restarts the hold hour with each request. An empty number
    // is written as well, so a session with no number asks again next time.
    Statement up = db.prepare(QStringLiteral("UPDATE token SET till_number = ?, last_seen = ? WHERE token = ?"));
    up.bindText(1, till).bindInt(2, now).bindText(3, token);
    up.execute();
    return till;
}

struct Session {
    qint64 account = 0;
    QString till;
};

std::optional<Session> sessionOf(Database& db, const QString& token, qint64 idleSeconds) {
    // An empty token is turned away before hashing or any query.
    if (token.isEmpty()) return std::nullopt;
    const QString key = Store::tokenKey(token);
    const auto account = accountOfToken(db, key, idleSeconds);
    if (!account) return std::nullopt;
    // holdTill writes to the token table, so this must run inside a write transaction; loginDetail
    // and importLedgerFile open one first.
    return Session{*account, holdTill(db, key, QDateTime::currentSecsSinceEpoch())};
}

// The four tables of an uploaded ledger, sales first, with the column that names each row's sale.
struct LedgerTable {
    // Refers to one of the catalogue's static tables held by zema::tables.
    const Table& table;
    QString uxidColumn;
    QString saleColumn; // empty for the sales themselves
};

// Built once, on first use. readLedger reads the tables in this order, and the import stores them
// in it, so each upload's sales get lower rowids than their lines.
const std::vector<LedgerTable>& ledgerTables() {
    static const std::vector<LedgerTable> list = {
        {zema::tables::transaction(), QStringLiteral("transaction_uxid"), QString()},
        {zema::tables::cart(), QStringLiteral("cart_uxid"), QStringLiteral("cart_transaction_uxid")},
        {zema::tables::payment(), QStringLiteral("payment_uxid"), QStringLiteral("payment_parent_uxid")},
        {zema::tables::cashflow(), QStringLiteral("cashflow_uxid"), QStringLiteral("cashflow_reference_uxid")}};
    return list;
}

// Why an upload is refused as a whole; the message names the table, column or uxid.
struct Refusal {
    // Thrown as an exception through readLedger and the merge loop, and caught in
    // importLedgerFile, which sets refused and returns this message.
    QString message;
};

// The ledger's rows of one table, every column of ours read by its name and stored type; a
// missing column refuses the upload, a missing table throws DbError. Extra columns are not read.
std::vector<QJsonObject> ledgerRows(Database& ledger, const Table& t) {
    // Collects the ledger table's real column names so every catalogue column can be checked
    // before any row is read.
    Statement cols = ledger.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    cols.bindText(1, t.name);
    QSet<QString> present;
    while (cols.step())
        present.insert(cols.columnText(0));
    cols.finalize();
    // Without the table the file is no ledger at all (an empty file opens as an empty database).
    if (present.isEmpty()) throw zema::DbError("no " + t.name.toStdString());
    QStringList quoted;
    for (const auto& c : t.columns) {
        if (!present.contains(c.name))
            throw Refusal{QStringLiteral("Upload ditolak: kolom %1 tidak ada di %2").arg(c.name, t.name)};
        // Names are double-quoted in the SELECT below.
        quoted << u'"' + c.name + u'"';
    }
    // Selects only the catalogue's columns, in catalogue order, so result column i is
    // t.columns[i]; each value is read through the accessor for its catalogue type, not its stored
    // type.
    Statement rows = ledger.prepare(QStringLiteral("SELECT %1 FROM \"%2\"").arg(quoted.join(u','), t.name));
    std::vector<QJsonObject> out;
    while (rows.step()) {
        QJsonObject o;
        for (int i = 0; i < t.columnCount(); ++i) {
            const auto& c = t.columns[size_t(i)];
            switch (c.type) {
            case ColType::Text: o.insert(c.name, rows.columnText(i)); break;
            case ColType::Real: o.insert(c.name, rows.columnDouble(i)); break;
            case ColType::Integer: o.insert(c.name, double(rows.columnInt(i))); break;
            }
        }
        out.push_back(std::move(o));
    }
    return out;
}

} // namespace

// Only the path is kept; each method opens its own connection.
Store::Store(QString dbPath) : path_(std::move(dbPath)) {}

// The token table holds hashes only: a copy of store.db opens no session.
QString Store::tokenKey(const QString& token) {
    // 64 hex characters of SHA-256 over the UTF-8 token. Login, lookup, revoke and the initialise
    // migration all go through this, so the same token always maps to the same key.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool Store::initialise() {
    Database db(path_);
    // Set before the transaction begins, since SQLite does not switch into WAL mode inside a
    // transaction.
    db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // Schema creation, column additions and the token migration all happen inside one write
    // transaction, committed at the end.
    WriteTx tx(db);
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE IF NOT EXISTS account (account_id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE,"
        " salt TEXT, hash TEXT, iterations INTEGER, login_detail TEXT);"
        "CREATE TABLE IF NOT EXISTS token (token TEXT PRIMARY KEY, account_id INTEGER, created INTEGER,"
        " revoked INTEGER DEFAULT 0, till_number TEXT DEFAULT '', last_seen INTEGER DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS change_log (version INTEGER PRIMARY KEY, kind TEXT, uxid TEXT);"
        "CREATE TABLE IF NOT EXISTS upload (upload_id INTEGER PRIMARY KEY AUTOINCREMENT, account_id INTEGER,"
        " received INTEGER, bytes INTEGER, sales_new INTEGER, till_number TEXT DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS uploaded_row (table_name TEXT, uxid TEXT, upload_id INTEGER, account_id INTEGER,"
        " row_json TEXT, till_number TEXT DEFAULT '', PRIMARY KEY (table_name, uxid));"));
    // A store file from before tills were told apart gains their columns.
    addColumnIfMissing(db, QStringLiteral("token"), QStringLiteral("till_number TEXT DEFAULT ''"));
    // Each addition is made only when the column is missing, so this runs on every start.
    addColumnIfMissing(db, QStringLiteral("token"), QStringLiteral("last_seen INTEGER DEFAULT 0"));
    addColumnIfMissing(db, QStringLiteral("upload"), QStringLiteral("till_number TEXT DEFAULT ''"));
    addColumnIfMissing(db, QStringLiteral("uploaded_row"), QStringLiteral("till_number TEXT DEFAULT ''"));
    // Filled from the larger of created and last_seen; left at its default of 0, every existing
    // token would fail the idle check at once.
    if (addColumnIfMissing(db, QStringLiteral("token"), QStringLiteral("last_used INTEGER DEFAULT 0")))
        db.exec(QStringLiteral("UPDATE token SET last_used = MAX(created, last_seen)"));
    // Tokens of a file from before were kept in clear: from now on only their hashes.
    if (meta(db, QStringLiteral("token_hashes")).isEmpty()) {
        // All rows are read into memory first, and the SELECT is finished before the UPDATEs
        // change the same table.
        Statement all = db.prepare(QStringLiteral("SELECT rowid, token FROM token"));
        std::vector<std::pair<qint64, QString>> clear;
        while (all.step())
            clear.emplace_back(all.columnInt(0), all.columnText(1));
        all.finalize();
        Statement up = db.prepare(QStringLiteral("UPDATE token SET token = ? WHERE rowid = ?"));
        for (const auto& [rowid, token] : clear) {
            up.bindText(1, Store::tokenKey(token)).bindInt(2, rowid);
            up.execute();
            // Reset so that the same prepared UPDATE can be bound again for the next row.
            up.reset();
        }
        up.finalize();
        setMeta(db, QStringLiteral("token_hashes"), QStringLiteral("1"));
    }
    // The five catalogue tables served to clients. Each CREATE TABLE is made conditional by
    // rewriting its text, and the unique uxid index makes putRecord's lookup find at most one row
    // and stops a second row with the same uxid.
    for (const Table* t : {&zema::tables::product(), &zema::tables::pack(), &zema::tables::discount(),
                           &zema::tables::level(), &zema::tables::customer()}) {
        QString create = t->createSql();
        create.replace(QStringLiteral("CREATE TABLE "), QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        db.exec(create);
        db.exec(
            QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS srv_%1_uxid ON %1 (%2)").arg(t->name, uxidColumnOf(*t)));
    }
    // First run only: data_version and log_floor both start at the current time, so a client
    // holding that version is current, and log_keep starts at 500 entries.
    if (meta(db, QStringLiteral("data_version")).isEmpty()) {
        const QString now = QString::number(QDateTime::currentSecsSinceEpoch());
        setMeta(db, QStringLiteral("data_version"), now);
        setMeta(db, QStringLiteral("log_floor"), now);
        setMeta(db, QStringLiteral("log_keep"), QStringLiteral("500"));
    }
    Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM account"));
    st.step();
    // True when no account exists yet, so the caller knows it can seed one.
    const bool empty = st.columnInt(0) == 0;
    st.finalize();
    tx.commit();
    return empty;
}

void Store::addAccount(const QString& username, const QString& password, const QJsonObject& loginDetail,
                       const QString& realname) {
    // The salt and slow PBKDF2 hash are made before the database is opened, so the write
    // transaction is not held while hashing.
    const QByteArray salt = randomBytes(16);
    const QString saltHex = QString::fromLatin1(salt.toHex());
    const QString hashHex = QString::fromLatin1(pbkdf2(password, salt, kIterations).toHex());
    Database db(path_);
    WriteTx tx(db);
    Statement find = db.prepare(QStringLiteral("SELECT account_id FROM account WHERE username = ?"));
    find.bindText(1, username);
    // For an existing name, loginDetail and realname are not used; only salt, hash and iterations
    // change.
    if (find.step()) {
        // An existing account gets the new password; its worker and its sales stay its own, and the
        // sessions of the old password end.
        const qint64 id = find.columnInt(0);
        find.finalize();
        Statement up =
            db.prepare(QStringLiteral("UPDATE account SET salt = ?, hash = ?, iterations = ? WHERE account_id = ?"));
        up.bindText(1, saltHex).bindText(2, hashHex).bindInt(3, kIterations).bindInt(4, id);
        up.execute();
        Statement revoke = db.prepare(QStringLiteral("UPDATE token SET revoked = 1 WHERE account_id = ?"));
        revoke.bindInt(1, id);
        revoke.execute();
        tx.commit();
        return;
    }
    find.finalize();
    Statement st = db.prepare(
        QStringLiteral("INSERT INTO account (username, salt, hash, iterations, login_detail) VALUES (?, ?, ?, ?, '')"));
    st.bindText(1, username).bindText(2, saltHex).bindText(3, hashHex).bindInt(4, kIterations);
    st.execute();
    // The new account's id, used below to name its worker.
    const qint64 id = db.lastInsertRowId();
    // Each account is its own worker, so sales, takings and the paid-sales list tell cashiers apart.
    QJsonObject detail = loginDetail;
    // The worker uxid comes from the account id, padded to eight digits: id 12 gives
    // "WRK00000012".
    detail.insert(QStringLiteral("login_worker_uxid"), QStringLiteral("WRK%1").arg(id, 8, 10, QLatin1Char('0')));
    // With no real name given, the username is shown instead.
    detail.insert(QStringLiteral("login_worker_realname"), realname.isEmpty() ? username : realname);
    Statement rec = db.prepare(QStringLiteral("UPDATE account SET login_detail = ? WHERE account_id = ?"));
    // Stored as compact JSON text, which loginDetail parses back.
    rec.bindText(1, QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact))).bindInt(2, id);
    rec.execute();
    tx.commit();
}

std::optional<QString> Store::login(const QString& username, const QString& password) {
    Database db(path_);
    // A read with no transaction; only the token INSERT below writes.
    Statement st =
        db.prepare(QStringLiteral("SELECT account_id, salt, hash, iterations FROM account WHERE username = ?"));
    st.bindText(1, username);
    if (!st.step()) {
        // Same work for an unknown name, so timing does not tell names apart.
        pbkdf2(password, QByteArray(16, 'x'), kIterations);
        return std::nullopt;
    }
    const qint64 account = st.columnInt(0);
    // Salt and hash are kept as hex text in the account row.
    const QByteArray salt = QByteArray::fromHex(st.columnText(1).toLatin1());
    const QByteArray hash = QByteArray::fromHex(st.columnText(2).toLatin1());
    // The account's own iteration count is used, so accounts hashed with an older count still log
    // in.
    const int iterations = int(st.columnInt(3));
    st.finalize();
    const QByteArray given = pbkdf2(password, salt, iterations);
    // Sizes are compared first so CRYPTO_memcmp never reads past the shorter buffer; CRYPTO_memcmp
    // itself takes the same time wherever the bytes differ.
    if (given.size() != hash.size() || CRYPTO_memcmp(given.constData(), hash.constData(), size_t(hash.size())) != 0)
        return std::nullopt;
    // 24 random bytes as 48 hex characters go back to the client; only their hash is stored.
    const QString token = QString::fromLatin1(randomBytes(24).toHex());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Statement ins =
        db.prepare(QStringLiteral("INSERT INTO token (token, account_id, created, last_used) VALUES (?, ?, ?, ?)"));
    // created and last_used start at now. till_number and last_seen keep their defaults, so the
    // first holdTill finds no held number and hands one out.
    ins.bindText(1, Store::tokenKey(token)).bindInt(2, account).bindInt(3, now).bindInt(4, now);
    ins.execute();
    return token;
}

std::optional<QJsonObject> Store::loginDetail(const QString& token) {
    Database db(path_);
    // A write transaction, because sessionOf may hand out a till number.
    WriteTx tx(db);
    const std::optional<Session> session = sessionOf(db, token, tokenIdleSeconds_);
    if (!session) return std::nullopt;
    Statement st = db.prepare(QStringLiteral("SELECT login_detail FROM account WHERE account_id = ?"));
    st.bindInt(1, session->account);
    // A token whose account row is gone gets nullopt, and the transaction is not committed.
    if (!st.step()) return std::nullopt;
    // Text that is not a JSON object gives an empty object rather than an error.
    QJsonObject detail = QJsonDocument::fromJson(st.columnText(0).toUtf8()).object();
    st.finalize();
    tx.commit();
    // till_number is added only when the session holds one, so a store with all 99 numbers in use
    // answers without it.
    if (!session->till.isEmpty()) detail.insert(QStringLiteral("till_number"), session->till);
    return detail;
}

bool Store::tokenValid(const QString& token) {
    if (token.isEmpty()) return false;
    Database db(path_);
    // No till is handed out here, but accountOfToken may still update last_used.
    return accountOfToken(db, Store::tokenKey(token), tokenIdleSeconds_).has_value();
}

int Store::revokeToken(const QString& token) {
    Database db(path_);
    Statement st = db.prepare(QStringLiteral("UPDATE token SET revoked = 1 WHERE token = ? AND revoked = 0"));
    st.bindText(1, Store::tokenKey(token));
    st.execute();
    // 1 when a live token was revoked; 0 when the token is unknown or was already revoked.
    return db.changes();
}

int Store::revokeUser(const QString& username) {
    Database db(path_);
    Statement st = db.prepare(QStringLiteral("UPDATE token SET revoked = 1 WHERE revoked = 0 AND account_id IN (SELECT "
                                             "account_id FROM account WHERE username = ?)"));
    st.bindText(1, username);
    st.execute();
    // The number of live tokens of that user that were revoked; 0 for an unknown name.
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
    // The client's version is parsed after trimming whitespace; text that is not a number sets
    // needDownload.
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
        // A logged uxid whose row no longer exists is skipped.
        if (!rec) continue;
        // Only products and customers are returned; changes logged for the other catalogue tables
        // are skipped here.
        if (t.name == QStringLiteral("table_product")) r.products.append(*rec);
        else if (t.name == QStringLiteral("table_customer")) r.customers.append(*rec);
    }
    return r;
}

QString Store::putRecord(const QString& table, const QJsonObject& record, bool logChange) {
    const Table& t = catalogueTable(table);
    const QString uxidColumn = uxidColumnOf(t);
    const QString uxid = zema::jsonText(record, uxidColumn);
    // Every record must carry its uxid, because that is how an existing row is found and the
    // change is logged.
    if (uxid.isEmpty()) throw std::invalid_argument("record without " + uxidColumn.toStdString());
    const zema::RowValues values = zema::RowValues::fromJson(t, record);
    Database db(path_);
    WriteTx tx(db);
    if (recordByUxid(db, t, uxid)) {
        // updateAllSql binds every column first and the uxid last, at position columnCount() + 1.
        Statement up = db.prepare(t.updateAllSql(uxidColumn));
        values.bindAll(up);
        up.bindText(t.columnCount() + 1, uxid);
        up.execute();
    } else {
        values.insert(db);
    }
    QString version = meta(db, QStringLiteral("data_version"));
    // Without logChange, the row changes but data_version stays the same, so changesSince does not
    // report it.
    if (logChange) {
        // The next version is at least one above the current one and at least the clock, so
        // versions keep rising even when the clock goes back or several changes fall in one
        // second: current 500 at clock 480 gives 501, and current 500 at clock 900 gives 900.
        const qint64 next = qMax(version.toLongLong() + 1, QDateTime::currentSecsSinceEpoch());
        version = QString::number(next);
        Statement log = db.prepare(QStringLiteral("INSERT INTO change_log (version, kind, uxid) VALUES (?, ?, ?)"));
        log.bindInt(1, next).bindText(2, t.name).bindText(3, uxid);
        log.execute();
        setMeta(db, QStringLiteral("data_version"), version);
        // The log keeps its newest entries; a client older than that must download everything.
        const int keep = meta(db, QStringLiteral("log_keep")).toInt();
        // Picks the entry just beyond the newest keep entries: with keep 500 and 501 entries,
        // OFFSET 500 finds the oldest one, which is deleted, and its version becomes log_floor.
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
    // The new version after a logged change, otherwise the unchanged current one.
    return version;
}

std::optional<QJsonObject> Store::productByCode(const QString& code) {
    Database db(path_);
    const Table& t = zema::tables::product();
    // The product code is the statement's only bound parameter.
    Statement st = db.prepare(t.newestRowSql(QStringLiteral("product_code")));
    st.bindText(1, code);
    if (!st.step()) return std::nullopt;
    return rowJson(t, st);
}

void Store::setLogKeep(int entries) {
    Database db(path_);
    // At least 1; the new length is applied at the next logged change.
    setMeta(db, QStringLiteral("log_keep"), QString::number(qMax(entries, 1)));
}

UploadResult Store::importLedger(const QString& token, const QByteArray& fileBytes) {
    // The temporary file sits next to store.db; QTemporaryFile removes it when it goes out of
    // scope, after the import has read it.
    QTemporaryFile tmp(QFileInfo(path_).absolutePath() + QStringLiteral("/upload-XXXXXX.db"));
    // A file that cannot be opened, is written short or cannot be flushed is answered neither
    // accepted nor refused, so the till can send it again.
    if (!tmp.open() || tmp.write(fileBytes) != fileBytes.size() || !tmp.flush()) {
        UploadResult r;
        r.message = QStringLiteral("Gagal menyimpan file");
        return r;
    }
    // Closed so that the bytes are complete on disk before SQLite opens the file by name.
    tmp.close();
    return importLedgerFile(token, tmp.fileName());
}

namespace {

// Holds both the parsed row and its compact JSON text; the text is what gets stored and compared
// with an earlier copy.
struct LedgerRow {
    const LedgerTable* table;
    QString uxid;
    QJsonObject row;
    QString json;
};

// Every row of the four tables, read and checked on their own before the store is locked. The
// file is untrusted: a view or trigger (code that would run while we read) or more rows than the
// cap refuse it before a row is read.
std::vector<LedgerRow> readLedger(const QString& file, qint64 rowCap) {
    Database ledger;
    ledger.openUntrusted(file);
    Statement check = ledger.prepare(QStringLiteral("PRAGMA quick_check"));
    // The first row of quick_check must read "ok"; anything else is answered as an invalid
    // database, not as a refusal.
    if (!check.step() || check.columnText(0) != QStringLiteral("ok")) throw zema::DbError("damaged ledger");
    check.finalize();
    // The till's own file has triggers for its search indexes, on other tables; they never run
    // on a read-only file. A view runs as it is read, and so would a trigger's code if the file
    // were ever written: none of either on the ledger's tables.
    QStringList names;
    for (const LedgerTable& lt : ledgerTables())
        names << u'\'' + lt.table.name + u'\'';
    // Finds any view at all, or a trigger on one of the four ledger tables compared without case;
    // the first by name is named in the refusal.
    Statement code =
        ledger.prepare(QStringLiteral("SELECT type, name FROM sqlite_master WHERE type = 'view' OR (type = "
                                      "'trigger' AND tbl_name COLLATE NOCASE IN (%1)) ORDER BY name LIMIT 1")
                           .arg(names.join(u',')));
    if (code.step())
        throw Refusal{
            QStringLiteral("Upload ditolak: file berisi %1 \"%2\"").arg(code.columnText(0), code.columnText(1))};
    code.finalize();
    for (const LedgerTable& lt : ledgerTables()) {
        Statement kind =
            ledger.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? "
                                          "COLLATE NOCASE"));
        kind.bindText(1, lt.table.name);
        if (!kind.step()) throw zema::DbError("no " + lt.table.name.toStdString());
        // Each ledger table must exist and be declared with CREATE TABLE, so for example a CREATE
        // VIRTUAL TABLE is refused; a missing table becomes a DbError.
        if (!kind.columnText(0).trimmed().startsWith(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive))
            throw Refusal{QStringLiteral("Upload ditolak: %1 bukan tabel biasa").arg(lt.table.name)};
    }
    qint64 total = 0;
    for (const LedgerTable& lt : ledgerTables()) {
        Statement count = ledger.prepare(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(lt.table.name));
        count.step();
        total += count.columnInt(0);
    }
    // The count covers all four tables before any row is read: with a cap of 1000, 600 sales plus
    // 500 lines are refused.
    if (total > rowCap) throw Refusal{QStringLiteral("Upload ditolak: %1 baris, lebih dari %2").arg(total).arg(rowCap)};
    std::vector<LedgerRow> rows;
    rows.reserve(size_t(total));
    QSet<QString> salesHere;
    for (const LedgerTable& lt : ledgerTables()) {
        for (QJsonObject& o : ledgerRows(ledger, lt.table)) {
            // Every row needs its uxid, because uploaded_row is keyed by table name and uxid.
            const QString uxid = o.value(lt.uxidColumn).toString();
            if (uxid.isEmpty())
                throw Refusal{
                    QStringLiteral("Upload ditolak: %1 berisi baris tanpa %2").arg(lt.table.name, lt.uxidColumn)};
            if (lt.saleColumn.isEmpty()) salesHere.insert(uxid);
            // QJsonObject keeps its keys sorted, so the same row always gives the same compact
            // text.
            QString json = QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
            rows.push_back({&lt, uxid, std::move(o), std::move(json)});
        }
    }
    return rows;
}

bool isBusy(const zema::DbError& e) {
    // Extended SQLite codes keep the primary code in the low byte, so SQLITE_BUSY_SNAPSHOT, for
    // example, counts as busy.
    const int primary = e.code() & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

UploadResult Store::importLedgerFile(const QString& token, const QString& file) {
    UploadResult r;
    // One import at a time: the others wait here, not in SQLite's lock, and only one ledger's
    // rows are in memory. A wait longer than a till's patience is answered busy.
    std::unique_lock importing(importMutex_, std::defer_lock);
    // A till that waits longer than kImportWaitSeconds gets the busy message and is neither
    // accepted nor refused.
    if (!importing.try_lock_for(std::chrono::seconds(kImportWaitSeconds))) {
        r.message = QString::fromLatin1(kBusyMessage);
        return r;
    }
    std::vector<LedgerRow> rows;
    try {
        // The ledger is read and checked before the store is opened, so the store's write lock is
        // held only for the merge.
        rows = readLedger(file, rowCap_);
    } catch (const Refusal& refusal) {
        r.refused = true;
        r.message = refusal.message;
        return r;
    } catch (const zema::DbError&) {
        // A damaged or incomplete file is not marked refused, only answered as invalid.
        r.message = QStringLiteral("File database tidak valid");
        return r;
    }
    try {
        Database db(path_);
        WriteTx tx(db);
        // The token is checked inside the same transaction that stores the rows, and the session's
        // till number is taken for them.
        const std::optional<Session> session = sessionOf(db, token, tokenIdleSeconds_);
        if (!session) {
            r.message = QStringLiteral("Token tidak valid");
            // The function returns before commit, so nothing of this upload is stored.
            return r;
        }
        QSet<QString> salesHere;
        // The sales carried by this upload; a line row that names one of them is accepted without
        // looking at the store.
        for (const LedgerRow& row : rows)
            if (row.table->saleColumn.isEmpty()) salesHere.insert(row.uxid);
        Statement up = db.prepare(QStringLiteral(
            "INSERT INTO upload (account_id, received, bytes, sales_new, till_number) VALUES (?, ?, ?, 0, ?)"));
        up.bindInt(1, session->account)
            .bindInt(2, QDateTime::currentSecsSinceEpoch())
            .bindInt(3, QFileInfo(file).size())
            .bindText(4, session->till);
        up.execute();
        const qint64 uploadId = db.lastInsertRowId();
        Statement held =
            db.prepare(QStringLiteral("SELECT row_json FROM uploaded_row WHERE table_name = ? AND uxid = ?"));
        // A sale stored earlier counts for the rows of the same till only (the same account when the
        // session has no number): a line naming another till's sale would merge two sales.
        Statement ownSale = db.prepare(QStringLiteral(
            "SELECT 1 FROM uploaded_row WHERE table_name = 'table_transaction' AND uxid = ? AND till_number = ? "
            "AND (till_number <> '' OR account_id = ?)"));
        Statement ins = db.prepare(QStringLiteral("INSERT INTO uploaded_row (table_name, uxid, upload_id, "
                                                  "account_id, row_json, till_number) VALUES (?, ?, ?, ?, ?, ?)"));
        for (const LedgerRow& row : rows) {
            const LedgerTable& lt = *row.table;
            // Cart, payment and cash-flow rows must name a sale that is in this file or already
            // stored for the same till.
            if (!lt.saleColumn.isEmpty()) {
                const QString sale = row.row.value(lt.saleColumn).toString();
                bool known = salesHere.contains(sale);
                if (!known) {
                    ownSale.bindText(1, sale).bindText(2, session->till).bindInt(3, session->account);
                    known = ownSale.step();
                    // Reset so that the prepared check can be bound again for the next row.
                    ownSale.reset();
                }
                if (!known)
                    throw Refusal{QStringLiteral("Upload ditolak: %1 %2 menunjuk transaksi \"%3\" yang tidak ada")
                                      .arg(lt.uxidColumn, row.uxid, sale)};
            }
            held.bindText(1, lt.table.name).bindText(2, row.uxid);
            // A row already stored under the same table and uxid is compared by its JSON text.
            const bool stored = held.step();
            const QString storedJson = stored ? held.columnText(0) : QString();
            held.reset();
            if (stored) {
                // A resend (an answer lost on the way) is skipped; another row under the same
                // uxid would be dropped or merged, so the whole upload is refused.
                if (storedJson == row.json) continue;
                throw Refusal{QStringLiteral("Upload ditolak: %1 %2 sudah tersimpan dengan isi berbeda")
                                  .arg(lt.uxidColumn, row.uxid)};
            }
            ins.bindText(1, lt.table.name)
                .bindText(2, row.uxid)
                .bindInt(3, uploadId)
                .bindInt(4, session->account)
                .bindText(5, row.json)
                .bindText(6, session->till);
            ins.execute();
            // Only newly stored sales are counted; skipped resends add nothing.
            if (lt.saleColumn.isEmpty()) ++r.newSales;
        }
        held.finalize();
        ownSale.finalize();
        ins.finalize();
        Statement done = db.prepare(QStringLiteral("UPDATE upload SET sales_new = ? WHERE upload_id = ?"));
        done.bindInt(1, r.newSales).bindInt(2, uploadId);
        done.execute();
        tx.commit();
    } catch (const Refusal& refusal) {
        r.refused = true;
        r.newSales = 0;
        r.message = refusal.message;
        return r;
    } catch (const zema::DbError& e) {
        // The store's own file, not the upload: the till keeps its ledger and sends it again.
        r.newSales = 0;
        // A locked store gets the same busy message as a long wait at the mutex; other store
        // errors get a general retry message.
        r.message = isBusy(e) ? QString::fromLatin1(kBusyMessage)
                              : QStringLiteral("Server gagal menyimpan upload, coba lagi nanti");
        return r;
    }
    r.accepted = true;
    r.message = QStringLiteral("Upload berhasil, %1 transaksi baru").arg(r.newSales);
    return r;
}

QJsonArray Store::uploadedSales() {
    Database db(path_);
    // Each stored sale is returned with its upload id, its till number and the sending account's
    // username; the LEFT JOIN keeps sales whose account row is missing, and the order follows
    // uploads and then storing order.
    Statement st = db.prepare(QStringLiteral(
        "SELECT r.row_json, r.upload_id, r.till_number, a.username FROM uploaded_row r LEFT JOIN account a "
        "ON a.account_id = r.account_id WHERE r.table_name = 'table_transaction' ORDER BY r.upload_id, r.rowid"));
    QJsonArray out;
    while (st.step()) {
        QJsonObject o = QJsonDocument::fromJson(st.columnText(0).toUtf8()).object();
        o.insert(QStringLiteral("upload_id"), double(st.columnInt(1)));
        o.insert(QStringLiteral("upload_till_number"), st.columnText(2));
        o.insert(QStringLiteral("upload_account"), st.columnText(3));
        out.append(o);
    }
    return out;
}

std::vector<Takings> Store::takings(const QString& day) {
    Database db(path_);
    // The cash flow's own date (the till's local day), its till and the account that sent it.
    Statement st = db.prepare(QStringLiteral(
        "SELECT d, till, account, worker, COUNT(*), TOTAL(cin), TOTAL(cout) FROM ("
        " SELECT json_extract(r.row_json, '$.cashflow_year') || '-' || json_extract(r.row_json, '$.cashflow_month')"
        " || '-' || json_extract(r.row_json, '$.cashflow_day') AS d, r.till_number AS till,"
        " IFNULL(a.username, '') AS account, json_extract(r.row_json, '$.cashflow_worker_realname') AS worker,"
        " json_extract(r.row_json, '$.cashflow_in') AS cin, json_extract(r.row_json, '$.cashflow_out') AS cout"
        " FROM uploaded_row r LEFT JOIN account a ON a.account_id = r.account_id"
        " WHERE r.table_name = 'table_cashflow')"
        " WHERE ? = '' OR d = ? GROUP BY d, till, account ORDER BY d, till, account"));
    st.bindText(1, day).bindText(2, day);
    std::vector<Takings> out;
    while (st.step())
        out.push_back({st.columnText(0), st.columnText(1), st.columnText(2), st.columnText(3), int(st.columnInt(4)),
                       st.columnDouble(5), st.columnDouble(6)});
    return out;
}

void Store::allowFaults(bool allowed) {
    Database db(path_);
    // Without the table no fault can be set; a server started without the option drops any left.
    db.exec(allowed
                ? QStringLiteral("CREATE TABLE IF NOT EXISTS fault (endpoint TEXT PRIMARY KEY, kind TEXT, arg TEXT, "
                                 "remaining INTEGER)")
                : QStringLiteral("DROP TABLE IF EXISTS fault"));
}

std::optional<Fault> Store::takeFault(const QString& endpoint) {
    Database db(path_);
    {
        // Most requests meet no fault: they only read.
        Statement peek = db.prepare(QStringLiteral("SELECT 1 FROM fault WHERE endpoint = ?"));
        peek.bindText(1, endpoint);
        if (!peek.step()) return std::nullopt;
    }
    // Read again inside the write transaction, since another request may have used up the fault
    // after the first check.
    WriteTx tx(db);
    Statement st = db.prepare(QStringLiteral("SELECT kind, arg, remaining FROM fault WHERE endpoint = ?"));
    st.bindText(1, endpoint);
    if (!st.step()) return std::nullopt;
    Fault f{st.columnText(0), st.columnText(1)};
    const qint64 remaining = st.columnInt(2);
    st.finalize();
    // A remaining count of 0 or less is never lowered, so the fault fires on every request;
    // otherwise the row is deleted on its last use. For example, times 3 fires on three requests.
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
    Statement exists =
        db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'fault'"));
    // Setting a fault without the table throws, with a message that names the start option.
    if (!exists.step()) throw std::runtime_error("test faults are off: the server was not started with --test-faults");
    exists.finalize();
    Statement st =
        db.prepare(QStringLiteral("INSERT OR REPLACE INTO fault (endpoint, kind, arg, remaining) VALUES (?, ?, ?, ?)"));
    st.bindText(1, endpoint).bindText(2, kind).bindText(3, arg).bindInt(4, times);
    st.execute();
}

void Store::clearFaults(const QString& endpoint) {
    Database db(path_);
    Statement exists =
        db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'fault'"));
    // Without the table there is nothing to clear, and no error is raised.
    if (!exists.step()) return;
    exists.finalize();
    // An empty endpoint clears every fault.
    Statement st = db.prepare(endpoint.isEmpty() ? QStringLiteral("DELETE FROM fault")
                                                 : QStringLiteral("DELETE FROM fault WHERE endpoint = ?"));
    if (!endpoint.isEmpty()) st.bindText(1, endpoint);
    st.execute();
}

} // namespace store
