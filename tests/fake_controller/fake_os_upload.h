#pragma once

#include "fake_controller/fake_os_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace rigwell::fake {

// CRC-16/XMODEM (polynomial 0x1021, initial 0, not reflected): the fake's own copy.
quint16 crc16Xmodem(QByteArrayView data);

// The block mode of the fake controller OS after "load", "loadb", "upload" or "loadr": each block
// is 260 bytes (payload length LE16, 256 payload bytes, CRC-16/XMODEM high byte first) and gets one
// answer byte, ACK (0x06) or NAK (0x15, the block is dropped). Block 0 is the header (name, length,
// date); the data blocks follow in order. The file is stored when its last byte has arrived: "load"
// and "loadb" put it on disk A or B (it then appears in "dir"), the others keep it in `stored`.
// The fake is strict: a block that breaks the format is NAKed and noted in `faults`.
class FakeOsUpload : public QObject
{
    Q_OBJECT
public:
    struct StoredFile
    {
        QByteArray command;   // "load", "loadb", "upload", "loadr"
        QString name;
        QByteArray data;
        QDateTime date;
    };

    explicit FakeOsUpload(FakeOsState &state, QObject *parent = nullptr);

    static bool isUploadCommand(const QByteArray &command);
    // Enters block mode for `command`.
    void begin(const QByteArray &command);
    // Leaves block mode, dropping what arrived.
    void abandon();
    bool isActive() const { return m_active; }
    // One 260-byte block; returns the answer parts (one datagram or write each; none when silent).
    QList<QByteArray> block(const QByteArray &data);

    // Fault injection: the next N blocks are NAKed or get no answer (and are dropped either way);
    // `answerPrefix` goes out as its own part before each answer.
    int nakBlocks = 0;
    int silentBlocks = 0;
    QByteArray answerPrefix;
    // Fault injection: every answer goes out twice, at once, or its copy just before the answer
    // to the next block (where no block number can tell it from that one).
    enum class AnswerRepeat { None, AtOnce, BeforeNext };
    AnswerRepeat answerRepeat = AnswerRepeat::None;

    // Every block received (resends included), the files stored, the format faults seen.
    int blocksReceived = 0;
    QList<StoredFile> stored;
    QStringList faults;

signals:
    // Block `index` (0 = header) arrived, before it is answered.
    void blockReceived(int index, int total);

private:
    QList<QByteArray> answer(char byte);
    QList<QByteArray> refuse(const QString &fault);
    void store();

    FakeOsState &m_state;
    QList<QByteArray> m_heldRepeat;   // AnswerRepeat::BeforeNext: the copy of the last answer
    bool m_active = false;
    QByteArray m_command;
    bool m_haveHeader = false;
    QString m_name;
    quint32 m_length = 0;
    QDateTime m_date;
    QByteArray m_data;
};

} // namespace rigwell::fake
