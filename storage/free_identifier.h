#pragma once
// The one rule for a new row identifier. Identifiers made in the same second differ only in a few
// digits, and a repeated one would make two rows one: an edit of one would change the other, and
// the server, which imports by uxid, would keep one of them. So a taken candidate is passed over.
#include <string>

namespace zema {

// Throws DbError "no free <what> identifier".
[[noreturn]] void noFreeIdentifier(const std::string& what);

// The first of up to a hundred candidates from draw() that taken() does not hold.
template <class Draw, class Taken>
auto freeIdentifier(Draw draw, Taken taken, const std::string& what) -> decltype(draw()) {
    for (int draws = 0; draws < 100; ++draws) {
        auto id = draw();
        if (!taken(id)) return id;
    }
    noFreeIdentifier(what);
}

} // namespace zema
