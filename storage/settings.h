#pragma once
// ZEMA.ini: one section "ZEMA", shared by both programs. Every read opens the file anew;
// every write is a locked read-modify-write with an atomic replacement, so the two programs
// never lose each other's keys and a crash never leaves half a file.
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zema {

namespace key {
inline const QString transactionUxidOpen = QStringLiteral("transaction_uxid_open");
inline const QString token = QStringLiteral("token");
inline const QString loginDetail = QStringLiteral("login_detail");
inline const QString updateTimestamp = QStringLiteral("update_timestamp");
inline const QString onUpload = QStringLiteral("on_upload");
inline const QString onChange = QStringLiteral("on_change");
inline const QString softwareVersion = QStringLiteral("software_version");
inline const QString receiptMaxLine = QStringLiteral("receipt_max_line");
inline const QString autoPrint = QStringLiteral("auto_print");
inline const QString autoCut = QStringLiteral("auto_cut");
inline const QString displayMaxChar = QStringLiteral("display_max_char");
inline const QString comportNumber = QStringLiteral("comport_number");
inline const QString customerDisplay = QStringLiteral("customer_display");
inline const QString tillNumber = QStringLiteral("till_number");
inline const QString scalePrefixes = QStringLiteral("scale_prefixes");
inline const QString scaleItemDigits = QStringLiteral("scale_item_digits");
inline const QString scaleValue = QStringLiteral("scale_value");
inline const QString printerName = QStringLiteral("printer_name");
inline const QString openDrawer = QStringLiteral("open_drawer");
inline const QString drawerPin = QStringLiteral("drawer_pin");
inline const QString drawerOpenDate = QStringLiteral("drawer_open_date");
inline const QString drawerOpenCount = QStringLiteral("drawer_open_count");
inline const QString countCash = QStringLiteral("count_cash");
inline const QString openingFloat = QStringLiteral("opening_float");
} // namespace key

// Version number of the service program, also the default of software_version.
inline constexpr int kServiceSoftwareVersion = 10;

// A write that could not replace the file (read-only folder, a folder in its place, a full disk):
// "File ZEMA.ini tidak dapat disimpan: " + the system's reason. The file keeps what it held.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Settings {
public:
    static const QString kSection; // "ZEMA"

    // The file appFolder() + "ZEMA.ini".
    Settings();
    explicit Settings(const QString& path);
    const QString& path() const { return path_; }

    // Defaults are those of the key table; unknown keys default to empty text / 0 / false.
    QString text(const QString& key) const;
    QString text(const QString& key, const QString& defaultValue) const;
    int integer(const QString& key) const;
    int integer(const QString& key, int defaultValue) const;
    bool boolean(const QString& key) const;
    bool boolean(const QString& key, bool defaultValue) const;
    // token and login_detail are kept scrambled.
    QString scrambled(const QString& key) const;

    void setText(const QString& key, const QString& value);
    void setInteger(const QString& key, int value);
    void setBoolean(const QString& key, bool value);
    void setScrambled(const QString& key, const QString& plain);
    // Several keys in one locked write; a write that fails throws SettingsError.
    void setMany(const std::vector<std::pair<QString, QString>>& values);
    // What the key holds when keep() accepts it; otherwise writes value and returns it, both under
    // the write lock, so of two programs setting it at once the first one's value stays.
    QString textOrSet(const QString& key, const std::function<bool(const QString&)>& keep, const QString& value);

    // Raw value, or a null QString when the key is missing.
    QString raw(const QString& key) const;

private:
    QString path_;
};

// INI text codec, exposed for tests: values round-trip exactly, names compare without case.
namespace ini {
struct Entry {
    QString key;
    QString value;
};
struct Section {
    QString name;
    std::vector<Entry> entries;
};
std::vector<Section> parse(const QByteArray& bytes);
QByteArray serialize(const std::vector<Section>& sections);
QString encodeValue(const QString& value);
QString decodeValue(const QString& raw);
} // namespace ini

} // namespace zema
