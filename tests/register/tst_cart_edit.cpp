// The cart line editor: its change rules as a table over the model, the tier and level queries
// on a real data.db, and the dialogs' wiring (show, rights, Enter, save, delete, levels).
#include "register_fixture.h"

#include "register/cart_edit.h"
#include "register/ui/form_main.h"
#include "register/ui/frm_cart_edit.h"
#include "register/ui/windows.h"

#include "common/helpers.h"
#include "common/json_read.h"
#include "tests/support/test_support.h"
#include "widgets/edit_filters.h"
#include "widgets/error_app.h"
#include "widgets/message_box.h"
#include "widgets/money_edit.h"
#include "widgets/radio_group.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace zema;
using namespace zema::test;
using cartedit::CartEditModel;
using cartedit::CartLine;
using cartedit::Tier;

namespace {

// Uxid of the one open sale. Desk makes it the session's open sale, and salesWindowOpensEditor
// makes it the settings' open sale.
const QString kSale = QStringLiteral("TRS0000011700000000");

// Tiers of the product "P-TIER": 5 % from 5 pieces, Rp 2.000 from 10.
std::optional<Tier> fakeTiers(const QString& product, double amount) {
    // Any product other than "P-TIER" has no tier at all, so rows using product "P" never change
    // their discount through a tier.
    if (product != "P-TIER") return std::nullopt;
    // The higher threshold is checked first, so at 12 pieces the Rp 2.000 tier wins over the 5 %
    // tier. Both checks use >=, so exactly 5 or 10 pieces already reaches the tier.
    if (amount >= 10) return Tier{2000, false};
    if (amount >= 5) return Tier{5, true};
    return std::nullopt;
}

// Writes one quantity tier to the discount table. The uxid is built from product and threshold, so
// P-KOPI at 5 and at 10 get distinct uxids. Type is "PERCENTAGE" or "MONEY", as the tier queries
// expect.
void insertTier(Database& db, const QString& product, double threshold, const QString& type, double value) {
    RowValues v(tables::discount());
    v.set("discount_uxid", QString("DSC%1%2").arg(product).arg(threshold))
        .set("discount_product_uxid", product)
        .set("discount_amount", threshold)
        .set("discount_type", type)
        .set("discount_value", value);
    v.insert(db);
}

// Writes one price level for a product. levelQueries reads these back sorted by price, whatever
// order they were written in.
void insertLevel(Database& db, const QString& uxid, const QString& product, const QString& name, double price) {
    RowValues v(tables::level());
    v.set("level_uxid", uxid).set("level_product_uxid", product).set("level_name", name).set("level_price", price);
    v.insert(db);
}

// Starts from the demo login and overrides only the three rights, stored as the strings "1" or
// "0". The rights test expects each flag to enable its own group of fields.
QJsonObject loginWithRights(bool discount, bool price, bool level) {
    QJsonObject r = demoLoginRecord();
    r["login_rights_change_discount"] = discount ? "1" : "0";
    r["login_rights_change_price"] = price ? "1" : "0";
    r["login_rights_open_price_level"] = level ? "1" : "0";
    return r;
}

// A till with one open sale of three lines, tiers and levels, and the editor on it.
struct Desk {
    // Holds data.db. The constructor, line() and the tests reach it through fx.data().
    TillFixture fx;
    // The editor reads the open sale's uxid and the login JSON from here.
    SessionState state;
    // host.renders counts how often the sale was redrawn. Tests expect 1 after a save or delete
    // that wrote, and 0 when nothing was written.
    RecordingHost host;
    // Declared after state and host because members are built in declaration order, and ops is
    // built from both.
    SaleOps ops{state, host};
    // Filled by the error sink set up in the constructor.
    QStringList errors;
    // Declared before levels, so it is destroyed after it. levels is built on *editor and must go
    // first.
    std::unique_ptr<frmCartEdit> editor;
    std::unique_ptr<frmLevelHarga> levels;
    // objectName of every dialog the editor's runner was asked to open, in order.
    QStringList opened;

    // Seeds four lines: Kopi 2 x 5.000 with 10 % off, Gula 2 x 15.000 with Rp 1.000 off, a package
    // line Paket and its content row. Kopi's type comes from insertLine's default;
    // deleteWithoutQuestion's 38.000 shows it is taken as a percentage.
    explicit Desk(const QJsonObject& login = demoLoginRecord()) {
        Database db = fx.data();
        insertSale(db, {.uxid = kSale});
        insertLine(db, {.saleUxid = kSale,
                        .cartUxid = "C-KOPI",
                        .productUxid = "P-KOPI",
                        .code = "KOPI",
                        .name = "Kopi",
                        .amount = 2,
                        .price = 5000,
                        .discountValue = 10});
        insertLine(db, {.saleUxid = kSale,
                        .cartUxid = "C-GULA",
                        .productUxid = "P-GULA",
                        .code = "GULA",
                        .name = "Gula",
                        .amount = 2,
                        .price = 15000,
                        .discountType = "MONEY",
                        .discountValue = 1000});
        // A package line. deleteWithoutQuestion deletes it and checks its content row.
        insertLine(db, {.saleUxid = kSale,
                        .cartUxid = "C-PAKET",
                        .productUxid = "P-PAKET",
                        .code = "PAKET",
                        .name = "Paket",
                        .amount = 1,
                        .price = 30000,
                        .productType = "PACK"});
        // Content row of the package, tied to it by parentUxid; it must survive the package line's
        // deletion.
        insertLine(db, {.saleUxid = kSale,
                        .cartUxid = "C-PAKET-1",
                        .productUxid = "P-ISI",
                        .code = "P-ISI",
                        .name = "Isi",
                        .amount = 2,
                        .group = "PACK",
                        .parentUxid = "C-PAKET"});
        // Gives Kopi a stored sale value of 2 x 5.000 = 10.000 and a note. Only Kopi has a note,
        // which noteBelongsToItsLine relies on.
        db.exec("UPDATE table_cart SET cart_sale_value = cart_amount * cart_product_sale_price, cart_note = 'tanpa es' "
                "WHERE cart_uxid = 'C-KOPI'");
        // Kopi's stored tiers: 15 % from 5 pieces and Rp 2.500 from 10. tierQuery and
        // typingRunsRules expect exactly these.
        insertTier(db, "P-KOPI", 5, "PERCENTAGE", 15);
        insertTier(db, "P-KOPI", 10, "MONEY", 2500);
        insertTier(db, "P-LAIN", 1, "PERCENTAGE", 50); // another product's tier
        // Written out of price order (4000, 4500, 0), so the level queries' ordering by price is
        // really exercised. LVL-X belongs to Gula and must never show up in Kopi's list.
        insertLevel(db, "LVL-B", "P-KOPI", "Grosir", 4000);
        insertLevel(db, "LVL-A", "P-KOPI", "Member", 4500);
        insertLevel(db, "LVL-0", "P-KOPI", "Kosong", 0);
        insertLevel(db, "LVL-X", "P-GULA", "Lain", 100);
        // The editor works on lines of this sale.
        state.transactionUxidOpen = kSale;
        // The rights are read from this JSON. closesAtOnce clears it and failedShowCloses replaces
        // it with text that is not JSON.
        state.edtLoginDetail = asciiJson(login);
        editor = std::make_unique<frmCartEdit>(ops);
        // The level dialog is built on the editor and handed back to it, so btnLevelHarga opens
        // this very instance, which the tests can reach through levels.
        levels = std::make_unique<frmLevelHarga>(*editor);
        editor->setLevelDialog(levels.get());
        // Records the dialog and shows it without waiting on it, so the test can go on to drive
        // the dialog itself.
        editor->setDialogRunnerForTesting([this](QDialog* d) {
            opened << d->objectName();
            d->show();
        });
        // The lambda captures this. The destructor clears the sink so no later error is written
        // into a destroyed Desk.
        ErrorApplication::setErrorSinkForTesting([this](const QString& e) { errors << e; });
    }
    ~Desk() { ErrorApplication::setErrorSinkForTesting({}); }

    // The uxid must be set before show(), because the show step reads the line by it.
    void open(const QString& cartUxid) {
        editor->edtCartUxid = cartUxid;
        editor->show();
    }
    // Reads the row from data.db itself, so checks see what was stored, not what the fields show.
    Row line(const QString& uxid) {
        Database db = fx.data();
        return readRow(db, tables::cart(), "cart_uxid", uxid);
    }
    // Focus and select-all make the typed keys replace the field's text. Every key passes through
    // the field's filter and fires the editor's rules, as a cashier's would.
    void type(QLineEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
};

} // namespace

// Qt Test runs every private slot; each *_data slot feeds rows to the slot of the same name
// without the suffix.
class TestCartEdit : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void rulesWaitForShowStep();
    void moneyFieldRounding_data();
    void moneyFieldRounding();
    void tierQuery_data();
    void tierQuery();
    void levelQueries();
    void quantityField_data();
    void quantityField();

    void showFillsFields();
    void rights_data();
    void rights();
    void closesAtOnce_data();
    void closesAtOnce();
    void typingRunsRules();
    void saveByButtonAndEnter_data();
    void saveByButtonAndEnter();
    void discountTypedByHandIsSaved();
    void deleteWithoutQuestion();
    void closeWritesNothing();
    void noteBelongsToItsLine();
    void saveErrorKeepsEditorOpen();
    void priceLevels();
    void priceLevelPickNeedsSelection();
    void salesWindowOpensEditor_data();
    void salesWindowOpensEditor();

    void discountLimit_data();
    void discountLimit();
    void discountAboveLineRefused_data();
    void discountAboveLineRefused();
    void failedShowCloses_data();
    void failedShowCloses();
    void scannerInQuantityField_data();
    void scannerInQuantityField();
};

// ---------------------------------------------------------------- the rules

void TestCartEdit::rules_data() {
    // The line as shown, one change, and every field afterwards.
    QTest::addColumn<QString>("product");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("discountType");
    QTest::addColumn<double>("discount");
    QTest::addColumn<QString>("manual");
    QTest::addColumn<QString>("field"); // amount, price, total, percent (0/1), keyup (discount typed)
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expAmount");
    QTest::addColumn<double>("expPrice");
    QTest::addColumn<double>("expTotal");
    QTest::addColumn<double>("expDiscount");
    QTest::addColumn<bool>("expPercent");
    QTest::addColumn<QString>("expManual");

    // 3 pieces at a new price of 2.500 give a total of 7.500.
    QTest::newRow("price sets total") << "P" << 3.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
                                      << "price" << 2500.0 << 3.0 << 2500.0 << 7500.0 << 0.0 << true << "0";
    // A price of 0 leaves the total at its old 3 x 1.000 = 3.000.
    QTest::newRow("price 0 leaves total") << "P" << 3.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
                                          << "price" << 0.0 << 3.0 << 0.0 << 3000.0 << 0.0 << true << "0";
    // 10 / 3 = 3,33 is rounded to a whole price of 3, so the total becomes 3 x 3 = 9.
    QTest::newRow("typed total snaps to whole unit price")
        << "P" << 3.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
        << "total" << 10.0 << 3.0 << 3.0 << 9.0 << 0.0 << true << "0";
    // 10.001 / 2 = 5.000,5 rounds up to 5.001, so the total becomes 2 x 5.001 = 10.002.
    QTest::newRow("total with a half rounds the price up")
        << "P" << 2.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
        << "total" << 10001.0 << 2.0 << 5001.0 << 10002.0 << 0.0 << true << "0";
    // With 0 pieces there is nothing to divide by, so the price stays 1.000 and the typed total of
    // 5.000 is kept.
    QTest::newRow("total on quantity 0 changes no price")
        << "P" << 0.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
        << "total" << 5000.0 << 0.0 << 1000.0 << 5000.0 << 0.0 << true << "0";
    QTest::newRow("quantity sets total") << "P" << 2.0 << 5000.0 << "PERCENTAGE" << 10.0 << "0"
                                         << "amount" << 3.0 << 3.0 << 5000.0 << 15000.0 << 10.0 << true << "0";
    // Rp 1.000 over 2 pieces is Rp 500 per piece, so 3 pieces carry Rp 1.500.
    QTest::newRow("amount discount stays per unit")
        << "P" << 2.0 << 5000.0 << "MONEY" << 1000.0 << "0"
        << "amount" << 3.0 << 3.0 << 5000.0 << 15000.0 << 1500.0 << false << "0";
    // 1,5 pieces x Rp 500 = Rp 750.
    QTest::newRow("amount discount with decimal quantity")
        << "P" << 2.0 << 5000.0 << "MONEY" << 1000.0 << "0"
        << "amount" << 1.5 << 1.5 << 5000.0 << 7500.0 << 750.0 << false << "0";
    // Quantity 0 changes neither the total of 10.000 nor the discount.
    QTest::newRow("quantity 0 keeps total and discount")
        << "P" << 2.0 << 5000.0 << "MONEY" << 1000.0 << "0"
        << "amount" << 0.0 << 0.0 << 5000.0 << 10000.0 << 1000.0 << false << "0";
    QTest::newRow("percentage discount stays") << "P" << 2.0 << 5000.0 << "PERCENTAGE" << 10.0 << "0"
                                               << "amount" << 4.0 << 4.0 << 5000.0 << 20000.0 << 10.0 << true << "0";
    QTest::newRow("tier of 5 at 7") << "P-TIER" << 2.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
                                    << "amount" << 7.0 << 7.0 << 1000.0 << 7000.0 << 5.0 << true << "0";
    // At 12 pieces the tier is a rupiah amount, so the percent flag turns off.
    QTest::newRow("tier of 10 at 12") << "P-TIER" << 2.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
                                      << "amount" << 12.0 << 12.0 << 1000.0 << 12000.0 << 2000.0 << false << "0";
    QTest::newRow("tier threshold itself") << "P-TIER" << 2.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
                                           << "amount" << 5.0 << 5.0 << 1000.0 << 5000.0 << 5.0 << true << "0";
    // No tier at 3 pieces, so the rupiah discount is scaled instead: 700 / 2 = 350 per piece, x 3
    // = 1.050.
    QTest::newRow("no tier at 3 keeps the discount")
        << "P-TIER" << 2.0 << 1000.0 << "MONEY" << 700.0 << "0"
        << "amount" << 3.0 << 3.0 << 1000.0 << 3000.0 << 1050.0 << false << "0";
    // The tier at 6 pieces replaces the Rp 700 with 5 % and switches the type to percent.
    QTest::newRow("tier over the per-unit amount") << "P-TIER" << 2.0 << 1000.0 << "MONEY" << 700.0 << "0"
                                                   << "amount" << 6.0 << 6.0 << 1000.0 << 6000.0 << 5.0 << true << "0";
    // Manual flag "1": no tier is looked up even at 12 pieces, so the 3 % stays.
    QTest::newRow("manual edit takes no tier") << "P-TIER" << 2.0 << 1000.0 << "PERCENTAGE" << 3.0 << "1"
                                               << "amount" << 12.0 << 12.0 << 1000.0 << 12000.0 << 3.0 << true << "1";
    // A discount key with a non-zero value marks the line as edited by hand.
    QTest::newRow("discount typed by hand sets the flag")
        << "P" << 2.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
        << "keyup" << 15.0 << 2.0 << 1000.0 << 2000.0 << 15.0 << true << "1";
    QTest::newRow("a key on a discount of 0 sets nothing")
        << "P" << 2.0 << 1000.0 << "PERCENTAGE" << 0.0 << "0"
        << "keyup" << 0.0 << 2.0 << 1000.0 << 2000.0 << 0.0 << true << "0";
    // Once the type is percent, the 1.000 is a percentage and is not scaled by quantity.
    QTest::newRow("switched to percent: no per-unit amount")
        << "P" << 2.0 << 5000.0 << "MONEY" << 1000.0 << "0"
        << "percent-amount" << 3.0 << 3.0 << 5000.0 << 15000.0 << 1000.0 << true << "0";
}

// Each row loads a line, turns the rules on, makes one change and compares all six outputs. The
// check covers every field, so a rule that touches an unexpected field fails.
void TestCartEdit::rules() {
    QFETCH(QString, product);
    QFETCH(double, amount);
    QFETCH(double, price);
    QFETCH(QString, discountType);
    QFETCH(double, discount);
    QFETCH(QString, manual);
    QFETCH(QString, field);
    QFETCH(double, value);
    CartEditModel m;
    m.tiers = fakeTiers;
    // The total starts as amount x price, so every row begins from a consistent line.
    CartLine line{"C1", product, "Barang", amount, price, amount * price, discount, discountType, "", manual};
    m.load(line);
    // Until setLive(true) no rule fires, as rulesWaitForShowStep shows; the change must come after
    // it.
    m.setLive(true);
    if (field == "amount") m.setAmount(value);
    if (field == "price") m.setPrice(value);
    if (field == "total") m.setTotal(value);
    if (field == "keyup") {
        m.setDiscountValue(value);
        m.discountKeyUp();
    }
    if (field == "percent-amount") {
        // The type switch comes first, so the quantity change sees a percentage discount.
        m.setPercent(true);
        m.setAmount(value);
    }
    QTEST(m.amount(), "expAmount");
    QTEST(m.price(), "expPrice");
    QTEST(m.total(), "expTotal");
    QTEST(m.discountValue(), "expDiscount");
    QTEST(m.percent(), "expPercent");
    QTEST(m.manualEdit(), "expManual");
}

// Before setLive(true) the setters only store values: total stays 2.000, manual stays "0" and no
// tier is looked up.
void TestCartEdit::rulesWaitForShowStep() {
    CartEditModel m;
    int lookups = 0;
    // This tier source answers every call with 50 %, so lookups counts exactly how often a tier
    // was asked for.
    m.tiers = [&](const QString&, double) {
        ++lookups;
        return std::optional<Tier>(Tier{50, true});
    };
    m.load({"C1", "P", "Barang", 2, 1000, 2000, 0, "PERCENTAGE", "", "0"});
    // Not live yet: values are taken as they are.
    m.setAmount(4);
    m.setPrice(3000);
    m.setDiscountValue(7);
    m.discountKeyUp();
    QCOMPARE(m.total(), 2000.0);
    QCOMPARE(m.discountValue(), 7.0);
    QCOMPARE(m.manualEdit(), QString("0"));
    QCOMPARE(lookups, 0);
    // The same text in a field fires nothing.
    m.setLive(true);
    // 4,001 shows as the same two-decimal quantity as 4, so no rule runs and no tier is looked up.
    m.setAmount(4.001);
    QCOMPARE(lookups, 0);
    // 5 pieces fires one lookup, and the total becomes 5 x 3.000 = 15.000: the price set before
    // the rules were live is used.
    m.setAmount(5);
    QCOMPARE(lookups, 1);
    QCOMPARE(m.total(), 15000.0);
}

// wholeRupiah rounds money to whole rupiah, halves upward.
void TestCartEdit::moneyFieldRounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("whole");
    QTest::newRow("half up") << 2.5 << 3.0;
    QTest::newRow("below half") << 3333.33 << 3333.0;
    // The product lands a hair off 1005 in binary; the row expects 1005.
    QTest::newRow("binary tail of a half") << 1.005 * 1000 << 1005.0;
    QTest::newRow("large") << 123456789.6 << 123456790.0;
    QTest::newRow("zero") << 0.0 << 0.0;
}

void TestCartEdit::moneyFieldRounding() {
    QFETCH(double, value);
    QFETCH(double, whole);
    QCOMPARE(cartedit::wholeRupiah(value), whole);
}

// The rows run against Desk's stored Kopi tiers: 15 % from 5 pieces, Rp 2.500 from 10.
void TestCartEdit::tierQuery_data() {
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("found");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("percent");
    // When nothing is found, the value and percent columns are not read.
    QTest::newRow("below every threshold") << 3.0 << false << 0.0 << true;
    QTest::newRow("first threshold") << 5.0 << true << 15.0 << true;
    QTest::newRow("between") << 7.0 << true << 15.0 << true;
    QTest::newRow("highest below") << 12.0 << true << 2500.0 << false;
    // 9,99 is still below 10, so the 15 % tier holds.
    QTest::newRow("decimal just below") << 9.99 << true << 15.0 << true;
}

void TestCartEdit::tierQuery() {
    QFETCH(double, amount);
    QFETCH(bool, found);
    // Desk is built only for the tiers it writes. lookupTier is given no database handle.
    Desk d;
    const std::optional<Tier> t = cartedit::lookupTier("P-KOPI", amount);
    QCOMPARE(t.has_value(), found);
    // value and percent are only meaningful when a tier was found.
    if (found) {
        QTEST(t->value, "value");
        QTEST(t->percent, "percent");
    }
}

// Levels come back sorted by price ascending, not in the order written, and Gula's level is
// absent.
void TestCartEdit::levelQueries() {
    Desk d;
    Database db = d.fx.data();
    QStringList names;
    for (const cartedit::Level& l : cartedit::levelsOf(db, "P-KOPI"))
        names << l.name + '=' + QString::number(l.price);
    QCOMPARE(names, (QStringList{"Kosong=0", "Grosir=4000", "Member=4500"}));
    QCOMPARE(cartedit::levelByUxid(db, "LVL-A")->price, 4500.0);
    // An unknown uxid yields an empty result, not an error.
    QVERIFY(!cartedit::levelByUxid(db, "LVL-NONE"));
    // A quote in the product's uxid is a value, nothing more.
    QVERIFY(cartedit::levelsOf(db, "P-KOPI\" OR \"1\"=\"1").empty());
}

// DecimalEdit takes at most five whole digits and two decimals, with a comma as the separator. A
// typed point becomes a comma, and signs and letters are refused.
void TestCartEdit::quantityField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "3"
                           << "3" << 3.0;
    QTest::newRow("comma") << "1,5"
                           << "1,5" << 1.5;
    QTest::newRow("point becomes comma") << "2.25"
                                         << "2,25" << 2.25;
    QTest::newRow("third decimal refused") << "2,255"
                                           << "2,25" << 2.25;
    QTest::newRow("no sign, no letters") << "-4a"
                                         << "4" << 4.0;
    // The second comma is refused, so the "3" after it becomes the second decimal: 1,23.
    QTest::newRow("one separator only") << "1,2,3"
                                        << "1,23" << 1.23;
    QTest::newRow("99.999 is the most") << "99999"
                                        << "99999" << 99999.0;
    QTest::newRow("a sixth whole digit refused") << "123456"
                                                 << "12345" << 12345.0;
    // The comma after 99999 is accepted, but the 5 that would go above 99.999 is not.
    QTest::newRow("nothing above 99.999") << "99999,5"
                                          << "99999," << 99999.0;
    // Digits after the fifth are refused, leaving 89900.
    QTest::newRow("a scanned code") << "899000000006"
                                    << "89900" << 89900.0;
}

// setValue always shows two decimals ("2,00"), while typed text stays as it was typed.
void TestCartEdit::quantityField() {
    QFETCH(QString, typed);
    DecimalEdit e;
    e.clear();
    QTest::keyClicks(&e, typed);
    QTEST(e.text(), "shown");
    QTEST(e.value(), "value");
    e.setValue(2);
    QCOMPARE(e.text(), QString("2,00"));
}

// ---------------------------------------------------------------- the dialogs

void TestCartEdit::showFillsFields() {
    // Window title, size and font are fixed values, checked before any line is shown.
    Desk d;
    frmCartEdit& e = *d.editor;
    QCOMPARE(e.windowTitle(), QString("Edit Belanja"));
    QCOMPARE(e.size(), QSize(289, 384));
    QCOMPARE(e.font().pixelSize(), 11);
    d.open("C-KOPI");
    QCOMPARE(e.edtCartProductName->text(), QString("Kopi"));
    QVERIFY(!e.edtCartProductName->isEnabled());
    // Quantity shows two decimals, money shows dot thousands, and a percentage shows as a plain
    // number with type index 0.
    QCOMPARE(e.edtCartAmount->text(), QString("2,00"));
    QCOMPARE(e.edtCartProductSalePrice->text(), QString("5.000"));
    QCOMPARE(e.edtCartSaleValue->text(), QString("10.000"));
    QCOMPARE(e.edtCartDiscountValue->text(), QString("10"));
    QCOMPARE(e.rgCartDiscountType->itemIndex(), 0);
    QCOMPARE(e.edtCartNote->text(), QString("tanpa es"));
    QVERIFY(e.editorLive());
    // Focus is only checked once the window is active; it lands on the quantity field.
    QVERIFY(QTest::qWaitForWindowActive(&e));
    QCOMPARE(QApplication::focusWidget(), e.edtCartAmount);
    // Filling the fields ran no rule: the stored total stays, no tier was taken.
    QCOMPARE(e.model().manualEdit(), QString("0"));
    // host.renders 0: showing the line redrew nothing.
    QCOMPARE(d.host.renders, 0);
}

void TestCartEdit::rights_data() {
    QTest::addColumn<bool>("discount");
    QTest::addColumn<bool>("price");
    QTest::addColumn<bool>("level");
    QTest::newRow("all") << true << true << true;
    QTest::newRow("no discount right") << false << true << true;
    QTest::newRow("no price right") << true << false << true;
    QTest::newRow("no level right") << true << true << false;
    QTest::newRow("none") << false << false << false;
}

// The discount right governs the discount value and type, the price right governs price and total,
// and the level right governs the level button. Quantity and note are always enabled.
void TestCartEdit::rights() {
    QFETCH(bool, discount);
    QFETCH(bool, price);
    QFETCH(bool, level);
    Desk d(loginWithRights(discount, price, level));
    d.open("C-KOPI");
    frmCartEdit& e = *d.editor;
    QCOMPARE(e.edtCartDiscountValue->isEnabled(), discount);
    QCOMPARE(e.rgCartDiscountType->isEnabled(), discount);
    QCOMPARE(e.edtCartProductSalePrice->isEnabled(), price);
    QCOMPARE(e.edtCartSaleValue->isEnabled(), price);
    QCOMPARE(e.btnLevelHarga->isEnabled(), level);
    QVERIFY(e.edtCartAmount->isEnabled() && e.edtCartNote->isEnabled());
}

void TestCartEdit::closesAtOnce_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("no login record") << "login";
    QTest::newRow("line gone") << "line";
    QTest::newRow("no data.db") << "file";
}

// Each failure in the show step must close the editor and redraw nothing.
void TestCartEdit::closesAtOnce() {
    QFETCH(QString, missing);
    Desk d;
    if (missing == "login") d.state.edtLoginDetail.clear();
    // The removal sits inside QVERIFY but still runs, and the check asserts that the file is gone.
    if (missing == "file") QVERIFY(QFile::remove(d.fx.file("data.db")));
    d.open(missing == "line" ? "C-GONE" : "C-KOPI");
    // QTRY polls for up to 10 s, so the close need not happen inside show() itself.
    QTRY_VERIFY_WITH_TIMEOUT(!d.editor->isVisible(), 10000);
    QCOMPARE(d.host.renders, 0);
}

void TestCartEdit::typingRunsRules() {
    Desk d;
    d.open("C-KOPI");
    frmCartEdit& e = *d.editor;
    // Quantity 7: total follows, and the stored tier of 5 pieces replaces the discount.
    d.type(e.edtCartAmount, "7");
    // 7 x 5.000 = 35.000.
    QCOMPARE(e.edtCartSaleValue->text(), QString("35.000"));
    QCOMPARE(e.edtCartDiscountValue->text(), QString("15"));
    QCOMPARE(e.rgCartDiscountType->itemIndex(), 0);
    // 12 pieces reach the Rp 2.500 tier, so the type switches to rupiah (index 1).
    d.type(e.edtCartAmount, "12");
    QCOMPARE(e.edtCartDiscountValue->text(), QString("2.500"));
    QCOMPARE(e.rgCartDiscountType->itemIndex(), 1);
    // A typed total snaps to quantity x whole unit price.
    d.type(e.edtCartAmount, "3");
    // With 3 pieces, a total of 10 gives 10 / 3 = 3,33, rounded to 3, so the total becomes 9.
    d.type(e.edtCartSaleValue, "10");
    QCOMPARE(e.edtCartProductSalePrice->text(), QString("3"));
    QCOMPARE(e.edtCartSaleValue->text(), QString("9"));
    // 3 x 4.000 = 12.000.
    d.type(e.edtCartProductSalePrice, "4000");
    QCOMPARE(e.edtCartSaleValue->text(), QString("12.000"));
}

// Enter in any of the five text fields must save exactly as the SIMPAN button does.
void TestCartEdit::saveByButtonAndEnter_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("SIMPAN") << "btnSave";
    // Each row is named after a field's objectName; the test finds the field by that name.
    for (const char* f :
         {"edtCartAmount", "edtCartProductSalePrice", "edtCartSaleValue", "edtCartDiscountValue", "edtCartNote"})
        QTest::newRow(f) << f;
}

// Gula goes from 2 to 3 pieces. The sale value becomes 3 x 15.000 = 45.000, the Rp 1.000 for 2
// pieces scales to 3 x 500 = 1.500, and the stored total is 45.000 - 1.500 = 43.500.
void TestCartEdit::saveByButtonAndEnter() {
    QFETCH(QString, how);
    Desk d;
    d.open("C-GULA");
    frmCartEdit& e = *d.editor;
    d.type(e.edtCartAmount, "3");
    d.type(e.edtCartNote, "dus");
    if (how == "btnSave") e.btnSave->click();
    else QTest::keyClick(e.findChild<QLineEdit*>(how), Qt::Key_Return);
    // A save closes the editor and redraws the sale once.
    QVERIFY(!e.isVisible());
    QCOMPARE(d.host.renders, 1);
    const Row r = d.line("C-GULA");
    QCOMPARE(r.real("cart_sale_total"), 43500.0); // recomputed with the save
    QCOMPARE(r.real("cart_amount"), 3.0);
    QCOMPARE(r.real("cart_product_sale_price"), 15000.0);
    QCOMPARE(r.real("cart_sale_value"), 45000.0);
    QCOMPARE(r.text("cart_discount_type"), QString("MONEY"));
    QCOMPARE(r.real("cart_discount_value"), 1500.0);
    QCOMPARE(r.text("cart_note"), QString("dus"));
    // Only quantity and note were typed, so the line is not marked as edited by hand.
    QCOMPARE(r.text("cart_manual_edit"), QString("0"));
}

// Typing a discount marks the line manual. Otherwise 12 pieces would pick Kopi's Rp 2.500 tier.
void TestCartEdit::discountTypedByHandIsSaved() {
    Desk d;
    d.open("C-KOPI");
    frmCartEdit& e = *d.editor;
    d.type(e.edtCartDiscountValue, "20");
    // From now on the tiers no longer apply to this line.
    d.type(e.edtCartAmount, "12");
    QCOMPARE(e.edtCartDiscountValue->text(), QString("20"));
    e.btnSave->click();
    const Row r = d.line("C-KOPI");
    QCOMPARE(r.text("cart_manual_edit"), QString("1"));
    QCOMPARE(r.real("cart_discount_value"), 20.0);
    QCOMPARE(r.text("cart_discount_type"), QString("PERCENTAGE"));
}

// The confirm hook answers no and records any question. Deleting must neither ask nor be stopped
// by that no.
void TestCartEdit::deleteWithoutQuestion() {
    Desk d;
    QStringList asked;
    setConfirmAnswerForTesting([&](const QString& q) {
        asked << q;
        return false;
    });
    d.open("C-PAKET");
    d.editor->btnDelete->click();
    // Cleared before the checks, so a failing check leaves no hook behind for later tests.
    setConfirmAnswerForTesting({});
    QVERIFY(asked.isEmpty());
    QVERIFY(!d.editor->isVisible());
    QVERIFY(d.line("C-PAKET").isEmpty());
    QVERIFY(!d.line("C-PAKET-1").isEmpty()); // the package's content rows stay
    QCOMPARE(d.host.renders, 1);
    Database db = d.fx.data();
    // Recomputed without it: 2 x 5.000 less 10 % and 2 x 15.000 less 1.000.
    QCOMPARE(readRow(db, tables::transaction(), "transaction_uxid", kSale).real("transaction_value"), 38000.0);
}

// The snapshot is taken before the editor opens. Typing 9 would change the total and take the 15 %
// tier, but closing must leave every row of table_cart as it was.
void TestCartEdit::closeWritesNothing() {
    Desk d;
    Database db = d.fx.data();
    const QStringList before = dumpTable(db, "table_cart");
    d.open("C-KOPI");
    d.type(d.editor->edtCartAmount, "9");
    d.editor->btnClose->click();
    QVERIFY(!d.editor->isVisible());
    QCOMPARE(dumpTable(db, "table_cart"), before);
    QCOMPARE(d.host.renders, 0);
}

// "pedas" is typed on Kopi and closed without saving. Opening Gula must show Gula's empty note, so
// the show step refills the note from the line rather than keeping the last text.
void TestCartEdit::noteBelongsToItsLine() {
    Desk d;
    d.open("C-KOPI");
    d.type(d.editor->edtCartNote, "pedas");
    d.editor->btnClose->click();
    d.open("C-GULA");
    QCOMPARE(d.editor->edtCartNote->text(), QString(""));
    QCOMPARE(d.editor->edtCartProductName->text(), QString("Gula"));
}

void TestCartEdit::saveErrorKeepsEditorOpen() {
    Desk d;
    {
        Database db = d.fx.data();
        // The triggers make every update and every delete on table_cart abort with this message.
        // The block ends the handle before the editor runs.
        db.exec("CREATE TRIGGER refuse BEFORE UPDATE ON table_cart BEGIN SELECT RAISE(ABORT, 'disk is full'); END; "
                "CREATE TRIGGER refuse2 BEFORE DELETE ON table_cart BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    d.open("C-KOPI");
    d.type(d.editor->edtCartAmount, "4");
    d.editor->btnSave->click();
    d.editor->btnDelete->click();
    // Each failed write, the save and then the delete, reports once through the error sink.
    QCOMPARE(d.errors, (QStringList{"SQLite3 error: disk is full", "SQLite3 error: disk is full"}));
    // The editor stays open with the typed 4 kept, and nothing is redrawn.
    QVERIFY(d.editor->isVisible());
    QCOMPARE(d.editor->edtCartAmount->text(), QString("4"));
    QCOMPARE(d.host.renders, 0);
}

void TestCartEdit::priceLevels() {
    Desk d;
    d.open("C-KOPI");
    frmCartEdit& e = *d.editor;
    e.btnLevelHarga->click();
    // The level button opened exactly one dialog, and it was this one.
    QCOMPARE(d.opened, QStringList{"frmLevelHarga"});
    QTreeWidget* lv = d.levels->lvData;
    QCOMPARE(d.levels->windowTitle(), QString("Level Harga"));
    QStringList rows;
    for (int i = 0; i < lv->topLevelItemCount(); ++i)
        rows << lv->topLevelItem(i)->text(0) + '|' + lv->topLevelItem(i)->text(1);
    // Sorted by price, with the price formatted as money.
    QCOMPARE(rows, (QStringList{"Kosong|0", "Grosir|4.000", "Member|4.500"}));
    QCOMPARE(lv->selectedItems(), QList<QTreeWidgetItem*>{lv->topLevelItem(0)}); // Enter alone picks

    // A level of 0 changes nothing, but closes.
    lv->setCurrentItem(lv->topLevelItem(0));
    QTest::keyClick(lv, Qt::Key_Return);
    QVERIFY(!d.levels->isVisible());
    // A level price of 0 leaves the price at 5.000.
    QCOMPARE(e.edtCartProductSalePrice->text(), QString("5.000"));

    // Enter on "Member": price and total follow, nothing is saved yet.
    e.btnLevelHarga->click();
    lv->setCurrentItem(lv->topLevelItem(2));
    QTest::keyClick(lv, Qt::Key_Return);
    QVERIFY(!d.levels->isVisible());
    QCOMPARE(e.edtCartProductSalePrice->text(), QString("4.500"));
    // 2 x 4.500 = 9.000 in the fields, while the stored price is still 5.000 until SIMPAN.
    QCOMPARE(e.edtCartSaleValue->text(), QString("9.000"));
    QCOMPARE(d.line("C-KOPI").real("cart_product_sale_price"), 5000.0);

    // A click on "Grosir"; then SIMPAN stores it.
    e.btnLevelHarga->click();
    const QRect r = lv->visualItemRect(lv->topLevelItem(1));
    // A mouse click on Grosir's row picks it just as Enter does: 2 x 4.000 = 8.000.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, r.center());
    QVERIFY(!d.levels->isVisible());
    QCOMPARE(e.edtCartSaleValue->text(), QString("8.000"));
    e.btnSave->click();
    QCOMPARE(d.line("C-KOPI").real("cart_product_sale_price"), 4000.0);
}

// Without a selected row neither Enter nor a click picks anything: the dialog stays open and the
// price stays 5.000.
void TestCartEdit::priceLevelPickNeedsSelection() {
    Desk d;
    d.open("C-KOPI");
    d.editor->btnLevelHarga->click();
    QTreeWidget* lv = d.levels->lvData;
    lv->clearSelection();
    QTest::keyClick(lv, Qt::Key_Return);
    // The click targets a point 5 px above the viewport's bottom edge, which the check expects to
    // hold no level row.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, QPoint(20, lv->viewport()->height() - 5));
    QVERIFY(d.levels->isVisible());
    QCOMPARE(d.editor->edtCartProductSalePrice->text(), QString("5.000"));
}

// Only an unpaid sale (status "TEMP") may open the line editor from the sales window.
void TestCartEdit::salesWindowOpensEditor_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("opens");
    QTest::newRow("unpaid sale") << "TEMP" << true;
    QTest::newRow("paid sale") << "OK" << false;
}

// The full main window is built on a logged-in till whose open sale is kSale.
void TestCartEdit::salesWindowOpensEditor() {
    QFETCH(QString, status);
    QFETCH(bool, opens);
    TillFixture fx;
    fx.logIn(demoLoginRecord());
    {
        Database db = fx.data();
        insertSale(db, {.uxid = kSale, .status = status});
        insertLine(db, {.saleUxid = kSale, .cartUxid = "C1", .code = "KOPI", .name = "Kopi", .amount = 1, .price = 5});
        insertLine(db, {.saleUxid = kSale, .cartUxid = "C2", .code = "GULA", .name = "Gula", .amount = 1, .price = 9});
    }
    fx.settings().setText(key::transactionUxidOpen, kSale);
    Form_Main form;
    createWindows(form);
    // The startServiceProgram seam is emptied for this window.
    form.seams().startServiceProgram = {};
    QStringList opened;
    form.setDialogRunnerForTesting([&](QDialog* dlg) {
        opened << dlg->objectName();
        dlg->show();
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.ui.lvCart->setFocus();
    form.ui.lvCart->setCurrentItem(form.ui.lvCart->topLevelItem(0));
    // Called directly so the form takes the current row as selected before Enter arrives.
    form.lvCartSelectItem();
    QTest::keyClick(form.ui.lvCart, Qt::Key_Return);
    QCOMPARE(opened, opens ? QStringList{"frmCartEdit"} : QStringList());
    if (opens) {
        auto* editor = form.findChild<frmCartEdit*>("frmCartEdit");
        // The editor got the uxid of the first row, C1, and showed that line.
        QCOMPARE(editor->edtCartUxid, QString("C1"));
        QCOMPARE(editor->edtCartProductName->text(), QString("Kopi"));
    }
}

// ---------------------------------------------------------------- a line never below 0

void TestCartEdit::discountLimit_data() {
    // discountExceedsLine weighs a rupiah discount against the line's quantity x price, and a
    // percentage against 100.
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("price");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("discount");
    QTest::addColumn<bool>("exceeds");
    QTest::newRow("amount above the line") << 1.0 << 3500.0 << false << 99999.0 << true;
    // 2 x 3.500 = 7.000, so a discount equal to the line is allowed.
    QTest::newRow("amount equal to the line") << 2.0 << 3500.0 << false << 7000.0 << false;
    QTest::newRow("amount one above the line") << 2.0 << 3500.0 << false << 7001.0 << true;
    QTest::newRow("100 percent") << 3.0 << 3500.0 << true << 100.0 << false;
    QTest::newRow("101 percent") << 3.0 << 3500.0 << true << 101.0 << true;
    QTest::newRow("percent 99999 of 3.500") << 1.0 << 3500.0 << true << 99999.0 << true;
    QTest::newRow("no discount") << 1.0 << 3500.0 << true << 0.0 << false;
    QTest::newRow("amount on quantity 0") << 0.0 << 3500.0 << false << 1.0 << true;
    // A percentage is weighed against 100, not against the line, so 50 % on an empty line passes.
    QTest::newRow("percent on quantity 0") << 0.0 << 3500.0 << true << 50.0 << false;
}

void TestCartEdit::discountLimit() {
    QFETCH(double, amount);
    QFETCH(double, price);
    QFETCH(bool, percent);
    QFETCH(double, discount);
    // The check reads only these fields, filled directly without a model or a database.
    cartedit::LineEdit e;
    e.amount = amount;
    e.price = price;
    e.total = amount * price;
    e.percent = percent;
    e.discountValue = discount;
    QTEST(cartedit::discountExceedsLine(e), "exceeds");
}

void TestCartEdit::discountAboveLineRefused_data() {
    QTest::addColumn<QString>("cartUxid");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    // Gula: 2 x 15.000 with Rp 1.000 off; Kopi: 2 x 5.000 with 10 % off.
    QTest::newRow("rupiah above the line") << "C-GULA"
                                           << "99999" << true;
    // Gula's line is 2 x 15.000 = 30.000, so exactly 30.000 passes.
    QTest::newRow("rupiah equal to the line") << "C-GULA"
                                              << "30000" << false;
    QTest::newRow("percent above 100") << "C-KOPI"
                                       << "150" << true;
    QTest::newRow("percent 100") << "C-KOPI"
                                 << "100" << false;
}

// Typed in the editor and confirmed with Enter, as a cashier does.
void TestCartEdit::discountAboveLineRefused() {
    QFETCH(QString, cartUxid);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    Desk d;
    QStringList messages;
    // The inform hook collects the messages shown to the cashier. It is cleared before the checks
    // below.
    setInformUserForTesting([&](const QString& m) { messages << m; });
    const Row before = d.line(cartUxid);
    d.open(cartUxid);
    frmCartEdit& e = *d.editor;
    d.type(e.edtCartDiscountValue, typed);
    QTest::keyClick(e.edtCartDiscountValue, Qt::Key_Return);
    setInformUserForTesting({});
    const Row after = d.line(cartUxid);
    // A refused discount shows one message, keeps the editor open and leaves the stored line and
    // the sale untouched.
    if (refused) {
        QCOMPARE(messages, QStringList{"Diskon tidak boleh melebihi Harga Total"});
        QVERIFY(e.isVisible());
        QCOMPARE(after.real("cart_discount_value"), before.real("cart_discount_value"));
        QCOMPARE(after.real("cart_sale_total"), before.real("cart_sale_total"));
        QCOMPARE(d.host.renders, 0);
    } else {
        QVERIFY(messages.isEmpty());
        QVERIFY(!e.isVisible());
        // An allowed discount equal to the whole line is saved, and the line total drops to 0.
        QCOMPARE(after.real("cart_sale_total"), 0.0);
        QCOMPARE(d.host.renders, 1);
    }
}

void TestCartEdit::failedShowCloses_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("login record not JSON") << "login";
    QTest::newRow("database error") << "database";
}

// The editor showed one line; its show step then fails for another. Its fields still hold the
// first line, so SIMPAN before it closes must write nothing onto the second.
void TestCartEdit::failedShowCloses() {
    QFETCH(QString, fault);
    Desk d;
    // A good first show leaves Kopi's values in the fields.
    d.open("C-KOPI");
    QVERIFY(d.editor->editorLive());
    d.editor->btnClose->click();
    QVERIFY(!d.editor->isVisible());
    if (fault == "login") d.state.edtLoginDetail = "{not json";
    if (fault == "database") {
        Database db = d.fx.data();
        // The renamed table makes the next show step fail to read the line.
        db.exec("ALTER TABLE table_cart RENAME TO table_cart_away");
    }
    d.open("C-GULA");
    // A failed show step leaves the editor not live.
    QVERIFY(!d.editor->editorLive());
    if (fault == "database") { // the fault passes, as a lock does
        Database db = d.fx.data();
        db.exec("ALTER TABLE table_cart_away RENAME TO table_cart");
    }
    // Clicked before the close lands. Gula must keep 15.000 and Rp 1.000 and must not receive
    // Kopi's 5.000 and 10 %.
    d.editor->btnSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(!d.editor->isVisible(), 10000);
    const Row gula = d.line("C-GULA");
    QCOMPARE(gula.real("cart_product_sale_price"), 15000.0);
    QCOMPARE(gula.real("cart_discount_value"), 1000.0);
    QCOMPARE(gula.text("cart_discount_type"), QString("MONEY"));
    // The failed show reported nothing through the error sink.
    QVERIFY(d.errors.isEmpty());
}

void TestCartEdit::scannerInQuantityField_data() {
    QTest::addColumn<QString>("keys"); // digits, then Enter
    QTest::addColumn<int>("gapMs");    // between two keys, as the key events' time stamps say
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<double>("saved"); // quantity saved when not dropped
    // 13 digits at 4 ms each are taken as a scan and dropped.
    QTest::newRow("a scanner's EAN-13") << "8990000000063" << 4 << true << 0.0;
    // 30 ms between keys still counts as a scanner.
    QTest::newRow("8 digits within 30 ms each") << "12345678" << 30 << true << 0.0;
    // At 31 ms the digits count as typed; the field keeps five of them, so 12345 is saved.
    QTest::newRow("8 digits typed by a person") << "12345678" << 31 << false << 12345.0;
    // Fast keys alone are not enough: 7 digits do not count as a scan.
    QTest::newRow("7 fast digits are no scanner's") << "1234567" << 4 << false << 12345.0;
    QTest::newRow("a quantity typed") << "3" << 200 << false << 3.0;
}

// The code meant for the code entry lands in the quantity field: the field goes back to what it
// held and the scanner's Enter saves nothing.
void TestCartEdit::scannerInQuantityField() {
    QFETCH(QString, keys);
    QFETCH(int, gapMs);
    QFETCH(bool, dropped);
    Desk d;
    d.open("C-GULA");
    frmCartEdit& e = *d.editor;
    const QStringList shownBefore = {e.edtCartAmount->text(), e.edtCartProductSalePrice->text(),
                                     e.edtCartSaleValue->text(), e.edtCartDiscountValue->text()};
    e.edtCartAmount->setFocus();
    e.edtCartAmount->selectAll();
    // Key time stamps start from this base and advance only by gapMs, so the gaps are exactly what
    // each row says.
    qint64 ms = 100000;
    auto key = [&](int code, const QString& text) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Press and release carry the same time stamp; only the step between keys matters.
            QKeyEvent ev(type, code, Qt::NoModifier, text);
            ev.setTimestamp(quint64(ms));
            // sendEvent delivers the key at once, so the field has handled it before the next key
            // is built.
            QApplication::sendEvent(e.edtCartAmount, &ev);
        }
        ms += gapMs;
    };
    for (QChar c : keys)
        key(Qt::Key_0 + c.digitValue(), QString(c));
    // Enter also comes gapMs after the last digit, as a scanner's Enter does.
    key(Qt::Key_Return, "\r");
    const Row r = d.line("C-GULA");
    if (dropped) {
        QVERIFY(e.isVisible());
        // The field went back to Gula's 2 pieces, and the other shown fields and the stored line
        // did not change.
        QCOMPARE(e.edtCartAmount->value(), 2.0);
        const QStringList shown = {e.edtCartAmount->text(), e.edtCartProductSalePrice->text(),
                                   e.edtCartSaleValue->text(), e.edtCartDiscountValue->text()};
        QCOMPARE(shown, shownBefore);
        QCOMPARE(r.real("cart_amount"), 2.0);
        QCOMPARE(d.host.renders, 0);
        // The next key, typed by the cashier, is taken.
        ms += 1000;
        e.edtCartAmount->selectAll();
        key(Qt::Key_4, "4");
        QCOMPARE(e.edtCartAmount->text(), QString("4"));
    } else {
        QVERIFY(!e.isVisible());
        QTEST(r.real("cart_amount"), "saved");
    }
}

// QTEST_MAIN creates the application and runs every slot of TestCartEdit.
QTEST_MAIN(TestCartEdit)
#include "tst_cart_edit.moc"
