/*
 * Throws the DbError that freeIdentifier raises after a hundred taken candidates.
 */
#include "free_identifier.h"

#include "db.h"

namespace zema {

void noFreeIdentifier(const std::string& what) { throw DbError("no free " + what + " identifier"); }

} // namespace zema
