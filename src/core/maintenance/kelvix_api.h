#pragma once

#include "core/maintenance/block_upload.h"
#include "core/maintenance/eeprom_backup.h"
#include "core/platform/ip_address.h"
#include "core/platform/wait.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

#include <array>
#include <memory>
#include <optional>
#include <utility>

class QSerialPort;
class QUdpSocket;

namespace rigwell {
class CoreContext;
}

namespace rigwell::maintenance {

// The controller OS listens on UDP port 23; the client sends from local port 51000.
inline constexpr quint16 kOsLocalPort = 51000;
inline constexpr quint16 kOsRemotePort = 23;
// The OS command line on a serial port: 115200 baud, 8 data bits, no parity, 1 stop bit.
inline constexpr qint32 kOsBaudRate = 115200;

// One entry of the controller's disk list. GetFileList fills Size, Name and Date; GetFreeSpace
// fills only the two free-space fields (FreeSpaceB is -1 for a controller with one disk).
struct DiskFileInfo
{
    qint32 Size = 0;   // bytes
    QString Name;      // blanks removed; " (Disk A)" or " (Disk B)" added with two disks
    QDateTime Date;
    qint32 FreeSpaceA = 0;
    qint32 FreeSpaceB = 0;
};

// One line of the information list of GetInfo.
struct InfoItem
{
    QString Name;
    QString Value;
};

// The texts the OS's "date" and "time" commands take: "mm/dd/yyyy" and 24-hour "hh:mm:ss".
QString osDateText(const QDate &date);
QString osTimeText(const QTime &time);

// The client of the controller OS command line (Kelvix) of a controller started in initial mode,
// over a serial port or UDP. It raises no events: every command is one text and a CR, and the
// reply is everything that arrives within `Timeout` ms after the send; the collection is never
// ended early (the protocol has no end marker), only when the link closes or the program ends.
// Window events run during the wait, so callers keep a second command from starting meanwhile.
//
// Commands and replies are bytes, one character each (Latin-1). A text that holds CR or LF, or a
// character beyond Latin-1, is refused: nothing is sent. Nothing is sent before OpenCOM or
// Connect, nor on a closed link; such a command returns "" (queries then give their defaults).
// Over UDP only datagrams from the controller's address and port count, and every one is kept,
// also one equal to the one before it.
//
// One reply rule on both links: before each command whatever is left from an earlier one is
// discarded, and of what arrives in the reply time only the reply that carries this command's
// echo counts, up to its prompt (replyTo): a late or repeated reply never answers the next
// command. A command sent twice in a row cannot tell a late reply to the first from the reply to
// the second; the callers never need to.
//
// The window that creates the client owns the serial port and the UDP socket and hands them over
// once (Init_UDP, Init); the client keeps pointers to them and configures them itself.
//
//     KelvixAPI client(core);
//     client.Init_UDP(socket);
//     client.Init(serialPort);
//     client.setTimeout(1500);
//     if (client.Connect(*platform::parseIpAddress(QStringLiteral("192.168.1.10"))))
//         ip = client.GetIP();
class KelvixAPI
{
public:
    // `localPort` and `remotePort` are the UDP ports, `localAddress` the address the socket binds
    // (tests use ephemeral ports on the loopback address).
    explicit KelvixAPI(CoreContext &core, quint16 localPort = kOsLocalPort,
                       quint16 remotePort = kOsRemotePort,
                       const QHostAddress &localAddress = QHostAddress(QHostAddress::AnyIPv4));
    ~KelvixAPI();
    KelvixAPI(const KelvixAPI &) = delete;
    KelvixAPI &operator=(const KelvixAPI &) = delete;

    // The window's serial port and UDP socket; nothing is configured until they are used.
    void Init(QSerialPort &port);
    void Init_UDP(QUdpSocket &socket);
    QSerialPort *SerialPort() const { return m_serial; }
    QUdpSocket *UdpSocket() const { return m_udp; }

    // The serial port by its system name ("ttyUSB0") or path, set up for 115200,n,8,1; set it
    // while the port is closed.
    void setCommPort(const QString &portName);
    QString CommPort() const;

    // Reply collection time in ms (1500 for UDP, 500 for the serial port in the window).
    void setTimeout(int ms) { m_timeout = ms; }
    int Timeout() const { return m_timeout; }

    // Opens the serial port and tests for the prompt. A port that cannot be opened shows the
    // system's text in a box titled "Open COM port error!"; no prompt closes the port again and
    // shows the connect error of the language file (title "Error!"). True when the OS answered.
    bool OpenCOM();
    void CloseCOM();
    // Binds the UDP socket to the local port, aims it at `ip` (read from its box by
    // platform::parseIpAddress) and tests for the prompt. A bind failure (the local port taken)
    // shows a box titled "Connect error!"; no prompt closes the socket and shows the connect
    // error. True when the OS answered.
    bool Connect(const platform::IpAddress &ip);
    void DisConnect();
    // True while the serial port (after OpenCOM) or the socket (after Connect) is open.
    bool isLinkOpen() const;

    // Ends what the client is doing, for good (its window closes): an EEPROM service program
    // started with "runr" and not yet ended gets its "quit" (sent without waiting for a reply),
    // every wait ends at once, the serial port and the socket are closed, and nothing is sent
    // any more; OpenCOM and Connect fail without a message. The program's end stops the client
    // too.
    void Stop();
    bool isStopped() const { return m_stop.isAborted(); }
    // Ends with Stop: for waits of the client's users between its commands.
    platform::AbortToken &stopToken() { return m_stop; }

    // Sends `cmd` and a CR and returns its reply among all that arrived within the reply time;
    // "" when no reply to it came, the link is not open, or the text was refused.
    QString SendCommand(const QString &cmd);

    // Settings: the reply is read and ignored. False when nothing was sent (a refused text or a
    // link that is not open).
    bool SetDate(const QString &d);      // "date " & d, d as osDateText gives it
    bool SetTime(const QString &t);      // "time " & t, t as osTimeText gives it
    bool SetIP(const QString &v);
    bool SetMask(const QString &v);
    bool SetGateway(const QString &v);
    bool SetIP2(const QString &v);
    bool SetMask2(const QString &v);
    bool SetGateway2(const QString &v);
    bool SetDiskSize(qint16 a, qint16 b); // "disksize a b"
    bool SetReserved(qint16 n);           // "reserve n"
    bool EraseDisk();                     // "del /y"
    bool EraseDiskB();                    // "delb /y"
    bool Reset();                         // "reset"

    // Queries. A value comes only from this command's own reply when it holds the value whole;
    // nothing otherwise (a silent controller, a late reply, another command's): no default
    // stands in for a value the controller did not give. An address is the text after the "="
    // behind the echo, up to the line end (readAddressReply).
    std::optional<QString> GetIP();
    std::optional<QString> GetMask();
    std::optional<QString> GetGateway();
    std::optional<QString> GetIP2();
    std::optional<QString> GetMask2();
    std::optional<QString> GetGateway2();
    std::optional<QDate> GetDate();
    std::optional<QTime> GetTime();
    std::array<qint16, 3> GetDiskSize(); // disk A, disk B, reserved (in 64 KB); 0 each
    // "mac": the controller's MAC from its own reply; nothing unless it is six hex groups.
    std::optional<QString> GetMAC();

    // The disk list of "dir", one entry per file, in the listing's order; every entry is one to
    // show. No file (or too short a listing) gives the one entry "No file in list" (Size 0).
    // Nothing when no whole listing came (no reply of its own up to the prompt) or it cannot be
    // read (a file line whose date is not a date).
    std::optional<QList<DiskFileInfo>> GetFileList();
    // The free space of the disk(s) from "dir"; nothing when no whole listing of its own came, it
    // names no free space, or a free-space value is not a number.
    std::optional<DiskFileInfo> GetFreeSpace();
    // What the OS tells of itself, one item per line, in this order: from "ver" the prompt (always
    // first), "OS", "Hardware", "Build", "OS Type", "SRAM", "Flash Memory", "CPU" and "Serial
    // number" as far as the reply holds their lines; "Disk A", "Disk B" and "Reserved" ("<n> K"),
    // "Datetime", "COM1".."COM4", "Init* pin", "Slot number", "Reset by" ("diag" and "setcom n"),
    // "Alias", "IP", "Mask", "Gateway", "MAC", "IP2", "Mask2", "Gateway2". A value the reply lacks
    // is empty ("0.0.0.0" for the LAN 1 addresses, 1000/01/01 and 00:00:00 for the clock). Nothing when the disk sizes are not
    // digits (no command is sent after "disksize" then), or when the link closed or the client
    // stopped on the way, so no list is made of replies that never came.
    std::optional<QList<InfoItem>> GetInfo();

    // EEPROM service program (eeprom_backup.cpp). The upload of the program after "loadr"; without
    // one, RunEEP fails before "loadr".
    void setServiceUpload(ServiceUpload upload) { m_serviceUpload = std::move(upload); }
    void setEepromTimes(const EepromTimes &times) { m_eepromTimes = times; }
    // Starts the service program ("ver", "loadr" and the upload of EEP/<OS id>/romkit.exe beside
    // the program, "runr", "blocknum") and returns its block count; -1 when the OS id or the
    // program file is missing, the upload failed (nothing more is sent then) or the count cannot
    // be read. The reply time stays at the block reply time (300 ms) afterwards.
    qint16 RunEEP();
    // Starts the service program, writes every block into a new backup file at `path` (replaced
    // atomically, only when every block came whole), ends the program with "quit" and returns the
    // result text.
    QString DumpAllEEPROM(const QString &path);
    // Writes blocks fromBlock..toBlock of the backup file at `path` into the running service
    // program (the model word of the last RunEEP decides the block-7 rule), ends it with "quit"
    // on every path and returns the result text. Nothing is written unless every chosen block
    // has its 512-character line and the file holds as many blocks as the last RunEEP counted.
    // A block counts as written only by its own reply ("write <b>." and "Ok"); a failure names
    // the block and, on a line of its own, the blocks written before it.
    QString WriteEEPROM(const QString &path, qint16 fromBlock, qint16 toBlock);
    // Writes every line of the backup file at `path` into the running service program, block 0
    // upward, as the file holds it (no block-7 rule), ends it with "quit" on every path and returns
    // "Write all successfully." or "Write error on <n>" (n counted from 1) and the blocks written
    // before it. Nothing is written unless every line is a whole block and the file holds as many
    // blocks as the last RunEEP counted; a block counts as written only by its own reply.
    QString WriteAllEEPROM(const QString &path);

    // --- Block upload (block_upload.cpp) ---
    // The blocks of the running (or last) upload and the one being sent (0 = the header).
    qint16 TotalBlock() const { return m_totalBlock; }
    void setTotalBlock(qint16 n) { m_totalBlock = n; }
    qint16 CurrentBlock() const { return m_currentBlock; }
    void setCurrentBlock(qint16 n) { m_currentBlock = n; }
    void setUploadTimes(const UploadTimes &times) { m_uploadTimes = times; }
    const UploadTimes &uploadTimes() const { return m_uploadTimes; }
    // Uploads a file to disk A: "load", the blocks, then a poll for the prompt. Returns the
    // result text. A file that cannot be read, is too long or has a date the header cannot hold
    // is refused with its text before anything is sent.
    QString UpLoadFile(const QString &path);
    // The same to disk B ("loadb").
    QString UploadFileB(const QString &path);
    // Uploads an OS image ("upload") and activates it ("bios1", only after a finished upload);
    // the result text is followed by CR LF and the hint to wait.
    QString UpLoadOSImage(const QString &path);
    // The blocks of `path`, for a controller that already waits for them. Sets TotalBlock and
    // CurrentBlock; a block is sent at most three times (two resends after a NAK).
    QString UploadFileData(const QString &path);
    // Sends one 260-byte block and waits for the controller's answer.
    BlockAnswer SendCmdFileData(const QByteArray &block);
    // Asks the running upload to stop; it ends with "Upload cancel". Ignored while none runs.
    void CancelUpload();
    // Ends the running upload at once and closes the link (the controller is left in the middle
    // of a transfer): the block wait ends, nothing more is sent (no prompt poll) and the upload
    // ends with "Upload cancel". Ignored while none runs.
    void AbortUpload();
    bool isUploading() const { return m_uploadDepth > 0; }

private:
    class UploadRun;
    // The answer wait of UDP blocks, set up once per upload run rather than once per block.
    class UdpAnswerWait;
    struct UdpAnswerWaitDeleter
    {
        void operator()(UdpAnswerWait *wait) const;
    };
    BlockAnswer UploadResponse();
    // Whether the answer stood alone: every answer byte behind it within its wait, and whatever
    // is queued now (read and dropped), repeats it.
    bool isSoleAnswer(const BlockAnswer &answer);
    BlockAnswer sendBlockSerial(const QByteArray &block);
    BlockAnswer sendBlockUdp(const QByteArray &block);
    std::variant<UploadFile, QString> startUpload(const QString &path);
    QString uploadToDisk(const QString &command, const QString &path);
    QString transferBlocks(const UploadFile &file);
    void promptPoll();
    void uploadPause(int ms);

    qint16 m_totalBlock = 0;
    qint16 m_currentBlock = 0;
    UploadTimes m_uploadTimes;
    UploadCancel m_uploadCancel;
    int m_uploadDepth = 0;
    std::unique_ptr<UdpAnswerWait, UdpAnswerWaitDeleter> m_udpAnswerWait;   // only while a run lasts

private:
    QString DataArr();
    bool sendSetting(const QString &command);
    bool promptTest();
    bool promptAfterOpen(const QString &title);
    void showNoPrompt();
    int remainingMs() const;
    QString sendSerial(const QByteArray &request);
    QString sendUdp(const QByteArray &request);
    bool isFromController(const QHostAddress &sender, quint16 port) const;
    struct ServiceStart
    {
        qint16 blockCount = -1;
        bool running = false;   // "runr" was sent: the program must be ended with "quit"
    };
    ServiceStart startServiceProgram();
    QString endServiceProgram(const QString &result);

    CoreContext &m_core;
    platform::AbortToken m_stop;   // aborted by Stop and by the program's end
    quint16 m_localPort;
    QHostAddress m_localAddress;
    quint16 m_remotePort;
    QSerialPort *m_serial = nullptr;
    QUdpSocket *m_udp = nullptr;
    QString m_linkMode;     // "COM" after OpenCOM, "UDP" after Connect, "" before either
    QHostAddress m_remoteHost;
    int m_timeout = 0;
    QElapsedTimer m_sendTick; // started at the last send
    QString m_linkFailure;    // the port's or socket's own text of a failure during a command
    QString m_modelWord;      // from the last "ver" of RunEEP; decides the block-7 rule
    qint16 m_serviceBlockCount = -1;   // the block count of the last service start, -1 unknown
    bool m_serviceRunning = false;     // "runr" sent and no "quit" since
    void sendQuitNow();
    ServiceUpload m_serviceUpload;
    EepromTimes m_eepromTimes;
};

} // namespace rigwell::maintenance
