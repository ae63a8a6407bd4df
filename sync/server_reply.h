#pragma once
// Reading a server reply: one JSON object per body; the value rules live in common/json_read.h.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zema {

// The body as UTF-8: unchanged when it is valid UTF-8, otherwise read as 8-bit text in the code
// page of the spool file (Latin-1), so a shop name like "Café" in an 8-bit code page still parses.
QByteArray utf8Body(const QByteArray& body);

class ServerReply {
public:
    // Any body: an HTML error page, a JSON array or broken JSON all give an unreadable reply.
    // The body is read through utf8Body.
    static ServerReply fromBody(const QByteArray& body);

    bool readable() const { return readable_; }
    const QJsonObject& object() const { return object_; }
    // "" when unreadable or missing; compared exactly by callers.
    QString status() const;
    bool isOk() const { return readable_ && status() == QStringLiteral("OK"); }
    QString text(const QString& key) const;
    double real(const QString& key) const;
    qint64 integer(const QString& key) const;
    // A missing key, or one that is not an array, makes the reply unreadable for the caller.
    std::optional<QJsonArray> array(const QString& key) const;

private:
    bool readable_ = false;
    QJsonObject object_;
};

} // namespace zema

Q_DECLARE_METATYPE(zema::ServerReply)
