#pragma once
// What each program does with a received message. The rules are plain functions over the type
// and the block; the programs hand in their operations. An error inside an operation ends that
// handling: it is logged (zema.ipc, warning) and never reaches the program's error box.
#include <QByteArray>
#include <QString>
#include <functional>

namespace zema::ipc {

// The cashier program accepts "LOGIN" and "DOWNLOAD" as type 0 and progress records (type 1).
struct CashierReceiver {
    std::function<void()> settingsRead;                // "LOGIN"
    std::function<void()> startDownloadTimer;          // "DOWNLOAD"
    std::function<void(const QString& text)> showInfo; // a progress record's text
};

// The service program accepts "UPDATE", "UPLOAD" and "EXIT", only as type 0.
struct ServiceReceiver {
    std::function<void()> checkDataUpdate; // "UPDATE"
    std::function<void()> settingsRead;    // "UPLOAD": first the settings ...
    std::function<void()> uploadDatabase;  // ... then the upload
    std::function<void()> exitApp;         // "EXIT"
};

// zylAppReceive of each program. Other words, other types and records shorter than 512 bytes
// do nothing.
void cashierReceive(const QByteArray& buffer, int bufferType, const CashierReceiver& receiver);
void serviceReceive(const QByteArray& buffer, int bufferType, const ServiceReceiver& receiver);

} // namespace zema::ipc
