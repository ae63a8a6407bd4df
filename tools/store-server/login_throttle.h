#pragma once
// Back-off after failed logins, per user name and per client address: a few free tries, then a
// wait that doubles with every further failure. Kept in memory; a restart forgets it.
#include <QHash>
#include <QString>
#include <chrono>
#include <mutex>

namespace store {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    struct Rules {
        int userFreeTries = 5;
        int addressFreeTries = 20; // a shop's tills may share an address
        std::chrono::seconds firstWait{30};
        std::chrono::seconds longestWait{900};
        std::chrono::seconds forgetAfter{900}; // failures older than this (and their wait) are gone
    };

    LoginThrottle() = default;
    explicit LoginThrottle(Rules rules) : rules_(rules) {}

    // Whole seconds (rounded up) before this user or this address may try again; 0 when a try is
    // allowed now.
    qint64 waitSeconds(const QString& user, const QString& address, Clock::time_point now);
    void failed(const QString& user, const QString& address, Clock::time_point now);
    // The user's failures are forgotten; the address keeps its count until it ages out, so one
    // good login of its own does not open the door for guesses at other names.
    void succeeded(const QString& user);

private:
    struct Entry {
        int failures = 0;
        Clock::time_point last;
    };
    Clock::time_point lockedUntil(const Entry& e, int freeTries) const;
    void forgetOld(QHash<QString, Entry>& map, Clock::time_point now);

    Rules rules_;
    std::mutex mutex_;
    QHash<QString, Entry> users_;
    QHash<QString, Entry> addresses_;
};

} // namespace store
