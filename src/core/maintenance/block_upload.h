#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <variant>

// The block format of the controller OS's file upload ("load", "loadb", "upload", "loadr"), the
// checks a file passes before anything is sent, and the progress figures of the upload window.
// The transfer itself is part of KelvixAPI (UpLoadFile, UploadFileData, ...).
namespace rigwell::maintenance {

// Every block is 260 bytes: payload length (LE16), 256 payload bytes (zero behind the length),
// CRC-16/XMODEM of bytes 0-257, high byte first.
inline constexpr int kBlockSize = 260;
inline constexpr int kBlockPayload = 256;
inline constexpr int kHeaderPayload = 29;
inline constexpr int kHeaderNameLength = 12;
// The 16-bit block counters allow 32,766 data blocks.
inline constexpr qint64 kMaxUploadLength = 32766LL * kBlockPayload;   // 8,388,096 bytes
// The header's year field holds year - 1980 in one byte.
inline constexpr int kFirstUploadYear = 1980;
inline constexpr int kLastUploadYear = 1980 + 255;

// The answer bytes of the controller to a block.
inline constexpr quint8 kBlockAck = 0x06;
inline constexpr quint8 kBlockNak = 0x15;

// The header block: the last 12 characters of `name` (low 8 bits each, zero-padded), byte 14 = 0,
// the length (LE32) and the date and time fields (LE16 each). `name` is a bare file name.
QByteArray headerBlock(const QString &name, quint32 length, const QDateTime &modified);
// Data block `index` (from 1) of `file`: the 256 bytes from (index - 1) * 256, fewer in the last.
QByteArray dataBlock(QByteArrayView file, int index);
// The header and one block per started 256 bytes.
int blockCount(qint64 length);

// A file read for upload: its bare name, bytes and last-modified time.
struct UploadFile
{
    QString name;
    QByteArray data;
    QDateTime modified;
};
// Reads `path` for upload, or gives the result text that refuses it before anything is sent: a
// file that cannot be read, one longer than the block counters allow, or one whose date the
// header cannot hold. An empty file is read (the engine answers it with its own text).
std::variant<UploadFile, QString> readUploadFile(const QString &path);

// Why a file cannot go to a disk under `name` (its bare name): the controller keeps at most 12
// characters, each one byte, and its "dir" listing shows neither a blank nor ">" (the end mark of
// its replies). Empty when the name is kept as it is; an upload is never stored under another
// name than the user chose.
QString uploadNameRefusal(const QString &name);

// The result texts of an upload.
namespace upload_text {
inline const QString kEmptyFile = QStringLiteral("File did not upload, the size is 0 byte !");
inline const QString kPortNotOpen = QStringLiteral("Port not open.");
inline const QString kConnectionError = QStringLiteral("Connection error.");
inline const QString kCancel = QStringLiteral("Upload cancel");
inline const QString kOsImageHint = QStringLiteral("Wait about 10 sec and check Information.");
QString finished(int blocks);
// Whether an upload's result text says it finished (an OS image's hint may follow).
bool isFinished(const QString &result);
QString error(int block, int total);
QString timeout(int block, int total);
} // namespace upload_text

// How long the upload waits: for a block's answer over the serial port and over UDP, after the
// upload command, around the OS image, and for the prompt after the transfer (with the pause
// between its tries). Tests shorten them.
struct UploadTimes
{
    int serialAnswerMs = 700;
    int udpAnswerMs = 2000;
    int afterLoadMs = 500;
    int afterImageCommandMs = 300;
    int beforeActivateMs = 2500;
    int promptPollMs = 3000;
    int promptPollPauseMs = 100;
};

// What one block got: an answer byte (any value, 0x00 and 0x01 included), no answer in time, a
// link that is not open or closed meanwhile, or a cancel while it waited.
struct BlockAnswer
{
    enum class Kind { Byte, NoAnswer, LinkClosed, Cancelled };
    Kind kind = Kind::NoAnswer;
    quint8 byte = 0;
    // Answer bytes that came behind it within its wait (a repeat, or an answer meant otherwise).
    QByteArray behind;
};

// The cancel request of a running upload. The progress window raises it at any moment; the
// transfer ends at its next step (a wait for an answer ends at once).
class UploadCancel : public QObject
{
    Q_OBJECT
public:
    bool isRequested() const { return m_requested; }
    void request()
    {
        m_requested = true;
        emit requested();
    }
    void reset() { m_requested = false; }

signals:
    void requested();

private:
    bool m_requested = false;
};

// The progress window: CurrentBlock / (TotalBlock - 1), 0 while nothing is known.
double uploadRatio(int currentBlock, int totalBlock);
// lbPercent: the percentage as a whole number without leading zeros (0 gives "") and " %".
QString percentText(double ratio);
// lbFrom before the upload: "Uploading <path>, Size: <n> bytes."
QString uploadingText(const QString &path, qint64 size);

} // namespace rigwell::maintenance
