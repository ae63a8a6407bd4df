#pragma once
// Test fixture: a fresh till folder (current folder and programs' folder) with the template and
// the working databases made from the catalogue, and the clock and questions under control.
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/settings.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace zema::test {

class TillFixture {
public:
    enum Files { None = 0, Template = 1, Data = 2, Master = 4, All = 7 };
    explicit TillFixture(int files = All);
    ~TillFixture();
    TillFixture(const TillFixture&) = delete;
    TillFixture& operator=(const TillFixture&) = delete;

    QString path() const { return dir_.path() + u'/'; }
    QString file(const QString& name) const { return path() + name; }
    Settings settings() const { return Settings(file(QStringLiteral("ZEMA.ini"))); }

    // Writes a scrambled token and login record; update_timestamp set as given.
    void logIn(const QJsonObject& record, const QString& token = QStringLiteral("TOKEN-123456"),
               const QString& updateTimestamp = QStringLiteral("1700000000"));

    Database data() const { return Database(file(QStringLiteral("data.db"))); }
    Database master() const { return Database(file(QStringLiteral("master.db"))); }

private:
    QTemporaryDir dir_;
    QString previousDir_;
};

// A typical login record of a cashier (worker, rights, receipt texts).
QJsonObject demoLoginRecord();

// Fixes the clock at a local instant for the life of the object.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& local);
    ~FixedClock();
    void set(const QDateTime& local);

private:
    std::shared_ptr<QDateTime> now_;
};

// Inserts a product row; unspecified columns are ""/0.
qint64 insertProduct(Database& db, const QString& uxid, const QString& code, const QString& name, double price,
                     double basePrice = 0, const QString& type = QString(),
                     const QString& discountType = QStringLiteral("PERCENTAGE"), double discountValue = 0);

// Counts rows of a table.
int countRows(Database& db, const QString& table, const QString& where = QString());

// Ids of the live processes that run the program file; a dead one, reaped or not, has no
// executable link and is left out. Finds also what another program started detached.
QList<qint64> processesOf(const QString& program);

} // namespace zema::test
