#include "sale_ops.h"

#include "pricing.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/dbfiles.h"
#include "common/helpers.h"
#include "common/json_read.h"
#include "common/settings.h"

#include <QDateTime>
#include <QJsonObject>
#include <optional>

namespace zema {

namespace {

const QString kOk = QStringLiteral("OK");
const QString kTemp = QStringLiteral("TEMP");
const QString kDraft = QStringLiteral("DRAFT");
const QString kPack = QStringLiteral("PACK");

const QString kSelectSale =
    QStringLiteral("SELECT * FROM table_transaction WHERE transaction_uxid = ? ORDER BY transaction_id DESC LIMIT 1");
const QString kSelectLines = QStringLiteral(
    "SELECT * FROM table_cart WHERE cart_group=\"TRS\" AND cart_transaction_uxid = ? ORDER BY cart_id ASC");

std::optional<Row> firstRow(Database& db, const Table& table, const QString& sql, const QStringList& params) {
    Statement st = db.prepare(sql);
    for (int i = 0; i < params.size(); ++i) st.bindText(i + 1, params.at(i));
    if (!st.step()) return std::nullopt;
    return Row(table, st);
}

std::optional<Row> readSale(Database& db, const QString& uxid) {
    return firstRow(db, tables::transaction(), kSelectSale, {uxid});
}

std::vector<Row> readLines(Database& db, const QString& uxid) {
    std::vector<Row> rows;
    Statement st = db.prepare(kSelectLines);
    st.bindText(1, uxid);
    while (st.step()) rows.emplace_back(tables::cart(), st);
    return rows;
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

struct TimeFields {
    qint32 timestamp = 0;
    QString hour, day, month, year;
};

TimeFields presentTime() {
    const QDateTime now = localNow();
    return {timestampOf(now), twoDigits(now.time().hour()), twoDigits(now.date().day()),
            twoDigits(now.date().month()), QString::number(now.date().year())};
}

} // namespace

bool SaleHost::confirm(const QString& message) { return confirmDialog(message); }

SaleIdentifiers makeSaleIdentifiers() {
    const QDateTime now = localNow();
    SaleIdentifiers ids;
    ids.timestamp = timestampOf(now);
    const QString x = randomDigits(6) + QString::number(ids.timestamp);
    const QString r4 = randomDigits(4);
    ids.uxid = QStringLiteral("TRS") + x;
    ids.code = QStringLiteral("T") + x;
    ids.number = QStringLiteral("INV/") + QString::number(now.date().year()) + twoDigits(now.date().month()) +
                 twoDigits(now.date().day()) + u'/' + twoDigits(now.time().hour()) + twoDigits(now.time().minute()) +
                 twoDigits(now.time().second()) + r4;
    return ids;
}

SaleOps::SaleOps(SessionState& state, SaleHost& host) : state_(state), host_(host) {}

void SaleOps::settingsRead() {
    state_.transactionUxidOpen.clear();
    {
        const Settings s;
        state_.transactionUxidOpen = s.text(key::transactionUxidOpen);
        const QString token = s.text(key::token);
        if (!token.isEmpty()) state_.edtLoginToken = unscrambleText(token);
        const QString detail = s.text(key::loginDetail);
        if (detail.isEmpty()) {
            host_.startLoginTimer();
        } else {
            state_.edtLoginDetail = unscrambleText(detail);
            if (s.text(key::updateTimestamp) == QStringLiteral("0")) host_.startDownloadTimer();
        }
        state_.edtOnUpload = s.text(key::onUpload);
    }
    if (!databaseFileExists(kDataDb)) return;
    bool found = false;
    {
        Database db(kDataDb);
        found = readSale(db, state_.transactionUxidOpen).has_value();
    }
    if (found) {
        transactionRefresh();
        transactionLoad();
    } else {
        transactionNew();
    }
}

void SaleOps::transactionNew() {
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // Creating a sale fails quietly: the window keeps what it showed.
        try {
            const QJsonObject login = parseJsonObject(state_.edtLoginDetail);
            const bool taxEnabled = jsonText(login, QStringLiteral("login_tax_enable")) == QStringLiteral("1");
            const double taxPercent = taxEnabled ? jsonDouble(login, QStringLiteral("login_tax_percent")) : 0.0;
            const SaleIdentifiers ids = makeSaleIdentifiers();
            const QDateTime now = localNow();

            RowValues v(tables::transaction());
            v.set("transaction_type", "SELL")
                .set("transaction_uxid", ids.uxid)
                .set("transaction_code", ids.code)
                .set("transaction_number", ids.number)
                .set("transaction_worker_type", jsonText(login, QStringLiteral("login_worker_type")))
                .set("transaction_worker_uxid", jsonText(login, QStringLiteral("login_worker_uxid")))
                .set("transaction_worker_realname", jsonText(login, QStringLiteral("login_worker_realname")))
                .set("transaction_shipping_map_latitude", "0")
                .set("transaction_shipping_map_longitude", "0")
                .set("transaction_shipping_dropship", "0")
                .set("transaction_tax_percent", taxPercent)
                .set("transaction_discount_type", pricing::kPercentage)
                .set("transaction_hour", twoDigits(now.time().hour()))
                .set("transaction_day", twoDigits(now.date().day()))
                .set("transaction_month", twoDigits(now.date().month()))
                .set("transaction_year", QString::number(now.date().year()))
                .set("transaction_timestamp", qint64(ids.timestamp))
                .set("transaction_latitude", "0")
                .set("transaction_longitude", "0")
                .set("transaction_payment_type", "CASH")
                .set("transaction_payment_status", "UNPAID")
                .set("transaction_payment_cashbox_name", "KAS")
                .set("transaction_date_fixed", "0")
                .set("transaction_status", kTemp);
            {
                Database db(kDataDb);
                v.insert(db);
            }
            state_.transactionUxidOpen = ids.uxid;
            transactionLoad();
        } catch (const std::exception&) {
        }
    }
    host_.startUploadTimer();
}

void SaleOps::transactionLoad() {
    Settings().setText(key::transactionUxidOpen, state_.transactionUxidOpen);
    if (databaseFileExists(kDataDb) && !state_.edtLoginDetail.isEmpty()) {
        // A failed load leaves the window as it was; selection, buttons and date still follow.
        try {
            Database db(kDataDb);
            loadInto(db);
        } catch (const std::exception&) {
        }
    }

    // Selected line.
    screen_.highlightCode.clear();
    const CartListRow* selected = nullptr;
    if (!state_.cartUxidSelected.isEmpty()) {
        for (const CartListRow& r : screen_.rows)
            if (r.cartUxid == state_.cartUxidSelected) {
                selected = &r;
                break;
            }
    }
    if (selected) {
        screen_.highlightCode = selected->code;
    } else if (screen_.rows.empty()) {
        state_.cartUxidSelected.clear();
    } else {
        screen_.highlightCode = screen_.rows.back().code;
        state_.cartUxidSelected = screen_.rows.back().cartUxid;
    }

    // Buttons.
    if (state_.openSalePaid()) {
        screen_.cancelCaption = QStringLiteral("TUTUP");
        screen_.payEnabled = screen_.saveDraftEnabled = false;
    } else if (screen_.rows.empty()) {
        screen_.cancelCaption = QStringLiteral("REFRESH");
        screen_.payEnabled = screen_.saveDraftEnabled = false;
    } else {
        screen_.cancelCaption = QStringLiteral("BATALKAN");
        screen_.payEnabled = screen_.saveDraftEnabled = true;
    }

    screen_.dateText = dayText() + u'/' + monthText() + u'/' + yearText();
    host_.render(screen_);
}

void SaleOps::loadInto(Database& db) {
    const QJsonObject login = parseJsonObject(state_.edtLoginDetail);
    const std::optional<Row> sale = readSale(db, state_.transactionUxidOpen);
    if (!sale) return;
    const QString status = sale->text("transaction_status");
    const QString uxid = state_.transactionUxidOpen;
    if (status == kDraft) {
        Statement st = db.prepare(QStringLiteral("UPDATE table_transaction SET transaction_status = ? WHERE transaction_uxid = ?"));
        st.bindText(1, kTemp).bindText(2, uxid);
        st.execute();
    }
    if (status != kOk) {
        // An unpaid sale belongs to whoever is logged in when it is shown.
        Statement st = db.prepare(QStringLiteral(
            "UPDATE table_transaction SET transaction_worker_type = ?, transaction_worker_uxid = ?, "
            "transaction_worker_realname = ?, transaction_status = ? WHERE transaction_uxid = ?"));
        st.bindText(1, jsonText(login, QStringLiteral("login_worker_type")))
            .bindText(2, jsonText(login, QStringLiteral("login_worker_uxid")))
            .bindText(3, jsonText(login, QStringLiteral("login_worker_realname")))
            .bindText(4, kTemp)
            .bindText(5, uxid);
        st.execute();
    }

    screen_.rows.clear();
    {
        Statement st = db.prepare(kSelectLines);
        st.bindText(1, uxid);
        int no = 0;
        while (st.step()) {
            const Row line(tables::cart(), st);
            CartListRow r;
            r.no = QString::number(++no);
            r.code = line.text("cart_product_code");
            r.name = line.text("cart_product_name");
            r.price = formatNumber(false, line.real("cart_product_sale_price"));
            r.amount = formatNumber(true, line.real("cart_amount"));
            const double discount = line.real("cart_discount_value");
            if (discount > 0) {
                r.discount = formatNumber(false, discount);
                if (line.text("cart_discount_type") == pricing::kPercentage) r.discount += QStringLiteral(" %");
            }
            r.total = formatNumber(false, line.real("cart_sale_total"));
            r.cartUxid = line.text("cart_uxid");
            screen_.rows.push_back(r);
        }
    }

    state_.edtTransactionStatus = status;
    screen_.subTotal = formatNumber(false, sale->real("transaction_value"));
    const double taxPercent = sale->real("transaction_tax_percent");
    screen_.taxInfoVisible = taxPercent > 0;
    screen_.taxInfo = taxPercent > 0 ? formatNumber(false, taxPercent) + QStringLiteral(" %") : QString();
    screen_.taxValue = taxPercent > 0 ? formatNumber(false, sale->real("transaction_tax_value")) : QString();
    const double discountValue = sale->real("transaction_discount_value");
    const bool percentage = sale->text("transaction_discount_type") == pricing::kPercentage;
    screen_.discountPrice = discountValue > 0 ? formatNumber(false, sale->real("transaction_discount_price")) : QString();
    screen_.discountInfoVisible = discountValue > 0 && percentage;
    screen_.discountInfo =
        screen_.discountInfoVisible ? formatNumber(false, discountValue) + QStringLiteral(" %") : QString();
    const double shipping = sale->real("transaction_shipping_cost");
    screen_.shippingCost = shipping > 0 ? formatNumber(false, shipping) : QString();
    screen_.grandTotal = formatNumber(false, sale->real("transaction_total"));
    screen_.customerCaption =
        QStringLiteral("Customer : ") + sale->text("transaction_customer_realname") + QStringLiteral(" ");
    for (int i = 0; i < 5; ++i)
        screen_.addressLines[size_t(i)] = sale->text(QStringLiteral("transaction_shipping_address%1").arg(i + 1));

    MenuState& m = screen_.menu;
    if (status != kOk) {
        m.discount = jsonFlag(login, QStringLiteral("login_rights_change_discount"));
        m.receipt = jsonFlag(login, QStringLiteral("login_print_before_save_enable"));
        m.customerPick = m.customerClear = m.productPick = m.tax = m.shippingCost = true;
    } else {
        m.customerPick = m.customerClear = m.productPick = m.tax = m.shippingCost = m.discount = false;
        m.receipt = true;
    }
    screen_.caption = QStringLiteral("ZEMA - ") + jsonText(login, QStringLiteral("login_worker_realname"));
}

void SaleOps::transactionOpen(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return;
    try {
        Database db(kDataDb);
        const std::optional<Row> current = readSale(db, state_.transactionUxidOpen);
        if (current) {
            if (current->text("transaction_status") != kOk && current->real("transaction_total") > 0) {
                // Leaving a sale with something in it parks it in the queue.
                if (current->text("transaction_draft_name").isEmpty()) {
                    Statement st = db.prepare(QStringLiteral(
                        "UPDATE table_transaction SET transaction_draft_name = ?, transaction_status = ? WHERE "
                        "transaction_uxid = ?"));
                    st.bindText(1, current->text("transaction_number")).bindText(2, kDraft).bindText(3, current->text("transaction_uxid"));
                    st.execute();
                } else {
                    Statement st = db.prepare(
                        QStringLiteral("UPDATE table_transaction SET transaction_status = ? WHERE transaction_uxid = ?"));
                    st.bindText(1, kDraft).bindText(2, current->text("transaction_uxid"));
                    st.execute();
                }
            }
            db.close(); // the recompute and the load use their own connections
            state_.transactionUxidOpen = transactionUxid;
            transactionRefresh();
            transactionLoad();
            db.open(kDataDb);
        }
        Statement st = db.prepare(QStringLiteral(
            "UPDATE table_transaction SET transaction_status = ? WHERE transaction_status = ? AND transaction_uxid = ?"));
        st.bindText(1, kTemp).bindText(2, kDraft).bindText(3, state_.transactionUxidOpen);
        st.execute();
    } catch (const std::exception&) {
    }
}

void SaleOps::transactionDelete(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return;
    Database db(kDataDb);
    // Together, so a failure never leaves lines without their sale.
    Transaction tx(db);
    {
        Statement st = db.prepare(QStringLiteral("DELETE FROM table_transaction WHERE transaction_uxid = ?"));
        st.bindText(1, transactionUxid);
        st.execute();
    }
    {
        Statement st = db.prepare(QStringLiteral("DELETE FROM table_cart WHERE cart_transaction_uxid = ?"));
        st.bindText(1, transactionUxid);
        st.execute();
    }
    tx.commit();
}

void SaleOps::transactionRefresh() {
    Settings().setText(key::transactionUxidOpen, state_.transactionUxidOpen);
    bool recomputed = false;
    if (databaseFileExists(kDataDb)) {
        Database db(kDataDb);
        // One write transaction: a recompute is stored whole or not at all, and costs one commit.
        Transaction tx(db);
        const std::optional<Row> sale = readSale(db, state_.transactionUxidOpen);
        if (sale) {
            TimeFields time;
            if (sale->text("transaction_status") == kOk) {
                // A paid sale keeps its own time.
                time = {qint32(sale->integer("transaction_timestamp")), sale->text("transaction_hour"),
                        sale->text("transaction_day"), sale->text("transaction_month"), sale->text("transaction_year")};
            } else {
                time = presentTime();
            }

            double weight = 0, value = 0, profit = 0;
            const std::vector<Row> lines = readLines(db, sale->text("transaction_uxid"));
            Statement update = db.prepare(QStringLiteral(
                "UPDATE table_cart SET cart_weight = ?, cart_base_value = ?, cart_sale_value = ?, "
                "cart_discount_price_unit = ?, cart_discount_price_total = ?, cart_base_total = ?, cart_sale_total = ?, "
                "cart_profit = ?, cart_worker_type = ?, cart_worker_uxid = ?, cart_worker_realname = ?, "
                "cart_customer_uxid = ?, cart_customer_realname = ?, cart_supplier_uxid = ?, cart_supplier_realname = ?, "
                "cart_hour = ?, cart_day = ?, cart_month = ?, cart_year = ?, cart_timestamp = ?, cart_latitude = ?, "
                "cart_longitude = ?, cart_status = ? WHERE cart_uxid = ?"));
            for (const Row& line : lines) {
                pricing::LineInput in;
                in.amount = line.real("cart_amount");
                in.weight = line.real("cart_product_weight");
                in.basePrice = line.real("cart_product_base_price");
                in.salePrice = line.real("cart_product_sale_price");
                in.discountType = line.text("cart_discount_type");
                in.discountValue = line.real("cart_discount_value");
                const pricing::LineValues lv = pricing::lineValues(in);
                weight += lv.weight;
                value += lv.saleTotal;
                profit += lv.profit;

                update.bindDouble(1, lv.weight)
                    .bindDouble(2, lv.baseValue)
                    .bindDouble(3, lv.saleValue)
                    .bindDouble(4, lv.discountUnit)
                    .bindDouble(5, lv.discountTotal)
                    .bindDouble(6, lv.baseTotal)
                    .bindDouble(7, lv.saleTotal)
                    .bindDouble(8, lv.profit)
                    .bindText(9, sale->text("transaction_worker_type"))
                    .bindText(10, sale->text("transaction_worker_uxid"))
                    .bindText(11, sale->text("transaction_worker_realname"))
                    .bindText(12, sale->text("transaction_customer_uxid"))
                    .bindText(13, sale->text("transaction_customer_realname"))
                    .bindText(14, sale->text("transaction_supplier_uxid"))
                    .bindText(15, sale->text("transaction_supplier_realname"))
                    .bindText(16, time.hour)
                    .bindText(17, time.day)
                    .bindText(18, time.month)
                    .bindText(19, time.year)
                    .bindInt(20, time.timestamp)
                    .bindText(21, sale->text("transaction_latitude"))
                    .bindText(22, sale->text("transaction_longitude"))
                    .bindText(23, sale->text("transaction_status"))
                    .bindText(24, line.text("cart_uxid"));
                update.execute();
                if (line.text("cart_product_type") == kPack) refreshPackContents(db, line);
            }

            pricing::SaleInput si;
            si.value = value;
            si.discountType = sale->text("transaction_discount_type");
            si.discountValue = sale->real("transaction_discount_value");
            si.taxPercent = sale->real("transaction_tax_percent");
            si.shippingCost = sale->real("transaction_shipping_cost");
            si.cashPay = sale->real("transaction_cash_pay");
            const pricing::SaleTotals totals = pricing::saleTotals(si);
            Statement st = db.prepare(QStringLiteral(
                "UPDATE table_transaction SET transaction_weight = ?, transaction_value = ?, transaction_profit = ?, "
                "transaction_tax_value = ?, transaction_discount_price = ?, transaction_total = ?, "
                "transaction_cash_change = ?, transaction_hour = ?, transaction_day = ?, transaction_month = ?, "
                "transaction_year = ?, transaction_timestamp = ? WHERE transaction_uxid = ?"));
            st.bindDouble(1, weight)
                .bindDouble(2, value)
                .bindDouble(3, profit)
                .bindDouble(4, totals.tax)
                .bindDouble(5, totals.discount)
                .bindDouble(6, totals.total)
                .bindDouble(7, totals.change)
                .bindText(8, time.hour)
                .bindText(9, time.day)
                .bindText(10, time.month)
                .bindText(11, time.year)
                .bindInt(12, time.timestamp)
                .bindText(13, sale->text("transaction_uxid"));
            st.execute();
            st.finalize();
            update.finalize();
            tx.commit();
            recomputed = true;
        }
    }
    if (!recomputed) transactionNew();
}

void SaleOps::refreshPackContents(Database& db, const Row& line) {
    const QString lineUxid = line.text("cart_uxid");
    std::vector<Row> items;
    {
        Statement st =
            db.prepare(QStringLiteral("SELECT * FROM table_pack WHERE pack_product_uxid = ? ORDER BY pack_id ASC"));
        st.bindText(1, line.text("cart_product_uxid"));
        while (st.step()) items.emplace_back(tables::pack(), st);
    }
    for (const Row& item : items) {
        const double q = item.real("pack_item_product_amount") * line.real("cart_amount");
        const std::optional<Row> content = firstRow(
            db, tables::cart(),
            QStringLiteral("SELECT * FROM table_cart WHERE cart_parent_uxid=? AND cart_product_uxid=? ORDER BY cart_id ASC LIMIT 1"),
            {lineUxid, item.text("pack_item_product_uxid")});
        if (content) {
            Statement st = db.prepare(QStringLiteral(
                "UPDATE table_cart SET cart_amount = ?, cart_worker_type = ?, cart_worker_uxid = ?, "
                "cart_worker_realname = ?, cart_customer_uxid = ?, cart_customer_realname = ?, cart_supplier_uxid = ?, "
                "cart_supplier_realname = ?, cart_hour = ?, cart_day = ?, cart_month = ?, cart_year = ?, "
                "cart_timestamp = ?, cart_latitude = ?, cart_longitude = ?, cart_status = ? WHERE cart_uxid = ?"));
            st.bindDouble(1, q);
            int i = 2;
            for (const char* c : {"cart_worker_type", "cart_worker_uxid", "cart_worker_realname", "cart_customer_uxid",
                                  "cart_customer_realname", "cart_supplier_uxid", "cart_supplier_realname", "cart_hour",
                                  "cart_day", "cart_month", "cart_year"})
                st.bindText(i++, line.text(QLatin1String(c)));
            st.bindInt(i++, qint32(line.integer("cart_timestamp")));
            for (const char* c : {"cart_latitude", "cart_longitude", "cart_status"})
                st.bindText(i++, line.text(QLatin1String(c)));
            st.bindText(i, content->text("cart_uxid"));
            st.execute();
        } else {
            RowValues v(tables::cart());
            v.set("cart_transaction_uxid", line.text("cart_transaction_uxid"))
                .set("cart_parent_uxid", lineUxid)
                .set("cart_group", kPack)
                .set("cart_type", line.text("cart_type"))
                .set("cart_flow", "OUT")
                .set("cart_uxid", lineUxid + randomDigits(6))
                .set("cart_token", lineUxid + randomDigits(6));
            for (const char* c : {"cart_worker_type", "cart_worker_uxid", "cart_worker_realname", "cart_customer_uxid",
                                  "cart_customer_realname", "cart_supplier_uxid", "cart_supplier_realname", "cart_hour",
                                  "cart_day", "cart_month", "cart_year", "cart_latitude", "cart_longitude"})
                v.set(QLatin1String(c), line.text(QLatin1String(c)));
            v.set("cart_product_type", item.text("pack_item_product_type"))
                .set("cart_product_uxid", item.text("pack_item_product_uxid"))
                .set("cart_product_code", item.text("pack_item_product_uxid")) // packages carry no code
                .set("cart_product_name", item.text("pack_item_product_name"))
                .set("cart_product_unit", item.text("pack_item_product_unit"))
                .set("cart_product_discount_type", pricing::kPercentage)
                .set("cart_amount", q)
                .set("cart_discount_type", pricing::kPercentage)
                .set("cart_timestamp", line.integer("cart_timestamp"))
                .set("cart_detail", "Penjualan Produk Paket")
                .set("cart_status", line.text("cart_status"))
                .set("cart_manual_edit", "0");
            v.insert(db);
        }
    }
}

void SaleOps::cartAddProductCode(const QString& productCode) {
    settingsRead();
    if (state_.openSalePaid()) return;
    QString selected;
    if (databaseFileExists(kDataDb)) {
        Database db(kDataDb);
        const std::optional<Row> product = firstRow(
            db, tables::product(),
            QStringLiteral("SELECT * FROM table_product WHERE product_code = ? ORDER BY product_id DESC LIMIT 1"),
            {productCode});
        if (!product) {
            host_.setBarcodeHint(QStringLiteral("Produk ") + productCode + QStringLiteral(" tidak ditemukan"));
        } else {
            const QString discountType = product->text("product_discount_type");
            const double discountValue = product->real("product_discount_value");
            const std::optional<Row> line =
                firstRow(db, tables::cart(),
                         QStringLiteral("SELECT * FROM table_cart WHERE cart_group=\"TRS\" AND cart_product_uxid = ? AND "
                                        "cart_transaction_uxid = ? ORDER BY cart_id DESC LIMIT 1"),
                         {product->text("product_uxid"), state_.transactionUxidOpen});
            bool added = false;
            if (line) {
                const double n = line->real("cart_amount") + 1;
                Statement st = db.prepare(QStringLiteral(
                    "UPDATE table_cart SET cart_amount = ?, cart_discount_type = ?, cart_discount_value = ? WHERE cart_uxid = ?"));
                st.bindDouble(1, n)
                    .bindText(2, discountType)
                    .bindDouble(3, pricing::scanDiscountValue(discountType, discountValue, n))
                    .bindText(4, line->text("cart_uxid"));
                st.execute();
                selected = line->text("cart_uxid");
                added = true;
            } else if (const std::optional<Row> sale = readSale(db, state_.transactionUxidOpen)) {
                const QString x = randomDigits(6) + QString::number(timestampNow());
                RowValues v(tables::cart());
                v.set("cart_transaction_uxid", state_.transactionUxidOpen)
                    .set("cart_group", "TRS")
                    .set("cart_type", sale->text("transaction_type"))
                    .set("cart_flow", "OUT")
                    .set("cart_uxid", QStringLiteral("CRT") + x)
                    .set("cart_token", QStringLiteral("TOK") + x)
                    .set("cart_worker_type", sale->text("transaction_worker_type"))
                    .set("cart_worker_uxid", sale->text("transaction_worker_uxid"))
                    .set("cart_worker_realname", sale->text("transaction_worker_realname"))
                    .set("cart_customer_uxid", sale->text("transaction_customer_uxid"))
                    .set("cart_customer_realname", sale->text("transaction_customer_realname"))
                    .set("cart_supplier_uxid", sale->text("transaction_supplier_uxid"))
                    .set("cart_supplier_realname", sale->text("transaction_supplier_realname"))
                    .set("cart_product_type", product->text("product_type"))
                    .set("cart_product_uxid", product->text("product_uxid"))
                    .set("cart_product_code", product->text("product_code"))
                    .set("cart_product_name", product->text("product_name"))
                    .set("cart_product_unit", product->text("product_unit"))
                    .set("cart_product_weight", product->real("product_weight"))
                    .set("cart_product_base_price", product->real("product_base_price"))
                    .set("cart_product_sale_price", product->real("product_sale_price"))
                    .set("cart_product_discount_type", discountType)
                    .set("cart_product_discount_value", discountValue)
                    .set("cart_amount", 1.0)
                    .set("cart_discount_type", discountType)
                    .set("cart_discount_value", discountValue)
                    .set("cart_hour", sale->text("transaction_hour"))
                    .set("cart_day", sale->text("transaction_day"))
                    .set("cart_month", sale->text("transaction_month"))
                    .set("cart_year", sale->text("transaction_year"))
                    .set("cart_timestamp", sale->integer("transaction_timestamp"))
                    .set("cart_latitude", sale->text("transaction_latitude"))
                    .set("cart_longitude", sale->text("transaction_longitude"))
                    .set("cart_status", sale->text("transaction_status"))
                    .set("cart_manual_edit", "0");
                v.insert(db);
                selected = v.get("cart_uxid").toString();
                added = true;
            }
            if (added)
                host_.showDisplay(product->text("product_name"),
                                  QStringLiteral("Rp ") + formatNumber(false, product->real("product_sale_price")) +
                                      QStringLiteral(",-"));
        }
    }
    state_.cartUxidSelected = selected;
    transactionRefresh();
    transactionLoad();
    host_.startScanTimer();
}

void SaleOps::cancelSale() {
    if (!state_.openSalePaid() && !screen_.rows.empty()) {
        if (!host_.confirm(QStringLiteral("Yakin ingin MEMBATALKAN transaksi ?"))) return;
        transactionDelete(state_.transactionUxidOpen);
    }
    transactionNew();
    host_.startScanTimer();
}

void SaleOps::logout() {
    state_.transactionUxidOpen.clear();
    state_.cartUxidSelected.clear();
    Settings().setMany({{key::token, QString("")}, {key::loginDetail, QString("")}});
    state_.edtLoginToken.clear();
    state_.edtLoginDetail.clear();
}

void SaleOps::settingsOnChange(const QString& value) { Settings().setText(key::onChange, value); }

void SaleOps::emptySalesTables() {
    for (const QString& file : {kTemplateDb, kDataDb, kMasterDb}) {
        if (!databaseFileExists(file)) continue;
        Database db(file);
        for (const char* table : {"table_transaction", "table_cart", "table_payment", "table_cashflow"})
            db.exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
}

} // namespace zema
