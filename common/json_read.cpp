#include "json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace zema {

static QString numberText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString jsonText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: return numberText(v.toDouble());
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default: return QString("");
    }
}

double jsonDouble(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Double: return v.toDouble();
    case QJsonValue::Bool: return v.toBool() ? 1.0 : 0.0;
    case QJsonValue::String: {
        // "." is the decimal point and nothing else: "12,500" is no number (the C locale would
        // take the comma as a group separator).
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double d = c.toDouble(v.toString().trimmed(), &ok);
        return ok && std::isfinite(d) ? d : 0.0;
    }
    default: return 0.0;
    }
}

qint64 jsonInteger(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::abs(d) > 9.2e18) return 0;
        return qint64(std::llround(d));
    }
    case QJsonValue::Bool: return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
        bool ok = false;
        const qint64 i = v.toString().trimmed().toLongLong(&ok);
        return ok ? i : 0;
    }
    default: return 0;
    }
}

namespace {

// Qt's parser can store a key written in non-ASCII UTF-8 so that a lookup of that key, or of one
// sorted near it, misses, although iterating shows it. Objects built key by key do not.
QJsonValue rebuilt(const QJsonValue& v);

QJsonObject rebuilt(const QJsonObject& o) {
    QJsonObject out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key(), rebuilt(it.value()));
    return out;
}

QJsonValue rebuilt(const QJsonValue& v) {
    if (v.isObject()) return rebuilt(v.toObject());
    if (!v.isArray()) return v;
    QJsonArray out;
    for (const QJsonValue& item : v.toArray())
        out.append(rebuilt(item));
    return out;
}

} // namespace

QJsonObject parseJsonObject(const QByteArray& text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) throw JsonError("Invalid JSON object");
    // Only a text with a byte outside ASCII is rebuilt: the usual reply costs nothing more.
    if (std::any_of(text.begin(), text.end(), [](char c) { return uchar(c) >= 0x80; })) return rebuilt(doc.object());
    return doc.object();
}

QString asciiJson(const QJsonObject& object) {
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 32 && u <= 126) out += c;
        else out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
    }
    return out;
}

} // namespace zema
