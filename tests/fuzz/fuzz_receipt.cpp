// The receipt and label layout with texts and widths of any kind (the texts come from the login
// record and the master data, so from the server). Checks the width rules of the layout:
// - spreadText / spreadTextDotted keep both texts whole and fill to the width exactly when they fit;
//   padRight fills to the width; centerText keeps its text whole with a margin of floor(room / 2);
// - every receipt and label line is one byte per character on paper, and no text can put a line
//   break or a printer command byte into the spool file: each line ends only at its own CR LF.
#include "fuzz_support.h"

#include "devices/code_page.h"
#include "devices/label_layout.h"
#include "devices/receipt_layout.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

using namespace zema;

namespace {

QString text(FuzzedDataProvider& in) {
    const std::string s = in.ConsumeRandomLengthString(80);
    // Either UTF-8 (names from the server) or UTF-16 units of any value (lone surrogates too).
    if (in.ConsumeBool()) return QString::fromUtf8(s.data(), qsizetype(s.size()));
    return QString(reinterpret_cast<const QChar*>(s.data()), qsizetype(s.size() / 2));
}

double number(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeFloatingPoint<double>(); // any value, also infinite
    case 1: return double(in.ConsumeIntegralInRange<qint64>(-10'000'000'000LL, 10'000'000'000LL));
    case 2: return double(in.ConsumeIntegralInRange<int>(-100000, 100000)) / 100.0;
    default: return 0;
    }
}

bool isFill(const QString& s, QChar fill) {
    return std::all_of(s.begin(), s.end(), [&](QChar c) { return c == fill; });
}

void checkSpread(const QString& line, const QString& l, const QString& r, int w, QChar fill) {
    FUZZ_CHECK(line.startsWith(l) && line.endsWith(r));
    FUZZ_CHECK(textLength(line) == std::max(w, textLength(l) + textLength(r)));
    FUZZ_CHECK(isFill(line.mid(l.size(), line.size() - l.size() - r.size()), fill));
}

// A line as the printer gets it: one byte per character, none a control byte.
void checkPrinted(const QString& line) {
    const QByteArray bytes = codePageBytes(line);
    FUZZ_CHECK(bytes.size() == textLength(line));
    for (char c : bytes)
        FUZZ_CHECK(uchar(c) >= 0x20 && uchar(c) != 0x7F);
}

void checkSpool(const QStringList& lines) {
    const QByteArray spool = spoolBytes(lines);
    FUZZ_CHECK(spool.count("\r\n") == lines.size() && spool.count('\n') == lines.size());
    for (const QString& line : lines)
        checkPrinted(line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int w = in.ConsumeIntegralInRange(-4, 200);

    const QString a = text(in), b = text(in);
    checkSpread(spreadText(a, b, w), a, b, w, u' ');
    checkSpread(spreadTextDotted(a, b, w), a, b, w, u'.');
    const QString padded = padRight(a, w);
    FUZZ_CHECK(padded.startsWith(a) && textLength(padded) == std::max(w, textLength(a)));
    const QString centred = centerText(a, w);
    FUZZ_CHECK(centred.endsWith(a));
    const int margin = textLength(centred) - textLength(a);
    FUZZ_CHECK(isFill(centred.left(margin), u' '));
    FUZZ_CHECK(margin == (w > textLength(a) ? (w - textLength(a)) / 2 : 0));
    FUZZ_CHECK(textLength(leftChars(a, w)) == std::clamp(w, 0, textLength(a)));

    LoginRecord login;
    login.storeName = text(in);
    login.workerRealname = text(in);
    for (QString& h : login.receiptHeader)
        h = text(in);
    for (QString& f : login.receiptFooter)
        f = text(in);
    ReceiptSale sale;
    sale.uxid = text(in);
    sale.customerName = text(in);
    sale.day = text(in), sale.month = text(in), sale.year = text(in);
    sale.value = number(in), sale.taxPercent = number(in), sale.taxValue = number(in);
    sale.discountType = in.ConsumeBool() ? QStringLiteral("PERCENTAGE") : text(in);
    sale.discountValue = number(in), sale.discountPrice = number(in), sale.shippingCost = number(in);
    sale.total = number(in), sale.cashPay = number(in), sale.cashChange = number(in);
    std::vector<ReceiptLine> lines(in.ConsumeIntegralInRange(0, 6));
    for (ReceiptLine& l : lines) {
        l.productName = text(in), l.productUnit = text(in);
        l.salePrice = number(in), l.amount = number(in), l.saleTotal = number(in);
        l.discountType = in.ConsumeBool() ? QStringLiteral("PERCENTAGE") : text(in);
        l.discountValue = number(in);
    }
    const QStringList receipt = receiptLines(login, sale, lines, w);
    checkSpool(receipt);
    const int rules = int(std::count_if(receipt.begin(), receipt.end(),
                                        [&](const QString& l) { return !l.isEmpty() && isFill(l, u'='); }));
    FUZZ_CHECK(w <= 0 || rules >= 4);
    // The three blank lines that feed the paper out are exactly the width.
    for (int i = 1; i <= 3; ++i)
        FUZZ_CHECK(receipt.at(receipt.size() - i) == spaces(w));

    ShippingLabel label{.name = text(in), .phone = text(in), .address = {}};
    for (QString& line : label.address)
        line = text(in);
    const QStringList labelText = labelLines(label);
    FUZZ_CHECK(labelText.size() == (label.phone.isEmpty() ? 11 : 12));
    checkSpool(labelText);
    return 0;
}
