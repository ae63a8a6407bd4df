/*
 * Gives the cart and the lookup lists one look. setUpListView sets the font, flat rows, whole-row
 * single selection and no editing, then installs a row delegate. The delegate's size hint keeps
 * the base width but fixes the height at 20.
 */
#include "list_view.h"

#include "form_main.h"

#include <QTreeWidget>

namespace zema {

QSize RowHeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(20);
    return s;
}

void setUpListView(QTreeWidget* list, RowHeightDelegate* delegate) {
    list->setFont(windowFont(QStringLiteral("Verdana"), 16));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setItemsExpandable(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setAllColumnsShowFocus(true);
    // Without a given delegate, a new RowHeightDelegate is made with the list as its parent, so it
    // is freed along with the list.
    list->setItemDelegate(delegate ? delegate : new RowHeightDelegate(list));
}

} // namespace zema
