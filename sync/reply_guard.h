#pragma once
// Where a reply may lead and how large it may grow: a redirect is followed only to the request's
// own scheme, host and port (a login or a ledger never goes to another server), and a reply
// larger than kMaxReplyBytes is ended.
#include <QString>

class QNetworkReply;

namespace zema {

// Far above the largest page the server sends.
constexpr qint64 kMaxReplyBytes = 64LL * 1024 * 1024;

// Call right after the request is made, before the event loop runs; the request must use
// QNetworkRequest::UserVerifiedRedirectPolicy (makeRequest does).
void guardReply(QNetworkReply* reply);
// Why guardReply ended the reply; empty when it did not.
QString refusalOf(const QNetworkReply* reply);

} // namespace zema
