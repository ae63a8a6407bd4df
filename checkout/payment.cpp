#include "payment.h"

#include "common/catalogue.h"
#include "common/db.h"
#include "common/dbfiles.h"
#include "common/helpers.h"
#include "common/json_read.h"

namespace zema {

namespace {

const QString kSelectSale =
    QStringLiteral("SELECT * FROM table_transaction WHERE transaction_uxid = ? ORDER BY transaction_id DESC LIMIT 1");

std::optional<Row> readSale(Database& db, const QString& uxid) {
    Statement st = db.prepare(kSelectSale);
    st.bindText(1, uxid);
    if (!st.step()) return std::nullopt;
    return Row(tables::transaction(), st);
}

} // namespace

std::optional<double> openSaleTotal(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    Database db(kDataDb);
    const std::optional<Row> sale = readSale(db, transactionUxid);
    if (!sale) return std::nullopt;
    return sale->real(QStringLiteral("transaction_total"));
}

std::optional<PaymentIds> cashPaymentWrite(const QString& loginDetail, const QString& transactionUxid,
                                           double cashPay) {
    const QJsonObject login = parseJsonObject(loginDetail);
    if (!databaseFileExists(kDataDb)) return std::nullopt;

    Database db(kDataDb);
    Transaction tx(db);
    // One read before any write: the new rows copy the sale as it was, worker included.
    const std::optional<Row> found = readSale(db, transactionUxid);
    if (!found) return std::nullopt;
    const Row& sale = *found;

    {
        Statement st = db.prepare(QStringLiteral(
            "UPDATE table_transaction SET transaction_worker_type = ?, transaction_worker_uxid = ?, "
            "transaction_worker_realname = ?, transaction_cash_pay = ?, transaction_date_fixed = ?, "
            "transaction_status = ? WHERE transaction_uxid = ?"));
        st.bindText(1, jsonText(login, QStringLiteral("login_worker_type")));
        st.bindText(2, jsonText(login, QStringLiteral("login_worker_uxid")));
        st.bindText(3, jsonText(login, QStringLiteral("login_worker_realname")));
        st.bindDouble(4, cashPay);
        st.bindText(5, QStringLiteral("1"));
        st.bindText(6, QStringLiteral("OK"));
        st.bindText(7, transactionUxid);
        st.execute();
    }
    {
        Statement st = db.prepare(QStringLiteral("UPDATE table_cart SET cart_status = ? WHERE cart_transaction_uxid = ?"));
        st.bindText(1, QStringLiteral("OK"));
        st.bindText(2, transactionUxid);
        st.execute();
    }

    const QString uxid = sale.text(QStringLiteral("transaction_uxid"));
    const QString type = sale.text(QStringLiteral("transaction_type"));
    const QString workerType = sale.text(QStringLiteral("transaction_worker_type"));
    const QString workerUxid = sale.text(QStringLiteral("transaction_worker_uxid"));
    const QString workerName = sale.text(QStringLiteral("transaction_worker_realname"));
    const QString detail = QStringLiteral("Penjualan ") + sale.text(QStringLiteral("transaction_customer_realname"));
    const double total = sale.real(QStringLiteral("transaction_total"));
    const qint64 timestamp = sale.integer(QStringLiteral("transaction_timestamp"));
    const QString stamp = QString::number(timestamp);

    PaymentIds ids;
    ids.paymentUxid = QStringLiteral("PAY") + randomDigits(4) + stamp;
    {
        Statement st = db.prepare(QStringLiteral(
            "INSERT INTO table_payment (payment_uxid, payment_token, payment_type, payment_parent_uxid, "
            "payment_worker_type, payment_worker_uxid, payment_worker_realname, payment_detail, payment_value, "
            "payment_timestamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        st.bindText(1, ids.paymentUxid);
        st.bindText(2, uxid);
        st.bindText(3, type);
        st.bindText(4, uxid);
        st.bindText(5, workerType);
        st.bindText(6, workerUxid);
        st.bindText(7, workerName);
        st.bindText(8, detail);
        st.bindDouble(9, total);
        st.bindInt(10, qint32(timestamp));
        st.execute();
    }

    ids.cashflowUxid = QStringLiteral("CFL") + randomDigits(4) + stamp;
    {
        Statement st = db.prepare(QStringLiteral(
            "INSERT INTO table_cashflow (cashflow_uxid, cashflow_token, cashflow_category_name, "
            "cashflow_cashbox_name, cashflow_type, cashflow_flow, cashflow_worker_type, cashflow_worker_uxid, "
            "cashflow_worker_realname, cashflow_reference_uxid, cashflow_payment_uxid, cashflow_detail, "
            "cashflow_in, cashflow_out, cashflow_value, cashflow_hour, cashflow_day, cashflow_month, "
            "cashflow_year, cashflow_latitude, cashflow_longitude, cashflow_timestamp) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        st.bindText(1, ids.cashflowUxid);
        st.bindText(2, uxid);
        st.bindText(3, QStringLiteral("PENJUALAN"));
        st.bindText(4, jsonText(login, QStringLiteral("login_cashbox_default")));
        st.bindText(5, type);
        st.bindText(6, QStringLiteral("IN"));
        st.bindText(7, workerType);
        st.bindText(8, workerUxid);
        st.bindText(9, workerName);
        st.bindText(10, uxid);
        st.bindText(11, ids.paymentUxid);
        st.bindText(12, detail);
        st.bindDouble(13, total);
        st.bindDouble(14, 0.0);
        st.bindDouble(15, total);
        st.bindText(16, sale.text(QStringLiteral("transaction_hour")));
        st.bindText(17, sale.text(QStringLiteral("transaction_day")));
        st.bindText(18, sale.text(QStringLiteral("transaction_month")));
        st.bindText(19, sale.text(QStringLiteral("transaction_year")));
        st.bindText(20, sale.text(QStringLiteral("transaction_latitude")));
        st.bindText(21, sale.text(QStringLiteral("transaction_longitude")));
        st.bindInt(22, qint32(timestamp));
        st.execute();
    }

    tx.commit();
    return ids;
}

} // namespace zema
