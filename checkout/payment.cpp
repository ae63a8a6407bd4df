#include "payment.h"

#include "storage/ledger.h"

#include "common/helpers.h"
#include "common/login_record.h"
#include "common/sale_codes.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "storage/free_identifier.h"
#include "storage/till_number.h"

namespace zema {

namespace {

bool identifierTaken(Database& db, const QString& schema, const Table& table, ColumnName column, const QString& id) {
    Statement st =
        db.prepare(QStringLiteral("SELECT 1 FROM %1.%2 WHERE %3 = ? LIMIT 1").arg(schema, table.name, column.latin1()));
    st.bindText(1, id);
    return st.step();
}

// prefix + four digits + the sale's timestamp; the first two digits are the till number, so other
// tills never make the same one. Sales of this till begun in the same second share the
// timestamp, and one pair in a hundred would share the identifier too: the server would refuse
// the upload, and the ledger deletion would take the unsent row with the sent one. So the last
// two digits start at a random draw and walk the hundred, past every identifier a row of this
// till (data.db or the ledger) already holds; the write lock is held.
QString paymentIdentifier(Database& db, bool ledger, const QString& prefix, const QString& stamp, const Table& table,
                          ColumnName column) {
    const QString digits = tillDigits(4);
    const QString till = digits.left(2);
    int next = digits.mid(2).toInt();
    return freeIdentifier(
        [&] { return prefix + till + QStringLiteral("%1").arg(next++ % 100, 2, 10, QLatin1Char('0')) + stamp; },
        [&](const QString& id) {
            return identifierTaken(db, QStringLiteral("main"), table, column, id) ||
                   (ledger && identifierTaken(db, kLedgerSchema, table, column, id));
        },
        prefix.toStdString() + "...." + stamp.toStdString());
}

} // namespace

std::optional<double> openSaleTotal(const QString& transactionUxid) {
    if (!databaseFileExists(kDataDb)) return std::nullopt;
    Database db(kDataDb);
    const std::optional<Row> sale = newestSale(db, transactionUxid);
    if (!sale) return std::nullopt;
    return sale->real("transaction_total");
}

std::optional<PaymentIds> cashPaymentWrite(const QString& loginDetail, const QString& transactionUxid, double cashPay,
                                           const std::function<void(Database& data)>& recompute) {
    const LoginRecord login = LoginRecord::parse(loginDetail);
    if (!databaseFileExists(kDataDb)) return std::nullopt;

    Database db(kDataDb);
    const bool ledger = attachLedger(db);
    Transaction tx(db); // write locks on both files, taken before anything is read
    // One read before any write: the new rows copy the sale as it was, worker included.
    const std::optional<Row> found = newestSale(db, transactionUxid);
    if (!found) return std::nullopt;
    const Row& sale = *found;
    // A window left showing a paid sale as open (its reload failed) must not take the money twice.
    if (sale.text("transaction_status") == codes::kStatusOk) return std::nullopt;
    if (sale.real("transaction_total") < 0) throw PaymentRefused(kNegativeTotalMessage);

    {
        Statement st = db.prepare(
            QStringLiteral("UPDATE table_transaction SET transaction_worker_type = ?, transaction_worker_uxid = ?, "
                           "transaction_worker_realname = ?, transaction_cash_pay = ?, transaction_date_fixed = ?, "
                           "transaction_status = ? WHERE transaction_uxid = ?"));
        st.bindText(1, login.workerType);
        st.bindText(2, login.workerUxid);
        st.bindText(3, login.workerRealname);
        st.bindDouble(4, cashPay);
        st.bindText(5, QStringLiteral("1"));
        st.bindText(6, codes::kStatusOk);
        st.bindText(7, transactionUxid);
        st.execute();
    }
    {
        Statement st =
            db.prepare(QStringLiteral("UPDATE table_cart SET cart_status = ? WHERE cart_transaction_uxid = ?"));
        st.bindText(1, codes::kStatusOk);
        st.bindText(2, transactionUxid);
        st.execute();
    }

    const QString uxid = sale.text("transaction_uxid");
    const QString type = sale.text("transaction_type");
    const QString workerType = sale.text("transaction_worker_type");
    const QString workerUxid = sale.text("transaction_worker_uxid");
    const QString workerName = sale.text("transaction_worker_realname");
    const QString detail = QStringLiteral("Penjualan ") + sale.text("transaction_customer_realname");
    const double total = sale.real("transaction_total");
    const qint64 timestamp = sale.integer("transaction_timestamp");
    const QString stamp = QString::number(timestamp);

    PaymentIds ids;
    ids.paymentUxid = paymentIdentifier(db, ledger, QStringLiteral("PAY"), stamp, tables::payment(), "payment_uxid");
    RowValues(tables::payment())
        .set("payment_uxid", ids.paymentUxid)
        .set("payment_token", uxid)
        .set("payment_type", type)
        .set("payment_parent_uxid", uxid)
        .set("payment_worker_type", workerType)
        .set("payment_worker_uxid", workerUxid)
        .set("payment_worker_realname", workerName)
        .set("payment_detail", detail)
        .set("payment_value", total)
        .set("payment_timestamp", timestamp)
        .insert(db);

    ids.cashflowUxid = paymentIdentifier(db, ledger, QStringLiteral("CFL"), stamp, tables::cashflow(), "cashflow_uxid");
    RowValues(tables::cashflow())
        .set("cashflow_uxid", ids.cashflowUxid)
        .set("cashflow_token", uxid)
        .set("cashflow_category_name", "PENJUALAN")
        .set("cashflow_cashbox_name", login.cashboxDefault)
        .set("cashflow_type", type)
        .set("cashflow_flow", codes::kFlowIn)
        .set("cashflow_worker_type", workerType)
        .set("cashflow_worker_uxid", workerUxid)
        .set("cashflow_worker_realname", workerName)
        .set("cashflow_reference_uxid", uxid)
        .set("cashflow_payment_uxid", ids.paymentUxid)
        .set("cashflow_detail", detail)
        .set("cashflow_in", total)
        .set("cashflow_out", 0.0)
        .set("cashflow_value", total)
        .set("cashflow_hour", sale.text("transaction_hour"))
        .set("cashflow_day", sale.text("transaction_day"))
        .set("cashflow_month", sale.text("transaction_month"))
        .set("cashflow_year", sale.text("transaction_year"))
        .set("cashflow_latitude", sale.text("transaction_latitude"))
        .set("cashflow_longitude", sale.text("transaction_longitude"))
        .set("cashflow_timestamp", timestamp)
        .insert(db);

    if (recompute) recompute(db);
    if (ledger) masterSave(db, transactionUxid);
    tx.commit();
    return ids;
}

} // namespace zema
