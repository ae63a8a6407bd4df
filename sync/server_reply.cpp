/*
 * Turns a reply body into one JSON object: utf8Body makes the bytes UTF-8, fromBody parses them
 * and records whether that worked, and the accessors read keys through the json_read helpers.
 */
#include "server_reply.h"

#include "common/json_read.h"

#include <QStringDecoder>

namespace zema {

QByteArray utf8Body(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(body);
    // Decoding only tests validity. Bytes 43 61 66 E9 fail as UTF-8 and become 43 61 66 C3 A9.
    if (!utf8.hasError()) return body;
    // Not UTF-8: an 8-bit code page, the same as the spool file's (Latin-1).
    return QString::fromLatin1(body).toUtf8();
}

ServerReply ServerReply::fromBody(const QByteArray& body) {
    ServerReply r;
    try {
        r.object_ = parseJsonObject(utf8Body(body));
        r.readable_ = true;
    } catch (const JsonError&) {
        // object_ stays empty, so text, real and integer read from an empty object.
        r.readable_ = false;
    }
    return r;
}

QString ServerReply::status() const { return readable_ ? jsonText(object_, QStringLiteral("status")) : QString(""); }

QString ServerReply::text(const QString& key) const { return jsonText(object_, key); }
double ServerReply::real(const QString& key) const { return jsonDouble(object_, key); }
qint64 ServerReply::integer(const QString& key) const { return jsonInteger(object_, key); }

std::optional<QJsonArray> ServerReply::array(const QString& key) const {
    const QJsonValue v = object_.value(key);
    // Both tests are needed: an unreadable reply has an empty object, and a key holding a scalar
    // is refused too.
    if (!readable_ || !v.isArray()) return std::nullopt;
    return v.toArray();
}

} // namespace zema
