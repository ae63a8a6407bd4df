// zema-store-server: the reference store-management server (demo store and test peer).
#include "cert.h"
#include "connections.h"
#include "routes.h"
#include "seed.h"
#include "store.h"

#include "common/json_read.h"
#include "storage/db.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QString>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <map>
#include <sys/stat.h>

namespace {

// Printed to standard output for --help, and to standard error with exit status 2 when the data
// folder, the command or a known command is missing.
const char* const kUsage =
    "usage: zema-store-server --data DIR COMMAND [ARGS]\n"
    "  serve [--listen ADDRESS (127.0.0.1)] [--port N] [--name HOST]... [--page-size N] [--ca-out FILE]\n"
    "        [--demo-user NAME] [--demo-password-file FILE]\n"
    "        [--products N] [--log-keep N] [--token-idle-days N (30)] [--body-limit-mb N (256)]\n"
    "        [--row-cap N (500000)] [--workers N (64)] [--per-address N (16)] [--timeout S (30)]\n"
    "        [--header-timeout S (15)] [--test-faults]\n"
    "        first start seeds the demo shop (needs --demo-password-file; \"-\" reads standard input)\n"
    "        --listen: the address to listen on (0.0.0.0: every IPv4 address of this machine);\n"
    "        --name (repeatable): a host name or address the tills use for this server, carried by its\n"
    "        certificate (default: 127.0.0.1, localhost and the host of the built-in address), which\n"
    "        the server's CA signs again when the names change\n"
    "  add-account USER [--password-file FILE] [--name N]\n"
    "                                         a cashier with the demo login record, its own worker\n"
    "                                         id and name (default USER); a known USER: new password,\n"
    "                                         its tokens revoked. The password: the file's first line,\n"
    "                                         else the first line of standard input\n"
    "  add-product CODE NAME PRICE [--type PACK] [--unit PCS] [--category C]\n"
    "  set-product CODE COLUMN=VALUE...       change product columns\n"
    "  set-price CODE PRICE\n"
    "  add-customer CODE NAME [PHONE]\n"
    "  revoke-token TOKEN | revoke-user USER\n"
    "  list-sales                             uploaded sales, one JSON object a line, with the till\n"
    "                                         (upload_till_number) and account (upload_account)\n"
    "  takings [--day YYYY-MM-DD]             cash flows per day, till and cashier\n"
    "  version                                the data version\n"
    "  fault ENDPOINT KIND [ARG] [--times N]  KIND: status TEXT | http500 | malformed | body TEXT | delay MS\n"
    "                                         (only for a server started with --test-faults)\n"
    "  fault-clear [ENDPOINT]\n";

// The command line, split into positional words and option values, with option names kept without
// their leading dashes.
struct Args {
    std::vector<QString> positional;
    std::map<QString, QString> options;      // the last value of each option
    std::map<QString, QStringList> repeated; // every value, for options that may be repeated
    QString option(const QString& name, const QString& fallback = QString()) const {
        auto it = options.find(name);
        return it == options.end() ? fallback : it->second;
    }
};

// Every --option except --test-faults takes the next argument as its value, even one starting with
// "--", and a trailing --option with nothing after it becomes positional. E.g. "--name a --name b
// serve" gives options name=b, repeated name=[a, b] and positional [serve].
Args parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 1; i < argc; ++i) {
        const QString s = QString::fromLocal8Bit(argv[i]);
        // The only flag without a value; it is stored as "1" and never in repeated.
        if (s == QStringLiteral("--test-faults")) a.options[s.mid(2)] = QStringLiteral("1");
        else if (s.startsWith(QStringLiteral("--")) && i + 1 < argc) {
            const QString value = QString::fromLocal8Bit(argv[++i]);
            a.options[s.mid(2)] = value;
            a.repeated[s.mid(2)] << value;
        } else a.positional.push_back(s);
    }
    return a;
}

// A password is never an argument (every local user can read those): the first line of a file,
// or of standard input for "-".
QString readPassword(const QString& file) {
    QFile f;
    const bool ok = file == QStringLiteral("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                : (f.setFileName(file), f.open(QIODevice::ReadOnly));
    if (!ok) throw std::runtime_error("cannot read the password from " + file.toStdString());
    // Only the first line is read, at most 4096 bytes. CR and LF are stripped from its end, so
    // files with either line ending give the same password.
    QByteArray line = f.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // An empty first line is an error, never an empty password.
    if (line.isEmpty()) throw std::runtime_error("no password in " + file.toStdString());
    return QString::fromUtf8(line);
}

// Without this check, such an option would be parsed and silently ignored; refusing it tells the
// caller the value was put in the process arguments.
void refusePasswordArgument(const Args& a) {
    if (a.options.count("demo-password") || a.options.count("password"))
        throw std::runtime_error("a password is never given as an argument: use --demo-password-file FILE "
                                 "(or - for standard input)");
}

// The names the server's certificate carries. They go into the certificate's extension text, so
// only host names and addresses pass.
QStringList certificateNamesOf(const Args& a) {
    QStringList names;
    auto it = a.repeated.find(QStringLiteral("name"));
    if (it != a.repeated.end()) names = it->second;
    else names = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost"), QStringLiteral(ZEMA_SERVER_HOST)};
    static const QRegularExpression host(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    // IPv6 text is only checked for its characters and must contain a colon, e.g. "::1"; whether
    // it becomes an IP entry is decided by inet_pton when the certificate is made.
    static const QRegularExpression v6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
    for (const QString& n : names) {
        // 253 characters is the longest DNS name.
        if (n.size() > 253 || (!host.match(n).hasMatch() && !(n.contains(u':') && v6.match(n).hasMatch())))
            throw std::runtime_error("not a host name or address: " + n.toStdString());
    }
    names.removeDuplicates();
    return names;
}

int serve(store::Store& store, const QString& dataDir, const Args& a) {
    refusePasswordArgument(a);
    // initialise reports a fresh database; only then is the demo shop seeded, and seeding needs
    // the password file.
    const bool fresh = store.initialise();
    if (fresh) {
        if (!a.options.count("demo-password-file")) {
            std::fprintf(stderr, "first start: give the demo cashier's password with --demo-password-file FILE\n");
            return 2;
        }
        const QString password = readPassword(a.option("demo-password-file"));
        const QString user = a.option("demo-user", QStringLiteral("kasir"));
        store::seedDemo(store, user, password, a.option("products", QStringLiteral("-1")).toInt());
        std::printf("demo shop seeded; cashier login: %s\n", user.toLocal8Bit().constData());
    }
    if (a.options.count("log-keep")) store.setLogKeep(a.option("log-keep").toInt());
    // Token idle days and the row cap fall back to the Store's own defaults; log-keep is set only
    // when given.
    store.setTokenIdleDays(a.option("token-idle-days", QString::number(store::Store::kDefaultTokenIdleDays)).toInt());
    store.setRowCap(a.option("row-cap", QString::number(store::Store::kDefaultRowCap)).toLongLong());
    const bool testFaults = a.options.count("test-faults") > 0;
    store.allowFaults(testFaults);
    const store::CertificateFiles files{
        dataDir + QStringLiteral("/ca-cert.pem"), dataDir + QStringLiteral("/ca-key.pem"),
        dataDir + QStringLiteral("/server-cert.pem"), dataDir + QStringLiteral("/server-key.pem")};
    const QStringList names = certificateNamesOf(a);
    // Runs before the TLS server is built, since that server loads the certificate and key files
    // written here.
    store::ensureCertificate(files, names);
    const QString& cert = files.cert;
    const QString& key = files.key;
    const QString caOut = a.option("ca-out");
    if (!caOut.isEmpty()) {
        // QFile::copy will not overwrite an existing file, so any old copy is removed first.
        QFile::remove(caOut);
        if (!QFile::copy(files.caCert, caOut)) {
            std::fprintf(stderr, "cannot write %s\n", caOut.toLocal8Bit().constData());
            return 1;
        }
        // A public certificate, for the till's account to read.
        QFile::setPermissions(caOut, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    // Reads an integer option with a default. Zero, negative or unparsable values become 1, e.g.
    // "--workers 0" gives one worker.
    auto number = [&](const char* name, int fallback) {
        return qMax(1, a.option(name, QString::number(fallback)).toInt());
    };
    // One client (one address) holds at most perAddress of the workers, and only as long as the
    // deadlines let it.
    store::ConnectionGuard guard({number("per-address", 16), std::chrono::seconds(number("header-timeout", 15))});
    httplib::SSLServer svr(QFile::encodeName(cert).constData(), QFile::encodeName(key).constData());
    if (!svr.is_valid() || !store::secureContext(svr.ssl_context())) {
        std::fprintf(stderr, "TLS set-up failed\n");
        return 1;
    }
    // Attached after the context is narrowed and before listening, so every handshake passes
    // through the guard.
    guard.attach(svr.ssl_context());
    const size_t workers = size_t(number("workers", 64));
    // The pool size bounds how many connections are served at once, and the per-address limit caps
    // one client's share of it.
    svr.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
    // The tills close after each request; a connection serves one, so it cannot stay parked.
    svr.set_keep_alive_max_count(1);
    const int timeout = number("timeout", 30);
    // Each socket read or write may wait up to this many seconds.
    svr.set_read_timeout(timeout);
    svr.set_write_timeout(timeout);
    // In bytes: the default of 256 gives 268,435,456.
    svr.set_payload_max_length(size_t(number("body-limit-mb", 256)) * 1024 * 1024);
    // Unhandled lets each request go on to the routes installed below once the guard has taken it
    // off the header deadline.
    svr.set_pre_routing_handler([&guard](const httplib::Request& req, httplib::Response&) {
        guard.requestStarted(req.remote_addr, req.remote_port);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    store::Routes routes(store, qMax(1, a.option("page-size", QStringLiteral("1000")).toInt()));
    routes.allowFaults(testFaults);
    routes.install(svr);
    const int wanted = a.option("port", QString::number(ZEMA_SERVER_PORT)).toInt();
    const QByteArray listen = a.option("listen", QStringLiteral("127.0.0.1")).toLatin1();
    int port = wanted;
    // Port 0 asks for any free port. bind_to_any_port returns the one chosen, or a negative value
    // on failure, which the check below catches.
    if (wanted == 0) port = svr.bind_to_any_port(listen.constData());
    else if (!svr.bind_to_port(listen.constData(), wanted)) port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on %s port %d%s\n", listen.constData(), wanted,
                     wanted > 0 && wanted < 1024 ? " (a port below 1024 needs CAP_NET_BIND_SERVICE)" : "");
        return 1;
    }
    const bool v6 = listen.contains(':');
    std::printf("listening on https://%s%s%s:%d/zema_pc/\n", v6 ? "[" : "", listen.constData(), v6 ? "]" : "", port);
    std::printf("certificate names: %s\n", names.join(QStringLiteral(", ")).toLocal8Bit().constData());
    // Flushed before blocking in listen, so a process that reads standard output through a pipe
    // sees the address and port at once.
    std::fflush(stdout);
    // Blocks while serving; the result is 0 when listening ends normally.
    return svr.listen_after_bind() ? 0 : 1;
}

QJsonObject productOrFail(store::Store& store, const QString& code) {
    const auto p = store.productByCode(code);
    if (!p) throw std::runtime_error("no product with code " + code.toStdString());
    return *p;
}

// Runs one administration command against the store and prints its result; an unknown command
// prints the usage and returns 2.
int admin(store::Store& store, const Args& a) {
    const std::vector<QString>& p = a.positional;
    // p[0] exists, because main only gets here with at least one positional word.
    const QString cmd = p[0];
    // need(n) requires n arguments after the command word.
    auto need = [&](size_t n) {
        if (p.size() < n + 1) throw std::runtime_error("missing arguments for " + cmd.toStdString());
    };
    store.initialise();
    if (cmd == QStringLiteral("add-account")) {
        refusePasswordArgument(a);
        need(1);
        // A second positional word is refused as well, since it could only be a password typed on
        // the command line.
        if (p.size() > 2)
            throw std::runtime_error("a password is never given as an argument: use --password-file "
                                     "FILE or standard input");
        store.addAccount(p[1], readPassword(a.option("password-file", QStringLiteral("-"))), store::demoLoginDetail(),
                         a.option("name"));
    } else if (cmd == QStringLiteral("add-product")) {
        need(3);
        if (store.productByCode(p[1])) throw std::runtime_error("code exists: " + p[1].toStdString());
        const QString uxid = QStringLiteral("PRD%1").arg(QDateTime::currentMSecsSinceEpoch());
        // An unparsable price reads as 0.
        const double price = p[3].toDouble();
        const QJsonObject rec{{"product_type", a.option("type", QStringLiteral("ITEM"))},
                              {"product_category_name", a.option("category", QStringLiteral("Lain-lain"))},
                              {"product_uxid", uxid},
                              {"product_code", p[1]},
                              {"product_name", p[2]},
                              {"product_unit", a.option("unit", QStringLiteral("PCS"))},
                              {"product_sale_price", price},
                              {"product_online_price", price},
                              {"product_discount_type", "MONEY"},
                              {"product_visible_in_sales", "1"},
                              {"product_update_timestamp", double(QDateTime::currentSecsSinceEpoch())},
                              {"product_timestamp", double(QDateTime::currentSecsSinceEpoch())}};
        std::printf("%s %s\n", uxid.toLatin1().constData(),
                    store.putRecord("table_product", rec, true).toLatin1().constData());
    } else if (cmd == QStringLiteral("set-product") || cmd == QStringLiteral("set-price")) {
        need(2);
        QJsonObject rec = productOrFail(store, p[1]);
        if (cmd == QStringLiteral("set-price")) {
            rec.insert("product_sale_price", p[2].toDouble());
        } else {
            for (size_t i = 2; i < p.size(); ++i) {
                const qsizetype eq = p[i].indexOf(u'=');
                // eq is -1 when there is no '=' and 0 when the column name is empty; both are
                // refused. The value keeps any further '=' and is stored as a string, e.g.
                // "product_unit=BOX" sets product_unit to "BOX".
                if (eq <= 0) throw std::runtime_error("expected COLUMN=VALUE");
                rec.insert(p[i].left(eq), p[i].mid(eq + 1));
            }
        }
        // Set after the given columns for both commands, so a COLUMN=VALUE for this column is
        // overwritten.
        rec.insert("product_update_timestamp", double(QDateTime::currentSecsSinceEpoch()));
        std::printf("%s\n", store.putRecord("table_product", rec, true).toLatin1().constData());
    } else if (cmd == QStringLiteral("add-customer")) {
        need(2);
        const QJsonObject rec{{"customer_uxid", QStringLiteral("CST%1").arg(QDateTime::currentMSecsSinceEpoch())},
                              {"customer_code", p[1]},
                              {"customer_realname", p[2]},
                              {"customer_phone", p.size() > 3 ? p[3] : QString()},
                              {"customer_timestamp", double(QDateTime::currentSecsSinceEpoch())}};
        std::printf("%s\n", store.putRecord("table_customer", rec, true).toLatin1().constData());
    } else if (cmd == QStringLiteral("revoke-token")) {
        need(1);
        std::printf("%d revoked\n", store.revokeToken(p[1]));
    } else if (cmd == QStringLiteral("revoke-user")) {
        need(1);
        std::printf("%d revoked\n", store.revokeUser(p[1]));
    } else if (cmd == QStringLiteral("list-sales")) {
        for (const QJsonValue& v : store.uploadedSales())
            std::printf("%s\n", QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).constData());
    } else if (cmd == QStringLiteral("takings")) {
        // Tab-separated rows; net is in minus out, and each amount is printed with two decimals.
        std::printf("day\ttill\taccount\tworker\tcash_flows\tin\tout\tnet\n");
        for (const store::Takings& t : store.takings(a.option("day")))
            std::printf("%s\t%s\t%s\t%s\t%d\t%s\t%s\t%s\n", qPrintable(t.day), qPrintable(t.till),
                        qPrintable(t.account), qPrintable(t.worker), t.cashflows,
                        qPrintable(QString::number(t.in, 'f', 2)), qPrintable(QString::number(t.out, 'f', 2)),
                        qPrintable(QString::number(t.in - t.out, 'f', 2)));
    } else if (cmd == QStringLiteral("version")) {
        std::printf("%s\n", store.dataVersion().toLatin1().constData());
    } else if (cmd == QStringLiteral("fault")) {
        need(2);
        // --times defaults to 0; ENDPOINT and KIND are required, and a third word becomes the
        // fault's argument.
        store.setFault(p[1], p[2], p.size() > 3 ? p[3] : QString(), a.option("times", QStringLiteral("0")).toInt());
    } else if (cmd == QStringLiteral("fault-clear")) {
        store.clearFaults(p.size() > 1 ? p[1] : QString());
    } else {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // --help and -h are looked for in the raw arguments before parsing, so they are found even
    // where parseArgs would take them as an option's value.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    const Args a = parseArgs(argc, argv);
    const QString dataDir = a.option("data");
    // Both --data and a command word are required; otherwise the usage goes to standard error with
    // exit status 2.
    if (dataDir.isEmpty() || a.positional.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The store's files hold password hashes, tokens and the TLS key: the server's user only.
    ::umask(077);
    // mkpath succeeds for a folder that already exists, and the chmod then narrows a folder made
    // earlier with a wider mode.
    if (!QDir().mkpath(dataDir) || ::chmod(QFile::encodeName(dataDir).constData(), 0700) != 0) {
        std::fprintf(stderr, "cannot create %s\n", dataDir.toLocal8Bit().constData());
        return 1;
    }
    const QString dbPath = QDir(dataDir).absoluteFilePath(QStringLiteral("store.db"));
    // Files of a server from before keep no wider mode than their folder.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        if (QFile::exists(dbPath + QLatin1String(suffix)))
            ::chmod(QFile::encodeName(dbPath + QLatin1String(suffix)).constData(), 0600);
    store::Store store(dbPath);
    try {
        // serve returns only when the server stops listening; every other command goes to admin.
        if (a.positional[0] == QStringLiteral("serve")) return serve(store, dataDir, a);
        return admin(store, a);
    } catch (const std::exception& e) {
        // Any std::exception from either path is printed here and gives exit status 1, including
        // the runtime errors from certificate set-up, password reading and argument checks.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
