#pragma once
// The open sale's life without widgets: reading the settings, creating, showing, switching and
// cancelling a sale, scanning products into it, and the one path every edit of it takes. The
// sales window renders what this class decides and routes its timers and dialogs.
//   data_connection.h  the unit of work over data.db
//   sale_store.h       the SQL of sales and lines
//   sale_recompute.h   the recompute
//   sale_screen.h      what the window shows and how a sale becomes that
#include "data_connection.h"
#include "sale_screen.h"
#include "sale_store.h"

#include "common/session_state.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace zema {

// What the operations ask of the window around them.
class SaleHost {
public:
    virtual ~SaleHost() = default;
    virtual void startLoginTimer() {}    // tmrDelayOpenLogin
    virtual void startDownloadTimer() {} // tmrDelayDownloadDatabase
    virtual void startUploadTimer() {}   // tmrDelayUploadDatabase
    virtual void startScanTimer() {}     // tmrToScanBarcode
    virtual void setBarcodeHint(const QString& hint) { (void)hint; }
    // A scanned code named no product: the cashier must notice before the next item.
    virtual void productNotFound() {}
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
    // The recompute alone, on the caller's data.db connection and inside its transaction (the
    // payment's commit); nothing when the open sale has no row.
    void transactionRefreshIn(Database& data);
    void cartAddProductCode(const QString& productCode);

    // The one path of every edit of the open sale (line editor, tax, discount, shipping,
    // customer): `write` gets the store and the sale's newest row, and runs only when data.db
    // exists and the sale has a row. The write and the recompute it causes are stored together;
    // a failure of either throws with nothing stored and nothing shown. Then, as after every edit,
    // the sale is recomputed (a new one is made when it has gone) and shown again, also when
    // nothing was written. Without `recompute` the sale is only shown again.
    using SaleWrite = std::function<void(SaleStore& store, const Row& sale)>;
    enum class Recompute { Yes, No };
    void saleEdit(const SaleWrite& write, Recompute recompute = Recompute::Yes);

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
    // The one line a scan changed, replaced in the list or added at its end; false when the list
    // does not follow the file that way (then it is read whole).
    bool updateListedRow(SaleStore& store, const QString& cartUxid);
    // What the next operation may rely on ends with any operation but a scan.
    void forgetKnownState();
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
    // A scanned product into the open sale: its line raised or a new line; the line's uxid, or
    // empty when nothing was added.
    QString addProduct(SaleStore& store, const QString& productCode);
    // Stores one edit of the open sale: `write` (without data.db it is not called), then the
    // recompute, committed together; false when the sale has no row to recompute. With `changed`
    // (the lines `write` changed, filled by it) only those lines are computed again, when every
    // other line holds the amounts of this object's last stored recompute of the sale.
    bool storeEdit(DataConnection& c, const std::function<void(SaleStore*)>& write,
                   const QStringList* changed = nullptr);

    SessionState& state_;
    SaleHost& host_;
    SaleScreen screen_;
    bool deferList_ = false;
    DeferredLoad deferred_;
    // The sale whose lines all hold the amounts of the last recompute stored here; empty when
    // unknown. Only scans rely on it, and every other operation forgets it.
    QString recomputedSale_;
    // The sale whose lines screen_.rows shows as the file holds them, and the line the next load
    // of the list may update alone (set by a scan).
    QString listedSale_, listChanged_;
    // The lines the settings read's refresh inside a scan changed (none), or null: a full recompute.
    const QStringList* refreshChanges_ = nullptr;
};

// Identifiers of a new sale, from one timestamp and clock reading.
struct SaleIdentifiers {
    QString uxid, code, number;
    qint32 timestamp = 0;
};
SaleIdentifiers makeSaleIdentifiers();

} // namespace zema
