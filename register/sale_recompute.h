#pragma once
// The recompute of a sale: every line's amounts from its quantity, prices and discount, package
// content rows after their line, and the sale's totals, stored where they differ from what the
// rows hold. The rules themselves are the pure functions of pricing.h.
#include <QString>

namespace zema {

class DataConnection;

// Recomputes the sale inside the caller's write transaction (the connection is open); false
// when the sale has no row. A paid sale ("OK") keeps its own time; any other takes the present.
bool recomputeSale(DataConnection& c, const QString& saleUxid);

} // namespace zema
