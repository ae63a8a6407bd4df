/*
 * Copies ServiceState's fields to and from the settings; each call opens its own Settings.
 */
#include "service_state.h"

#include "storage/settings.h"

namespace zema {

void ServiceState::settingsRead() {
    const Settings s;
    // The raw stored text is tested before the scrambled read, so an empty entry keeps the
    // in-memory token.
    if (!s.text(key::token).isEmpty()) edtLoginToken = s.scrambled(key::token);
    if (!s.text(key::loginDetail).isEmpty()) edtLoginDetail = s.scrambled(key::loginDetail);
    edtUpdateTimestamp = s.text(key::updateTimestamp, QStringLiteral("0"));
    edtOnChange = s.text(key::onChange, QStringLiteral("0"));
}

// Only update_timestamp is written back; token, record and flags are left as stored.
void ServiceState::settingsWrite() const { Settings().setText(key::updateTimestamp, edtUpdateTimestamp); }

void ServiceState::settingsOnUpload(const QString& value) { Settings().setText(key::onUpload, value); }

void ServiceState::settingsOnChange(const QString& value) { Settings().setText(key::onChange, value); }

} // namespace zema
