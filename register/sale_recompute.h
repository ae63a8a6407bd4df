#pragma once
// The recompute of a sale: every line's amounts from its quantity, prices and discount, package
// content rows after their line, and the sale's totals, stored where they differ from what the
// rows hold. The rules themselves are the pure functions of pricing.h.
#include <QString>
#include <QStringList>

namespace zema {

class DataConnection;

// Recomputes the sale inside the caller's write transaction (the connection is open); false
// when the sale has no row. A paid sale ("OK") keeps its own time; any other takes the present.
bool recomputeSale(DataConnection& c, const QString& saleUxid);

// The same rows as recomputeSale from what changed: the amounts of the lines named in
// `changedLines` are computed, every other line keeps the amounts it holds, which must be those
// of an earlier recompute of unchanged inputs; the package content rows and the sale's sums
// follow every line as in the full recompute. A line outside `changedLines` without amounts
// (never recomputed) makes it the full recompute.
bool recomputeSaleChanged(DataConnection& c, const QString& saleUxid, const QStringList& changedLines);

} // namespace zema
