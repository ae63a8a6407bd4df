#pragma once
// How reply values and the login record are read: one place for the rules.
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <stdexcept>

namespace zema {

// A JSON string gives its characters; a number or bool its JSON text; null/missing ""; an
// object or array its compact JSON text.
QString jsonText(const QJsonValue& v);
// A number its value; true/false 1/0; a string with "." as the decimal point (no group
// separators); anything else 0.
double jsonDouble(const QJsonValue& v);
// As jsonDouble, rounded to the nearest whole number; a string must hold an integer.
qint64 jsonInteger(const QJsonValue& v);

inline QString jsonText(const QJsonObject& o, const QString& key) { return jsonText(o.value(key)); }
inline double jsonDouble(const QJsonObject& o, const QString& key) { return jsonDouble(o.value(key)); }
inline qint64 jsonInteger(const QJsonObject& o, const QString& key) { return jsonInteger(o.value(key)); }

struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses a JSON object; throws JsonError when the text is not one.
QJsonObject parseJsonObject(const QByteArray& text);
inline QJsonObject parseJsonObject(const QString& text) { return parseJsonObject(text.toUtf8()); }

// Compact JSON text with every character outside printable ASCII escaped as \uXXXX, so the
// text survives the settings scrambler unchanged.
QString asciiJson(const QJsonObject& object);

// A login-record flag is on only when its text is exactly "1".
inline bool jsonFlag(const QJsonObject& o, const QString& key) { return jsonText(o, key) == QStringLiteral("1"); }

} // namespace zema
