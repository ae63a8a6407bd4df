// Receipt layout: the helpers and the lines of a receipt, as pure functions.
#include "devices/day_close.h"
#include "devices/receipt_layout.h"
#include "tests/support/test_support.h"

#include <QtTest>

using namespace zema;

// Registers the sale, the line list and the day-close record with Qt's meta-type system.
// QTest::addColumn and QFETCH need this to store and read them as row data.
Q_DECLARE_METATYPE(zema::ReceiptSale)
Q_DECLARE_METATYPE(std::vector<zema::ReceiptLine>)
Q_DECLARE_METATYPE(zema::DayClose)

namespace {

// Nineteen characters long. At width 32 the ID row spreads "ID" and this value with 32 - 2 - 19 =
// 11 spaces between them, and at width 48 with 27.
const QString kSale = QStringLiteral("TRS1234561710497700");

// Builds a sale dated 15/03/2024 whose value and total are equal, so a row without tax, discount
// or shipping needs nothing else. Rows that add those overwrite value with the sum before tax.
ReceiptSale sale(double total, double cashPay) {
    ReceiptSale s;
    s.uxid = kSale;
    s.day = "15";
    s.month = "03";
    s.year = "2024";
    s.value = total;
    s.total = total;
    s.cashPay = cashPay;
    // Change is derived, never passed. It goes negative when the cash falls short, as 60000 -
    // 64222.5 in the every-optional-line row, and is -27500 in the unpaid row, whose cash is 0.
    s.cashChange = cashPay - total;
    // Percentage by default, so a sale discount prints with its percent sign unless a row switches
    // the type to "MONEY", as the unpaid row does.
    s.discountType = "PERCENTAGE";
    return s;
}

// Builds one receipt line. The total is passed in rather than computed, so each row states the
// discounted figure it expects, e.g. 2 x 15000 less 10 % gives 27000.
ReceiptLine line(const QString& name, const QString& unit, double amount, double price, double total,
                 double discount = 0, const QString& discountType = "PERCENTAGE") {
    ReceiptLine l;
    l.productName = name;
    l.productUnit = unit;
    l.amount = amount;
    l.salePrice = price;
    l.saleTotal = total;
    // A discount of 0 prints no "Diskon" line. That is why the undiscounted items in the rows show
    // only a name line and a quantity line.
    l.discountValue = discount;
    l.discountType = discountType;
    return l;
}

// Sets all four header texts and all four footer texts on top of the demo record. The
// every-optional-line row can then show that each one is printed, centered, on its own line.
QJsonObject fullLogin() {
    QJsonObject o = zema::test::demoLoginRecord();
    o["login_receipt_header1"] = "TOKO MAKMUR JAYA";
    o["login_receipt_header2"] = "Jl. Pasar Baru 12";
    o["login_receipt_header3"] = "Telp. 022-4201234";
    o["login_receipt_header4"] = "NPWP 01.234.567.8";
    o["login_receipt_footer1"] = "Terima kasih";
    o["login_receipt_footer2"] = "Barang yang sudah dibeli";
    o["login_receipt_footer3"] = "tidak dapat dikembalikan";
    o["login_receipt_footer4"] = "www.makmurjaya.id";
    return o;
}

} // namespace

// Tests the layout functions without any printer or window. Each slot ending in _data fills rows,
// and QTest runs the slot of the same name without that suffix once per row.
class TestReceiptLayout : public QObject {
    Q_OBJECT
private slots:
    void helpers_data();
    void helpers();
    void receipt_data();
    void receipt();
    void headerWithoutAnyText();
    void spoolBytesEndEveryLine();
    void spoolBytesKeepControlCharactersOut();
    void dayClose_data();
    void dayClose();
};

// The results are computed here while the rows are built, so helpers() only compares strings.
// Centering pads on the left only, with (width - length) / 2 spaces: "abc" in 8 gives 5 / 2 = 2.
// Text at or over the width comes back unchanged, and negative counts give empty strings.
void TestReceiptLayout::helpers_data() {
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces") << spaces(3) << "   ";
    QTest::newRow("spaces 0") << spaces(0) << "";
    QTest::newRow("spaces negative") << spaces(-4) << "";
    QTest::newRow("dots") << dots(4) << "....";
    QTest::newRow("dots negative") << dots(-1) << "";
    QTest::newRow("equal signs") << equalSigns(5) << "=====";
    QTest::newRow("equal signs 0") << equalSigns(0) << "";
    QTest::newRow("center, odd room rounds down") << centerText("abc", 8) << "  abc";
    QTest::newRow("center adds nothing on the right") << centerText("ab", 6) << "  ab";
    QTest::newRow("center, as wide as the width") << centerText("abcd", 4) << "abcd";
    QTest::newRow("center, wider than the width") << centerText("abcdef", 4) << "abcdef";
    // "Café" is four characters however it is encoded, so (10 - 4) / 2 = 3 spaces precede it.
    QTest::newRow("center counts characters, not bytes") << centerText("Café", 10) << "   Café";
    QTest::newRow("pad right") << padRight("ab", 5) << "ab   ";
    QTest::newRow("pad right, longer kept whole") << padRight("abcdef", 3) << "abcdef";
    QTest::newRow("pad right counts characters") << padRight("Ñoño", 6) << "Ñoño  ";
    // Spreading puts the width minus both lengths of filler between the two texts: 8 - 2 - 2 = 4
    // spaces here.
    QTest::newRow("spread") << spreadText("ID", "X1", 8) << "ID    X1";
    QTest::newRow("spread, exact fit") << spreadText("abc", "def", 6) << "abcdef";
    // When the texts together exceed the width, the filler count is negative and the two are
    // joined directly. A width of 6 then yields 10 characters.
    QTest::newRow("spread, too long has no filler") << spreadText("abcde", "fghij", 6) << "abcdefghij";
    // The dotted form fills the same gap with dots, 10 - 5 - 2 = 3 here. The quantity rows and the
    // SUB TOTAL rows of the receipts below show the same dotted filler.
    QTest::newRow("spread dotted") << spreadTextDotted("2 PCS", "30", 10) << "2 PCS...30";
    QTest::newRow("spread dotted, too long") << spreadTextDotted("abcd", "efg", 5) << "abcdefg";
    // The emoji is one character but two UTF-16 units. Counting it once gives 5 - 2 - 1 = 2
    // spaces, where counting units would give only 5 - 3 - 1 = 1.
    QTest::newRow("spread counts a surrogate pair once") << spreadText("a😀", "b", 5) << "a😀  b";
}

// Comparing the fetched strings lets QTest report the failing row by name with both values.
void TestReceiptLayout::helpers() {
    QFETCH(QString, result);
    QFETCH(QString, expected);
    QCOMPARE(result, expected);
}

// Each row holds the login record, the sale, its lines, the paper width and the whole expected
// receipt. Every receipt ends with three blank lines of the full width, while centered lines carry
// no trailing spaces.
void TestReceiptLayout::receipt_data() {
    QTest::addColumn<QJsonObject>("login");
    QTest::addColumn<ReceiptSale>("sale");
    QTest::addColumn<std::vector<ReceiptLine>>("lines");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("expected");

    // The demo record supplies the store name, the address and the cashier seen in every row built
    // on it. In the first row below, the item total 27000 is 30000 less 10 %. PRODUK counts the
    // two lines, and ITEM sums 2 + 1.5, printed as 3,50 with a decimal comma; 1.5 KG likewise
    // prints as 1,50.
    const QJsonObject demo = zema::test::demoLoginRecord();

    // Store name as the first line (header 1 empty); no SUB TOTAL without tax, discount or
    // shipping; a percentage line discount; a quantity with decimals.
    QTest::newRow("paid, width 32") << demo << sale(69000, 100000)
                                    << std::vector<ReceiptLine>{line("Kopi Kapal Api 165 g", "PCS", 2, 15000, 27000,
                                                                     10),
                                                                line("Telur Ayam", "KG", 1.5, 28000, 42000)}
                                    << 32
                                    << QStringList{
                                           "       Toko Sumber Rejeki",        "  Jl. Merdeka No. 10, Bandung",
                                           "================================", "ID           TRS1234561710497700",
                                           "Tanggal               15/03/2024", "Kasir                Siti Rahayu",
                                           "================================", "Kopi Kapal Api 165 g            ",
                                           "Diskon 10 %                     ", "2 PCS X 15.000............27.000",
                                           "Telur Ayam                      ", "1,50 KG X 28.000..........42.000",
                                           "================================", "PRODUK                         2",
                                           "ITEM                        3,50", "================================",
                                           "GRAND TOTAL               69.000", "TUNAI                    100.000",
                                           "KEMBALI                   31.000", "================================",
                                           "          Terima kasih",           "                                ",
                                           "                                ", "                                ",
                                       };

    // One item of 3.000 with 5 % discount and 11 % tax: the sale stores 3.163,5 and the change
    // 1.836,5. The receipt's figures add up: total 3.164, cash 5.000, change 1.836.
    ReceiptSale half = sale(3163.5, 5000);
    // Value is the item after its line discount, 3000 less 5 % = 2850. Adding the tax of 313.5
    // gives the stored total of 3163.5.
    half.value = 2850;
    // The tax prints as "PAJAK 11 %" with its value rounded to 314. With a tax present, the SUB
    // TOTAL row appears as well.
    half.taxPercent = 11;
    half.taxValue = 313.5;
    // The expected KEMBALI is 5000 - 3164 = 1836, taken from the rounded total. Rounding the
    // stored 1836.5 would give 1837, and the printed figures would no longer add up.
    QTest::newRow("a total with a half: change of the printed figures")
        << demo << half << std::vector<ReceiptLine>{line("Roti Tawar", "PCS", 1, 3000, 2850, 5)} << 32
        << QStringList{
               "       Toko Sumber Rejeki",        "  Jl. Merdeka No. 10, Bandung",
               "================================", "ID           TRS1234561710497700",
               "Tanggal               15/03/2024", "Kasir                Siti Rahayu",
               "================================", "Roti Tawar                      ",
               "Diskon 5 %                      ", "1 PCS X 3.000..............2.850",
               "================================", "PRODUK                         1",
               "ITEM                           1", "SUB TOTAL..................2.850",
               "PAJAK 11 %                   314", "================================",
               "GRAND TOTAL                3.164", "TUNAI                      5.000",
               "KEMBALI                    1.836", "================================",
               "          Terima kasih",           "                                ",
               "                                ", "                                ",
           };

    // Every optional line: header 1 replaces the store name, customer, an amount line
    // discount, a 10.5 % tax printed whole, a percentage sale discount, shipping, a shortage.
    ReceiptSale all = sale(64222.5, 60000);
    // A customer name adds a Customer row between Tanggal and Kasir, which only this row shows.
    all.customerName = "Ibu Wati";
    // The subtotal 49500 is the two line totals, 34500 + 15000. The first is 37000 less the amount
    // discount of 2500, printed as "Diskon 2.500" without a percent sign.
    all.value = 49500;
    // The 10.5 % rate prints rounded as "11 %", and the tax of 5197.5 as 5.198.
    all.taxPercent = 10.5;
    all.taxValue = 5197.5;
    // With the percentage type, the sale discount prints as "DISKON 5 %" beside discountPrice
    // 2475, which is 5 % of 49500.
    all.discountValue = 5;
    all.discountPrice = 2475;
    // 49500 + 5197.5 - 2475 + 12000 = 64222.5, printed as 64.223. Cash of 60000 leaves a negative
    // change, so the last money row is a shortage of 64223 - 60000 = 4223 in place of KEMBALI.
    all.shippingCost = 12000;
    QTest::newRow("every optional line, width 48")
        << fullLogin() << all
        << std::vector<ReceiptLine>{line("Minyak Goreng Bimoli 2 L", "PCS", 1, 37000, 34500, 2500, "MONEY"),
                                    line("Gula Pasir 1 kg", "PCS", 1, 15000, 15000)}
        << 48
        << QStringList{
               "                TOKO MAKMUR JAYA",
               "               Jl. Pasar Baru 12",
               "               Telp. 022-4201234",
               "               NPWP 01.234.567.8",
               "================================================",
               "ID                           TRS1234561710497700",
               "Tanggal                               15/03/2024",
               "Customer                                Ibu Wati",
               "Kasir                                Siti Rahayu",
               "================================================",
               "Minyak Goreng Bimoli 2 L                        ",
               "Diskon 2.500                                    ",
               "1 PCS X 37.000............................34.500",
               "Gula Pasir 1 kg                                 ",
               "1 PCS X 15.000............................15.000",
               "================================================",
               "PRODUK                                         2",
               "ITEM                                           2",
               "SUB TOTAL.................................49.500",
               "PAJAK 11 %                                 5.198",
               "DISKON 5 %                                 2.475",
               "PENGIRIMAN                                12.000",
               "================================================",
               "GRAND TOTAL                               64.223",
               "TUNAI                                     60.000",
               "KEKURANGAN PEMBAYARAN                      4.223",
               "================================================",
               "                  Terima kasih",
               "            Barang yang sudah dibeli",
               "            tidak dapat dikembalikan",
               "               www.makmurjaya.id",
               "                                                ",
               "                                                ",
               "                                                ",
           };

    // Printed from the menu before payment: no TUNAI / KEMBALI; an amount sale discount
    // prints "DISKON " without the value.
    ReceiptSale unpaid = sale(27500, 0);
    // Value is 10 x 3000 before the sale discount of 2500, which brings it to the total of 27500
    // passed to sale().
    unpaid.value = 30000;
    // With the MONEY type, the DISKON label carries no figure. With no cash paid, the expected
    // receipt has no TUNAI or KEMBALI rows, as in the empty-sale row.
    unpaid.discountType = "MONEY";
    unpaid.discountValue = 2500;
    unpaid.discountPrice = 2500;
    QTest::newRow("unpaid with an amount discount, width 32")
        << demo << unpaid << std::vector<ReceiptLine>{line("Sabun Mandi", "PCS", 10, 3000, 30000)} << 32
        << QStringList{
               "       Toko Sumber Rejeki",        "  Jl. Merdeka No. 10, Bandung",
               "================================", "ID           TRS1234561710497700",
               "Tanggal               15/03/2024", "Kasir                Siti Rahayu",
               "================================", "Sabun Mandi                     ",
               "10 PCS X 3.000............30.000", "================================",
               "PRODUK                         1", "ITEM                          10",
               "SUB TOTAL.................30.000", "DISKON                     2.500",
               "================================", "GRAND TOTAL               27.500",
               "================================", "          Terima kasih",
               "                                ", "                                ",
               "                                ",
           };

    // With no lines, the two separators around the item block sit next to each other and PRODUK
    // and ITEM are 0. With no cash given, only GRAND TOTAL remains in the money block.
    QTest::newRow("empty sale, width 48") << demo << sale(0, 0) << std::vector<ReceiptLine>{} << 48
                                          << QStringList{
                                                 "               Toko Sumber Rejeki",
                                                 "          Jl. Merdeka No. 10, Bandung",
                                                 "================================================",
                                                 "ID                           TRS1234561710497700",
                                                 "Tanggal                               15/03/2024",
                                                 "Kasir                                Siti Rahayu",
                                                 "================================================",
                                                 "================================================",
                                                 "PRODUK                                         0",
                                                 "ITEM                                           0",
                                                 "================================================",
                                                 "GRAND TOTAL                                    0",
                                                 "================================================",
                                                 "                  Terima kasih",
                                                 "                                                ",
                                                 "                                                ",
                                                 "                                                ",
                                             };

    // Cash equal to the total gives a change of 0, which is still printed as a KEMBALI row. ITEM
    // shows 4 without decimals, since only a fractional sum such as 3,50 gets them.
    QTest::newRow("change 0, width 48") << demo << sale(20000, 20000)
                                        << std::vector<ReceiptLine>{line("Aqua 600 ml", "BTL", 4, 5000, 20000)} << 48
                                        << QStringList{
                                               "               Toko Sumber Rejeki",
                                               "          Jl. Merdeka No. 10, Bandung",
                                               "================================================",
                                               "ID                           TRS1234561710497700",
                                               "Tanggal                               15/03/2024",
                                               "Kasir                                Siti Rahayu",
                                               "================================================",
                                               "Aqua 600 ml                                     ",
                                               "4 BTL X 5.000.............................20.000",
                                               "================================================",
                                               "PRODUK                                         1",
                                               "ITEM                                           4",
                                               "================================================",
                                               "GRAND TOTAL                               20.000",
                                               "TUNAI                                     20.000",
                                               "KEMBALI                                        0",
                                               "================================================",
                                               "                  Terima kasih",
                                               "                                                ",
                                               "                                                ",
                                               "                                                ",
                                           };

    // A 40-character name on 32-character paper is printed whole; a quantity line longer
    // than the width gets no dots at all.
    QTest::newRow("long texts are never cut, width 32")
        << demo << sale(2812500, 3000000)
        << std::vector<ReceiptLine>{line("Kompor Gas Rinnai 2 Tungku RI-522E Hitam", "UNIT", 1, 1250000, 1250000),
                                    line("Air Mineral", "KARTON BESAR", 1.25, 1250000, 1562500, 12.5)}
        << 32
        << QStringList{
               "       Toko Sumber Rejeki",        "  Jl. Merdeka No. 10, Bandung",
               "================================", "ID           TRS1234561710497700",
               "Tanggal               15/03/2024", "Kasir                Siti Rahayu",
               "================================", "Kompor Gas Rinnai 2 Tungku RI-522E Hitam",
               "1 UNIT X 1.250.000.....1.250.000", "Air Mineral                     ",
               "Diskon 13 %                     ", "1,25 KARTON BESAR X 1.250.0001.562.500",
               "================================", "PRODUK                         2",
               "ITEM                        2,25", "================================",
               "GRAND TOTAL            2.812.500", "TUNAI                  3.000.000",
               "KEMBALI                  187.500", "================================",
               "          Terima kasih",           "                                ",
               "                                ", "                                ",
           };
}

// Runs one receipt row through LoginRecord::fromJson and receiptLines at the row's width.
void TestReceiptLayout::receipt() {
    QFETCH(QJsonObject, login);
    QFETCH(ReceiptSale, sale);
    QFETCH(std::vector<ReceiptLine>, lines);
    QFETCH(int, width);
    QFETCH(QStringList, expected);
    const QStringList got = receiptLines(LoginRecord::fromJson(login), sale, lines, width);
    // Comparing line by line first makes a failing row report the first differing line with both
    // texts, instead of two whole lists. The count is checked afterwards, so extra or missing
    // lines still fail.
    for (int i = 0; i < qMin(got.size(), expected.size()); ++i)
        QCOMPARE(got.at(i), expected.at(i));
    QCOMPARE(got.size(), expected.size());
}

// Keys missing from the login record read as empty: an empty first line is still printed.
void TestReceiptLayout::headerWithoutAnyText() {
    const QStringList got = receiptHeaderLines(LoginRecord::fromJson(QJsonObject{}), 32);
    QCOMPARE(got, (QStringList{QString(16, u' '), QString(32, u'=')}));
}

void TestReceiptLayout::spoolBytesEndEveryLine() {
    // Each line, the empty one included, ends with CR LF. é fits in one byte and is kept. ☕ and
    // the emoji do not fit, so each becomes a single '?', the emoji counted once although it is
    // two UTF-16 units.
    const QByteArray bytes = spoolBytes({"A", "", "Café ☕", "😀x"});
    QCOMPARE(bytes, QByteArray("A\r\n\r\nCaf\xE9 ?\r\n?x\r\n"));
    // An empty list produces no bytes at all, not even a line ending.
    QCOMPARE(spoolBytes({}), QByteArray());
}

// Texts come from the server: a line break or a printer command inside one (ESC p opens the cash
// drawer, GS V cuts the paper) must not reach the printer. Each line ends only at its own CR LF.
void TestReceiptLayout::spoolBytesKeepControlCharactersOut() {
    // QStringLiteral keeps the embedded NUL, so the second text is six characters: ESC, p, NUL,
    // GS, V and DEL.
    const QByteArray bytes = spoolBytes({QStringLiteral("Gula\r\nPasir\t1kg"), QStringLiteral("\x1Bp\x00\x1DV\x7F")});
    // Every control character, CR, LF and tab included, is replaced one for one by '?'. The
    // printable letters stay in place, and the only CR LF pairs are the two that end the lines.
    QCOMPARE(bytes, QByteArray("Gula??Pasir?1kg\r\n?p??V?\r\n"));
}

// Day-close rows hold the record, the paper width and the whole expected report, which ends like a
// receipt with three blank full-width lines.
void TestReceiptLayout::dayClose_data() {
    QTest::addColumn<DayClose>("close");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("expected");

    // PENDAPATAN is moneyIn minus moneyOut, 1250000 - 250000 = 1000000 here. The two money rows
    // use dotted filler and the counts use spaces.
    const DayClose day{.storeName = "Toko Sumber Rejeki",
                       .date = "05/03/2026",
                       .cashier = "Siti Rahayu",
                       .paidSales = 37,
                       .moneyIn = 1250000,
                       .moneyOut = 250000,
                       .unsentSales = 3};
    // Blank trailing lines are full width, unlike centered lines, so they are built from the width
    // rather than typed out.
    const QString blank32(32, u' ');
    QTest::newRow("width 32") << day << 32
                              << QStringList{
                                     "       Toko Sumber Rejeki",
                                     "         LAPORAN HARIAN",
                                     "================================",
                                     "Tanggal               05/03/2026",
                                     "Kasir                Siti Rahayu",
                                     "================================",
                                     "TRANSAKSI LUNAS               37",
                                     "UANG MASUK.............1.250.000",
                                     "UANG KELUAR..............250.000",
                                     "================================",
                                     "PENDAPATAN             1.000.000",
                                     "================================",
                                     "BELUM TERKIRIM                 3",
                                     "================================",
                                     blank32,
                                     blank32,
                                     blank32,
                                 };

    // Out larger than in: negative takings; nothing sold and everything sent.
    DayClose refund = day;
    // Everything is zeroed but moneyOut. The counts print as 0, UANG MASUK keeps its dotted filler
    // down to a lone 0, and takings come out as 0 - 15000, printed -15.000 with the sign before
    // the grouped digits.
    refund.paidSales = 0;
    refund.moneyIn = 0;
    refund.moneyOut = 15000;
    refund.unsentSales = 0;
    const QString blank48(48, u' ');
    QTest::newRow("width 48, money out only") << refund << 48
                                              << QStringList{
                                                     "               Toko Sumber Rejeki",
                                                     "                 LAPORAN HARIAN",
                                                     "================================================",
                                                     "Tanggal                               05/03/2026",
                                                     "Kasir                                Siti Rahayu",
                                                     "================================================",
                                                     "TRANSAKSI LUNAS                                0",
                                                     "UANG MASUK.....................................0",
                                                     "UANG KELUAR...............................15.000",
                                                     "================================================",
                                                     "PENDAPATAN                               -15.000",
                                                     "================================================",
                                                     "BELUM TERKIRIM                                 0",
                                                     "================================================",
                                                     blank48,
                                                     blank48,
                                                     blank48,
                                                 };

    // A ledger that could not be read is not printed as "nothing waiting"; a long name is
    // printed whole, as on a receipt.
    DayClose unknown = day;
    // An unset count prints "-" in place of a number.
    unknown.unsentSales = std::nullopt;
    // The 32-character name plus "Kasir" is 37 characters on 32-character paper. As in spreadText,
    // the two are joined with no filler.
    unknown.cashier = "Bapak Raden Mas Soeryo Adikusumo";
    QTest::newRow("ledger unknown, long cashier") << unknown << 32
                                                  << QStringList{
                                                         "       Toko Sumber Rejeki",
                                                         "         LAPORAN HARIAN",
                                                         "================================",
                                                         "Tanggal               05/03/2026",
                                                         "KasirBapak Raden Mas Soeryo Adikusumo",
                                                         "================================",
                                                         "TRANSAKSI LUNAS               37",
                                                         "UANG MASUK.............1.250.000",
                                                         "UANG KELUAR..............250.000",
                                                         "================================",
                                                         "PENDAPATAN             1.000.000",
                                                         "================================",
                                                         "BELUM TERKIRIM                 -",
                                                         "================================",
                                                         blank32,
                                                         blank32,
                                                         blank32,
                                                     };
}

// Runs one day-close row through dayCloseLines, comparing line by line before the count for the
// same reason as receipt().
void TestReceiptLayout::dayClose() {
    QFETCH(DayClose, close);
    QFETCH(int, width);
    QFETCH(QStringList, expected);
    const QStringList got = dayCloseLines(close, width);
    for (int i = 0; i < qMin(got.size(), expected.size()); ++i)
        QCOMPARE(got.at(i), expected.at(i));
    QCOMPARE(got.size(), expected.size());
}

// The tests open no windows, so an application object without a GUI is enough to run them.
QTEST_GUILESS_MAIN(TestReceiptLayout)
#include "tst_receipt_layout.moc"
