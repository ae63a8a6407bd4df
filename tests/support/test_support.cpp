/*
 * Sets up a till folder in a temporary directory, making it both the current folder and the app
 * folder, with databases created from the schema; also fixes the clock and inserts products,
 * counts rows and finds processes by executable.
 */
#include "test_support.h"

#include "common/helpers.h"
#include "common/json_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace zema::test {

// files is a mask of Files flags. With Template, database.db gets the schema and data.db and
// master.db are copies of it; without it, each requested file gets a schema of its own. All (7)
// makes the template and copies it twice; Data alone (2) makes only data.db.
TillFixture::TillFixture(int files) {
    if (!dir_.isValid()) throw std::runtime_error("cannot make a temporary folder");
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    setAppFolderForTesting(dir_.path());
    if (files & Template) {
        Database db(file(QStringLiteral("database.db")));
        createSchema(db);
    }
    for (const auto& [flag, name] :
         {std::pair{int(Data), QStringLiteral("data.db")}, std::pair{int(Master), QStringLiteral("master.db")}}) {
        if (!(files & flag)) continue;
        if (files & Template) {
            QFile::copy(file(QStringLiteral("database.db")), file(name));
        } else {
            Database db(file(name));
            createSchema(db);
        }
    }
}

// Restores the folder the test ran in and clears the app folder, before the dir_ member is
// destroyed and its folder removed.
TillFixture::~TillFixture() {
    QDir::setCurrent(previousDir_);
    setAppFolderForTesting(QString());
}

void TillFixture::logIn(const QJsonObject& record, const QString& token, const QString& updateTimestamp) {
    Settings s = settings();
    s.setScrambled(key::token, token);
    s.setScrambled(key::loginDetail, asciiJson(record));
    s.setText(key::updateTimestamp, updateTimestamp);
}

QJsonObject demoLoginRecord() {
    return QJsonObject{
        {"login_worker_type", "CASHIER"},
        {"login_worker_uxid", "WRK000001"},
        {"login_worker_realname", "Siti Rahayu"},
        {"login_tax_enable", "0"},
        {"login_tax_percent", "0"},
        {"login_rights_change_discount", "1"},
        {"login_rights_change_price", "1"},
        {"login_rights_open_price_level", "1"},
        {"login_print_before_save_enable", "1"},
        {"login_store_name", "Toko Sumber Rejeki"},
        {"login_receipt_header1", ""},
        {"login_receipt_header2", "Jl. Merdeka No. 10, Bandung"},
        {"login_receipt_header3", ""},
        {"login_receipt_header4", ""},
        {"login_receipt_footer1", "Terima kasih"},
        {"login_receipt_footer2", ""},
        {"login_receipt_footer3", ""},
        {"login_receipt_footer4", ""},
        {"login_cashbox_default", "KAS"},
    };
}

// The time lives in a shared_ptr that the clock function captures by value, so set() changes what
// the installed function returns without installing it again.
FixedClock::FixedClock(const QDateTime& local) : now_(std::make_shared<QDateTime>(local)) {
    auto now = now_;
    setClockForTesting([now] { return *now; });
}

FixedClock::~FixedClock() { setClockForTesting({}); }

void FixedClock::set(const QDateTime& local) { *now_ = local; }

qint64 insertProduct(Database& db, const QString& uxid, const QString& code, const QString& name, double price,
                     double basePrice, const QString& type, const QString& discountType, double discountValue) {
    RowValues v(tables::product());
    v.set("product_uxid", uxid)
        .set("product_code", code)
        .set("product_name", name)
        .set("product_unit", "PCS")
        .set("product_type", type)
        .set("product_sale_price", price)
        .set("product_base_price", basePrice)
        .set("product_discount_type", discountType)
        .set("product_discount_value", discountValue)
        .set("product_visible_in_sales", "1");
    v.insert(db);
    // The row id the insert gave, read straight after it on the same connection.
    return db.lastInsertRowId();
}

int countRows(Database& db, const QString& table, const QString& where) {
    Statement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table +
                              (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    st.step();
    return int(st.columnInt(0));
}

QList<qint64> processesOf(const QString& program) {
    // Canonical, so a program named through a link or a relative path still matches the resolved
    // path that /proc/<pid>/exe points at.
    const QString target = QFileInfo(program).canonicalFilePath();
    QList<qint64> pids;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // Only entries named by a number are processes; the others fail the conversion and are
        // skipped.
        const qint64 pid = e.toLongLong(&ok);
        if (ok && QFile::symLinkTarget(QStringLiteral("/proc/") + e + QStringLiteral("/exe")) == target) pids << pid;
    }
    return pids;
}

} // namespace zema::test
