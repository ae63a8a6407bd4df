// The message channel's decoding: a datagram of any bytes, read as a receiver reads it, then
// handled by both programs' receive rules. Checks: nothing crashes; an operation runs only for
// its exact command word as type 0; a progress record is shown only from a type-1 block of at
// least 512 bytes; a record written by the sender reads back as written.
#include "fuzz_support.h"

#include "ipc/messages.h"
#include "ipc/receive.h"

using namespace zema;
using namespace zema::ipc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const auto message = readDatagram(bytes.constData(), bytes.size());
    FUZZ_CHECK(message.has_value() == (size >= 8 && bytes.startsWith("ZIPC")));
    if (!message) return 0;
    FUZZ_CHECK(datagram(message->type, message->block) == bytes);

    const QString word = QString::fromLatin1(message->block);
    const bool command = message->type == kTypeCommand;
    int login = 0, download = 0, shown = 0;
    QString shownText;
    cashierReceive(message->block, message->type,
                   CashierReceiver{.settingsRead = [&] { ++login; },
                                   .startDownloadTimer = [&] { ++download; },
                                   .showInfo = [&](const QString& t) { ++shown, shownText = t; }});
    FUZZ_CHECK(login == (command && word == command::login ? 1 : 0));
    FUZZ_CHECK(download == (command && word == command::download ? 1 : 0));
    const bool record = message->type == kTypeProgress && message->block.size() >= kProgressRecordSize;
    FUZZ_CHECK(shown == (record ? 1 : 0));
    if (record) {
        const auto r = readProgressRecord(message->block);
        FUZZ_CHECK(r && r->text == shownText);
        FUZZ_CHECK(r->name.size() <= kProgressFieldChars && r->text.size() <= kProgressFieldChars);
        // Written again, the record reads back the same.
        const QByteArray again = progressRecord(r->name, r->text);
        FUZZ_CHECK(again.size() == kProgressRecordSize);
        const auto back = readProgressRecord(again);
        FUZZ_CHECK(back && back->name == r->name && back->text == r->text);
    }

    int update = 0, settings = 0, upload = 0, exits = 0;
    serviceReceive(message->block, message->type,
                   ServiceReceiver{.checkDataUpdate = [&] { ++update; },
                                   .settingsRead = [&] { ++settings; },
                                   .uploadDatabase = [&] { ++upload; },
                                   .exitApp = [&] { ++exits; }});
    FUZZ_CHECK(update == (command && word == command::update ? 1 : 0));
    FUZZ_CHECK(upload == (command && word == command::upload ? 1 : 0) && settings == upload);
    FUZZ_CHECK(exits == (command && word == command::exit ? 1 : 0));

    // Any text as a progress record: cut to 255 characters, Latin-1 with "?" for the rest.
    const QString text = QString::fromUtf8(message->block);
    const auto r = readProgressRecord(progressRecord(kProgressName, text));
    FUZZ_CHECK(r && r->name == kProgressName);
    QString expected = text.left(kProgressFieldChars);
    for (QChar& c : expected)
        if (c.unicode() > 0xFF) c = u'?';
    FUZZ_CHECK(r->text == expected);
    return 0;
}
