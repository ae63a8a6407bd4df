#include "day_close_print.h"

#include "sync/takings.h"

#include "common/helpers.h"
#include "common/ledger_count.h"
#include "common/session_state.h"

namespace zema {

DayClose dayCloseOf(const SessionState& state) {
    const LoginRecord login = state.login();
    const QString day = dayText(), month = monthText(), year = yearText();
    const DayTakings takings = dayTakings(login.workerUxid, day, month, year);
    return DayClose{.storeName = login.storeName,
                    .date = day + u'/' + month + u'/' + year,
                    .cashier = login.workerRealname,
                    .paidSales = takings.paidSales,
                    .moneyIn = takings.moneyIn,
                    .moneyOut = takings.moneyOut,
                    .unsentSales = unsentSaleCount()};
}

} // namespace zema
