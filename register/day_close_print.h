#pragma once
// The signed-in cashier's day close, gathered from data.db's cash flows and the ledger.
#include "devices/day_close.h"

namespace zema {

struct SessionState;

// Today's day close for the cashier of the login record held in the state: store name, date,
// cashier, paid sales, money in and out, and the sales still waiting in the ledger. Throws on an
// unreadable login record or a database error.
// With count_cash on it carries the opening float and the cash counted (nothing: left empty);
// with open_drawer on, the day's openings of the drawer without a sale.
DayClose dayCloseOf(const SessionState& state, std::optional<double> counted = std::nullopt);

} // namespace zema
