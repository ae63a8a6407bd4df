#pragma once
// The lists the cashier picks a row from with the keyboard: the cart and the dialogs' lists look
// and select alike.
#include <QStyledItemDelegate>

class QTreeWidget;

namespace zema {

// Rows 20 pixels high, whatever the font asks for.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Flat, one whole row selected at a time, read-only, Verdana 16; the delegate (a
// RowHeightDelegate when none is given) goes to the list.
void setUpListView(QTreeWidget* list, RowHeightDelegate* delegate = nullptr);

} // namespace zema
