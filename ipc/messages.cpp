/*
 * Builds and parses the bytes the two programs exchange: a 512-byte progress record of two counted
 * Latin-1 fields, a command word as bare Latin-1 bytes, and the datagram that puts either block
 * behind a four-byte tag and a little-endian type number. The functions work in pairs, each writer
 * with its reader: progressRecord with readProgressRecord, datagram with readDatagram.
 */
#include "messages.h"

#include <QtEndian>

#include <cstring>

namespace zema::ipc {

namespace {
void putCounted(QByteArray& record, int offset, const QString& value) {
    const QByteArray bytes = value.left(kProgressFieldChars).toLatin1();
    // The count fits one byte because the text was already cut to kProgressFieldChars, so a field
    // never uses more than its 256 bytes.
    record[offset] = char(quint8(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), record.begin() + offset + 1);
}

QString getCounted(const QByteArray& block, int offset) {
    const int length = quint8(block.at(offset)); // never more than the field's 255 bytes
    return QString::fromLatin1(block.constData() + offset + 1, length);
}
} // namespace

QByteArray progressRecord(const QString& name, const QString& text) {
    QByteArray record(kProgressRecordSize, '\0');
    putCounted(record, 0, name);
    // The second field starts right after the first field's count byte and its 255 characters;
    // "MSG" puts 3 at offset 0, its bytes at 1 to 3, and zeros up to 255.
    putCounted(record, 256, text);
    return record;
}

std::optional<ProgressRecord> readProgressRecord(const QByteArray& block) {
    // The size check keeps both reads inside the block: the count at 256 can reach at most byte
    // 511.
    if (block.size() < kProgressRecordSize) return std::nullopt;
    return ProgressRecord{getCounted(block, 0), getCounted(block, 256)};
}

QByteArray commandBlock(const QString& word) { return word.toLatin1(); }

namespace {
constexpr char kTag[4] = {'Z', 'I', 'P', 'C'};
} // namespace

QByteArray datagram(int type, const QByteArray& block) {
    QByteArray out(kDatagramHeaderSize, '\0');
    std::memcpy(out.data(), kTag, 4);
    qToLittleEndian<qint32>(type, out.data() + 4);
    return out + block;
}

std::optional<Message> readDatagram(const char* data, qsizetype size) {
    // A header with no block still parses, as a message with an empty block.
    if (size < kDatagramHeaderSize || std::memcmp(data, kTag, 4) != 0) return std::nullopt;
    return Message{qFromLittleEndian<qint32>(data + 4),
                   QByteArray(data + kDatagramHeaderSize, size - kDatagramHeaderSize)};
}

} // namespace zema::ipc
