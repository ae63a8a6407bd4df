#include "pay_back.h"

#include "common/sales_window.h"

namespace zema {

void transactionPayBack(SalesWindow& main, const std::function<void()>& showPayBack) {
    showPayBack();
    main.settingsOnChange(QStringLiteral("1"));
}

} // namespace zema
