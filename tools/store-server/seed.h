#pragma once
#include <QJsonObject>
#include <QString>

namespace store {
class Store;

// The demo shop: everyday items with Rupiah prices, box variants, packages with their contents,
// quantity tiers, price levels, customers and the cashier account `user` with `password`.
// productLimit >= 0 keeps only that many products (small shops for tests, large for load).
void seedDemo(Store& store, const QString& user, const QString& password, int productLimit = -1);
// Every key of the login record a cashier program reads.
QJsonObject demoLoginDetail();
} // namespace store
