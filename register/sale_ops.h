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
#include "scale_label.h"

#include "session_state.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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
    // A host without a window has nobody to ask: the question is declined.
    virtual bool confirm(const QString& message) {
        (void)message;
        return false;
    }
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
    // One operation on the open sale, from its first read to the window drawn. Each public
    // operation opens one; those it calls join it. The outermost opens data.db inside one write
    // transaction (a savepoint of a borrowed connection), commit() stores it and then draws the
    // window once when a step loaded the sale; ended by an exception it rolls everything back,
    // forgets what it knew of the sale and draws the sale as the file still holds it.
    class Operation {
    public:
        explicit Operation(SaleOps& ops);
        Operation(SaleOps& ops, Database& borrowed);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;
        DataConnection& c() { return *ops_.operation_->own_; }
        // Only the outermost commits and draws; a failure of either throws after the window
        // is drawn.
        void commit();

    private:
        SaleOps& ops_;
        bool outermost_;
        bool ended_ = false;
        std::optional<DataConnection> own_;
    };

    // Whether the settings read recomputes the sale it reopens, or the operation's own
    // recompute that follows stores the same.
    enum class Refresh { Here, ByCaller };
    void settingsReadWith(DataConnection& c, Refresh refresh = Refresh::Here);
    void transactionNewWith(DataConnection& c);
    // Reads the open sale into the screen; its list and the window follow when the operation ends.
    void transactionLoadWith(DataConnection& c);
    void transactionRefreshWith(DataConnection& c, const QStringList* changed = nullptr);
    // Reads the open sale's row into the screen; true when the sale has one (then its list is to
    // be read).
    bool loadInto(DataConnection& c);
    void loadList(DataConnection& c);
    // The one line a scan changed, replaced in the list or added at its end; false when the list
    // does not follow the file that way (then it is read whole).
    bool updateListedRow(SaleStore& store, const QString& cartUxid);
    // What the next operation may rely on ends with any operation but a scan.
    void forgetKnownState();
    // The end of an operation that loaded the sale: its list, selection, buttons and date, and
    // the window drawn once. After a commit a fault of the machine reading the list is thrown
    // once the window is drawn; after a rollback every error is logged.
    void draw(DataConnection& c, bool committed);
    // Selection, buttons and date, then the screen is shown.
    void finishLoad();
    // A scanned product into the open sale: its line raised or a new line; the line's uxid, or
    // empty when nothing was added.
    QString addProduct(SaleStore& store, const QString& productCode);
    // A scale label of a known item: always a line of its own; its uxid.
    QString addScaleLine(SaleStore& store, const Row& product, const scale::Label& label, scale::Value value);
    // Stores one edit of the open sale: `write` (without data.db it is not called), then the
    // recompute, as one part of the operation; false when the sale has no row to recompute. With
    // `changed` (the lines `write` changed, filled by it) only those lines are computed again,
    // when every other line holds the amounts of this object's last stored recompute of the sale.
    bool storeEdit(DataConnection& c, const std::function<void(SaleStore*)>& write,
                   const QStringList* changed = nullptr);

    SessionState& state_;
    SaleHost& host_;
    SaleScreen screen_;
    Operation* operation_ = nullptr; // the outermost operation running
    // Set by a load: the window is drawn when the operation ends, the list read first.
    bool drawPending_ = false, listPending_ = false;
    // The sale whose lines all hold the amounts of the last recompute stored here; empty when
    // unknown. Only scans rely on it, and every other operation forgets it.
    QString recomputedSale_;
    // The sale whose lines screen_.rows shows as the file holds them, and the line the next load
    // of the list may update alone (set by a scan).
    QString listedSale_, listChanged_;
};

// Identifiers of a new sale, from one timestamp and clock reading.
struct SaleIdentifiers {
    QString uxid, code, number;
    qint32 timestamp = 0;
};
SaleIdentifiers makeSaleIdentifiers();

} // namespace zema
