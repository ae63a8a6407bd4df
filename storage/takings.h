#pragma once
// A cashier's takings of one day: money in minus money out of the cash flows in data.db.
#include <QString>

namespace zema {

// One cashier's cash flows of one day.
struct DayTakings {
    // Sales paid: those with a flow "IN", counted once each however many flows they have, also
    // when they came to Rp 0 (a payment of Rp 0 is a sale the server holds like any other).
    int paidSales = 0;
    double moneyIn = 0;
    double moneyOut = 0;
    double takings() const { return moneyIn - moneyOut; }
};

// The worker's cash flows on that day (day, month and year as stored: "05", "03", "2026"); all
// zero without data.db or without flows. Database errors are thrown.
DayTakings dayTakings(const QString& workerUxid, const QString& day, const QString& month, const QString& year);

// Text for the takings panel: formatNumber without decimals of the worker's money in minus
// money out on that day; "0" when the worker has no cash flow that day, when data.db is missing
// or the record is too short, and when reading fails (logged). loginDetail is the login record's
// JSON text.
QString takingsText(const QString& loginDetail, const QString& day, const QString& month, const QString& year);

} // namespace zema
