#include "ledger_snapshot.h"

#include "common/logging.h"
#include "db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <limits>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

namespace {
struct LedgerTable {
    const char* table;
    const char* uxid;
};
constexpr LedgerTable kLedgerTables[] = {{"table_transaction", "transaction_uxid"},
                                         {"table_cart", "cart_uxid"},
                                         {"table_payment", "payment_uxid"},
                                         {"table_cashflow", "cashflow_uxid"}};

int countAll(Database& db, const QString& schema) {
    int n = 0;
    for (const LedgerTable& t : kLedgerTables) {
        Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM %1.%2").arg(schema, QLatin1String(t.table)));
        if (st.step()) n += int(st.columnInt(0));
    }
    return n;
}
} // namespace

void ledgerSnapshot(const QString& ledgerFile, const QString& snapshotFile) {
    // Opening a missing file would create an empty ledger and send that.
    if (!QFileInfo::exists(ledgerFile)) throw DbError("no ledger file " + ledgerFile.toStdString());
    // The cashier's payment cannot commit while the ledger is being read, so the read is a raw
    // page copy into memory (one consistent picture: every sale whole or not at all); the
    // compacting copy to the file and its check then run on the private copy.
    Database mem(QStringLiteral(":memory:"));
    {
        Database db(ledgerFile);
        sqlite3_backup* backup = sqlite3_backup_init(mem.handle(), "main", db.handle(), "main");
        if (!backup) throw DbError(sqlite3_errmsg(mem.handle()));
        // The read lock is let go between steps, so a payment waits for one step, not the whole
        // copy. A payment committed between steps starts the copy again; after a few such
        // restarts the rest goes in one step, so the copy always ends. A ledger being written is
        // waited for by the source connection's busy time-out.
        constexpr int kPagesPerStep = 128, kRestartsBeforeWhole = 3;
        int rc = SQLITE_OK, restarts = 0, remaining = -1;
        while (rc == SQLITE_OK) {
            rc = sqlite3_backup_step(backup, restarts < kRestartsBeforeWhole ? kPagesPerStep : -1);
            const int left = sqlite3_backup_remaining(backup);
            if (remaining >= 0 && left > remaining) ++restarts;
            remaining = left;
            if (rc == SQLITE_OK) sqlite3_sleep(1);
        }
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) throw DbError(sqlite3_errstr(rc));
    }
    Statement vacuum = mem.prepare(QStringLiteral("VACUUM INTO ?"));
    vacuum.bindText(1, snapshotFile);
    vacuum.step();
    vacuum.finalize();
    mem.close();
    Database snap(snapshotFile);
    Statement check = snap.prepare(QStringLiteral("PRAGMA integrity_check"));
    const QString verdict = check.step() ? check.columnText(0) : QString();
    if (verdict != QStringLiteral("ok"))
        throw DbError("ledger snapshot failed its integrity check: " + verdict.toStdString());
}

LedgerDeletion ledgerDeleteHeld(const QString& ledgerFile, const QString& snapshotFile, int rowsPerCommit) {
    Database db(ledgerFile);
    Statement attach = db.prepare(QStringLiteral("ATTACH DATABASE ? AS snap"));
    attach.bindText(1, snapshotFile);
    attach.step();
    attach.finalize();
    LedgerDeletion d;
    // Many short commits instead of one long one: a payment waits for one slice at most. Every
    // row deleted here is already on the server, so a crash between slices loses nothing; the
    // rest goes again with the next upload and the server skips the uxids it holds.
    for (const LedgerTable& t : kLedgerTables) {
        Statement range =
            db.prepare(QStringLiteral("SELECT MIN(rowid), MAX(rowid) FROM snap.%1").arg(QLatin1String(t.table)));
        if (!range.step() || range.columnIsNull(0)) continue;
        const qint64 first = range.columnInt(0), last = range.columnInt(1);
        range.finalize();
        const QString sql =
            QStringLiteral("DELETE FROM main.%1 WHERE %2 IN (SELECT %2 FROM snap.%1 WHERE rowid BETWEEN ? AND ?)")
                .arg(QLatin1String(t.table), QLatin1String(t.uxid));
        for (qint64 lo = first; lo <= last; lo += rowsPerCommit) {
            Transaction tx(db);
            Statement del = db.prepare(sql);
            del.bindInt(1, lo).bindInt(2, lo + rowsPerCommit - 1);
            del.step();
            del.finalize();
            if (&t == &kLedgerTables[0]) d.salesDeleted += db.changes();
            tx.commit();
            // A gap in which a waiting payment takes the file.
            sqlite3_sleep(2);
        }
    }
    d.rowsLeft = countAll(db, QStringLiteral("main"));
    db.exec(QStringLiteral("DETACH DATABASE snap"));
    return d;
}

void removeLeftSnapshotFolders(const QString& folder) {
    static const QRegularExpression owned(QStringLiteral("^zema-upload-(\\d+)-"));
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({QStringLiteral("zema-upload-*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch m = owned.match(entry);
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        // Only a folder whose process is gone: a live one (EPERM says so too) may be uploading.
        if (pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        // A real folder of this account only: in a shared temp folder a link of someone else's
        // would make us delete what it points to.
        struct stat st {};
        if (::lstat(QFile::encodeName(dir.filePath(entry)).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (!QDir(dir.filePath(entry)).removeRecursively())
            qCWarning(lcSync, "left ledger snapshot folder not removed: %s", qPrintable(dir.filePath(entry)));
    }
}

int ledgerRowCount(const QString& ledgerFile) {
    if (!databaseFileExists(ledgerFile)) return 0;
    Database db(ledgerFile);
    return countAll(db, QStringLiteral("main"));
}

} // namespace zema
