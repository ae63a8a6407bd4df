// ZEMA.ini: defaults, value forms, exact round trips, garbage, permissions, two writers at once.
#include "common/file_ops.h"
#include "common/helpers.h"
#include "storage/dbfiles.h"
#include "storage/settings.h"
#include "storage/till_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace zema;

namespace {

// The real calls, each recorded as "<call> <file name>", one of them failing on request.
class RecordingOps : public FileOps {
public:
    // Every call made through this object, in order, as one "<call> <name>" line each; the tests
    // compare the whole list or look for one line in it.
    QStringList calls;
    // The one recorded line that fails instead of running; a recorded line always starts with a
    // call name, so the empty default never matches and nothing fails.
    QString failCall; // e.g. "fsync ZEMA.ini.*" (a temporary), "fsync <folder>"
    // The errno a failing call leaves behind; the tests set EACCES, ENOSPC, EIO, EPERM or EINVAL
    // here.
    int failErrno = EIO;

    // A failed open never reaches the real call, so no descriptor exists and none gets a name.
    int open(const char* path, int flags, mode_t mode) override {
        if (!record("open", nameOf(path))) return fail();
        const int fd = FileOps::open(path, flags, mode);
        // Remembers the name behind each descriptor so write, fsync and close can be recorded by
        // name; a real open that returns -1 adds nothing.
        if (fd >= 0) names_[fd] = nameOf(path);
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        // A descriptor not opened through this object is recorded with an empty name.
        return record("write", names_.value(fd)) ? FileOps::write(fd, data, size) : fail();
    }
    int fsync(int fd) override { return record("fsync", names_.value(fd)) ? FileOps::fsync(fd) : fail(); }
    int close(int fd) override {
        // take() drops the name, so a descriptor number reused later cannot inherit it.
        const QString name = names_.take(fd);
        // The real close runs before the check, so even a close made to fail releases the
        // descriptor; the caller then sees -1 and failErrno instead of rc.
        const int rc = FileOps::close(fd);
        return record("close", name) ? rc : fail();
    }
    int rename(const char* from, const char* to) override {
        // Both names go on one line, e.g. "rename ZEMA.ini.* ZEMA.ini", which is what failCall
        // must match for a rename.
        return record("rename", nameOf(from) + " " + nameOf(to)) ? FileOps::rename(from, to) : fail();
    }
    int link(const char* from, const char* to) override {
        return record("link", nameOf(from) + " " + nameOf(to)) ? FileOps::link(from, to) : fail();
    }
    int unlink(const char* path) override { return record("unlink", nameOf(path)) ? FileOps::unlink(path) : fail(); }

private:
    // Temporaries by their pattern, the folder as "<folder>".
    static QString nameOf(const char* path) {
        // decodeName reverses the local 8-bit encoding the code under test used for the path.
        const QFileInfo f(QFile::decodeName(path));
        // Checked first, so a folder of any name is recorded as "<folder>".
        if (f.isDir()) return QStringLiteral("<folder>");
        QString name = f.fileName();
        // Six letters or digits after a final dot mark a temporary: "ZEMA.ini.a1B2c3" becomes
        // "ZEMA.ini.*", while "ZEMA.ini", "ZEMA.ini.lock" and "master.db" keep their names, their
        // last parts being three, four and two characters long.
        static const QRegularExpression temp(QStringLiteral("^(.*)\\.[A-Za-z0-9]{6}$"));
        return name.replace(temp, QStringLiteral("\\1.*"));
    }
    // Records every call, failing or not, and tells the caller whether to go on; only an exact
    // match with failCall stops it.
    bool record(const char* call, const QString& what) {
        const QString line = QLatin1String(call) + u' ' + what;
        calls << line;
        return line != failCall;
    }
    // Acts like a failing system call: errno set, -1 returned.
    int fail() {
        errno = failErrno;
        return -1;
    }
    QHash<int, QString> names_;
};

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private:
    // One folder for every test function; init removes only ZEMA.ini, so ZEMA.ini.lock stays from
    // earlier writes.
    QTemporaryDir dir_;
    QString ini() const { return dir_.filePath("ZEMA.ini"); }
    // Puts bytes in place exactly, bypassing Settings, so a test can feed it any content.
    void writeRaw(const QByteArray& bytes) {
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    // Runs before each test function and each data row, so every case starts without ZEMA.ini.
    void init() { QFile::remove(ini()); }

    void defaults_data();
    void defaults();
    void valueForms_data();
    void valueForms();
    void exactRoundTrip_data();
    void exactRoundTrip();
    void namesIgnoreCase();
    void otherSectionsAndKeysKept();
    void garbageReadsAsDefaultsAndIsRepaired_data();
    void garbageReadsAsDefaultsAndIsRepaired();
    void scrambledKeys();
    void logoutLeavesEmptyValues();
    void fileIsPrivate();
    void defaultPathIsAppFolder();
    void tillFolderFromEnvironment();
    void sharedTillFolderModes_data();
    void sharedTillFolderModes();
    void twoProcessesLoseNoKey();
    void writeThatCannotReplaceThrows();
    void writeIsSyncedBeforeAndAfterTheRename();
    void failedStepIsReported_data();
    void failedStepIsReported();
    void databaseFromTemplateIsDurable();
};

// Each row names a key and the text it reads as while ZEMA.ini is missing; numbers and booleans
// read as their text, e.g. "48" and "0".
void TestSettings::defaults_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("transaction_uxid_open") << key::transactionUxidOpen << "";
    QTest::newRow("token") << key::token << "";
    QTest::newRow("login_detail") << key::loginDetail << "";
    QTest::newRow("update_timestamp") << key::updateTimestamp << "0";
    QTest::newRow("on_upload") << key::onUpload << "0";
    QTest::newRow("on_change") << key::onChange << "0";
    QTest::newRow("software_version") << key::softwareVersion << "10";
    QTest::newRow("receipt_max_line") << key::receiptMaxLine << "48";
    QTest::newRow("auto_print") << key::autoPrint << "0";
    QTest::newRow("auto_cut") << key::autoCut << "0";
    QTest::newRow("display_max_char") << key::displayMaxChar << "40";
    QTest::newRow("comport_number") << key::comportNumber << "3";
    QTest::newRow("customer_display") << key::customerDisplay << "0";
    QTest::newRow("scale_prefixes: scale labels off") << key::scalePrefixes << "";
    QTest::newRow("scale_item_digits") << key::scaleItemDigits << "5";
    QTest::newRow("scale_value") << key::scaleValue << "PRICE";
    QTest::newRow("printer_name: the default destination") << key::printerName << "";
    QTest::newRow("open_drawer") << key::openDrawer << "0";
    QTest::newRow("drawer_pin") << key::drawerPin << "2";
    QTest::newRow("count_cash") << key::countCash << "0";
    QTest::newRow("opening_float") << key::openingFloat << "0";
}

void TestSettings::defaults() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Reading defaults must not create the file, as the check below shows.
    Settings s(ini()); // no file at all
    QCOMPARE(s.text(key), text);
    QVERIFY(!QFile::exists(ini()));
}

// Each row is a whole file and what four keys then read as; 48 and false are the defaults of
// receipt_max_line and auto_print.
void TestSettings::valueForms_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("receiptMaxLine");
    QTest::addColumn<bool>("autoPrint");
    QTest::addColumn<QString>("updateTimestamp");
    QTest::addColumn<QString>("token");
    QTest::newRow("written values")
        << QByteArray("[ZEMA]\nreceipt_max_line=32\nauto_print=1\nupdate_timestamp=1700000000\ntoken=abc\n") << 32
        << true << "1700000000"
        << "abc";
    // A present but empty key reads as empty text, not the default: update_timestamp gives "" here
    // but "0" in the rows that lack it, while integer and boolean still fall back to 48 and false.
    QTest::newRow("empty values") << QByteArray("[ZEMA]\nreceipt_max_line=\nauto_print=\nupdate_timestamp=\ntoken=\n")
                                  << 48 << false << ""
                                  << "";
    // "abc" is no number, so 48; "yes" is not taken as true, so false.
    QTest::newRow("not numbers") << QByteArray("[ZEMA]\nreceipt_max_line=abc\nauto_print=yes\n") << 48 << false << "0"
                                 << "";
    // Any non-zero number counts as true, here 7.
    QTest::newRow("non-zero boolean") << QByteArray("[ZEMA]\nauto_print=7\n") << 48 << true << "0"
                                      << "";
    QTest::newRow("zero boolean") << QByteArray("[ZEMA]\nauto_print=0\n") << 48 << false << "0"
                                  << "";
    // CR LF line ends read like LF ones.
    QTest::newRow("windows line ends") << QByteArray("[ZEMA]\r\nreceipt_max_line=32\r\nauto_print=1\r\n") << 32 << true
                                       << "0"
                                       << "";
    // Keys count only inside the [ZEMA] section.
    QTest::newRow("other section only") << QByteArray("[OTHER]\nreceipt_max_line=32\n") << 48 << false << "0"
                                        << "";
}

void TestSettings::valueForms() {
    QFETCH(QByteArray, file);
    writeRaw(file);
    Settings s(ini());
    QTEST(s.integer(key::receiptMaxLine), "receiptMaxLine");
    QTEST(s.boolean(key::autoPrint), "autoPrint");
    QTEST(s.text(key::updateTimestamp), "updateTimestamp");
    QTEST(s.text(key::token), "token");
}

// Values that an INI writer might quote, escape, trim or split over lines; each must read back
// unchanged.
void TestSettings::exactRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "TRS1234561700000000";
    QTest::newRow("leading space") << " abc";
    QTest::newRow("trailing spaces") << "abc  ";
    QTest::newRow("only a space") << " ";
    QTest::newRow("quote first") << "\"abc";
    QTest::newRow("quoted") << "\"abc\"";
    QTest::newRow("one quote") << "\"";
    QTest::newRow("quote last") << "abc\"";
    QTest::newRow("backslashes") << "a\\b\\\\c";
    QTest::newRow("quoted with backslash n") << "\" \\n \"";
    QTest::newRow("equals and semicolon") << "a=b;c#d";
    QTest::newRow("brackets") << "[ZEMA]";
    QTest::newRow("line break") << "one\ntwo\r\nthree";
    QTest::newRow("non-ascii") << "Dédé — 王";
    // Characters 32 to 126: all 95 printable ASCII characters in one value.
    QString printable;
    for (int c = 32; c <= 126; ++c)
        printable += QChar(c);
    QTest::newRow("every printable") << printable;
    QTest::newRow("scrambled record") << scrambleText(R"({"login_worker_realname":"Siti"})");
}

void TestSettings::exactRoundTrip() {
    QFETCH(QString, value);
    Settings s(ini());
    // Writing a second key afterwards makes the file be rewritten with the tested value already in
    // it; both must then read back.
    s.setText(key::token, value);
    s.setText(key::loginDetail, "after");
    QCOMPARE(s.text(key::token), value);
    QCOMPARE(s.text(key::loginDetail), QStringLiteral("after"));
}

void TestSettings::namesIgnoreCase() {
    // Section and key names differ only in case from the ones the code uses.
    writeRaw("[zema]\nReceipt_Max_Line=32\n");
    Settings s(ini());
    QCOMPARE(s.integer(key::receiptMaxLine), 32);
    s.setInteger("RECEIPT_MAX_LINE", 48);
    QCOMPARE(s.integer(key::receiptMaxLine), 48);
    QFile f(ini());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray content = f.readAll();
    // The write under a third spelling replaced the existing entry instead of adding one; either
    // spelling may be the one kept.
    QCOMPARE(content.count("receipt_max_line=") + content.count("Receipt_Max_Line="), 1); // one entry, not two
}

void TestSettings::otherSectionsAndKeysKept() {
    // A key of another section, an unknown key and a known key, all of which a write of on_upload
    // must keep.
    writeRaw("[OTHER]\nx=1\n[ZEMA]\nunknown_key=keep me\non_change=1\n");
    Settings s(ini());
    s.setText(key::onUpload, "1");
    QCOMPARE(s.text("unknown_key"), QStringLiteral("keep me"));
    QCOMPARE(s.text(key::onChange), QStringLiteral("1"));
    QCOMPARE(s.text(key::onUpload), QStringLiteral("1"));
    // Read back with QSettings itself, so the file stays valid INI for other readers.
    QSettings other(ini(), QSettings::IniFormat);
    QCOMPARE(other.value("OTHER/x").toString(), QStringLiteral("1"));
}

void TestSettings::garbageReadsAsDefaultsAndIsRepaired_data() {
    QTest::addColumn<QByteArray>("garbage");
    // 4096 bytes from a formula; 131 is odd, so each run of 256 consecutive bytes holds every byte
    // value once.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131 + 7) % 256);
    QTest::newRow("binary") << binary;
    static const char nul[] = "[ZEMA]\0\0\0token\0=x\n";
    QTest::newRow("nul bytes") << QByteArray(nul, sizeof nul - 1); // every byte but the terminator
    // Key lines outside any section, a header without its closing bracket and a file cut off
    // mid-key: none of them yields a readable [ZEMA] entry.
    QTest::newRow("no section") << QByteArray("token=abc\nreceipt_max_line=32\n");
    QTest::newRow("broken header") << QByteArray("[ZEMA\nreceipt_max_line=32\n");
    QTest::newRow("half file") << QByteArray("[ZEMA]\nreceipt_max_li");
}

void TestSettings::garbageReadsAsDefaultsAndIsRepaired() {
    QFETCH(QByteArray, garbage);
    writeRaw(garbage);
    Settings s(ini());
    // Whatever the garbage held, reads give the defaults.
    QCOMPARE(s.integer(key::receiptMaxLine), 48);
    QCOMPARE(s.text(key::token), QString(""));
    // The first write replaces the garbage with a valid file, and receipt_max_line still reads as
    // its default 48 afterwards.
    s.setText(key::onChange, "1");
    QCOMPARE(s.text(key::onChange), QStringLiteral("1"));
    QCOMPARE(s.integer(key::receiptMaxLine), 48);
    // QSettings finding ZEMA/on_change shows the rewritten file is valid INI.
    QSettings check(ini(), QSettings::IniFormat);
    QCOMPARE(check.value("ZEMA/on_change").toString(), QStringLiteral("1"));
}

void TestSettings::scrambledKeys() {
    Settings s(ini());
    // The stored text is the scrambleText form of the value; scrambled() returns the plain value.
    s.setScrambled(key::token, "TOKEN-abc123");
    QCOMPARE(s.text(key::token), scrambleText("TOKEN-abc123"));
    QCOMPARE(s.scrambled(key::token), QStringLiteral("TOKEN-abc123"));
}

void TestSettings::logoutLeavesEmptyValues() {
    Settings s(ini());
    s.setScrambled(key::token, "TOKEN-abc123");
    s.setScrambled(key::loginDetail, "{}");
    // Both keys emptied in one call.
    s.setMany({{key::token, ""}, {key::loginDetail, ""}});
    QCOMPARE(s.raw(key::token), QString(""));
    QVERIFY(!s.raw(key::token).isNull()); // present, empty
    // An empty stored value also reads back empty through scrambled().
    QCOMPARE(s.scrambled(key::loginDetail), QString(""));
}

void TestSettings::fileIsPrivate() {
    Settings s(ini());
    s.setScrambled(key::token, "secret");
    struct stat st {};
    // stat on the encoded path checks the permission bits the system holds for the file.
    QCOMPARE(::stat(QFile::encodeName(ini()).constData(), &st), 0);
    // Only the owner may read or write.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // Each write replaces the file whole: no temporary left behind.
    QCOMPARE(QDir(dir_.path()).entryList({"ZEMA.ini*"}, QDir::Files | QDir::Hidden).size(), 2); // file + lock
}

// The installed launcher names the till folder; the other program is still found beside this one.
void TestSettings::tillFolderFromEnvironment() {
    // The variable takes precedence over the program's folder for appFolder and for the default
    // Settings path.
    qputenv("ZEMA_TILL_FOLDER", dir_.path().toUtf8());
    // appFolder ends in a slash, so a file name can be appended directly.
    QCOMPARE(appFolder(), dir_.path() + "/");
    QCOMPARE(Settings().path(), dir_.path() + "/ZEMA.ini");
    QCOMPARE(programFolder(), QCoreApplication::applicationDirPath() + "/");
    qunsetenv("ZEMA_TILL_FOLDER");
    // Without the variable, appFolder falls back to programFolder.
    QCOMPARE(appFolder(), programFolder());
}

static int modeOf(const QString& path) {
    struct stat st {};
    // -1 for a missing file, so a comparison with any expected mode fails.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void TestSettings::sharedTillFolderModes_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("settingsMode"); // ZEMA.ini and its lock
    QTest::addColumn<int>("databaseMode"); // data.db and master.db
    // Only a folder both set-group-ID and group-writable counts as shared, giving the files group
    // read and write; in every other row they stay the owner's alone.
    QTest::newRow("installed: set-group-ID, group-writable") << 02770 << 0660 << 0660;
    QTest::newRow("one account's folder") << 0755 << 0600 << 0600;
    QTest::newRow("group-writable without set-group-ID") << 0770 << 0600 << 0600;
    QTest::newRow("set-group-ID, group read-only") << 02750 << 0600 << 0600;
}

// In the installed till folder the next cashier account (same group) reads and writes what the
// last one left; the folder's own mode keeps everyone else out. The umask does not take it away.
void TestSettings::sharedTillFolderModes() {
    QFETCH(int, folderMode);
    QFETCH(int, settingsMode);
    QFETCH(int, databaseMode);
    QTemporaryDir till;
    const QString previous = QDir::currentPath();
    // The till folder becomes the current folder, so relative names like "data.db" below point
    // into it.
    QVERIFY(QDir::setCurrent(till.path()));
    // Overrides appFolder, so a default Settings() writes into the till folder.
    setAppFolderForTesting(till.path());
    // 022 would strip group write from new files, so a 0660 result cannot come from the umask.
    const mode_t oldMask = ::umask(022);
    QVERIFY(::chmod(QFile::encodeName(till.path()).constData(), mode_t(folderMode)) == 0);
    {
        // The template from which createMissingDatabaseFiles makes data.db and master.db.
        QFile tmpl(till.filePath("database.db"));
        QVERIFY(tmpl.open(QIODevice::WriteOnly));
        tmpl.write("template");
    }
    // tillFolderShared() follows the folder mode just set: true only in the 02770 row.
    QCOMPARE(tillFolderShared(), settingsMode == 0660);
    // A default-path Settings writes ZEMA.ini and its lock into the till folder.
    Settings().setScrambled(key::token, "secret");
    createMissingDatabaseFiles();
    if (databaseMode == 0600) {
        // A file left readable by all by an older till is narrowed at the next start.
        QVERIFY(::chmod("data.db", 0644) == 0);
        createMissingDatabaseFiles();
    }
    ::umask(oldMask);
    setAppFolderForTesting(QString());
    QVERIFY(QDir::setCurrent(previous));
    // Absolute paths, since the current folder is no longer the till folder.
    QCOMPARE(modeOf(till.filePath("ZEMA.ini")), settingsMode);
    QCOMPARE(modeOf(till.filePath("ZEMA.ini.lock")), settingsMode);
    QCOMPARE(modeOf(till.filePath("data.db")), databaseMode);
    QCOMPARE(modeOf(till.filePath("master.db")), databaseMode);
}

void TestSettings::defaultPathIsAppFolder() {
    // An empty string clears the override, as the second check shows.
    setAppFolderForTesting(dir_.path());
    QCOMPARE(Settings().path(), dir_.path() + "/ZEMA.ini");
    setAppFolderForTesting(QString());
    QCOMPARE(Settings().path(), QCoreApplication::applicationDirPath() + "/ZEMA.ini");
}

// A write that cannot replace the file says so, naming the file; nothing is left half done, and
// the next write after the cause is gone works.
void TestSettings::writeThatCannotReplaceThrows() {
    // Removes a folder of this name if one is left over, so mkdir can succeed.
    QDir(dir_.path()).rmdir("ZEMA.ini");
    QVERIFY(QDir(dir_.path()).mkdir("ZEMA.ini")); // a folder in the file's place
    Settings s(ini());
    try {
        s.setText(key::onChange, "1");
        QFAIL("no error");
    } catch (const SettingsError& e) {
        // The message names the file and carries the system's reason for the failure.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QString("File ZEMA.ini tidak dapat disimpan: Filename refers to a directory"));
    }
    // The folder was not replaced.
    QVERIFY(QFileInfo(ini()).isDir());
    // Only the lock matches: the failed write left no temporary.
    QCOMPARE(QDir(dir_.path()).entryList({"ZEMA.ini.*"}, QDir::Files | QDir::Hidden), QStringList{"ZEMA.ini.lock"});
    QVERIFY(QDir(dir_.path()).rmdir("ZEMA.ini"));
    // The same Settings object writes again once the folder is gone.
    s.setText(key::onChange, "1");
    QCOMPARE(s.text(key::onChange), QString("1"));
}

void TestSettings::twoProcessesLoseNoKey() {
    // Each process writes keys with its own prefix, 10 keys over 30 rounds; a lost update would
    // leave a key missing or on an older round.
    const int keys = 10, rounds = 30; // 300 writes per process, interleaved
    QProcess a, b;
    // SETTINGS_WRITER is the path of the writer program given by the build; both processes start
    // before either is waited on, so their writes overlap.
    a.start(SETTINGS_WRITER, {ini(), "alpha_", QString::number(keys), QString::number(rounds)});
    b.start(SETTINGS_WRITER, {ini(), "beta_", QString::number(keys), QString::number(rounds)});
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    Settings s(ini());
    for (int k = 0; k < keys; ++k) {
        // Each key must hold its last round's value, rounds - 1 = 29.
        QCOMPARE(s.text("alpha_" + QString::number(k)), QString::number(rounds - 1));
        QCOMPARE(s.text("beta_" + QString::number(k)), QString::number(rounds - 1));
    }
}

// What a power cut needs: the new file's data synced before the rename, the folder synced after it.
void TestSettings::writeIsSyncedBeforeAndAfterTheRename() {
    Settings s(ini());
    // The file exists before recording starts, so the list holds only the second write's calls.
    s.setText(key::onChange, "0");
    RecordingOps ops;
    // Calls made through FileOps are recorded until setFileOps(nullptr) puts the real ones back.
    setFileOps(&ops);
    s.setText(key::onChange, "1");
    setFileOps(nullptr);
    // The data reaches the temporary and is synced before the rename gives it the name ZEMA.ini;
    // the folder is then opened and synced so the new name itself survives.
    QCOMPARE(ops.calls,
             QStringList({"open ZEMA.ini.*", "write ZEMA.ini.*", "fsync ZEMA.ini.*", "close ZEMA.ini.*",
                          "rename ZEMA.ini.* ZEMA.ini", "open <folder>", "fsync <folder>", "close <folder>"}));
    QCOMPARE(s.text(key::onChange), QString("1"));
}

// Each row fails one recorded call with an errno and gives the on_change value expected
// afterwards.
void TestSettings::failedStepIsReported_data() {
    QTest::addColumn<QString>("failCall");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("valueAfter"); // on_change was "0", the write sets "1"
    // Failures up to and including the rename leave the old value "0".
    QTest::newRow("temporary not made") << "open ZEMA.ini.*" << int(EACCES) << "0";
    QTest::newRow("disk full") << "write ZEMA.ini.*" << int(ENOSPC) << "0";
    QTest::newRow("data sync fails") << "fsync ZEMA.ini.*" << int(EIO) << "0";
    QTest::newRow("close reports a lost write") << "close ZEMA.ini.*" << int(EIO) << "0";
    QTest::newRow("rename fails") << "rename ZEMA.ini.* ZEMA.ini" << int(EPERM) << "0";
    // The file is replaced already, but a power cut may still take that back.
    QTest::newRow("folder not opened") << "open <folder>" << int(EACCES) << "1";
    QTest::newRow("folder sync fails") << "fsync <folder>" << int(EIO) << "1";
    // EINVAL from the folder's fsync is not reported: an empty valueAfter marks that no message is
    // expected and the new value "1" reads back.
    QTest::newRow("folder cannot be synced here") << "fsync <folder>" << int(EINVAL) << "";
}

// Every failed step of a write is reported, naming the file and the system's reason; before the
// rename the file keeps what it held; no temporary is left either way.
void TestSettings::failedStepIsReported() {
    QFETCH(QString, failCall);
    QFETCH(int, error);
    QFETCH(QString, valueAfter);
    Settings s(ini());
    s.setText(key::onChange, "0");
    RecordingOps ops;
    // The named step returns -1 with errno set to the row's error, skipping the real call except
    // for close.
    ops.failCall = failCall;
    ops.failErrno = error;
    setFileOps(&ops);
    QString message;
    try {
        s.setText(key::onChange, "1");
    } catch (const SettingsError& e) {
        message = QString::fromUtf8(e.what());
    }
    setFileOps(nullptr);
    // On failure prints the recorded calls, showing how far the write got.
    QVERIFY2(ops.calls.contains(failCall), qPrintable(ops.calls.join(", ")));
    if (valueAfter.isEmpty()) {
        QCOMPARE(message, QString());
        QCOMPARE(s.text(key::onChange), QString("1"));
    } else {
        // qt_error_string gives the system's text for that errno, e.g. "Permission denied" for
        // EACCES.
        QCOMPARE(message, QString("File ZEMA.ini tidak dapat disimpan: ") + qt_error_string(error));
        QCOMPARE(s.text(key::onChange), valueAfter);
    }
    // Files only, no hidden ones: ZEMA.ini and its lock, with no temporary left by any failed
    // step.
    QCOMPARE(QDir(dir_.path()).entryList({"ZEMA.ini*"}, QDir::Files), QStringList({"ZEMA.ini", "ZEMA.ini.lock"}));
}

// A database made from the template is synced before its name appears and the folder after; an
// existing one is left alone.
void TestSettings::databaseFromTemplateIsDurable() {
    QTemporaryDir till;
    const QString previous = QDir::currentPath();
    // createMissingDatabaseFiles works on names relative to the current folder.
    QVERIFY(QDir::setCurrent(till.path()));
    {
        // data.db already exists with its own content; only master.db is missing.
        QFile tmpl(till.filePath("database.db")), data(till.filePath("data.db"));
        QVERIFY(tmpl.open(QIODevice::WriteOnly) && data.open(QIODevice::WriteOnly));
        tmpl.write("template");
        data.write("sales");
    }
    RecordingOps ops;
    setFileOps(&ops);
    createMissingDatabaseFiles();
    setFileOps(nullptr);
    QVERIFY(QDir::setCurrent(previous));
    // master.db is filled through a temporary, synced and closed, then linked to its name, since
    // link, unlike rename, fails rather than replace an existing file; the temporary name is then
    // removed, and data.db gets no call at all.
    QCOMPARE(ops.calls, QStringList({"open master.db.*", "write master.db.*", "fsync master.db.*", "close master.db.*",
                                     "link master.db.* master.db", "unlink master.db.*", "open <folder>",
                                     "fsync <folder>", "close <folder>"}));
    QFile master(till.filePath("master.db")), data(till.filePath("data.db"));
    QVERIFY(master.open(QIODevice::ReadOnly) && data.open(QIODevice::ReadOnly));
    QCOMPARE(master.readAll(), QByteArray("template"));
    QCOMPARE(data.readAll(), QByteArray("sales"));
    // No temporary remains, and the template is kept.
    QCOMPARE(QDir(till.path()).entryList(QDir::Files), QStringList({"data.db", "database.db", "master.db"}));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
