/*
 * Holds each table's columns as constexpr string lists, each entry a storage-class letter, a space
 * and the column name, plus one row key per table, and a lookup that runs at compile time over
 * them. lookup checks the row keys first, then walks tables[] in order and compares each entry
 * with its first two characters cut off. It returns a view into the list itself, never a copy of
 * the caller's text. isCatalogued only asks whether lookup found anything, so a constant
 * expression can reject an unknown column name.
 */
#pragma once
// The columns of the nine tables as data the compiler reads: the catalogue (catalogue.h) is built
// from these lists, and a column named by a literal in code is checked against them at build time.
#include <span>
#include <string_view>

namespace zema::columns {

// "T name", "R name", "I name": storage class (TEXT, REAL, INTEGER) and column name, in table
// order. The row key (position 0) is not listed.
// clang-format off
inline constexpr std::string_view product[] = {
    "T product_type", "T product_category_name", "T product_tags", "T product_uxid", "T product_code",
    "T product_name", "T product_detail", "T product_unit", "R product_weight", "R product_base_price",
    "R product_sale_price", "R product_online_price", "R product_stock_in", "R product_stock_out",
    "R product_stock_amount", "T product_stock_check", "R product_value", "R product_rating", "I product_view",
    "R product_sold", "T product_discount_type", "R product_discount_value", "I product_discount_cart_item",
    "I product_price_level_item", "T product_latitude", "T product_longitude", "T product_visible_in_online",
    "T product_visible_in_sales", "T product_visible_in_purchase", "T product_sync_status",
    "I product_sync_timestamp", "I product_update_timestamp", "I product_timestamp"};

// Every entry must keep the letter-and-space prefix. lookup cuts exactly two characters, so an
// entry without a prefix could never match its name. An entry shorter than two characters would
// make substr throw std::out_of_range, which fails the build when it happens in a constant
// evaluation.
inline constexpr std::string_view pack[] = {
    "T pack_uxid", "T pack_product_uxid", "T pack_item_product_type", "T pack_item_product_uxid",
    "T pack_item_product_name", "T pack_item_product_unit", "R pack_item_product_amount", "R pack_item_product_price",
    "R pack_item_product_value"};

// A list's length comes from its initializer, so adding or removing an entry needs no size change
// anywhere. tables[] picks up the new length through its span.
inline constexpr std::string_view discount[] = {
    "T discount_uxid", "T discount_token", "T discount_product_uxid", "R discount_amount", "T discount_type",
    "R discount_value"};

// A column name that appears in two lists does no harm to lookup. It returns the first match, and
// that view holds only the name, not which table it came from.
inline constexpr std::string_view level[] = {
    "T level_uxid", "T level_token", "T level_name", "T level_product_uxid", "R level_price"};

// The row key sits at position 0 and is not listed, so list index i is table column i + 1. For
// example, customer_timestamp is index 14 here and therefore column 15 of the customer table.
inline constexpr std::string_view customer[] = {
    "T customer_uxid", "T customer_code", "T customer_realname", "T customer_phone", "T customer_company",
    "T customer_email", "T customer_address1", "T customer_address2", "T customer_address3", "T customer_address4",
    "T customer_address5", "T customer_map_latitude", "T customer_map_longitude", "T customer_map_address",
    "I customer_timestamp"};

// Order is table order. Moving an entry shifts the position of every column after it, not just the
// one moved.
inline constexpr std::string_view transaction[] = {
    "T transaction_type", "T transaction_parent_uxid", "T transaction_parent_code", "T transaction_uxid",
    "T transaction_code", "T transaction_number", "T transaction_draft_name", "T transaction_worker_type",
    "T transaction_worker_uxid", "T transaction_worker_realname", "T transaction_customer_uxid",
    "T transaction_customer_code", "T transaction_customer_realname", "T transaction_customer_phone",
    "T transaction_customer_company", "T transaction_customer_email", "T transaction_customer_address1",
    "T transaction_customer_address2", "T transaction_customer_address3", "T transaction_customer_address4",
    "T transaction_customer_address5", "T transaction_supplier_uxid", "T transaction_supplier_code",
    "T transaction_supplier_realname", "T transaction_supplier_phone", "T transaction_supplier_company",
    "T transaction_supplier_email", "T transaction_supplier_address1", "T transaction_supplier_address2",
    "T transaction_supplier_address3", "T transaction_supplier_address4", "T transaction_supplier_address5",
    "T transaction_shipping_code", "T transaction_shipping_realname", "T transaction_shipping_phone",
    "T transaction_shipping_company", "T transaction_shipping_email", "T transaction_shipping_address1",
    "T transaction_shipping_address2", "T transaction_shipping_address3", "T transaction_shipping_address4",
    "T transaction_shipping_address5", "T transaction_shipping_map_latitude", "T transaction_shipping_map_longitude",
    "T transaction_shipping_map_address", "T transaction_shipping_note", "T transaction_shipping_detail",
    "R transaction_shipping_cost", "T transaction_shipping_dropship", "R transaction_weight", "R transaction_value",
    "R transaction_tax_percent", "R transaction_tax_value", "T transaction_discount_type",
    "R transaction_discount_value", "R transaction_discount_price", "R transaction_total", "R transaction_profit",
    "R transaction_cash_pay", "R transaction_cash_change", "T transaction_hour", "T transaction_day",
    "T transaction_month", "T transaction_year", "I transaction_timestamp", "T transaction_latitude",
    "T transaction_longitude", "T transaction_payment_type", "I transaction_payment_limit_day",
    "I transaction_payment_expired_timestamp", "R transaction_payment_pending", "R transaction_payment_return",
    "T transaction_payment_status", "T transaction_payment_cashbox_name", "T transaction_terms", "T transaction_note",
    "T transaction_letter1", "T transaction_letter2", "T transaction_order_uxid", "T transaction_step",
    "T transaction_date_fixed", "T transaction_status"};

// lookup ignores the leading letter. Two entries with the same name but different storage classes
// would resolve to whichever list comes first in tables[].
inline constexpr std::string_view cart[] = {
    "T cart_transaction_uxid", "T cart_parent_uxid", "T cart_group", "T cart_tree", "T cart_type", "T cart_flow",
    "T cart_uxid", "T cart_token", "T cart_worker_type", "T cart_worker_uxid", "T cart_worker_realname",
    "T cart_customer_uxid", "T cart_customer_realname", "T cart_supplier_uxid", "T cart_supplier_realname",
    "T cart_product_type", "T cart_product_uxid", "T cart_product_code", "T cart_product_name", "T cart_product_unit",
    "R cart_product_weight", "R cart_product_base_price", "R cart_product_sale_price", "T cart_product_discount_type",
    "R cart_product_discount_value", "R cart_amount", "R cart_weight", "R cart_base_value", "R cart_sale_value",
    "T cart_discount_type", "R cart_discount_value", "R cart_discount_price_unit", "R cart_discount_price_total",
    "R cart_base_total", "R cart_sale_total", "R cart_profit", "T cart_hour", "T cart_day", "T cart_month",
    "T cart_year", "I cart_timestamp", "T cart_latitude", "T cart_longitude", "T cart_note", "T cart_detail",
    "T cart_status", "T cart_manual_edit"};

// Payment amounts are stored as REAL and timestamps as INTEGER, following the same prefixes used
// in the other lists.
inline constexpr std::string_view payment[] = {
    "T payment_uxid", "T payment_token", "T payment_type", "T payment_parent_uxid", "T payment_worker_type",
    "T payment_worker_uxid", "T payment_worker_realname", "T payment_detail", "R payment_value",
    "I payment_timestamp"};

// Cashflow keeps its in, out and value as three separate REAL columns rather than one signed
// column.
inline constexpr std::string_view cashflow[] = {
    "T cashflow_uxid", "T cashflow_token", "T cashflow_category_name", "T cashflow_cashbox_name", "T cashflow_type",
    "T cashflow_flow", "T cashflow_worker_type", "T cashflow_worker_uxid", "T cashflow_worker_realname",
    "T cashflow_reference_uxid", "T cashflow_payment_uxid", "T cashflow_detail", "R cashflow_in", "R cashflow_out",
    "R cashflow_value", "T cashflow_hour", "T cashflow_day", "T cashflow_month", "T cashflow_year",
    "T cashflow_latitude", "T cashflow_longitude", "I cashflow_timestamp"};

// The row keys, one per table.
inline constexpr std::string_view rowKeys[] = {"product_id",     "pack_id", "discount_id", "level_id",   "customer_id",
                                               "transaction_id", "cart_id", "payment_id",  "cashflow_id"};
// clang-format on

// Every table's list, in template order.
inline constexpr std::span<const std::string_view> tables[] = {product,     pack, discount, level,   customer,
                                                               transaction, cart, payment,  cashflow};

// The catalogue's own spelling of a column (row keys included), or an empty view when no table
// has a column of this name.
constexpr std::string_view lookup(std::string_view name) {
    // Row keys carry no prefix, so they are compared whole. lookup("cart_id") returns from this
    // loop, while lookup("cart_amount") falls through to the table walk and matches "R
    // cart_amount" with its first two characters removed.
    for (std::string_view key : rowKeys)
        if (key == name) return key;
    // Tables are searched in the order of tables[], and the first matching entry wins.
    for (std::span<const std::string_view> list : tables)
        for (std::string_view entry : list)
            if (entry.substr(2) == name) return entry.substr(2);
    // An empty view means no match. This is also the answer for an empty name: no row key is
    // empty, and no entry is empty after its prefix is cut.
    return {};
}

// Because isCatalogued is constexpr, a literal name can be tested at compile time. For example,
// isCatalogued("product_id") is true, and any misspelled name is false.
constexpr bool isCatalogued(std::string_view name) { return !lookup(name).empty(); }

} // namespace zema::columns
