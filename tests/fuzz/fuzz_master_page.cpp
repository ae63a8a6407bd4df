// A downloaded master-data page of any bytes, read as the client reads it and saved into a
// scratch data.db by the kind's rules (the first byte picks the kind). Checks: nothing crashes,
// the database stays sound, and after a page saved without error the last record is the newest
// row with its identifier, holding the record's values as the download mapping reads them.
#include "fuzz_support.h"

#include "common/json_read.h"
#include "storage/catalogue.h"
#include "storage/db.h"
#include "storage/dbfiles.h"
#include "sync/master_save.h"
#include "sync/server_reply.h"

#include <QDir>
#include <QJsonArray>

using namespace zema;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The page is saved into data.db of the current folder, as the programs do.
    QDir::setCurrent(fuzz::scratchFolder());
    Database db(kDataDb);
    createSchema(db);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const MasterKind kind = MasterKind(data[0] % 5);
    const MasterKindInfo& info = masterKind(kind);
    const ServerReply reply = ServerReply::fromBody(fuzz::bytes(data + 1, size - 1));
    const auto items = reply.array(info.arrayKey);
    if (!items) return 0;

    QString position = QStringLiteral("start");
    bool saved = true;
    try {
        masterSavePage(kind, *items, position);
    } catch (const std::exception&) {
        saved = false; // the download reports it and stops; what was saved stays
    }

    Database db(kDataDb);
    if (saved && !items->isEmpty()) {
        const QJsonObject last = items->last().toObject();
        FUZZ_CHECK(position == jsonText(last.value(info.pagingField)));
        const Table& t = *info.table;
        const RowValues expected = RowValues::fromJson(t, last);
        const QString uxid = expected.get(info.uxidColumn).toString();
        Statement st = db.prepare(t.newestRowSql(info.uxidColumn));
        st.bindText(1, uxid);
        FUZZ_CHECK(st.step());
        const Row row(t, st);
        for (const Column& c : t.columns) {
            switch (c.type) {
            case ColType::Text: {
                // Stored as UTF-8: a lone surrogate of a JSON escape cannot survive, and need not.
                const QString text = expected.get(c.name).toString();
                FUZZ_CHECK(row.text(c.name) == QString::fromUtf8(text.toUtf8()));
                break;
            }
            case ColType::Real: {
                const double a = row.real(c.name), b = expected.get(c.name).toDouble();
                FUZZ_CHECK(a == b);
                break;
            }
            case ColType::Integer: FUZZ_CHECK(row.integer(c.name) == qint32(expected.get(c.name).toLongLong())); break;
            }
        }
    }
    // A fresh table for the next input keeps each run independent and the file small.
    db.exec(QStringLiteral("DELETE FROM %1").arg(info.table->name));
    return 0;
}
