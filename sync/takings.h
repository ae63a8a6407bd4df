#pragma once
// A cashier's takings of one day: money in minus money out of the cash flows in data.db.
#include <QString>

namespace zema {

// Text for the takings panel: formatNumber without decimals of the worker's money in minus
// money out on that day (day, month and year as stored: "05", "03", "2026"); "0" when the
// worker has no cash flow that day, when data.db is missing or the record is too short, and
// when reading fails (logged). loginDetail is the login record's JSON text.
QString takingsText(const QString& loginDetail, const QString& day, const QString& month, const QString& year);

} // namespace zema
