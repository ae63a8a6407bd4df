// Faults of the machine met by what the cashier does: a full disk (a small file system of the
// test's own), a read-only data.db, master.db locked by another program (the sqlite3 shell) for
// longer than the busy time-out, a settings file that cannot be replaced. Each shows a "ZEMA" box
// that names the file, leaves the sale as it was, and the same step works once the fault is gone.
// The real sales window and dialogs, real files; the mounts live in the test's own namespace.
#include "checkout/ui/frm_pay_cash.h"
#include "register/ui/form_main.h"
#include "register/ui/windows.h"

#include "storage/settings.h"
#include "storage/till_number.h"
#include "tests/register/register_fixture.h"
#include "tests/support/private_mounts.h"
#include "tests/support/test_support.h"
#include "tests/support/till_window.h"
#include "widgets/error_app.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace zema;
using namespace zema::test;

namespace {

// ---- the machine ----

QString g_noMounts; // why the mounts are missing, when they are
QString g_disk;     // mount point of the small disk that holds the till folders

// Fills the small disk to the last byte; emptied again by clear() or the end of its life.
class FullDisk {
public:
    FullDisk() {
        QFile f(g_disk + QStringLiteral("/filler"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
        for (qint64 chunk : {qint64(64 * 1024), qint64(4096), qint64(512), qint64(1)}) {
            const QByteArray bytes(chunk, 'x');
            while (f.write(bytes) == chunk) {
            }
        }
        filled_ = true;
    }
    ~FullDisk() { clear(); }
    bool filled() const { return filled_; }
    void clear() { QFile::remove(g_disk + QStringLiteral("/filler")); }

private:
    bool filled_ = false;
};

// A file or folder made read-only by a read-only bind mount over it (which holds also for root).
class ReadOnly {
public:
    explicit ReadOnly(const QString& path) : path_(QFile::encodeName(path)) {
        mounted_ = ::mount(path_.constData(), path_.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (mounted_)
            readOnly_ = ::mount(nullptr, path_.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnly() { clear(); }
    bool active() const { return readOnly_; }
    void clear() {
        if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
        mounted_ = readOnly_ = false;
    }

private:
    QByteArray path_;
    bool mounted_ = false;
    bool readOnly_ = false;
};

// ZEMA.ini replaced by a folder of that name; the file comes back on clear().
class SettingsFolder {
public:
    explicit SettingsFolder(const QString& path) : path_(path) {
        QFile f(path_);
        if (f.open(QIODevice::ReadOnly)) bytes_ = f.readAll();
        f.close();
        active_ = QFile::remove(path_) && QDir().mkdir(path_);
    }
    ~SettingsFolder() { clear(); }
    bool active() const { return active_; }
    void clear() {
        if (!active_) return;
        QDir().rmdir(path_);
        QFile f(path_);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes_);
        active_ = false;
    }

private:
    QString path_;
    QByteArray bytes_;
    bool active_ = false;
};

// The sqlite3 shell holding an exclusive transaction on a file until it is told to end.
class ShellLock {
public:
    explicit ShellLock(const QString& file) {
        shell_.setProcessChannelMode(QProcess::MergedChannels);
        shell_.start(QStringLiteral("sqlite3"), {file});
        if (!shell_.waitForStarted(20000)) return;
        shell_.write("BEGIN EXCLUSIVE;\nSELECT count(*) FROM table_transaction;\n.print LOCKED\n");
        QByteArray out;
        while (!out.contains("LOCKED") && shell_.waitForReadyRead(30000))
            out += shell_.readAll();
        locked_ = out.contains("LOCKED") && !out.contains("Error");
    }
    ~ShellLock() { clear(); }
    bool locked() const { return locked_; }
    void clear() {
        if (shell_.state() == QProcess::NotRunning) return;
        shell_.closeWriteChannel(); // the shell ends and its transaction with it
        if (!shell_.waitForFinished(30000)) shell_.kill();
        shell_.waitForFinished(30000);
        locked_ = false;
    }

private:
    QProcess shell_;
    bool locked_ = false;
};

// ---- the message boxes ----

// Answers every box the program shows: records "title|text" and presses OK.
class BoxWatcher : public QObject {
public:
    BoxWatcher() {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            boxes << box->windowTitle() + u'|' + box->text();
            box->done(QMessageBox::Ok);
        });
        timer_.start();
    }
    QStringList boxes;

private:
    QTimer timer_;
};

// ---- the till ----

enum class Fault { DiskFull, ReadOnlyData, LockedMaster, SettingsFolder, SettingsReadOnlyFile, SettingsReadOnlyFolder };
enum class Step { Scan, Pay, Finish, Park, LineEdit, SettingsSave };

struct Till : TillWindow {
    Till() {
        {
            Database db = fx.data();
            insertProduct(db, "PRD-KOPI", "KOPI", "Kopi", 4000);
            insertProduct(db, "PRD-GULA", "GULA", "Gula", 15000);
            insertProduct(db, "PRD-SABUN", "SABUN", "Sabun", 3000);
            insertSale(db, {.uxid = "TRS-LAST"});
            insertLine(
                db,
                {.saleUxid = "TRS-LAST", .cartUxid = "C1", .code = "KOPI", .name = "Kopi", .amount = 2, .price = 4000});
            insertLine(db, {.saleUxid = "TRS-LAST",
                            .cartUxid = "C2",
                            .code = "GULA",
                            .name = "Gula",
                            .amount = 1,
                            .price = 15000});
        }
        fx.settings().setText(key::transactionUxidOpen, "TRS-LAST");
        // As at the program's start: the till number is drawn before the window opens.
        tillNumber();
        open();
    }
    QDialog* dialog(const char* name) const { return form->findChild<QDialog*>(QLatin1String(name)); }
    static void click(QDialog* d, const char* button) {
        QTest::mouseClick(d->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
    void scan(const QString& code) {
        form->ui.edtBarcode->setFocus();
        form->ui.edtBarcode->clear();
        TillWindow::scan(code);
    }
    QStringList listCodes() const {
        QStringList out;
        for (int i = 0; i < form->ui.lvCart->topLevelItemCount(); ++i)
            out << form->ui.lvCart->topLevelItem(i)->text(1) + u'x' + form->ui.lvCart->topLevelItem(i)->text(4);
        return out;
    }
    QString openSale() const { return form->state().transactionUxidOpen; }

    // Every sales row of both files, and the open sale named in the settings.
    QStringList snapshot() const {
        QStringList out;
        for (const QString& file : {QStringLiteral("data.db"), QStringLiteral("master.db")}) {
            Database db(fx.file(file));
            for (const char* table : {"table_transaction", "table_cart", "table_payment", "table_cashflow"}) {
                Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(table)));
                while (st.step()) {
                    QStringList cells;
                    for (int i = 0; i < st.columnCount(); ++i)
                        cells << st.columnText(i);
                    out << file + u':' + cells.join(u'|');
                }
            }
        }
        out << QStringLiteral("open:") + fx.settings().text(key::transactionUxidOpen);
        return out;
    }
    Row sale(const QString& uxid) const {
        Database db = fx.data();
        return *newestRow(db, tables::transaction(), "transaction_uxid", uxid);
    }
    int count(const QString& file, const QString& table, const QString& where = QString()) const {
        Database db(fx.file(file));
        return countRows(db, table, where);
    }
};

// The fault, on and off.
class FaultOn {
public:
    FaultOn(Fault f, Till& t) {
        switch (f) {
        case Fault::DiskFull:
            disk_ = std::make_unique<FullDisk>();
            active_ = disk_->filled();
            break;
        case Fault::ReadOnlyData:
            readOnly_ = std::make_unique<ReadOnly>(t.fx.file("data.db"));
            active_ = readOnly_->active();
            break;
        case Fault::LockedMaster:
            lock_ = std::make_unique<ShellLock>(t.fx.file("master.db"));
            active_ = lock_->locked();
            break;
        case Fault::SettingsFolder:
            folder_ = std::make_unique<SettingsFolder>(t.fx.file("ZEMA.ini"));
            active_ = folder_->active();
            break;
        case Fault::SettingsReadOnlyFile:
            readOnly_ = std::make_unique<ReadOnly>(t.fx.file("ZEMA.ini"));
            active_ = readOnly_->active();
            break;
        case Fault::SettingsReadOnlyFolder:
            readOnly_ = std::make_unique<ReadOnly>(t.fx.path());
            active_ = readOnly_->active();
            break;
        }
    }
    bool active() const { return active_; }
    void clear() {
        disk_.reset();
        readOnly_.reset();
        lock_.reset();
        folder_.reset();
    }

private:
    std::unique_ptr<FullDisk> disk_;
    std::unique_ptr<ReadOnly> readOnly_;
    std::unique_ptr<ShellLock> lock_;
    std::unique_ptr<SettingsFolder> folder_;
    bool active_ = false;
};

} // namespace

class TestMachineFaults : public QObject {
    Q_OBJECT
private slots:
    void init() {
        if (!g_noMounts.isEmpty()) QSKIP(qPrintable(g_noMounts));
    }
    void faultThenRetry_data();
    void faultThenRetry();
    void scanInOpenSaleNeedsNoSettingsWrite();
    void errorNamesLockedFile();
};

void TestMachineFaults::faultThenRetry_data() {
    QTest::addColumn<int>("fault");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("box");

    const QString full = QStringLiteral("ZEMA|Disk penuh, file data.db tidak dapat ditulis\n"
                                        "SQLite3 error: database or disk is full");
    const QString fullBoth = QStringLiteral("ZEMA|Pembayaran belum tersimpan\n"
                                            "Disk penuh, file data.db dan master.db tidak dapat ditulis\n"
                                            "SQLite3 error: database or disk is full");
    const QString readOnly = QStringLiteral("ZEMA|File data.db tidak dapat ditulis (hanya baca)\n"
                                            "SQLite3 error: attempt to write a readonly database");
    const QString folder = QStringLiteral("ZEMA|File ZEMA.ini tidak dapat disimpan: Filename refers to a directory");

    QTest::newRow("disk full: scan") << int(Fault::DiskFull) << int(Step::Scan) << full;
    QTest::newRow("disk full: payment") << int(Fault::DiskFull) << int(Step::Pay) << fullBoth;
    QTest::newRow("disk full: SELESAI") << int(Fault::DiskFull) << int(Step::Finish) << full;
    QTest::newRow("disk full: parking") << int(Fault::DiskFull) << int(Step::Park) << full;
    QTest::newRow("disk full: line edit") << int(Fault::DiskFull) << int(Step::LineEdit) << full;
    QTest::newRow("disk full: settings save")
        << int(Fault::DiskFull) << int(Step::SettingsSave)
        << QStringLiteral("ZEMA|File ZEMA.ini tidak dapat disimpan: No space left on device");

    QTest::newRow("read-only data.db: scan") << int(Fault::ReadOnlyData) << int(Step::Scan) << readOnly;
    QTest::newRow("read-only data.db: payment")
        << int(Fault::ReadOnlyData) << int(Step::Pay)
        << QStringLiteral("ZEMA|Pembayaran belum tersimpan\n") + readOnly.mid(5);
    QTest::newRow("read-only data.db: SELESAI") << int(Fault::ReadOnlyData) << int(Step::Finish) << readOnly;
    QTest::newRow("read-only data.db: parking") << int(Fault::ReadOnlyData) << int(Step::Park) << readOnly;
    QTest::newRow("read-only data.db: line edit") << int(Fault::ReadOnlyData) << int(Step::LineEdit) << readOnly;

    QTest::newRow("master.db locked by another program: payment")
        << int(Fault::LockedMaster) << int(Step::Pay)
        << QStringLiteral("ZEMA|Pembayaran belum tersimpan\nFile master.db sedang dikunci program lain\n"
                          "SQLite3 error: database is locked");

    QTest::newRow("ZEMA.ini a folder: settings save")
        << int(Fault::SettingsFolder) << int(Step::SettingsSave) << folder;
    QTest::newRow("ZEMA.ini a folder: SELESAI") << int(Fault::SettingsFolder) << int(Step::Finish) << folder;
    QTest::newRow("ZEMA.ini a folder: parking") << int(Fault::SettingsFolder) << int(Step::Park) << folder;
    // %1: the till folder.
    const QString notWritable =
        QStringLiteral("ZEMA|File ZEMA.ini tidak dapat disimpan: Existing file %1ZEMA.ini is not writable");
    QTest::newRow("read-only ZEMA.ini: settings save")
        << int(Fault::SettingsReadOnlyFile) << int(Step::SettingsSave) << notWritable;
    QTest::newRow("read-only ZEMA.ini: SELESAI")
        << int(Fault::SettingsReadOnlyFile) << int(Step::Finish) << notWritable;
    QTest::newRow("read-only folder: settings save")
        << int(Fault::SettingsReadOnlyFolder) << int(Step::SettingsSave) << notWritable;
}

// The step fails with the box, changes nothing, and works when tried again after the fault.
void TestMachineFaults::faultThenRetry() {
    QFETCH(int, fault);
    QFETCH(int, step);
    QFETCH(QString, box);
    const Step s = Step(step);
    Till t;
    if (box.contains(QLatin1String("%1"))) box = box.arg(t.fx.path());
    QVERIFY(t.start());
    BoxWatcher watcher;

    // Up to the step: a paid sale whose change dialog shows, or the dialog the step saves in.
    QDialog* dlg = nullptr;
    if (s == Step::Finish) {
        t.form->btnPayClick();
        Till::click(t.dialog("frmPayCash"), "btnSave");
        dlg = t.dialog("frmPayBack");
        QVERIFY(dlg->isVisible());
    } else if (s == Step::Pay) {
        t.form->btnPayClick();
        dlg = t.dialog("frmPayCash");
    } else if (s == Step::Park) {
        t.form->btnSaveDraftClick();
        dlg = t.dialog("frmSaveDraft");
    } else if (s == Step::LineEdit) {
        QCOMPARE(t.form->state().cartUxidSelected, QString("C2"));
        t.scan(QString()); // Enter on the empty entry edits the selected line
        dlg = t.dialog("frmCartEdit");
        auto* amount = dlg->findChild<QLineEdit*>("edtCartAmount");
        amount->selectAll();
        QTest::keyClicks(amount, "5");
    } else if (s == Step::SettingsSave) {
        t.form->ui.mnuPrintSetting->trigger();
        dlg = t.dialog("frmPrintSetting");
        dlg->findChild<QLineEdit*>("edtReceiptMaxLine")->setText("32");
    }
    if (dlg) QTRY_VERIFY_WITH_TIMEOUT(dlg->isVisible(), 20000);
    QVERIFY(watcher.boxes.isEmpty());

    const QString saleBefore = t.openSale();
    const QStringList listBefore = t.listCodes();
    const QStringList before = t.snapshot();
    const QString iniBefore = [&] {
        QFile f(t.fx.file("ZEMA.ini"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }();

    const auto act = [&] {
        switch (s) {
        case Step::Scan: t.scan("SABUN"); break;
        case Step::Pay: Till::click(dlg, "btnSave"); break;
        case Step::Finish: Till::click(dlg, "btnFinish"); break;
        case Step::Park: Till::click(dlg, "btnSave"); break;
        case Step::LineEdit: Till::click(dlg, "btnSave"); break;
        case Step::SettingsSave: Till::click(dlg, "btnSave"); break;
        }
    };

    {
        FaultOn on(Fault(fault), t);
        QVERIFY(on.active());
        act();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.boxes, QStringList{box}, 30000);
        on.clear();
    }

    // Nothing of the step was kept, and the window still shows the sale as it was.
    QCOMPARE(t.snapshot(), before);
    QCOMPARE(t.openSale(), saleBefore);
    QCOMPARE(t.listCodes(), listBefore);
    {
        QFile f(t.fx.file("ZEMA.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), iniBefore);
    }
    if (dlg) QVERIFY2(dlg->isVisible(), "the dialog stays open for the next try");
    if (s == Step::Scan) QCOMPARE(t.form->ui.edtBarcode->text(), QString("SABUN")); // Enter tries again

    // The next try, with the fault gone.
    if (s == Step::Scan) QTest::keyClick(t.form->ui.edtBarcode, Qt::Key_Return);
    else act();
    if (dlg) QTRY_VERIFY_WITH_TIMEOUT(!dlg->isVisible(), 20000);
    QCOMPARE(watcher.boxes, QStringList{box});

    switch (s) {
    case Step::Scan:
        QCOMPARE(t.listCodes(), QStringList({"KOPIx2", "GULAx1", "SABUNx1"}));
        QCOMPARE(t.count("data.db", "table_cart", "cart_product_code = 'SABUN'"), 1);
        break;
    case Step::Pay:
        QCOMPARE(t.sale("TRS-LAST").text("transaction_status"), QString("OK"));
        QCOMPARE(t.count("data.db", "table_payment"), 1);
        QCOMPARE(t.count("data.db", "table_cashflow"), 1);
        QCOMPARE(t.count("master.db", "table_transaction", "transaction_uxid = 'TRS-LAST'"), 1);
        QCOMPARE(t.count("master.db", "table_cart"), 2);
        QVERIFY(t.dialog("frmPayBack")->isVisible());
        break;
    case Step::Finish:
        QVERIFY(t.openSale() != "TRS-LAST");
        QCOMPARE(t.fx.settings().text(key::transactionUxidOpen), t.openSale());
        QCOMPARE(t.sale(t.openSale()).text("transaction_status"), QString("TEMP"));
        QCOMPARE(t.count("data.db", "table_transaction"), 2);
        QCOMPARE(t.listCodes(), QStringList());
        break;
    case Step::Park:
        QCOMPARE(t.sale("TRS-LAST").text("transaction_status"), QString("DRAFT"));
        QVERIFY(t.openSale() != "TRS-LAST");
        QCOMPARE(t.fx.settings().text(key::transactionUxidOpen), t.openSale());
        QCOMPARE(t.listCodes(), QStringList());
        break;
    case Step::LineEdit: QCOMPARE(t.listCodes(), QStringList({"KOPIx2", "GULAx5"})); break;
    case Step::SettingsSave:
        QCOMPARE(t.fx.settings().integer(key::receiptMaxLine), 32);
        QCOMPARE(t.fx.settings().text(key::transactionUxidOpen), QString("TRS-LAST"));
        break;
    }
}

// A scan that stays in the open sale writes nothing to the settings file, so it works while the
// file cannot be replaced.
void TestMachineFaults::scanInOpenSaleNeedsNoSettingsWrite() {
    Till t;
    QVERIFY(t.start());
    BoxWatcher watcher;
    FaultOn on(Fault::SettingsReadOnlyFile, t);
    QVERIFY(on.active());
    t.scan("SABUN");
    QCOMPARE(t.listCodes(), QStringList({"KOPIx2", "GULAx1", "SABUNx1"}));
    QVERIFY(watcher.boxes.isEmpty());
}

// Which of the payment's two files is locked: the one the other program holds.
void TestMachineFaults::errorNamesLockedFile() {
    Till t;
    for (const QString& file : {QStringLiteral("data.db"), QStringLiteral("master.db")}) {
        Database db(t.fx.file("data.db"));
        db.exec("ATTACH DATABASE 'master.db' AS ledger");
        db.exec("SELECT count(*) FROM main.table_cart; SELECT count(*) FROM ledger.table_cart");
        ShellLock lock(t.fx.file(file));
        QVERIFY(lock.locked());
        try {
            db.exec("BEGIN IMMEDIATE");
            QFAIL("not locked");
        } catch (const DbError& e) {
            QVERIFY(e.machineFault());
            QCOMPARE(e.text(), "File " + file + " sedang dikunci program lain\nSQLite3 error: database is locked");
        }
    }
}

int main(int argc, char** argv) {
    // Before any thread exists: a user namespace may be entered by a single-threaded process only.
    if (!enterPrivateMounts()) {
        const int error = errno;
        g_noMounts = QStringLiteral("no mount namespace on this machine: ") + QString::fromLocal8Bit(strerror(error));
    } else {
        QTemporaryDir base;
        base.setAutoRemove(false);
        // Room for a few till folders, so that filling it is quick.
        if (::mount("tmpfs", QFile::encodeName(base.path()).constData(), "tmpfs", 0, "size=8m,mode=0700") != 0) {
            const int error = errno;
            g_noMounts = QStringLiteral("no small disk: ") + QString::fromLocal8Bit(strerror(error));
        } else {
            g_disk = base.path();
            qputenv("TMPDIR", QFile::encodeName(g_disk));
        }
    }
    ErrorApplication app(argc, argv);
    // No printer on this till: receipts end silently.
    qputenv("CUPS_SERVER", QByteArray("/nonexistent/zema-test-cups.sock"));
    TestMachineFaults test;
    const int rc = QTest::qExec(&test, argc, argv);
    if (!g_disk.isEmpty()) {
        ::umount2(QFile::encodeName(g_disk).constData(), MNT_DETACH);
        QDir().rmdir(g_disk);
    }
    return rc;
}

#include "tst_machine_faults.moc"
