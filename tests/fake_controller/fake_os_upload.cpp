/*
 * Checks the fixed-size blocks the fake OS receives in upload mode, answers each with ACK or NAK,
 * and builds the uploaded file from them. After begin, the first block accepted is the header
 * (name, length, date); the data blocks that follow are appended in order until the declared
 * length is reached. Then store records the file, puts "load" and "loadb" files into the shared
 * FakeOsState's file list, and leaves block mode. All replies go through answer, which applies the
 * prefix and repeat fault injection and may hold a copy until the next block is answered.
 */
#include "fake_controller/fake_os_upload.h"

#include <utility>

namespace rigwell::fake {

namespace {
constexpr int kBlock = 260;
constexpr int kPayload = 256;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

quint16 le16(const QByteArray &data, int at)
{
    return quint16(quint8(data.at(at)) | (quint8(data.at(at + 1)) << 8));
}
} // namespace

quint16 crc16Xmodem(QByteArrayView data)
{
    quint16 crc = 0;
    for (char c : data) {
        crc ^= quint16(quint8(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

FakeOsUpload::FakeOsUpload(FakeOsState &state, QObject *parent)
    : QObject(parent), m_state(state)
{
}

bool FakeOsUpload::isUploadCommand(const QByteArray &command)
{
    return command == "load" || command == "loadb" || command == "upload" || command == "loadr";
}

void FakeOsUpload::begin(const QByteArray &command)
{
    abandon();
    m_active = true;
    m_command = command;
}

void FakeOsUpload::abandon()
{
    m_active = false;
    m_haveHeader = false;
    m_name.clear();
    m_length = 0;
    m_date = {};
    m_data.clear();
}

QList<QByteArray> FakeOsUpload::answer(char byte)
{
    QList<QByteArray> one;
    if (!answerPrefix.isEmpty())
        one << answerPrefix;
    one << QByteArray(1, byte);
    // Any copy held back from the previous answer goes out first, ahead of this answer and ahead
    // of this answer's own copy.
    QList<QByteArray> parts = std::exchange(m_heldRepeat, {});
    parts << one;
    if (answerRepeat == AnswerRepeat::AtOnce)
        parts << one;
    else if (answerRepeat == AnswerRepeat::BeforeNext)
        m_heldRepeat = one;
    return parts;
}

QList<QByteArray> FakeOsUpload::refuse(const QString &fault)
{
    faults << fault;
    return answer(kNak);
}

QList<QByteArray> FakeOsUpload::block(const QByteArray &data)
{
    ++blocksReceived;
    // The header is block 0, and data blocks count from 1 by the full payloads already taken: with
    // 512 bytes held the index is 3. The total is the header plus the length rounded up to whole
    // payloads, so a 600-byte file gives 4. Both are 0 until a header has been accepted.
    const int index = m_haveHeader ? 1 + int(m_data.size() / kPayload) : 0;
    const int total = m_haveHeader ? 1 + int((m_length + kPayload - 1) / kPayload) : 0;
    emit blockReceived(index, total);
    // Injected silence and NAKs come before any format check, so the block is dropped without
    // touching the upload, yet it is still counted and signalled.
    if (silentBlocks > 0) {
        --silentBlocks;
        return {};
    }
    if (nakBlocks > 0) {
        --nakBlocks;
        return answer(kNak);
    }
    if (data.size() != kBlock)
        return refuse(QStringLiteral("block of %1 bytes").arg(data.size()));
    // The CRC covers the length field and all 256 payload bytes, and its high byte is expected at
    // offset 258.
    const quint16 crc = crc16Xmodem(QByteArrayView(data).first(kBlock - 2));
    if (quint8(data.at(258)) != (crc >> 8) || quint8(data.at(259)) != (crc & 0xFF))
        return refuse(QStringLiteral("bad CRC on block %1").arg(index));
    const int length = le16(data, 0);
    // The bytes past the declared length must all be zero. The length is checked first, so mid
    // never gets a negative count.
    if (length > kPayload || data.mid(2 + length, kPayload - length).count('\0') != kPayload - length)
        return refuse(QStringLiteral("bad payload length %1 on block %2").arg(length).arg(index));

    if (!m_haveHeader) {
        // Header layout: name at 2..13, a zero at 14, LE32 length at 15..18, then LE16 year since
        // 1980, month, day, hour, minute and second from 19 to 30. That makes 29 payload bytes.
        if (length != 29 || data.at(14) != '\0')
            return refuse(QStringLiteral("bad header"));
        // The name ends at its first NUL, so "A.BIN" padded with zeros becomes "A.BIN".
        m_name = QString::fromLatin1(data.mid(2, 12)).section(QChar(u'\0'), 0, 0);
        m_length = quint32(quint8(data.at(15))) | quint32(quint8(data.at(16))) << 8
                   | quint32(quint8(data.at(17))) << 16 | quint32(quint8(data.at(18))) << 24;
        const QDate date(1980 + le16(data, 19), le16(data, 21), le16(data, 23));
        const QTime time(le16(data, 25), le16(data, 27), le16(data, 29));
        if (m_name.isEmpty() || !date.isValid() || !time.isValid() || data.at(20) != '\0')
            return refuse(QStringLiteral("bad header fields"));
        m_date = QDateTime(date, time);
        m_haveHeader = true;
        // A zero-length file has no data blocks and is stored as soon as its header is accepted.
        if (m_length == 0)
            store();
        return answer(kAck);
    }
    // Every data block but the last must be full. For a 600-byte file with 512 bytes held, 88 is
    // expected.
    const qint64 expected = std::min<qint64>(kPayload, qint64(m_length) - m_data.size());
    if (length != expected)
        return refuse(QStringLiteral("payload length %1 on block %2, %3 expected").arg(length).arg(index).arg(expected));
    m_data += data.mid(2, length);
    if (m_data.size() == qint64(m_length))
        store();
    return answer(kAck);
}

void FakeOsUpload::store()
{
    stored << StoredFile{m_command, m_name, m_data, m_date};
    if (m_command == "load" || m_command == "loadb") {
        const int disk = m_command == "load" ? 0 : 1;
        // An upload with the same name on the same disk replaces the old file, whatever the letter
        // case.
        m_state.files.removeIf([&](const FakeOsFile &file) {
            return file.disk == disk && file.name.compare(m_name, Qt::CaseInsensitive) == 0;
        });
        m_state.files << FakeOsFile{m_name, qint32(m_data.size()), m_date, disk};
    }
    // Clearing the upload after storing means any later block is read as a new header.
    abandon();
}

} // namespace rigwell::fake
