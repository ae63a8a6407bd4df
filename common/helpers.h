#pragma once
// Small helpers both programs share.
#include <QDateTime>
#include <QString>
#include <functional>

namespace zema {

// The till folder, ending in "/": ZEMA.ini, the COMn links and server-ca.pem live there. It is
// the folder of the running executable, unless the environment names another one in
// ZEMA_TILL_FOLDER (the installed launcher does: programs in /usr/lib/zema, till folder
// /var/lib/zema).
QString appFolder();
// Tests point the till folder and the programs' folder elsewhere; empty restores the executable's
// folder.
void setAppFolderForTesting(const QString& folder);
// Folder of the running executable, ending in "/": where the other program is started from.
QString programFolder();

// The system's temporary folder, ending in "/".
QString tempFolder();

// Indonesian display format with fixed separators ("." thousands, "," decimals).
QString formatNumber(bool withDecimals, double value);
// A quantity: like formatNumber(true, value), with a third decimal when it has one (a weighed
// item: 0,494).
QString formatQuantity(double value);
// The whole number formatNumber(false, value) shows (halves away from zero).
double shownWhole(double value);
// The change the cashier is told and the receipt prints: the cash as shown less the total as
// shown, so the printed figures add up (cash 5.000, total 3.163,5 shown as 3.164: change 1.836).
// Below 0 it is a shortage.
double changeAsShown(double cashPay, double total);

// n decimal digits (n >= 1).
QString randomDigits(int n);
// n digits beginning with head (shorter than n), the rest random. A test's digit source gives
// the whole run.
QString randomDigitsAfter(const QString& head, int n);

// The clock every date part and timestamp reads; tests inject a fixed instant.
QDateTime localNow();
void setClockForTesting(std::function<QDateTime()> clock);
// Tests that need two draws to repeat give randomDigits a source; an empty one restores chance.
void setRandomDigitsForTesting(std::function<QString(int)> digits);

// Local wall-clock seconds since 1970 minus 25200, 32-bit.
qint32 timestampNow();
qint32 timestampOf(const QDateTime& local);
// The time fields a sale and its rows carry: "07" for hour, day and month, "2026" for the year.
struct SaleTime {
    qint32 timestamp = 0; // timestampOf
    QString hour, day, month, year;
};
SaleTime saleTimeOf(const QDateTime& local);
QString dayText();
QString monthText();
QString yearText();
QString hourText();

// Reversible change of printable characters, used for token and login_detail.
QString scrambleText(const QString& plain);
QString unscrambleText(const QString& scrambled);

} // namespace zema
