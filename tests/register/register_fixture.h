#pragma once
// A host that records what the sale operations ask for; the sale and line builders of every
// fixture are in tests/support/sale_rows.h.
#include "register/sale_ops.h"

#include "tests/support/sale_rows.h"

#include <QStringList>
#include <functional>

namespace zema::test {

struct RecordingHost : SaleHost {
    int loginTimer = 0, downloadTimer = 0, uploadTimer = 0, scanTimer = 0, renders = 0;
    QString hint;
    QStringList display; // "line1|line2"
    QStringList questions;
    bool answer = true;

    void startLoginTimer() override { ++loginTimer; }
    void startDownloadTimer() override { ++downloadTimer; }
    void startUploadTimer() override { ++uploadTimer; }
    void startScanTimer() override { ++scanTimer; }
    void setBarcodeHint(const QString& h) override { hint = h; }
    void showDisplay(const QString& a, const QString& b) override { display << a + u'|' + b; }
    void render(const SaleScreen&) override { ++renders; }
    bool confirm(const QString& message) override {
        questions << message;
        return answer;
    }
};

} // namespace zema::test
