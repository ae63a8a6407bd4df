/*
 * Routes a received block to the operations a program handed in. Type 0 is read as a Latin-1 word
 * and matched exactly against the command words; type 1, which only the cashier handles, is parsed
 * as a progress record and its text is shown. Each operation runs through silently, which logs and
 * swallows its exceptions, and through call, which skips an operation left unset.
 */
#include "receive.h"

#include "messages.h"

#include "common/logging.h"

#include <exception>

namespace zema::ipc {

namespace {

// The block as the word it carries; a word compares whole and with case.
QString commandOf(const QByteArray& buffer) { return QString::fromLatin1(buffer); }

// Both catch clauses end the handling without rethrowing, so no exception from an operation
// reaches the caller of cashierReceive or serviceReceive.
template <typename Handle> void silently(const char* what, Handle handle) {
    try {
        handle();
    } catch (const std::exception& e) {
        qCWarning(lcIpc) << "handling of" << what << "failed:" << e.what();
    } catch (...) {
        qCWarning(lcIpc) << "handling of" << what << "failed";
    }
}

void call(const std::function<void()>& f) {
    if (f) f();
}

} // namespace

void cashierReceive(const QByteArray& buffer, int bufferType, const CashierReceiver& r) {
    if (bufferType == kTypeCommand) {
        const QString word = commandOf(buffer);
        if (word == command::login) {
            silently("LOGIN", [&] { call(r.settingsRead); });
        } else if (word == command::download) {
            silently("DOWNLOAD", [&] { call(r.startDownloadTimer); });
        }
    } else if (bufferType == kTypeProgress) {
        const auto record = readProgressRecord(buffer);
        // A record shorter than 512 bytes yields nothing, so showInfo is not called; the record's
        // name field is read but not used.
        if (record && r.showInfo) silently("a progress record", [&] { r.showInfo(record->text); });
    }
}

void serviceReceive(const QByteArray& buffer, int bufferType, const ServiceReceiver& r) {
    if (bufferType != kTypeCommand) return;
    const QString word = commandOf(buffer);
    if (word == command::update) {
        silently("UPDATE", [&] { call(r.checkDataUpdate); });
    } else if (word == command::upload) {
        // Both steps share one silently, so an exception from settingsRead means uploadDatabase
        // never runs.
        silently("UPLOAD", [&] {
            call(r.settingsRead);
            call(r.uploadDatabase);
        });
    } else if (word == command::exit) {
        silently("EXIT", [&] { call(r.exitApp); });
    }
}

} // namespace zema::ipc
