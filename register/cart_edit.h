#pragma once
// The cart line editor without widgets: reading and writing one line, the quantity tiers, the
// price levels, and the change rules between the editor's fields as a small model.
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zema {

class Database;
class SaleStore;

namespace cartedit {

// What the editor shows of a line.
struct CartLine {
    QString uxid, productUxid, productName;
    double amount = 0, price = 0, total = 0, discountValue = 0;
    QString discountType; // "PERCENTAGE", "MONEY", or whatever the line holds
    QString note;
    QString manualEdit; // "0" or "1"
};

// The line by its uxid; nothing when it is gone.
std::optional<CartLine> readLine(Database& db, const QString& cartUxid);

// A quantity tier: the discount a product gets from a threshold quantity on.
struct Tier {
    double value = 0;
    bool percent = true;
};
// The tier with the highest threshold not above the quantity.
std::optional<Tier> tierFor(Database& db, const QString& productUxid, double amount);
// The same from data.db; nothing without the file, and errors are logged and dropped.
std::optional<Tier> lookupTier(const QString& productUxid, double amount);

// What the editor saves.
struct LineEdit {
    double amount = 0, price = 0, total = 0, discountValue = 0;
    bool percent = true;
    QString note, manualEdit;
};
// True when the line's discount takes its total below 0: quantity x unit price less the
// discount, as the recompute will store it.
bool discountExceedsLine(const LineEdit& edit);
// Inside SaleOps::saleEdit; true when the line was there and was written. Errors are thrown
// ("SQLite3 error: ...").
bool saveLine(SaleStore& store, const QString& cartUxid, const LineEdit& edit);
// Only the line itself; a package line's content rows stay.
bool deleteLine(SaleStore& store, const QString& cartUxid);

struct Level {
    QString uxid, name;
    double price = 0;
};
// The product's price levels, cheapest first.
std::vector<Level> levelsOf(Database& db, const QString& productUxid);
std::optional<Level> levelByUxid(Database& db, const QString& levelUxid);

// A value as a money field holds it: rounded to whole Rupiah as shown.
double wholeRupiah(double value);
// A quantity as the quantity field holds it: two decimals.
double twoDecimals(double value);

// The editor's fields and the rules that tie them. A rule runs only while the model is live
// and only when a value changes what its field shows; a value set by a rule runs that field's
// own rule in turn.
class CartEditModel {
public:
    // Looks up the quantity tier of the line's product; unset finds none.
    std::function<std::optional<Tier>(const QString& productUxid, double amount)> tiers;

    // The show step: fills every field and the copies taken at show time, without rules.
    void load(const CartLine& line);
    void setLive(bool live) { live_ = live; }
    bool live() const { return live_; }

    // A field changed (typed by the cashier, or set by the level dialog).
    void setAmount(double amount);
    void setPrice(double price);
    void setTotal(double total);
    void setDiscountValue(double value); // no rule of its own
    void setPercent(bool percent) { percent_ = percent; }
    // A key released in the discount field: a discount typed by hand stops the tiers.
    void discountKeyUp();

    double amount() const { return amount_; }
    double price() const { return price_; }
    double total() const { return total_; }
    double discountValue() const { return discountValue_; }
    bool percent() const { return percent_; }
    const QString& manualEdit() const { return manualEdit_; }
    const QString& productUxid() const { return productUxid_; }

    LineEdit edit(const QString& note) const {
        return {amount_, price_, total_, discountValue_, percent_, note, manualEdit_};
    }

private:
    void amountChanged();
    void priceChanged();
    void totalChanged();
    void assignPrice(double v);
    void assignTotal(double v);
    void assignDiscount(double v) { discountValue_ = wholeRupiah(v); }

    bool live_ = false;
    int depth_ = 0; // price and total set each other until neither field's text changes
    QString productUxid_;
    double amount_ = 0, price_ = 0, total_ = 0, discountValue_ = 0;
    bool percent_ = true;
    QString manualEdit_ = QStringLiteral("0");
    // Copies taken at show time.
    double amountTemp_ = 0, discountValueTemp_ = 0;
    QString discountTypeTemp_;
};

} // namespace cartedit
} // namespace zema
