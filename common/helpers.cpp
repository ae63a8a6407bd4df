/*
 * Shared helpers for folders, Indonesian number text, random digits, the local clock and its
 * timestamps, and a reversible character scramble. Folders, the clock and the digit source each
 * check a function-local override first; the ForTesting setters fill it, and an empty one restores
 * the real source. All number text comes from formatPlaces, and shownWhole reads that text back,
 * so changeAsShown counts exactly the money shown.
 */
#include "helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace zema {

namespace {
QString& appFolderOverride() {
    static QString folder;
    return folder;
}
std::function<QDateTime()>& clockOverride() {
    static std::function<QDateTime()> clock;
    return clock;
}
std::function<QString(int)>& digitsOverride() {
    static std::function<QString(int)> digits;
    return digits;
}
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}
} // namespace

QString appFolder() {
    // The test override wins over the environment, and programFolder honours it too, so a test
    // moves both folders at once.
    if (!appFolderOverride().isEmpty()) return appFolderOverride();
    const QString till = qEnvironmentVariable("ZEMA_TILL_FOLDER");
    if (!till.isEmpty()) return withSlash(till);
    return programFolder();
}

QString programFolder() {
    if (!appFolderOverride().isEmpty()) return appFolderOverride();
    // Before the application object exists (the single-instance lock is taken first) Qt cannot
    // tell its own path; the kernel can.
    if (!QCoreApplication::instance())
        return withSlash(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path());
    return withSlash(QCoreApplication::applicationDirPath());
}

void setAppFolderForTesting(const QString& folder) {
    appFolderOverride() = folder.isEmpty() ? QString() : withSlash(folder);
}

QString tempFolder() { return withSlash(QDir::tempPath()); }

namespace {

// Rounds value to places decimals, puts "." between groups of three whole digits and "," before a
// fraction that is not all zeros; zero, NaN and infinity give "0".
QString formatPlaces(int places, double value) {
    if (!std::isfinite(value) || value == 0.0) return QStringLiteral("0");
    // Whole numbers of up to 15 digits (prices, totals, quantities: nearly every call) are exact
    // already and need no rounding: group their digits directly.
    if (std::abs(value) < 1e15 && value == std::trunc(value)) {
        char buf[32];
        char* end = buf + sizeof buf;
        char* p = end;
        auto whole = qint64(std::abs(value));
        int n = 0;
        do {
            // Example: 1234567 gives 7,6,5, then '.', then 4,3,2, then '.', then 1, which reads as
            // 1.234.567.
            if (n > 0 && n % 3 == 0) *--p = '.';
            *--p = char('0' + whole % 10);
            whole /= 10;
            ++n;
        } while (whole > 0);
        if (value < 0) *--p = '-';
        return QString::fromLatin1(p, end - p);
    }
    // Round on the value's 15 significant decimal digits (what the number means, not its
    // binary tail: 1.005 shows as 1,01), halves away from zero.
    char sci[64];
    // Precision 14 after the point gives 15 significant digits: 1.005 prints as
    // "1.00500000000000e+00".
    const auto printed = std::to_chars(sci, sci + sizeof sci - 1, std::abs(value), std::chars_format::scientific, 14);
    *printed.ptr = '\0';
    const char* ePos = std::find(sci, printed.ptr, 'e');
    std::string mantissa(1, sci[0]);
    mantissa.append(sci + 2, size_t(ePos - (sci + 2))); // without the decimal point: 15 digits
    const int exponent = std::atoi(ePos + 1);
    // Example: 1.005 with 2 places has exponent 0 and kept 3. The digit '5' at index 3 rounds
    // "100" up to "101", shown as 1,01.
    const int kept = exponent + 1 + places; // digits left of the cut
    // The whole value lies below the last kept place. It becomes one unit only when the cut falls
    // right at its first digit and that digit is 5 or more: 0.005 with 2 places gives kept 0 and
    // then 0,01.
    if (kept <= 0) {
        if (kept < 0 || mantissa[0] < '5') return QStringLiteral("0");
        mantissa = "1";
    } else if (size_t(kept) < mantissa.size()) {
        const bool up = mantissa[size_t(kept)] >= '5';
        mantissa.resize(size_t(kept));
        if (up) {
            int i = kept - 1;
            // The carry runs through nines. With 2 places, 9.995 turns "999" into "000", gains a
            // leading "1" and reads 10,00, which is shown as "10".
            while (i >= 0 && mantissa[size_t(i)] == '9')
                mantissa[size_t(i--)] = '0';
            if (i < 0) mantissa.insert(mantissa.begin(), '1');
            else ++mantissa[size_t(i)];
        }
    } else {
        mantissa.append(size_t(kept) - mantissa.size(), '0');
    }
    // mantissa now holds the value in units of 10^-places.
    const size_t first = mantissa.find_first_not_of('0');
    if (first == std::string::npos) return QStringLiteral("0");
    std::string digits = mantissa.substr(first);
    // A value under one unit of the whole part gets leading zeros: "5" with 2 places becomes
    // "005", which reads as 0,05.
    if (digits.size() <= size_t(places)) digits.insert(0, size_t(places) + 1 - digits.size(), '0');
    const std::string fraction = digits.substr(digits.size() - size_t(places));
    digits.resize(digits.size() - size_t(places));
    std::string text;
    text.reserve(digits.size() * 4 / 3 + 6);
    if (value < 0) text += '-';
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) text += '.';
        text += digits[i];
    }
    if (places > 0 && fraction.find_first_not_of('0') != std::string::npos) text += ',' + fraction;
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

} // namespace

QString formatNumber(bool withDecimals, double value) { return formatPlaces(withDecimals ? 2 : 0, value); }

QString formatQuantity(double value) {
    const QString three = formatPlaces(3, value);
    const qsizetype comma = three.indexOf(u',');
    // Three decimals are kept only when the third one is not zero. For 0.494 that gives "0,494",
    // while 1.5 gives "1,500" here and so falls back to "1,5".
    if (comma >= 0 && three.size() - comma == 4 && !three.endsWith(u'0')) return three;
    return formatNumber(true, value);
}

double shownWhole(double value) {
    // Read back from the text itself, so what is counted is exactly what is shown.
    QString digits = formatNumber(false, value);
    // Removing the group dots leaves plain digits: "3.164" reads back as 3164.
    digits.remove(u'.');
    return digits.toDouble();
}

double changeAsShown(double cashPay, double total) { return shownWhole(cashPay) - shownWhole(total); }

QString randomDigits(int n) {
    if (digitsOverride()) return digitsOverride()(n);
    // Reseeded from a high-resolution clock on every call.
    const auto seed = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    std::mt19937_64 gen(static_cast<std::uint64_t>(seed) ^ std::random_device{}());
    std::uniform_int_distribution<int> dist(0, 9);
    QString out;
    out.reserve(n);
    while (out.size() < n)
        out += QChar(u'0' + dist(gen));
    return out;
}

QString randomDigitsAfter(const QString& head, int n) {
    if (digitsOverride()) return digitsOverride()(n);
    return head + randomDigits(int(n - head.size()));
}

QDateTime localNow() {
    if (clockOverride()) return clockOverride()();
    return QDateTime::currentDateTime();
}

void setClockForTesting(std::function<QDateTime()> clock) { clockOverride() = std::move(clock); }
void setRandomDigitsForTesting(std::function<QString(int)> digits) { digitsOverride() = std::move(digits); }

qint32 timestampOf(const QDateTime& local) {
    // Seconds of the local wall clock as if it were UTC: the date and time fields count, not the zone.
    const QDateTime asUtc(local.date(), local.time(), Qt::UTC);
    const qint64 ms = asUtc.toMSecsSinceEpoch();
    const double secs = std::nearbyint(double(ms) / 1000.0); // halves to even (default rounding mode)
    // The fixed offset is subtracted after rounding to whole seconds, and the result is narrowed
    // to 32 bits.
    return static_cast<qint32>(qint64(secs) - 25200);
}

qint32 timestampNow() { return timestampOf(localNow()); }

SaleTime saleTimeOf(const QDateTime& local) {
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return {timestampOf(local), two(local.time().hour()), two(local.date().day()), two(local.date().month()),
            QString::number(local.date().year())};
}

QString dayText() { return localNow().date().toString(QStringLiteral("dd")); }
QString monthText() { return localNow().date().toString(QStringLiteral("MM")); }
QString yearText() { return QString::number(localNow().date().year()); }
QString hourText() { return localNow().time().toString(QStringLiteral("hh")); }

// The first character is a check: 32 plus every code in plain, brought into 32..126 by taking 95
// off while it is above 126. Each later character adds the code of the character before it in the
// output. Example: "A" gives the check 97 ('a'), then 65+97=162, less 95 is 67: "aC".
QString scrambleText(const QString& plain) {
    int s = 32;
    for (QChar c : plain) {
        s += c.unicode();
        while (s > 126)
            s -= 95;
    }
    QString result = QStringLiteral(" ") + plain;
    result[0] = QChar(s);
    for (qsizetype i = 1; i < result.size(); ++i) {
        int v = result.at(i).unicode() + result.at(i - 1).unicode();
        while (v > 126)
            v -= 95;
        result[i] = QChar(v);
    }
    return result;
}

QString unscrambleText(const QString& scrambled) {
    if (scrambled.isEmpty()) return QString("");
    QString copy = scrambled;
    // Going back from the end, each scrambled character less the one before it, lifted by 95 until
    // it is 32 or more, restores the plain character. The check character is dropped and not
    // verified.
    for (qsizetype i = scrambled.size() - 1; i >= 1; --i) {
        const int cur = scrambled.at(i).unicode();
        const int prev = scrambled.at(i - 1).unicode();
        int v = cur - prev;
        if (cur < prev) v += 95;
        while (v < 32)
            v += 95;
        copy[i] = QChar(v);
    }
    return copy.mid(1);
}

} // namespace zema
