#pragma once
// How many paid sales wait in the ledger (master.db) for upload.
#include <optional>

namespace zema {

// The number of sales in master.db's table_transaction: one row per paid sale until an upload
// takes it. A missing master.db counts as 0; an unreadable one gives nothing (logged), so the
// caller can keep what it showed. One COUNT on a small table: cheap enough after every payment.
std::optional<int> unsentSaleCount();

} // namespace zema
