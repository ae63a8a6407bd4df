// Build step: writes the template database.db from the table catalogue.
#include "catalogue.h"
#include "db.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <database.db>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // The schema is built in a side file, so a failed build leaves any existing file at path
    // untouched.
    const QString tmp = path + QStringLiteral(".new");
    // Clears a .new left by an earlier failed run.
    QFile::remove(tmp);
    try {
        zema::Database db(tmp);
        zema::createSchema(db);
        db.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    QFile::remove(path);
    // Exit codes: 2 for wrong arguments, 1 for a failed build or rename, 0 on success.
    return QFile::rename(tmp, path) ? 0 : 1;
}
