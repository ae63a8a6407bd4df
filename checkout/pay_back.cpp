#include "pay_back.h"

#include "ledger.h"

#include "common/sales_window.h"

#include <QDialog>

namespace zema {

void transactionPayBack(SalesWindow& main, QDialog& frmPayBack) {
    masterSave(main.state().transactionUxidOpen);
    frmPayBack.exec();
    main.settingsOnChange(QStringLiteral("1"));
}

} // namespace zema
