/*
 * Gathers today's day close for the signed-in cashier. The login record supplies the store, the
 * worker and the worker's name, and the takings are looked up by that worker and today's date. Two
 * settings decide whether drawer openings and a cash count are added.
 */
#include "day_close_print.h"

#include "devices/cash_drawer.h"
#include "storage/takings.h"

#include "common/helpers.h"
#include "session_state.h"
#include "storage/ledger_count.h"
#include "storage/settings.h"

namespace zema {

DayClose dayCloseOf(const SessionState& state, std::optional<double> counted) {
    const LoginRecord login = state.login();
    const QString day = dayText(), month = monthText(), year = yearText();
    const DayTakings takings = dayTakings(login.workerUxid, day, month, year);
    // This one day/month/year text is both shown on the close and used as the key for the drawer
    // openings.
    const QString date = day + u'/' + month + u'/' + year;
    DayClose close{.storeName = login.storeName,
                   .date = date,
                   .cashier = login.workerRealname,
                   .paidSales = takings.paidSales,
                   .moneyIn = takings.moneyIn,
                   .moneyOut = takings.moneyOut,
                   .unsentSales = unsentSaleCount(),
                   .drawerOpenings = std::nullopt,
                   .cash = std::nullopt};
    const Settings settings;
    if (settings.boolean(key::openDrawer)) close.drawerOpenings = drawerOpenings(date);
    if (settings.boolean(key::countCash))
        close.cash =
            DayClose::CashCount{.openingFloat = settings.text(key::openingFloat).toDouble(), .counted = counted};
    return close;
}

} // namespace zema
