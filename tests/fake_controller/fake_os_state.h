#pragma once

#include "fake_controller/fake_os_eeprom.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <optional>

namespace rigwell::fake {

// One file on a disk of the fake controller OS.
struct FakeOsFile
{
    QString name;        // up to 12 characters
    qint32 size = 0;     // up to 9999999 bytes (the listing's size field)
    QDateTime date;
    int disk = 0;        // 0 disk A, 1 disk B
};

// The controller OS (Kelvix) of a controller in initial mode, as its command line answers. A
// command is one line ended by CR; the reply echoes it, then CR LF, the body lines each ended by
// CR LF, and the prompt "A:\>". The date and time stand still until set, unless a clock drives
// them. "ip <new> /<tail>" is
// taken only when <tail> ends the MAC (any letter case); otherwise it gets no answer at all.
class FakeOsState : public QObject
{
    Q_OBJECT
public:
    // What one command line gets: the reply in parts (one datagram or one write each).
    struct Answer
    {
        QList<QByteArray> parts;
        bool restart = false;   // "reset": the OS starts again on its (new) LAN 1 address
        QByteArray upload;      // "load", "loadb", "upload", "loadr": blocks follow (fake_os_upload.h)
    };

    FakeOsState();

    Answer answer(const QByteArray &line);

    // Every command received, without its CR, in order.
    QList<QByteArray> commands;
    // A command answered by these parts instead of its normal reply, as long as it stays here.
    QHash<QByteArray, QList<QByteArray>> scripted;
    // Fault injection: the next n answers to a command line are lost (the line is taken and acted
    // on, its reply never goes out); later ones are answered as usual.
    QHash<QByteArray, int> lostAnswers;
    // Fault injection on the timing of a reply (command and EEPROM block lines alike). A late
    // reply is held past its command's reply time and goes out just before the reply to the next
    // command line; a repeated one goes out at once and its copy again just before that reply,
    // where nothing but its echo tells it from the reply the client waits for.
    // A copy that comes after the next reply instead ("repeatedAfterNext") lands inside the next
    // command's reply time, behind its reply.
    struct ReplyTiming
    {
        bool late = false;
        bool repeated = false;
        bool repeatedAfterNext = false;
    };
    // Asked for every command line; no function, or the default, answers at once and once.
    std::function<ReplyTiming(const QByteArray &line)> replyTiming;

    QString ip = QStringLiteral("127.0.0.1");
    QString mask = QStringLiteral("255.0.0.0");
    QString gateway = QStringLiteral("127.0.0.254");
    QString ip2 = QStringLiteral("192.168.255.1");
    QString mask2 = QStringLiteral("255.255.0.0");
    QString gateway2 = QStringLiteral("0.0.0.0");
    QString alias = QStringLiteral("Q3500-1");
    QString mac = QStringLiteral("00:0D:E0:12:34:56");
    QDate date{2026, 8, 28};
    QTime time{13, 5, 9};
    // When set, the controller's clock runs with this time source (milliseconds since the epoch,
    // the test's PC clock): it counts elapsed time only, as a clock without zones or daylight
    // saving does. "time <t>" starts the clock at t's whole second.
    std::function<qint64()> clockMs;
    // The date and time the clock shows now (to the millisecond).
    QDateTime clockNow();
    // Disk sizes and the reserved area, in 64 KB; a disk B of 0 lists one disk only.
    int diskA = 6;
    int diskB = 0;
    int reserved = 1;
    QList<FakeOsFile> files;
    // The model word of the "ver" banner ("... for <model> Ver ...").
    QString model = QStringLiteral("Q3500");
    // What "ver", "diag" and "setcom <n>" tell besides.
    QString serialNumber = QStringLiteral("KX3500-00042");
    QString initPin = QStringLiteral("OFF");
    int slotCount = 8;
    QString resetBy = QStringLiteral("Power on");
    QStringList comSettings{QStringLiteral("115200,N,8,1"), QStringLiteral("9600,N,8,1"),
                            QStringLiteral("19200,E,8,1"), QStringLiteral("38400,O,7,2")};
    // The EEPROM service program, started by "runr".
    FakeOsEeprom eeprom;

    static QByteArray prompt() { return QByteArrayLiteral("A:\\>"); }
    // One line of "dir" (without its line end): 68 characters.
    static QByteArray fileLine(int number, const FakeOsFile &file);
    qint32 freeSpace(int disk) const;

signals:
    void commandReceived(const QByteArray &line);

private:
    std::optional<qint64> m_clockAt;   // clockMs when date and time were last brought forward
    QList<QByteArray> body(const QByteArray &command, const QByteArray &argument, bool &restart);
    QList<QByteArray> listing() const;
};

} // namespace rigwell::fake
