/*
 * Builds demonstration catalogue data and writes it into a freshly initialised store. demoItems
 * reads the built-in item lines and adds box or carton variants of chosen items and priced
 * packages of several items. When a limit is given, it trims the list to that size and pads it
 * with numbered filler items. seedDemo inserts each item as a product, along with discount tiers,
 * price levels, package contents and a fixed customer list, all in one write transaction. It then
 * closes the database and adds the login account whose details come from demoLoginDetail.
 */
#include "seed.h"

#include "store.h"

#include "storage/catalogue.h"
#include "storage/db.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <cmath>
#include <vector>

namespace store {

namespace {

const char* const kItems[] = {
#include "seed_items.inc"
};

// contents holds positions in the same item vector, which seedDemo later maps to product uxids
// through the same index.
struct Item {
    QString category, name, unit;
    double price;
    QString type;                                 // "" or "PACK"
    std::vector<std::pair<int, double>> contents; // index of content item, amount
};

// EAN-13 with the Indonesian prefix 899 and its check digit.
QString ean13(int n) {
    // n = 1 gives "899000000001". With weights 1 and 3 in turn, the sum is 8 + 27 + 9 + 3 = 47.
    // The check digit is (10 − 7) % 10 = 3, giving "8990000000013".
    QString digits = QStringLiteral("899%1").arg(n, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits.at(i).digitValue() * (i % 2 ? 3 : 1);
    // The outer % 10 turns a check value of 10 into 0 when the weighted sum is already a multiple
    // of ten.
    return digits + QString::number((10 - sum % 10) % 10);
}

// Rounds to the nearest multiple of step, for example 117800 with a step of 500 gives 235.6, then
// 236, then 118000.
double roundTo(double v, double step) { return std::round(v / step) * step; }

std::vector<Item> demoItems(int limit) {
    std::vector<Item> items;
    for (const char* line : kItems) {
        const QStringList f = QString::fromUtf8(line).split(u'|');
        items.push_back({f[0], f[1], f[2], f[3].toDouble(), QString(), {}});
    }
    // Box and carton variants of what shops sell by the box.
    const std::vector<std::pair<QString, int>> boxes = {
        {"Indomie Goreng 85g", 40},
        {"Indomie Soto Mie 70g", 40},
        {"Mie Sedaap Goreng 90g", 40},
        {"Aqua Air Mineral 600ml", 24},
        {"Le Minerale 600ml", 24},
        {"Teh Pucuk Harum 350ml", 24},
        {"Teh Botol Sosro Kotak 250ml", 24},
        {"Kopi Kapal Api Special Mix 25g", 10},
        {"ABC Susu Kopi 31g", 10},
        {"Luwak White Koffie 20g", 10},
        {"Energen Coklat 30g", 10},
        {"Extra Joss Sachet 4g", 12},
        {"Ultra Milk Coklat 250ml", 24},
        {"Frisian Flag Kental Manis Coklat Sachet 40g", 6},
        {"Sabun Lifebuoy Total 10 75g", 6},
        {"Shampoo Sachet Sunsilk 10ml", 12},
        {"Beng-Beng 22g", 20},
        {"Gudang Garam Filter 12", 10},
        {"Sampoerna Mild 16", 10},
        {"Momogi Jagung Bakar", 20},
        {"Tolak Angin Cair 15ml", 12},
        {"Minyakita 1L", 12},
        {"Bodrex 10 Tablet", 10},
        {"Sosis So Nice 24g", 10},
        {"Chocolatos Wafer Roll 16g", 24},
        {"Marimas Jeruk 8g", 10},
        {"Telur Ayam Negeri per Butir", 30},
        {"Santan Kara 65ml", 12},
        {"Pop Mie Rasa Ayam 75g", 24},
        {"Nutrisari Jeruk Peras 14g", 10},
    };
    // base fixes the end of the plain catalogue. Variants and package contents are therefore only
    // matched against the catalogue lines, never against added variants.
    const size_t base = items.size();
    for (const auto& [name, count] : boxes) {
        for (size_t i = 0; i < base; ++i) {
            // A box name that matches no catalogue item adds nothing. Each matching line adds one
            // variant.
            if (items[i].name != name) continue;
            // Twenty or more per box means a carton ("1 Dus", unit DUS), otherwise a strip ("1
            // Renteng", unit RTG). The price is 95% of count times unit price, rounded to 500. A
            // unit price of 3000 in a box of 40 gives 114000.
            const bool carton = count >= 20;
            items.push_back({items[i].category,
                             QStringLiteral("%1 %2 isi %3")
                                 .arg(name, carton ? QStringLiteral("1 Dus") : QStringLiteral("1 Renteng"))
                                 .arg(count),
                             carton ? QStringLiteral("DUS") : QStringLiteral("RTG"),
                             roundTo(items[i].price * count * 0.95, 500),
                             QString(),
                             {}});
        }
    }
    // Gives the first catalogue index with that name, or -1.
    auto find = [&](const QString& name) {
        for (size_t i = 0; i < base; ++i)
            if (items[i].name == name) return int(i);
        return -1;
    };
    struct PackDef {
        const char* name;
        std::vector<std::pair<const char*, double>> contents;
    };
    const std::vector<PackDef> packs = {
        {"Paket Mie Goreng 5 pcs", {{"Indomie Goreng 85g", 5}}},
        {"Paket Mie Kuah Aneka Rasa",
         {{"Indomie Soto Mie 70g", 2},
          {"Indomie Ayam Bawang 69g", 2},
          {"Indomie Kari Ayam 72g", 2},
          {"Indomie Empal Gentong 75g", 2},
          {"Mie Sedaap Soto 75g", 2}}},
        {"Paket Minum Segar", {{"Aqua Air Mineral 330ml", 2}, {"Aqua Air Mineral 600ml", 2}, {"Le Minerale 600ml", 2}}},
        {"Paket Sembako Hemat",
         {{"Beras Rojolele 5kg", 1},
          {"Minyak Goreng Bimoli 2L", 1},
          {"Gula Pasir Gulaku 1kg", 1},
          {"Indomie Goreng 85g", 5}}},
        {"Paket Sarapan Keluarga",
         {{"Sari Roti Tawar Spesial", 1}, {"Mentega Blue Band 200g", 1}, {"Ultra Milk Full Cream 1L", 1}}},
        {"Paket Ngopi Berdua", {{"Kopi Kapal Api Special Mix 25g", 2}, {"Roma Kelapa 300g", 1}}},
        {"Paket Mandi Lengkap",
         {{"Sabun Lifebuoy Total 10 75g", 2},
          {"Shampoo Sunsilk Hitam 170ml", 1},
          {"Pasta Gigi Pepsodent 190g", 1},
          {"Sikat Gigi Formula Silver", 1}}},
        {"Paket Cuci Bersih",
         {{"Rinso Anti Noda 770g", 1}, {"So Klin Pewangi 900ml", 1}, {"Sunlight Jeruk Nipis 755ml", 1}}},
        {"Paket Anak Sekolah",
         {{"Buku Tulis Sinar Dunia 38 Lembar", 5},
          {"Pulpen Standard AE7 Hitam", 2},
          {"Pensil 2B Faber-Castell", 1},
          {"Penghapus Joyko", 1}}},
        {"Paket Lebaran Kue Kaleng",
         {{"Khong Guan Assorted 650g", 1}, {"Monde Butter Cookies 454g", 1}, {"Coca-Cola 1,5L", 2}}},
    };
    for (const PackDef& p : packs) {
        Item it{
            QStringLiteral("Paket"), QString::fromUtf8(p.name), QStringLiteral("PAKET"), 0, QStringLiteral("PACK"), {}};
        double sum = 0;
        for (const auto& [name, amount] : p.contents) {
            const int idx = find(QString::fromUtf8(name));
            // Content names not in the catalogue are skipped. A package can therefore have fewer
            // contents, or none and a price of 0.
            if (idx < 0) continue;
            it.contents.emplace_back(idx, amount);
            sum += items[size_t(idx)].price * amount;
        }
        // A package costs 93% of its contents' total, rounded to 500.
        it.price = roundTo(sum * 0.93, 500);
        items.push_back(it);
    }
    // A negative limit keeps the full list, with all variants and packages.
    if (limit < 0) return items;
    // A smaller shop keeps the first items and the packages whose contents it still sells.
    std::vector<Item> out;
    // At ten or more, three places are held back for packages. A limit of 10 takes seven plain
    // items first.
    const int reserveForPacks = limit >= 10 ? 3 : 0;
    for (const Item& it : items) {
        // Every non-package item precedes the packages in items. As a result, out[j] is items[j]
        // for the plain items taken, and package content indices stay valid in out.
        if (int(out.size()) >= limit - reserveForPacks) break;
        if (it.type == QStringLiteral("PACK")) continue;
        out.push_back(it);
    }
    for (const Item& it : items) {
        if (it.type != QStringLiteral("PACK") || int(out.size()) >= limit) continue;
        bool ok = !it.contents.empty();
        for (const auto& c : it.contents)
            ok = ok && c.first < int(out.size());
        if (ok) out.push_back(it);
    }
    // Filler items are numbered from n + 1 with six digits. Their price is 1000 plus ((n × 37) %
    // 50) × 500, so n = 10 gives 370 % 50 = 20, and 1000 + 10000 = 11000.
    for (int n = int(out.size()); n < limit; ++n)
        out.push_back({QStringLiteral("Lain-lain"),
                       QStringLiteral("Barang Contoh %1").arg(n + 1, 6, 10, QLatin1Char('0')),
                       QStringLiteral("PCS"),
                       double(1000 + (n * 37) % 50 * 500),
                       QString(),
                       {}});
    return out;
}

} // namespace

void seedDemo(Store& store, const QString& user, const QString& password, int productLimit) {
    // The store is initialised before the database is opened, so the product, discount, level,
    // pack and customer tables written below come from a fresh start.
    store.initialise();
    const std::vector<Item> items = demoItems(productLimit);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    zema::Database db(store.path());
    WriteTx tx(db);
    std::vector<QString> uxids;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        // Product uxids are one-based and eight digits, such as PRD00000001. They are kept by
        // index so pack rows can find their contents' uxids.
        const QString uxid = QStringLiteral("PRD%1").arg(i + 1, 8, 10, QLatin1Char('0'));
        uxids.push_back(uxid);
        // Only plain items get extras. Tiers go to indices 0, 5, 10 and so on, and levels to 1, 5,
        // 9 and so on, so index 5 gets both.
        const bool tiers = it.type.isEmpty() && i % 5 == 0;
        const bool levels = it.type.isEmpty() && i % 4 == 1;
        zema::RowValues v(zema::tables::product());
        v.set("product_type", it.type.isEmpty() ? QStringLiteral("ITEM") : it.type)
            .set("product_category_name", it.category)
            .set("product_uxid", uxid)
            .set("product_code", ean13(int(i) + 1))
            .set("product_name", it.name)
            .set("product_unit", it.unit)
            .set("product_weight", 100 + double(i % 9) * 50)
            .set("product_base_price", roundTo(it.price * 0.86, 50))
            .set("product_sale_price", it.price)
            .set("product_online_price", it.price)
            .set("product_stock_in", 120)
            .set("product_stock_amount", 120 - double(i % 17))
            .set("product_stock_out", double(i % 17))
            .set("product_stock_check", "1")
            .set("product_discount_type", i % 11 == 3 ? "PERCENTAGE" : "MONEY")
            .set("product_discount_value", i % 11 == 3 ? 5 : 0)
            .set("product_discount_cart_item", tiers ? 2 : 0)
            .set("product_price_level_item", levels ? 2 : 0)
            .set("product_visible_in_online", "1")
            .set("product_visible_in_sales", "1")
            .set("product_visible_in_purchase", "1")
            .set("product_sync_status", "SYNC")
            .set("product_update_timestamp", now)
            .set("product_timestamp", now);
        v.insert(db);
        if (tiers) {
            // Buying 10 gives 2 percent off and buying 24 gives 5 percent off. The rows are
            // numbered per product, as in DSC00000001-1 and -2.
            const std::pair<double, double> tierDefs[] = {{10, 2}, {24, 5}};
            int t = 0;
            for (const auto& [amount, pct] : tierDefs) {
                ++t;
                zema::RowValues d(zema::tables::discount());
                d.set("discount_uxid", QStringLiteral("DSC%1-%2").arg(i + 1, 8, 10, QLatin1Char('0')).arg(t))
                    .set("discount_token", QStringLiteral("T%1").arg(t))
                    .set("discount_product_uxid", uxid)
                    .set("discount_amount", amount)
                    .set("discount_type", "PERCENTAGE")
                    .set("discount_value", pct);
                d.insert(db);
            }
        }
        if (levels) {
            // The wholesale and member prices are 95% and 97% of the sale price, rounded to 50.
            const std::pair<const char*, double> levelDefs[] = {{"Grosir", 0.95}, {"Member", 0.97}};
            int l = 0;
            for (const auto& [name, factor] : levelDefs) {
                ++l;
                zema::RowValues d(zema::tables::level());
                d.set("level_uxid", QStringLiteral("LVL%1-%2").arg(i + 1, 8, 10, QLatin1Char('0')).arg(l))
                    .set("level_token", QStringLiteral("L%1").arg(l))
                    .set("level_name", QString::fromUtf8(name))
                    .set("level_product_uxid", uxid)
                    .set("level_price", roundTo(it.price * factor, 50));
                d.insert(db);
            }
        }
    }
    // Pack rows are written in a second pass over items, after the product loop has filled uxids.
    // Only items with contents produce rows.
    for (size_t i = 0; i < items.size(); ++i) {
        int c = 0;
        for (const auto& [idx, amount] : items[i].contents) {
            const Item& content = items[size_t(idx)];
            zema::RowValues p(zema::tables::pack());
            p.set("pack_uxid", QStringLiteral("PCK%1-%2").arg(i + 1, 8, 10, QLatin1Char('0')).arg(++c))
                .set("pack_product_uxid", uxids[i])
                .set("pack_item_product_type", "ITEM")
                .set("pack_item_product_uxid", uxids[size_t(idx)])
                .set("pack_item_product_name", content.name)
                .set("pack_item_product_unit", content.unit)
                .set("pack_item_product_amount", amount)
                .set("pack_item_product_price", content.price)
                .set("pack_item_product_value", content.price * amount);
            p.insert(db);
        }
    }
    // Each row holds name, phone, company (possibly empty) and address.
    const char* const customers[][4] = {
        {"Budi Santoso", "081234567801", "Warung Bu Tini", "Jl. Cihampelas No. 12"},
        {"Siti Aminah", "081234567802", "", "Jl. Dago No. 45"},
        {"Agus Setiawan", "081234567803", "CV Maju Jaya", "Jl. Soekarno-Hatta No. 210"},
        {"Dewi Lestari", "081234567804", "", "Jl. Buah Batu No. 7"},
        {"Rudi Hartono", "081234567805", "Toko Berkah", "Jl. Kiaracondong No. 88"},
        {"Rina Wulandari", "081234567806", "", "Jl. Setiabudi No. 150"},
        {"Hendra Gunawan", "081234567807", "Kantin SMPN 5", "Jl. Sumatera No. 40"},
        {"Sri Mulyani", "081234567808", "", "Jl. Pasteur No. 3"},
        {"Joko Susilo", "081234567809", "Katering Sederhana", "Jl. Antapani No. 19"},
        {"Nur Hidayah", "081234567810", "", "Jl. Cibaduyut No. 61"},
        {"Ahmad Fauzi", "081234567811", "Masjid Al-Ikhlas", "Jl. Gegerkalong No. 5"},
        {"Yuliana Putri", "081234567812", "", "Jl. Cigadung No. 27"},
    };
    int n = 0;
    for (const auto& c : customers) {
        ++n;
        zema::RowValues v(zema::tables::customer());
        // Customer uxids have eight digits and codes four, both numbered from 1.
        v.set("customer_uxid", QStringLiteral("CST%1").arg(n, 8, 10, QLatin1Char('0')))
            .set("customer_code", QStringLiteral("PLG%1").arg(n, 4, 10, QLatin1Char('0')))
            .set("customer_realname", QString::fromUtf8(c[0]))
            .set("customer_phone", QString::fromUtf8(c[1]))
            .set("customer_company", QString::fromUtf8(c[2]))
            .set("customer_email", QString::fromUtf8(c[0]).toLower().replace(u' ', u'.') + QStringLiteral("@contoh.id"))
            .set("customer_address1", QString::fromUtf8(c[3]))
            .set("customer_address2", "Bandung")
            .set("customer_address3", "Jawa Barat")
            .set("customer_timestamp", now);
        v.insert(db);
    }
    // All rows are committed together. The database is then closed before addAccount writes the
    // login account.
    tx.commit();
    db.close();
    // The account's display name is taken from the same detail object, so the two stay in step.
    store.addAccount(user, password, demoLoginDetail(), demoLoginDetail().value("login_worker_realname").toString());
}

// Every value except the fixed strings is kept as a string, including flags such as "1" and the
// tax percent "11".
QJsonObject demoLoginDetail() {
    return QJsonObject{
        {"login_worker_type", "CASHIER"},
        {"login_worker_uxid", "WRK00000001"},
        {"login_worker_realname", "Dewi Kasir"},
        {"login_tax_enable", "1"},
        {"login_tax_percent", "11"},
        {"login_rights_change_discount", "1"},
        {"login_rights_change_price", "0"},
        {"login_rights_open_price_level", "1"},
        {"login_print_before_save_enable", "1"},
        {"login_store_name", "Toko Sumber Rejeki"},
        {"login_receipt_header1", ""},
        {"login_receipt_header2", "Jl. Merdeka No. 10, Bandung"},
        {"login_receipt_header3", "Telp. 022-4201234"},
        {"login_receipt_header4", ""},
        {"login_receipt_footer1", "Terima kasih atas kunjungan Anda"},
        {"login_receipt_footer2", "Barang yang sudah dibeli tidak dapat ditukar"},
        {"login_receipt_footer3", ""},
        {"login_receipt_footer4", ""},
        {"login_cashbox_default", "KAS TOKO"},
    };
}

} // namespace store
