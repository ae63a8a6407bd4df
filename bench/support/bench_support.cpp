/*
 * Builds a benchmark catalogue in data.db and turns timing samples into figures and goal lines.
 * fillProducts inserts all products, and the package rows for every tenth one, inside a single
 * transaction. A package i gets three pack rows that point at products i+1 to i+3. measure reduces
 * a list of milliseconds to a median and a 99th percentile, and goal prints one line saying
 * whether a measured value met its target.
 */
#include "bench/support/bench_support.h"

#include "storage/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace zema::bench {

// The number is padded to six digits with zeros, so codeOf(42) gives "BRG000042".
QString codeOf(int i) { return QStringLiteral("BRG%1").arg(i, 6, 10, QLatin1Char('0')); }
bool isPackage(int i) { return i % 10 == 0; }

void fillProducts(Database& db, int products) {
    Transaction tx(db);
    Statement ins = db.prepare(tables::product().insertSql());
    // The insert statement is prepared once and reused for every product, and all rows commit
    // together at tx.commit().
    for (int i = 0; i < products; ++i) {
        RowValues v(tables::product());
        // Values vary with i; for example, i = 3 gives a MONEY discount of (3 % 4) * 5 = 15 and a
        // sale price of 1503.
        v.set("product_type", isPackage(i) ? "PACK" : "ITEM")
            .set("product_uxid", QStringLiteral("PRD%1").arg(i))
            .set("product_code", codeOf(i))
            .set("product_name", QStringLiteral("Barang nomor %1").arg(i))
            .set("product_unit", "PCS")
            .set("product_weight", 100.0)
            .set("product_base_price", 1000.0 + i % 500)
            .set("product_sale_price", 1500.0 + i % 700)
            .set("product_discount_type", i % 3 ? "PERCENTAGE" : "MONEY")
            .set("product_discount_value", double(i % 4) * 5)
            .set("product_visible_in_sales", "1");
        v.bindAll(ins);
        ins.execute();
        if (isPackage(i)) {
            for (int k = 1; k <= 3; ++k) {
                RowValues p(tables::pack());
                p.set("pack_uxid", QStringLiteral("PCK%1-%2").arg(i).arg(k))
                    .set("pack_product_uxid", QStringLiteral("PRD%1").arg(i))
                    .set("pack_item_product_uxid", QStringLiteral("PRD%1").arg(i + k))
                    .set("pack_item_product_name", QStringLiteral("Isi %1").arg(k))
                    .set("pack_item_product_amount", double(k));
                p.insert(db);
            }
        }
    }
    tx.commit();
}

// Takes the vector by value, so sorting leaves the caller's samples alone. Each index is q*(n-1)
// rounded and capped at n-1: with n = 5, the median is ms[2] and the p99 is ms[round(3.96)] =
// ms[4]. No samples gives zeros.
Figures measure(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99)};
}

void goal(const QString& name, double measured, const char* unit, const char* op, double target) {
    const std::string_view o(op);
    // Any op other than "<=" or ">=" is compared as "<".
    const bool met = o == "<=" ? measured <= target : o == ">=" ? measured >= target : measured < target;
    std::printf("goal %s: %.2f%s (goal %s %g%s) %s\n", qPrintable(name), measured, unit, op, target, unit,
                met ? "met" : "missed");
    std::fflush(stdout);
}

} // namespace zema::bench
