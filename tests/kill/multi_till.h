#pragma once
// Several tills of one store selling at the same time: the real Zema (its pay-driver build) and
// the real VerkoIDServices of each till, each till in its own folder and runtime folder, against
// one real store server over TLS, with a price change half-way. At the end every paid sale of
// every till is held against the server field by field.
#include <QString>
#include <QStringList>

namespace zema::test {

struct MultiTillOptions {
    int tills = 3;
    int seconds = 60;         // selling time; the price changes half-way
    int refreshMs = 3000;     // the service programs' refresh interval
    bool verbose = false;     // progress lines on standard error
    bool dialogLogin = false; // the first till logs in through Zema's login and download dialogs
};

struct MultiTillCounts {
    int tills = 0;
    int salesPaid = 0;         // paid sales in the tills' data.db at the end
    int salesOnServer = 0;     // sales the server holds
    int uploads = 0;           // uploads the server took
    int salesDropped = 0;      // paid sales missing on the server, or missing a row there
    int salesMerged = 0;       // paid sales whose server rows differ from the till's, or carry rows of another
    int identifiersShared = 0; // identifiers carried by rows of two tills
    int numbersRepeated = 0;   // invoice numbers of two sales
    int priceDelayMaxMs = -1;  // longest time from the price change to a till's first sale at the new price
    QStringList salesPerTill;  // "01: 312" ...
    QStringList faults;        // every broken rule, one line each
    bool ok() const { return faults.isEmpty(); }
};

// Throws std::runtime_error when the set-up fails (server, programs).
MultiTillCounts runMultiTill(const MultiTillOptions& options);

} // namespace zema::test
