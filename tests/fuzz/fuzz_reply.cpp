// A server reply body of any bytes through the reply reading rules, ServerReply and the login
// record. Checks: nothing crashes, a number read is finite, utf8Body gives valid UTF-8 and leaves
// valid UTF-8 alone, and a readable reply's text of a key reads back as its number.
#include "fuzz_support.h"

#include "common/json_read.h"
#include "common/login_record.h"
#include "sync/server_reply.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <cmath>

using namespace zema;

namespace {

bool validUtf8(const QByteArray& b) {
    QStringDecoder d(QStringDecoder::Utf8);
    const QString text = d.decode(b);
    return !d.hasError();
}

void readValue(const QJsonValue& v) {
    const QString text = jsonText(v);
    const double d = jsonDouble(v);
    FUZZ_CHECK(std::isfinite(d));
    const qint64 i = jsonInteger(v);
    if (v.isDouble()) {
        // A whole JSON number is read the same as a number and as its text.
        const double n = v.toDouble();
        if (n == std::floor(n) && std::abs(n) < 1e15) {
            FUZZ_CHECK(i == qint64(n));
            FUZZ_CHECK(text == QString::number(qint64(n)));
        }
    }
    if (v.isString()) FUZZ_CHECK(text == v.toString());
    if (v.isNull() || v.isUndefined()) FUZZ_CHECK(text.isEmpty() && d == 0 && i == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = fuzz::bytes(data, size);
    const QByteArray utf8 = utf8Body(body);
    FUZZ_CHECK(validUtf8(utf8));
    if (validUtf8(body)) FUZZ_CHECK(utf8 == body);

    const ServerReply reply = ServerReply::fromBody(body);
    const bool isObject = QJsonDocument::fromJson(utf8).isObject();
    FUZZ_CHECK(reply.readable() == isObject);
    if (!reply.readable()) {
        FUZZ_CHECK(reply.status().isEmpty() && !reply.isOk());
        FUZZ_CHECK(!reply.array(QStringLiteral("product_array")));
        return 0;
    }
    (void)reply.isOk();
    const QJsonObject& o = reply.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        // Every key iterated is found by a lookup.
        FUZZ_CHECK(o.contains(it.key()) && o.value(it.key()) == it.value());
        readValue(it.value());
        (void)reply.text(it.key());
        FUZZ_CHECK(std::isfinite(reply.real(it.key())));
        (void)reply.integer(it.key());
        const auto array = reply.array(it.key());
        FUZZ_CHECK(array.has_value() == it.value().isArray());
        if (array)
            for (const QJsonValue& item : *array)
                readValue(item);
        if (it.value().isObject()) {
            // A nested object may be a login record.
            const LoginRecord login = LoginRecord::fromJson(it.value().toObject());
            FUZZ_CHECK(std::isfinite(login.taxPercent));
        }
    }
    // The login record as kept in the settings: ASCII JSON text that parses back to the same.
    const QString kept = asciiJson(o);
    for (QChar c : kept)
        FUZZ_CHECK(c.unicode() >= 32 && c.unicode() <= 126);
    // (A lone surrogate of a JSON escape does not survive UTF-8, in either form.)
    FUZZ_CHECK(parseJsonObject(kept) == parseJsonObject(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    const LoginRecord login = LoginRecord::parse(kept);
    FUZZ_CHECK(std::isfinite(login.taxPercent));
    return 0;
}
