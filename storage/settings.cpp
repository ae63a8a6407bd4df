/*
 * Reads and writes the INI settings file on every call and caches no values. Each getter parses
 * the whole file with ini::parse, looks up the key in the "ZEMA" section and falls back to a
 * per-key default table. The setters go through setMany, or through textOrSet. Both take an
 * exclusive flock on a companion .lock file, re-read and parse the file, change the entries and
 * hand the serialized text to writeFileDurably. Section and key names compare without case, and
 * values pass through encodeValue and decodeValue so that quoting and line breaks survive a round
 * trip.
 */
#include "settings.h"

#include "common/durable_file.h"
#include "common/helpers.h"
#include "till_files.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

const QString Settings::kSection = QStringLiteral("ZEMA");

namespace {

QString defaultFor(const QString& k) {
    static const QHash<QString, QString> defaults = {
        {key::updateTimestamp, QStringLiteral("0")}, {key::onUpload, QStringLiteral("0")},
        {key::onChange, QStringLiteral("0")},        {key::softwareVersion, QString::number(kServiceSoftwareVersion)},
        {key::receiptMaxLine, QStringLiteral("48")}, {key::autoPrint, QStringLiteral("0")},
        {key::autoCut, QStringLiteral("0")},         {key::displayMaxChar, QStringLiteral("40")},
        {key::comportNumber, QStringLiteral("3")},   {key::customerDisplay, QStringLiteral("0")},
        {key::scaleItemDigits, QStringLiteral("5")}, {key::scaleValue, QStringLiteral("PRICE")},
        {key::openDrawer, QStringLiteral("0")},      {key::drawerPin, QStringLiteral("2")},
        {key::drawerOpenCount, QStringLiteral("0")}, {key::countCash, QStringLiteral("0")},
        {key::openingFloat, QStringLiteral("0")},
    };
    // The key is looked up lower-cased, so a mixed-case key still finds its default. An unknown
    // key gets empty text, which integer() turns into 0 and boolean() into false.
    return defaults.value(k.toLower(), QString(""));
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Exclusive lock on a companion file: the settings file itself is replaced by rename,
// so a lock on its inode would not hold across writers.
class WriteLock {
public:
    explicit WriteLock(const QString& path) {
        const unsigned mode = settingsFileMode();
        // Every writer opens the same path + ".lock", which is created on first use and not
        // removed here, so all writers lock one inode.
        fd_ = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        // Another cashier's lock file that only grants reading still locks: flock needs no write.
        if (fd_ < 0 && errno == EACCES)
            fd_ = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDONLY | O_CLOEXEC);
        // When neither open succeeds, fd_ stays negative: no lock is taken and the destructor
        // closes nothing.
        if (fd_ >= 0) {
            // The umask may have taken the group's bits; only the file's owner can give them back.
            if (mode != 0600u) {
                struct stat st {};
                // Only the owner may fchmod, so the mode is corrected only for a file owned by
                // this process's user and only when it differs.
                if (::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != mode)
                    ::fchmod(fd_, mode);
            }
            // flock waits until another writer closes its descriptor; an EINTR wait is retried,
            // and any other failure goes on without the lock.
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }

private:
    int fd_ = -1;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A missing or unopenable file reads as empty and parses to no sections, so getters return
    // defaults and a write starts a fresh file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

} // namespace

namespace ini {

QString encodeValue(const QString& value) {
    if (value.isEmpty()) return value;
    // Quotes a value only when plain text would not survive parse. Edge spaces would be trimmed, a
    // quote at either end would be taken for quoting, and a line break would split the entry.
    // Example: a value beginning with a space is written between double quotes.
    const bool needsQuotes = value.front().isSpace() || value.back().isSpace() || value.front() == u'"' ||
                             value.back() == u'"' || value.contains(u'\n') || value.contains(u'\r');
    if (!needsQuotes) return value;
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    // Only backslash, newline and carriage return are escaped; an inner quote stays as is, since
    // decodeValue looks only at the first and last characters.
    for (QChar c : value) {
        if (c == u'\\') out += QStringLiteral("\\\\");
        else if (c == u'\n') out += QStringLiteral("\\n");
        else if (c == u'\r') out += QStringLiteral("\\r");
        else out += c;
    }
    out += u'"';
    return out;
}

QString decodeValue(const QString& raw) {
    const QString v = raw.trimmed();
    // Unquoted values come back trimmed; a lone quote character is returned as it is.
    if (v.size() < 2 || v.front() != u'"' || v.back() != u'"') return v;
    const QString inner = v.mid(1, v.size() - 2);
    QString out;
    out.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // A backslash that ends the text, or is followed by anything other than a backslash, n or
        // r, is kept literally.
        if (c == u'\\' && i + 1 < inner.size()) {
            const QChar n = inner.at(i + 1);
            if (n == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
            if (n == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (n == u'r') {
                out += u'\r';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::vector<Section> parse(const QByteArray& bytes) {
    std::vector<Section> sections;
    Section* current = nullptr;
    const QString text = QString::fromUtf8(bytes);
    // Splits on \n and chops a trailing \r below, so both line-ending styles parse.
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) continue;
        if (t.startsWith(u'[')) {
            const qsizetype end = t.indexOf(u']');
            // A header without a closing ] leaves no current section, so the keys that follow it
            // are skipped.
            if (end < 0) {
                current = nullptr;
                continue;
            }
            const QString name = t.mid(1, end - 1).trimmed();
            current = nullptr;
            // Names match without case, so a repeated header reopens the earlier section and the
            // keys of both merge into it.
            for (Section& s : sections)
                if (sameName(s.name, name)) current = &s;
            if (!current) {
                sections.push_back({name, {}});
                current = &sections.back();
            }
            continue;
        }
        // Split at the first =, so a value may contain =; a line starting with = has no key and is
        // skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (!current || eq <= 0) continue; // garbage: dropped at the next write
        const QString k = line.left(eq).trimmed();
        if (k.isEmpty() || k.contains(QChar(0))) continue;
        const QString v = decodeValue(line.mid(eq + 1));
        bool replaced = false;
        // A repeated key keeps its first position and its last value.
        for (Entry& e : current->entries)
            if (sameName(e.key, k)) {
                e.value = v;
                replaced = true;
            }
        if (!replaced) current->entries.push_back({k, v});
    }
    return sections;
}

QByteArray serialize(const std::vector<Section>& sections) {
    QString out;
    for (const Section& s : sections) {
        // Each section ends with a blank line; keys are written as stored, values through
        // encodeValue.
        out += u'[' + s.name + QStringLiteral("]\n");
        for (const Entry& e : s.entries)
            out += e.key + u'=' + encodeValue(e.value) + u'\n';
        out += u'\n';
    }
    return out.toUtf8();
}

} // namespace ini

Settings::Settings() : path_(appFolder() + QStringLiteral("ZEMA.ini")) {}
Settings::Settings(const QString& path) : path_(path) {}

QString Settings::raw(const QString& k) const {
    const auto sections = ini::parse(readFile(path_));
    for (const ini::Section& s : sections) {
        if (!sameName(s.name, kSection)) continue;
        for (const ini::Entry& e : s.entries)
            if (sameName(e.key, k)) return e.value.isNull() ? QString("") : e.value;
    }
    return QString();
}

QString Settings::text(const QString& k) const { return text(k, defaultFor(k)); }

QString Settings::text(const QString& k, const QString& defaultValue) const {
    const QString v = raw(k);
    return v.isNull() ? defaultValue : v;
}

int Settings::integer(const QString& k) const { return integer(k, defaultFor(k).toInt()); }

int Settings::integer(const QString& k, int defaultValue) const {
    bool ok = false;
    // Text that is not an integer after trimming, empty text included, gives the default: "abc"
    // gives the default, " 7 " gives 7.
    const int v = raw(k).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool Settings::boolean(const QString& k) const { return boolean(k, defaultFor(k) == QStringLiteral("1")); }

bool Settings::boolean(const QString& k, bool defaultValue) const {
    bool ok = false;
    // Any nonzero integer is true; text such as "yes" is not an integer and yields the default.
    const int v = raw(k).trimmed().toInt(&ok);
    return ok ? v != 0 : defaultValue;
}

QString Settings::scrambled(const QString& k) const {
    const QString v = text(k);
    // An empty stored value stays empty instead of being passed to unscrambleText.
    return v.isEmpty() ? QString("") : unscrambleText(v);
}

void Settings::setText(const QString& k, const QString& value) { setMany({{k, value}}); }
void Settings::setInteger(const QString& k, int value) { setText(k, QString::number(value)); }
void Settings::setBoolean(const QString& k, bool value) {
    setText(k, value ? QStringLiteral("1") : QStringLiteral("0"));
}
void Settings::setScrambled(const QString& k, const QString& plain) {
    setText(k, plain.isEmpty() ? QString("") : scrambleText(plain));
}

namespace {

// Replaces the file with the sections; the caller holds the write lock.
void replaceFile(const QString& path, const std::vector<ini::Section>& sections) {
    // A key that silently stays old misleads the other program and the next start (an open
    // sale that is not the one on screen), so a write that fails is reported.
    const QString reason = writeFileDurably(path, ini::serialize(sections), settingsFileMode()); // holds the token
    // The exception leaves setMany or textOrSet, and the caller's WriteLock is released by its
    // destructor.
    if (!reason.isEmpty())
        throw SettingsError(
            QStringLiteral("File %1 tidak dapat disimpan: %2").arg(QFileInfo(path).fileName(), reason).toStdString());
}

ini::Section& zemaSection(std::vector<ini::Section>& sections) {
    // A missing section is appended with the exact name kSection; after parse there is at most one
    // match.
    for (auto s = sections.rbegin(); s != sections.rend(); ++s)
        if (sameName(s->name, Settings::kSection)) return *s;
    sections.push_back({Settings::kSection, {}});
    return sections.back();
}

} // namespace

void Settings::setMany(const std::vector<std::pair<QString, QString>>& values) {
    // Locking before the read means another program's write cannot slip between this read and the
    // replacement and be lost.
    WriteLock lock(path_);
    auto sections = ini::parse(readFile(path_));
    ini::Section* section = &zemaSection(sections);
    // Values are applied in order, so a key given twice ends with its later value.
    for (const auto& [k, v] : values) {
        bool found = false;
        for (ini::Entry& e : section->entries)
            if (sameName(e.key, k)) {
                e.value = v;
                found = true;
            }
        // New keys go to the end of the section; existing ones keep their place and their
        // spelling.
        if (!found) section->entries.push_back({k, v});
    }
    replaceFile(path_, sections);
}

QString Settings::textOrSet(const QString& k, const std::function<bool(const QString&)>& keep, const QString& value) {
    WriteLock lock(path_);
    auto sections = ini::parse(readFile(path_));
    ini::Section& section = zemaSection(sections);
    ini::Entry* entry = nullptr;
    for (ini::Entry& e : section.entries)
        if (sameName(e.key, k)) entry = &e;
    // An accepted value returns before replaceFile, so it costs no write.
    if (entry && keep(entry->value)) return entry->value;
    // A rejected or missing value is replaced and written even when the new text equals the old.
    if (entry) entry->value = value;
    else section.entries.push_back({k, value});
    replaceFile(path_, sections);
    return value;
}

} // namespace zema
