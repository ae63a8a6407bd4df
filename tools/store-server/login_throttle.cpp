/*
 * Counts failed logins per user name and per address and turns each count into a lock-out time;
 * one mutex guards both maps.
 */
#include "login_throttle.h"

#include <algorithm>

namespace store {

namespace {
// Bounds the memory a flood of made-up user names can take.
constexpr qsizetype kMaxEntries = 10000;
} // namespace

LoginThrottle::Clock::time_point LoginThrottle::lockedUntil(const Entry& e, int freeTries) const {
    if (e.failures < freeTries) return {};
    // With the user defaults, 5 failures wait 30 s and 6 wait 60 s, while 10 would wait 960 s and
    // are capped at 900 s. Capping the doublings at 20 keeps the shift in range.
    const int doublings = std::min(e.failures - freeTries, 20);
    const auto wait = std::min<std::chrono::seconds>(rules_.firstWait * (qint64(1) << doublings), rules_.longestWait);
    return e.last + wait;
}

void LoginThrottle::forgetOld(QHash<QString, Entry>& map, Clock::time_point now) {
    for (auto it = map.begin(); it != map.end();) {
        const bool stillLocked = lockedUntil(*it, 1) > now; // the longest any rule keeps it
        if (now - it->last > rules_.forgetAfter && !stillLocked) it = map.erase(it);
        else ++it;
    }
}

qint64 LoginThrottle::waitSeconds(const QString& user, const QString& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Clock::time_point until{};
    if (auto it = users_.constFind(user); it != users_.cend())
        until = std::max(until, lockedUntil(*it, rules_.userFreeTries));
    if (auto it = addresses_.constFind(address); it != addresses_.cend())
        until = std::max(until, lockedUntil(*it, rules_.addressFreeTries));
    if (until <= now) return 0;
    return std::chrono::ceil<std::chrono::seconds>(until - now).count();
}

void LoginThrottle::failed(const QString& user, const QString& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto* map : {&users_, &addresses_}) {
        const QString& key = map == &users_ ? user : address;
        auto it = map->find(key);
        if (it == map->end()) {
            // A full map is pruned first; if it is still full, the new key goes untracked in this
            // map.
            if (map->size() >= kMaxEntries) forgetOld(*map, now);
            if (map->size() >= kMaxEntries) continue;
            it = map->insert(key, Entry{});
        } else if (now - it->last > rules_.forgetAfter && lockedUntil(*it, 1) <= now) {
            it->failures = 0;
        }
        ++it->failures;
        it->last = now;
    }
}

void LoginThrottle::succeeded(const QString& user) {
    std::lock_guard lock(mutex_);
    users_.remove(user);
}

} // namespace store
