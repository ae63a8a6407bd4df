#include "pay_back.h"

#include "ledger.h"

#include "common/sales_window.h"


namespace zema {

void transactionPayBack(SalesWindow& main, const std::function<void()>& showPayBack) {
    masterSave(main.state().transactionUxidOpen);
    showPayBack();
    main.settingsOnChange(QStringLiteral("1"));
}

} // namespace zema
