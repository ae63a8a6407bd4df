// The store server under a shop's worst minute: parallel ledger uploads (each its own till and
// session, each ledger of its own sales) and parallel logins, all at once against one server on
// 127.0.0.1. Counts what each was answered: OK, busy, or anything else; then sends the ledgers
// answered otherwise again, one at a time, as the tills would, and checks that every sale is on
// the server once and that no upload was told its file is broken.
// goal: every upload answered OK or busy, no "tidak valid", no sale lost.
#include "tests/sync/ledger_rows.h"
#include "tests/sync/store_server_process.h"

#include "sync/server_client.h"

#include "sync/net.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

using namespace zema;
using test::StoreServerProcess;

namespace {

QString ledger(const QTemporaryDir& dir, int till, int sales) {
    const QString path = dir.filePath(QStringLiteral("ledger-%1.db").arg(till));
    Database db(path);
    createSchema(db);
    Transaction tx(db);
    for (int i = 0; i < sales; ++i)
        test::insertLedgerSale(
            db, QStringLiteral("LD%1-%2").arg(till, 2, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0')), 2,
            10000 + i);
    tx.commit();
    return path;
}

QString kindOf(const ServerReply& r, const QString& error) {
    if (!error.isEmpty()) return QStringLiteral("transfer error: ") + error;
    if (!r.readable()) return QStringLiteral("unreadable reply");
    if (r.isOk()) return QStringLiteral("OK");
    return r.status() + QStringLiteral(": ") + r.text(QStringLiteral("message"));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int uploads = argc > 1 ? std::atoi(argv[1]) : 50;
    const int sales = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int logins = argc > 3 ? std::atoi(argv[3]) : 400;
    // All of this comes from one address; a shop's tills each have their own.
    StoreServerProcess server({QStringLiteral("--products"), QStringLiteral("20"), QStringLiteral("--per-address"),
                               QString::number(uploads + logins + 16)},
                              false);
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.failure()));
        return 1;
    }
    test::TillFixture till;
    server.trustIn(till.path());
    setServerBaseUrlForTesting(server.baseUrl());
    QTemporaryDir dir;
    std::printf("preparing %d ledgers of %d sales and %d sessions...\n", uploads, sales, uploads);
    std::fflush(stdout);
    std::vector<QString> files, tokens;
    for (int i = 0; i < uploads; ++i) {
        files.push_back(ledger(dir, i, sales));
        ServerClient c(QStringLiteral("account/account_login/"));
        tokens.push_back(c.post({{"username", StoreServerProcess::kUser}, {"password", StoreServerProcess::kPassword}})
                             .text(QStringLiteral("token")));
        ServerClient d(QStringLiteral("account/account_detail/"));
        d.post({{"token", tokens.back()}}); // takes its till number
    }
    std::printf("ledger file: %lld bytes\n", static_cast<long long>(QFile(files.front()).size()));

    std::map<QString, int> uploadAnswers, loginAnswers;
    std::vector<int> retry;
    int pending = uploads + logins;
    QEventLoop loop;
    auto done = [&] {
        if (--pending == 0) loop.quit();
    };
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<FileUploader>> uploaders;
    for (int i = 0; i < uploads; ++i) {
        uploaders.push_back(std::make_unique<FileUploader>());
        QObject::connect(uploaders.back().get(), &FileUploader::finished, &loop,
                         [&, i](const ServerReply& r, const QString& error) {
                             const QString kind = kindOf(r, error);
                             ++uploadAnswers[kind];
                             if (kind != QStringLiteral("OK")) retry.push_back(i);
                             done();
                         });
        uploaders.back()->start(tokens[size_t(i)], files[size_t(i)]);
    }
    // Logins on managers of their own, so they run side by side with the uploads.
    std::vector<std::unique_ptr<QNetworkAccessManager>> nams;
    for (int i = 0; i < 16; ++i)
        nams.push_back(std::make_unique<QNetworkAccessManager>());
    QByteArray form = "username=" + StoreServerProcess::kUser.toUtf8() +
                      "&password=" + QUrl::toPercentEncoding(StoreServerProcess::kPassword);
    for (int i = 0; i < logins; ++i) {
        QNetworkRequest req = makeRequest(server.baseUrl() + QStringLiteral("account/account_login/"), 120000);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QNetworkReply* reply = nams[size_t(i) % nams.size()]->post(req, form);
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            const QByteArray body = reply->readAll();
            const bool transfer = reply->error() != QNetworkReply::NoError;
            const ServerReply r = ServerReply::fromBody(body);
            ++loginAnswers[transfer ? QStringLiteral("transfer error: ") + reply->errorString() : kindOf(r, QString())];
            reply->deleteLater();
            done();
        });
    }
    loop.exec();
    const double seconds = clock.elapsed() / 1000.0;

    std::printf("%d uploads of %d sales and %d logins at once: %.1f s\n", uploads, sales, logins, seconds);
    int ok = 0, busy = 0, broken = 0, other = 0;
    for (const auto& [kind, n] : uploadAnswers) {
        std::printf("  upload %-60s %d\n", qPrintable(kind), n);
        if (kind == QStringLiteral("OK")) ok += n;
        else if (kind.contains(QStringLiteral("sibuk"))) busy += n;
        else other += n;
        if (kind.contains(QStringLiteral("tidak valid"))) broken += n;
    }
    int loginOk = 0;
    for (const auto& [kind, n] : loginAnswers) {
        std::printf("  login  %-60s %d\n", qPrintable(kind), n);
        if (kind == QStringLiteral("OK")) loginOk += n;
    }
    // The tills keep what was not taken and send it again.
    for (int i : retry) {
        FileUploader up;
        QEventLoop wait;
        QString kind;
        QObject::connect(&up, &FileUploader::finished, &wait, [&](const ServerReply& r, const QString& e) {
            kind = kindOf(r, e);
            wait.quit();
        });
        up.start(tokens[size_t(i)], files[size_t(i)]);
        wait.exec();
        std::printf("  resend of ledger %d: %s\n", i, qPrintable(kind));
    }
    const int stored = int(server.admin({QStringLiteral("list-sales")}).count(u'\n'));
    const int expected = uploads * sales;
    std::printf("sales on the server: %d of %d\n", stored, expected);
    const bool met = ok + busy == uploads && broken == 0 && stored == expected && loginOk == logins;
    std::printf("goal load: %d OK, %d busy, %d other, %d \"tidak valid\", %d/%d logins OK, %d of %d sales stored "
                "(goal: all OK or busy, none \"tidak valid\", none lost) %s\n",
                ok, busy, other, broken, loginOk, logins, stored, expected, met ? "met" : "missed");
    return met ? 0 : 1;
}
