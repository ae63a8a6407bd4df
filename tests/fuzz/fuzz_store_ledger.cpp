// The store server's upload import on an uploaded file of any bytes (a SQLite file or not).
// Checks: nothing crashes, a file is either refused or imported, and importing the same file
// again adds no sale (sales are imported once by their identifier).
#include "store_fixture.h"

#include "storage/db.h"

namespace {
fuzz::StoreFixture* fixture;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixture = new fuzz::StoreFixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray file = fuzz::bytes(data, size);
    const store::UploadResult first = fixture->store.importLedger(fixture->token, file);
    FUZZ_CHECK(!first.message.isEmpty() && first.newSales >= 0);
    if (first.accepted) {
        const store::UploadResult again = fixture->store.importLedger(fixture->token, file);
        FUZZ_CHECK(again.accepted && again.newSales == 0);
    }
    // The next input starts with no sales on the server.
    zema::Database db(fixture->store.path());
    db.exec(QStringLiteral("DELETE FROM uploaded_row; DELETE FROM upload"));
    return 0;
}
