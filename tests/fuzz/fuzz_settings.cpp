// The settings file reader and writer. The input is a ZEMA.ini of any bytes, then (after the
// first NUL byte) key/value pairs, one a line "key\tvalue". Checks the round trip:
// - what a file parses to is what its serialized text parses to;
// - after a write, every written key reads back exactly as written (also a value that begins with
//   a space or a quote, or holds a line break), and every other key of the file keeps its value;
// - a scrambled value of printable characters unscrambles to itself.
#include "fuzz_support.h"

#include "common/helpers.h"
#include "storage/settings.h"

#include <QFile>
#include <QHash>

using namespace zema;

namespace {

bool sameSections(const std::vector<ini::Section>& a, const std::vector<ini::Section>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].entries.size() != b[i].entries.size()) return false;
        for (size_t j = 0; j < a[i].entries.size(); ++j)
            if (a[i].entries[j].key != b[i].entries[j].key || a[i].entries[j].value != b[i].entries[j].value)
                return false;
    }
    return true;
}

// What the program reads for each key of section ZEMA, keyed by the lower-case name.
QHash<QString, QString> zemaKeys(const std::vector<ini::Section>& sections) {
    QHash<QString, QString> out;
    for (const ini::Section& s : sections)
        if (s.name.compare(Settings::kSection, Qt::CaseInsensitive) == 0)
            for (const ini::Entry& e : s.entries)
                out.insert(e.key.toLower(), e.value);
    return out;
}

// A key as the programs name them: letters, digits and "_" (made from whatever the input holds).
QString keyName(const QString& raw) {
    QString k;
    for (QChar c : raw)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_') k += c;
    return k;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray file = split < 0 ? input : input.left(split);
    const QByteArray writes = split < 0 ? QByteArray() : input.mid(split + 1);

    const std::vector<ini::Section> parsed = ini::parse(file);
    FUZZ_CHECK(sameSections(ini::parse(ini::serialize(parsed)), parsed));

    std::vector<std::pair<QString, QString>> values;
    for (const QByteArray& line : writes.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0) continue;
        const QString k = keyName(QString::fromUtf8(line.left(tab)));
        if (k.isEmpty()) continue;
        // Values are whole lines of text; "\x01" in the input stands for a line break inside one.
        QString v = QString::fromUtf8(line.mid(tab + 1));
        v.replace(QChar(1), QChar(u'\n'));
        values.emplace_back(k, v);
    }
    if (values.empty()) return 0;

    const QString path = fuzz::scratchFolder() + QStringLiteral("/ZEMA.ini");
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(file);
    }
    Settings settings(path);
    settings.setMany(values);

    QHash<QString, QString> expected = zemaKeys(parsed);
    for (const auto& [k, v] : values)
        expected.insert(k.toLower(), v);
    const QHash<QString, QString> now = zemaKeys(ini::parse([&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));
    FUZZ_CHECK(now == expected);
    for (const auto& [k, v] : values) {
        // The last write of a key wins (keys compare without case).
        if (expected.value(k.toLower()) == v) FUZZ_CHECK(settings.text(k) == v);
    }

    for (const auto& [k, v] : values) {
        QString printable;
        for (QChar c : v)
            if (c.unicode() >= 32 && c.unicode() <= 126) printable += c;
        FUZZ_CHECK(unscrambleText(scrambleText(printable)) == printable);
        if (!printable.isEmpty()) {
            settings.setScrambled(k, printable);
            FUZZ_CHECK(settings.scrambled(k) == printable);
        }
    }
    return 0;
}
