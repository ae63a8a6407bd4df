#pragma once
// What the two programs say to each other: the port, the message types, the command words and
// the progress record. Pure values and functions, no channel.
#include <QByteArray>
#include <QString>
#include <optional>

namespace zema::ipc {

// Both programs join this port; only members of the same port exchange messages.
inline const QString kPort = QStringLiteral("VerkoID");

// Message types (the receive event's type number).
inline constexpr int kTypeCommand = 0;  // one command word, one byte per character
inline constexpr int kTypeProgress = 1; // the 512-byte progress record

// Command words. Receivers compare the whole block, exactly and with case.
namespace command {
inline const QString upload = QStringLiteral("UPLOAD");     // cashier -> service
inline const QString exit = QStringLiteral("EXIT");         // cashier -> service
inline const QString update = QStringLiteral("UPDATE");     // nobody sends it; the service accepts it
inline const QString login = QStringLiteral("LOGIN");       // service -> cashier
inline const QString download = QStringLiteral("DOWNLOAD"); // service -> cashier
} // namespace command

// The name the service program puts into every progress record.
inline const QString kProgressName = QStringLiteral("MSG");

// Progress record: two counted 8-bit strings of at most 255 characters, at offsets 0 and 256.
inline constexpr int kProgressRecordSize = 512;
inline constexpr int kProgressFieldChars = 255;

struct ProgressRecord {
    QString name;
    QString text;
};

// 512 bytes; each text cut to its first 255 characters. Characters are written as Latin-1 bytes
// (the programs' 8-bit code page); one that Latin-1 lacks becomes "?". Bytes after a field's
// valid characters are zero.
QByteArray progressRecord(const QString& name, const QString& text);
// Reads the first 512 bytes of a block and ignores the rest; nothing when the block is shorter.
std::optional<ProgressRecord> readProgressRecord(const QByteArray& block);

// A command word as its block: one Latin-1 byte per character, no length, no terminator.
QByteArray commandBlock(const QString& word);

// One datagram on the channel: the tag "ZIPC", the type number (32-bit, little-endian), the block.
inline constexpr int kDatagramHeaderSize = 8;
QByteArray datagram(int type, const QByteArray& block);
struct Message {
    int type = 0;
    QByteArray block;
};
// Nothing when the bytes are not one of the channel's datagrams (too short, another tag).
std::optional<Message> readDatagram(const char* data, qsizetype size);

} // namespace zema::ipc
