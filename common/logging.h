#pragma once
// Diagnostics per subsystem. Off by default; switch on with QT_LOGGING_RULES,
// for example QT_LOGGING_RULES="zema.*=true" or "zema.sync.warning=true".
// Never log a token, a password or the login record.
#include <QLoggingCategory>

namespace zema {
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcSync)
Q_DECLARE_LOGGING_CATEGORY(lcIpc)
Q_DECLARE_LOGGING_CATEGORY(lcDevices)
Q_DECLARE_LOGGING_CATEGORY(lcRegister)
} // namespace zema
