/*
 * Sums one worker's cash flow for one day in data.db and formats in minus out; every failure gives
 * "0".
 */
#include "takings.h"

#include "common/db.h"
#include "common/dbfiles.h"
#include "common/helpers.h"
#include "common/logging.h"
#include "common/login_record.h"

namespace zema {

QString takingsText(const QString& loginDetail, const QString& day, const QString& month, const QString& year) {
    // A login record of five characters or fewer counts as no login and is not parsed.
    if (!databaseFileExists(kDataDb) || loginDetail.size() <= 5) return QStringLiteral("0");
    try {
        const QString worker = LoginRecord::parse(loginDetail).workerUxid;
        Database db(kDataDb);
        Statement st = db.prepare(QStringLiteral(
            "SELECT cashflow_worker_uxid,SUM(cashflow_in) AS cashflow_in,SUM(cashflow_out) AS cashflow_out,"
            "cashflow_day,cashflow_month,cashflow_year FROM table_cashflow WHERE cashflow_worker_uxid = ? "
            "AND cashflow_day = ? AND cashflow_month = ? AND cashflow_year = ? GROUP BY cashflow_worker_uxid"));
        // Placeholders are numbered from 1, in the order worker, day, month, year.
        st.bindText(1, worker).bindText(2, day).bindText(3, month).bindText(4, year);
        // No row means the worker has no cash flow that day.
        if (!st.step()) return QStringLiteral("0");
        // Column 1 is the sum in and column 2 the sum out: 150000 in and 20000 out give
        // formatNumber(false, 130000).
        return formatNumber(false, st.columnDouble(1) - st.columnDouble(2));
    } catch (const std::exception& e) {
        qCWarning(lcSync, "takings not read: %s", e.what());
        return QStringLiteral("0");
    }
}

} // namespace zema
