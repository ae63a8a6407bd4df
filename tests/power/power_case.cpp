// The small writers that the power-cut campaign cuts at every op in turn, each over the
// power-cut model, printing "DONE <n>" after each write that returned:
//   zema_power_case settings|settings-unsynced-folder|one-file|two-files ROUNDS
// Runs in the current folder: ZEMA.ini, or cases.db (and cases2.db attached), each with a table t.
#include "power_cut.h"

#include "common/file_ops.h"
#include "storage/db.h"
#include "storage/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <fcntl.h>

using namespace zema;

namespace {

void done(int n) {
    std::printf("DONE %d\n", n);
    std::fflush(stdout);
}

// How ZEMA.ini was written before: the new file synced and renamed, the folder never synced.
void writeWithoutFolderSync(const QString& path, const QString& key, const QString& value) {
    QFile in(path);
    in.open(QIODevice::ReadOnly);
    auto sections = ini::parse(in.readAll());
    for (ini::Section& s : sections)
        if (s.name == Settings::kSection) s.entries.push_back({key, value});
    const QByteArray bytes = ini::serialize(sections);
    const QByteArray temp = QFile::encodeName(path) + ".Ab12Cd";
    const int fd = fileOps().open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || fileOps().write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
        fileOps().fsync(fd) != 0 || fileOps().close(fd) != 0 ||
        fileOps().rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        throw std::runtime_error("write failed");
}

} // namespace

int main(int argc, char** argv) {
    test::installPowerCutFromEnvironment();
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: zema_power_case settings|settings-unsynced-folder|one-file|two-files ROUNDS\n");
        return 2;
    }
    const QString mode = QString::fromLatin1(argv[1]);
    const int rounds = std::atoi(argv[2]);
    try {
        const QString ini = QDir::current().filePath(QStringLiteral("ZEMA.ini"));
        if (mode == QStringLiteral("settings")) {
            Settings s(ini);
            for (int i = 1; i <= rounds; ++i) {
                s.setText(QStringLiteral("power_count"), QString::number(i));
                done(i);
            }
        } else if (mode == QStringLiteral("settings-unsynced-folder")) {
            for (int i = 1; i <= rounds; ++i) {
                writeWithoutFolderSync(ini, QStringLiteral("power_count"), QString::number(i));
                done(i);
            }
        } else if (mode == QStringLiteral("one-file") || mode == QStringLiteral("two-files")) {
            Database db(QStringLiteral("cases.db"));
            const bool two = mode == QStringLiteral("two-files");
            if (two) db.exec(QStringLiteral("ATTACH DATABASE 'cases2.db' AS b"));
            for (int i = 1; i <= rounds; ++i) {
                Transaction tx(db);
                db.exec(QStringLiteral("INSERT INTO main.t VALUES (%1)").arg(i));
                if (two) db.exec(QStringLiteral("INSERT INTO b.t VALUES (%1)").arg(i));
                tx.commit();
                done(i);
            }
        } else {
            std::fprintf(stderr, "unknown case %s\n", argv[1]);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
