/*
 * Reads one worker's cash flows for one day from data.db with a single grouped query and turns
 * them into sums. readDay runs the query. dayTakings gives all zero when the file or the rows are
 * missing. takingsText formats money in minus money out as text, and gives "0" when the file, the
 * login or the rows are missing or anything throws.
 */
#include "takings.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "common/login_record.h"
#include "common/sale_codes.h"
#include "db.h"
#include "dbfiles.h"

#include <optional>

namespace zema {

namespace {
// The sums, and the rows they came from; nothing when the worker has no flow that day.
std::optional<DayTakings> readDay(const QString& worker, const QString& day, const QString& month,
                                  const QString& year) {
    Database db(kDataDb);
    Statement st = db.prepare(QStringLiteral(
        "SELECT cashflow_worker_uxid,SUM(cashflow_in) AS cashflow_in,SUM(cashflow_out) AS cashflow_out,"
        "cashflow_day,cashflow_month,cashflow_year,COUNT(DISTINCT CASE WHEN cashflow_flow = ?5 THEN "
        "cashflow_reference_uxid END) "
        "FROM table_cashflow "
        "WHERE cashflow_worker_uxid = ?1 AND cashflow_day = ?2 AND cashflow_month = ?3 AND cashflow_year = ?4 "
        "GROUP BY cashflow_worker_uxid"));
    st.bindText(1, worker).bindText(2, day).bindText(3, month).bindText(4, year).bindText(5, codes::kFlowIn);
    // GROUP BY over zero matching rows yields no group, so a worker with no flow that day gets no
    // row and so nullopt.
    if (!st.step()) return std::nullopt;
    // Column 6 is the COUNT(DISTINCT ...) of references whose flow equals ?5; CASE gives NULL for
    // other flows and COUNT skips NULLs, so a sale with two IN flows counts once.
    return DayTakings{.paidSales = int(st.columnInt(6)), .moneyIn = st.columnDouble(1), .moneyOut = st.columnDouble(2)};
}
} // namespace

DayTakings dayTakings(const QString& workerUxid, const QString& day, const QString& month, const QString& year) {
    if (!databaseFileExists(kDataDb)) return {};
    return readDay(workerUxid, day, month, year).value_or(DayTakings{});
}

QString takingsText(const QString& loginDetail, const QString& day, const QString& month, const QString& year) {
    // A login text of five characters or fewer gives "0" before the database is opened.
    if (!databaseFileExists(kDataDb) || loginDetail.size() <= 5) return QStringLiteral("0");
    try {
        const QString worker = LoginRecord::parse(loginDetail).workerUxid;
        const std::optional<DayTakings> t = readDay(worker, day, month, year);
        if (!t) return QStringLiteral("0");
        return formatNumber(false, t->takings());
    } catch (const std::exception& e) {
        qCWarning(lcSync, "takings not read: %s", e.what());
        return QStringLiteral("0");
    }
}

} // namespace zema
