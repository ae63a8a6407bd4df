#pragma once
// A private CUPS scheduler for the tests: its own configuration, spool and socket under a
// temporary folder, found by the client library through CUPS_SERVER. Printers deliver their
// jobs to a TCP port on 127.0.0.1 that the test reads (JobReceiver).
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

namespace zema::test {

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    // Empty when running; otherwise why it could not start.
    QString start();
    void stop();
    QString folder() const { return dir_.path(); }

    // A queue whose device is socket://127.0.0.1:port: raw (no driver), or with a small driver
    // of the test's own that hands the documents it gets (PDF) to the device unchanged.
    enum class Queue { Raw, WithDriver };
    bool addPrinter(const QString& name, quint16 port, bool makeDefault, Queue kind = Queue::Raw);
    // Stops the queue taking jobs (cupsreject).
    bool rejectJobs(const QString& name);
    bool removePrinter(const QString& name);

    struct Job {
        int id;
        QString title;
        QString format;
    };
    // Every job the scheduler knows of (completed ones too), oldest first; an empty printer name
    // means every printer.
    QList<Job> jobs(const QString& printer) const;

    // Runs a CUPS command line tool against this scheduler; returns its output or a null string.
    QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) const;

private:
    QTemporaryDir dir_;
    QProcess cupsd_;
};

// Accepts the printers' connections and keeps each one's bytes once the sender has finished.
class JobReceiver : public QObject {
    Q_OBJECT
public:
    JobReceiver();
    quint16 port() const { return server_.serverPort(); }
    QList<QByteArray> received; // one entry per finished connection, in order of arrival

private:
    QTcpServer server_;
};

} // namespace zema::test
