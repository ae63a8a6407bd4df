#pragma once
// The reference store server as a real process on 127.0.0.1, with its data in a temp folder.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zema::test {

class StoreServerProcess {
public:
    static inline const QString kUser = QStringLiteral("kasir");
    static inline const QString kPassword = QStringLiteral("rahasia-123");

    // extra: e.g. {"--page-size", "4", "--products", "30"}; testFaults: started to allow them.
    explicit StoreServerProcess(QStringList extra = {}, bool testFaults = true);
    ~StoreServerProcess();

    // Starts on a free port; false (with the output in failure()) when it did not come up.
    bool start();
    // Other options for the next start on the same data, e.g. other certificate names.
    void setExtra(QStringList extra) { extra_ = std::move(extra); }
    QString dataDir() const { return dir_.filePath(QStringLiteral("data")); }
    void stop();
    const QString& baseUrl() const { return baseUrl_; }
    int port() const { return port_; }
    qint64 pid() const { return proc_.processId(); }
    QString caFile() const { return dir_.filePath(QStringLiteral("server-ca.pem")); }
    QString dbFile() const { return dir_.filePath(QStringLiteral("data/store.db")); }
    // Copies server-ca.pem into a till folder, so the programs there trust the server.
    bool trustIn(const QString& tillFolder) const;
    // Runs an admin command on the server's data, `input` on its standard input; returns its
    // standard output. Throws on failure.
    QString admin(const QStringList& args, const QByteArray& input = QByteArray()) const;
    // add-account with the password on standard input; extra: e.g. {"--name", "Budi"}.
    void addAccount(const QString& user, const QString& password, const QStringList& extra = {}) const;
    void fault(const QString& endpoint, const QString& kind, const QString& arg = QString(), int times = 1) const;
    void clearFaults() const;
    const QString& failure() const { return failure_; }

    static QString program();

private:
    QTemporaryDir dir_;
    QStringList extra_;
    bool testFaults_ = true;
    QProcess proc_;
    QString baseUrl_;
    int port_ = 0;
    QString failure_;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

} // namespace zema::test
