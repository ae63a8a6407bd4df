#pragma once
// The codes stored in sales, lines and products, spelt once.
#include <QString>

namespace zema::codes {

// transaction_status, and cart_status copied from it.
inline const QString kStatusTemp = QStringLiteral("TEMP");   // the open, unpaid sale
inline const QString kStatusDraft = QStringLiteral("DRAFT"); // parked in the queue
inline const QString kStatusOk = QStringLiteral("OK");       // paid

// cart_group: a sale line, or a content row of a package line.
inline const QString kGroupSale = QStringLiteral("TRS");
inline const QString kGroupPack = QStringLiteral("PACK");

// product_type / cart_product_type of a package.
inline const QString kProductPack = QStringLiteral("PACK");

// *_discount_type: any other text counts as an amount.
inline const QString kDiscountPercentage = QStringLiteral("PERCENTAGE");
inline const QString kDiscountMoney = QStringLiteral("MONEY");

// cashflow_flow of the money a payment takes in.
inline const QString kFlowIn = QStringLiteral("IN");

} // namespace zema::codes
