#include "server_reply.h"

#include "common/json_read.h"

#include <QJsonArray>
#include <QStringDecoder>

namespace zema {

QByteArray utf8Body(const QByteArray& body) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString asUtf8 = utf8.decode(body);
    if (!utf8.hasError()) return body;
    // Not UTF-8: an 8-bit code page, the same as the spool file's (Latin-1).
    return QString::fromLatin1(body).toUtf8();
}

namespace {

// QJsonObject orders a key holding U+0000 by where the key came from, so such a key and the key
// it starts with can hide each other from a lookup. No reply of the store has one.
QJsonValue withoutNulKeys(const QJsonValue& v);

QJsonObject withoutNulKeys(const QJsonObject& o) {
    QJsonObject out;
    for (auto it = o.begin(); it != o.end(); ++it)
        if (!it.key().contains(QChar(0))) out.insert(it.key(), withoutNulKeys(it.value()));
    return out;
}

QJsonValue withoutNulKeys(const QJsonValue& v) {
    if (v.isObject()) return withoutNulKeys(v.toObject());
    if (!v.isArray()) return v;
    QJsonArray out;
    for (const QJsonValue& item : v.toArray()) out.append(withoutNulKeys(item));
    return out;
}

} // namespace

ServerReply ServerReply::fromBody(const QByteArray& body) {
    ServerReply r;
    try {
        const QByteArray text = utf8Body(body);
        r.object_ = parseJsonObject(text);
        // Only a body with U+0000 in it, raw or escaped, is walked.
        if (text.contains('\0') || text.contains("\\u0000")) r.object_ = withoutNulKeys(r.object_);
        r.readable_ = true;
    } catch (const JsonError&) {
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
    if (!readable_ || !v.isArray()) return std::nullopt;
    return v.toArray();
}

} // namespace zema
