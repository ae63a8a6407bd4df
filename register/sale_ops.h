#pragma once
// The open sale without widgets: reading the settings, creating, showing, switching, cancelling
// and recomputing a sale, and scanning products into it. The sales window renders what this
// class decides and routes its timers and dialogs.
#include "common/db.h"
#include "common/session_state.h"

#include <QString>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace zema {

class Row;

// data.db for the length of one operation: opened on first use, only when the file exists,
// and closed when the operation ends. Nested steps of one operation share it.
class DataConnection {
public:
    DataConnection() = default;
    DataConnection(const DataConnection&) = delete;
    DataConnection& operator=(const DataConnection&) = delete;
    ~DataConnection();

    Database* get();
    // The open database; only after get() returned it.
    Database& db() { return db_; }
    // Prepared once per operation and kept; handed out reset, with no values bound.
    Statement& prepare(const QString& sql);

    // Writes that belong together. The outermost scope is a write transaction; a scope inside
    // another is a savepoint, so its failure undoes only its own part.
    class WriteScope {
    public:
        explicit WriteScope(DataConnection& c); // after get() returned the database
        ~WriteScope();
        void commit();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        DataConnection& c_;
        int level_;
        bool done_ = false;
    };

    // From here on, the database is opened inside one write transaction that holds every write
    // of the operation until commitHeld(); closing without it rolls them back.
    void holdWrites() { holdWrites_ = true; }
    // Commits what is held; on failure everything held is rolled back and the error thrown.
    // Nothing to do when nothing is held.
    void commitHeld();

    // Contents of a package product, read once per operation: master data does not change
    // while a sale is recomputed.
    struct PackItem {
        QString productUxid, productType, productName, productUnit;
        double amount = 0;
    };
    const std::vector<PackItem>& packItems(const QString& packageProductUxid);

private:
    Database db_; // closed after the statements below are finalized
    std::map<QString, Statement> statements_;
    std::map<QString, std::vector<PackItem>> packItems_;
    int depth_ = 0;
    bool holdWrites_ = false;
    std::optional<WriteScope> held_;
};

// One row of the cart list as shown.
struct CartListRow {
    QString no, code, name, price, amount, discount, total;
    QString cartUxid; // kept with the row, not shown
};

// Menu entries whose enabled state follows the open sale.
struct MenuState {
    bool customerPick = true;  // "Pilih Customer <F6>"
    bool customerClear = true; // "Hapus Customer"
    bool productPick = true;   // "Pilih Produk <F7>"
    bool tax = true;           // "Pajak Transaksi"
    bool discount = true;      // "Diskon Transaksi"
    bool shippingCost = true;  // "Biaya Pengiriman"
    bool receipt = true;       // "Struk"
};

// What the sales window shows. Parts a failed load does not reach keep their previous values.
struct SaleScreen {
    std::vector<CartListRow> rows;
    QString highlightCode; // product code highlighted in the list, empty for none
    QString subTotal, taxValue, discountPrice, shippingCost;
    QString grandTotal = QStringLiteral("0");
    bool taxInfoVisible = false;
    QString taxInfo;
    bool discountInfoVisible = false;
    QString discountInfo;
    QString customerCaption = QStringLiteral("Customer");
    std::array<QString, 5> addressLines;
    QString caption = QStringLiteral("ZEMA");
    MenuState menu;
    bool payEnabled = true;
    bool saveDraftEnabled = true;
    QString cancelCaption = QStringLiteral("BATALKAN TRANSAKSI");
    QString dateText;
};

// What the operations ask of the window around them.
class SaleHost {
public:
    virtual ~SaleHost() = default;
    virtual void startLoginTimer() {}    // tmrDelayOpenLogin
    virtual void startDownloadTimer() {} // tmrDelayDownloadDatabase
    virtual void startUploadTimer() {}   // tmrDelayUploadDatabase
    virtual void startScanTimer() {}     // tmrToScanBarcode
    virtual void setBarcodeHint(const QString& hint) { (void)hint; }
    virtual void showDisplay(const QString& line1, const QString& line2) { (void)line1, (void)line2; }
    // After every load: show the screen and put the focus on the code entry.
    virtual void render(const SaleScreen& screen) { (void)screen; }
    virtual bool confirm(const QString& message);
};

class SaleOps {
public:
    SaleOps(SessionState& state, SaleHost& host);

    SessionState& state() { return state_; }
    const SaleScreen& screen() const { return screen_; }

    // Settings into the session, then reopen (recompute and show) the open sale or create one.
    void settingsRead();
    void transactionNew();
    void transactionLoad();
    void transactionOpen(const QString& transactionUxid);
    void transactionDelete(const QString& transactionUxid);
    void transactionRefresh();
    void cartAddProductCode(const QString& productCode);

    // The cancel button: a new sale after a paid or empty one, otherwise ask, then remove and renew.
    void cancelSale();
    // Logout's data part: forget the open sale and the login, and empty both login keys.
    void logout();

    static void settingsOnChange(const QString& value);
    // The hidden "KOSONGKAN DATABASE": sales tables of every database file emptied, master data kept.
    static void emptySalesTables();

private:
    void settingsReadWith(DataConnection& c);
    void transactionNewWith(DataConnection& c);
    void transactionLoadWith(DataConnection& c);
    void transactionRefreshWith(DataConnection& c);
    // Reads the open sale into the screen, the list only when asked; true once it got as far as
    // the list.
    bool loadInto(DataConnection& c, bool withList);
    void loadList(DataConnection& c);
    // Selection, buttons and date after a load, then the screen is shown.
    void finishLoad();
    // A load whose list is not read yet: a scan loads again once it is done, and only that
    // second screen is ever shown, unless the scan stops first.
    struct DeferredLoad {
        bool pending = false;
        bool list = false;
        QString selection; // cartUxidSelected when the load ran
    };
    void finishDeferredLoad(DataConnection& c);
    // Recomputes the open sale inside the caller's write transaction; false when it has no row.
    bool recompute(DataConnection& c);

    SessionState& state_;
    SaleHost& host_;
    SaleScreen screen_;
    bool deferList_ = false;
    DeferredLoad deferred_;
};

// Identifiers of a new sale, from one timestamp and clock reading.
struct SaleIdentifiers {
    QString uxid, code, number;
    qint32 timestamp = 0;
};
SaleIdentifiers makeSaleIdentifiers();

} // namespace zema
