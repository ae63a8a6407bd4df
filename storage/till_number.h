#pragma once
// The till's number 01-99 within its store: the first two of every run of random digits in the
// identifiers this till makes, so tills selling at the same time never make the same one. The
// store server hands one out with the login record (key till_number); the till keeps it in the
// settings key till_number. Without one from the server the key holds what the owner set, or a
// number drawn once at the first use and kept.
#include <QJsonObject>
#include <QString>

namespace zema {

// "01" to "99".
bool isTillNumber(const QString& text);

// The settings key, or when it holds no till number, one drawn now and kept (also when another
// program writes it at the same moment, the first written stays). A drawn number that cannot be
// stored is logged and used for the rest of the run.
QString tillNumber();

// n digits (n >= 2) for an identifier: the till number, then n - 2 random digits.
QString tillDigits(int n);

// The till number a login record carries; empty when it carries none that is one.
QString tillNumberOf(const QJsonObject& record);

} // namespace zema
