#include "logging.h"

namespace zema {
// QtCriticalMsg as the default threshold keeps warnings and below silent until a rule asks.
Q_LOGGING_CATEGORY(lcDatabase, "zema.database", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSync, "zema.sync", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcIpc, "zema.ipc", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcDevices, "zema.devices", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcRegister, "zema.register", QtCriticalMsg)
} // namespace zema
