#pragma once
// A store server's data in the scratch folder: a small demo shop with one cashier and a live
// token, as the request and ledger targets need it.
#include "fuzz_support.h"

#include "seed.h"
#include "store.h"

#include <QFile>

namespace fuzz {

struct StoreFixture {
    store::Store store{scratchFolder() + QStringLiteral("/store.db")};
    QString token;

    StoreFixture() {
        store::seedDemo(store, QStringLiteral("kasir"), QStringLiteral("rahasia"), 20);
        token = *store.login(QStringLiteral("kasir"), QStringLiteral("rahasia"));
    }
};

} // namespace fuzz
