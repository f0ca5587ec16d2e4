#pragma once

#include "fake_controller/fake_console_state.h"
#include "fake_controller/fake_controller_state.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>

#include <optional>

namespace rigwell::fake {

// One block written to the command mailbox, as the controller saw it.
struct MailboxLogEntry
{
    LinkKind link = LinkKind::SerialRtu;
    quint8 unit = 0;
    bool guarded = false;      // began with the two guard words
    bool executed = false;     // the command ran (false: no guard words, or refused)
    quint16 command = 0;       // word 2; 0 when the block is shorter
    QList<quint16> data;       // words 3 on, in order
    quint8 exception = 0;      // exception answered to the write; 0 when acknowledged
};

// The pair commands 2 and 3 answer for a module.
struct FakeModuleId
{
    quint16 id = 0;
    quint16 series = 0;
};

// The id and series code of a model name; nullopt for a name that no pair gives.
std::optional<FakeModuleId> fakeModuleIdCode(const QString &model);

// The serial controller's command mailbox. A write of multiple registers that starts at holding
// register 1000 with the guard words is a command: it runs before the write is acknowledged and
// leaves its answer at 1100 on (the rest of 1100..1199 cleared). A block without the guard words
// is only stored. A command with an unknown code, the wrong number of words or a slot, channel or
// port out of range is refused with exception 3 and changes nothing but the stored block.
//
// Commands (data words after the code; answer words at 1100):
//    1 -               -> slot count (1, 4 or 8)
//    2 slot            -> module id, series code (kEmptySlot for an empty slot)
//    3 slot            -> the same for the module the controller detects (realModel)
//    6 slot ch         -> range code (0xFFFF for a code of -1)
//    7 slot ch code       set the range code
//   12, 14 -           -> Modbus / I/O library version number
//   13, 15 -           -> Modbus / I/O library date, 11 words of one character (0 after the text)
//   16 slot e0..e31       set the DI counter enables (non-zero on); the areas are laid out anew
//   17 slot            -> 32 DI counter enables
//   18 -               -> 0, freeze flag
//   19 flag               set the freeze flag (0 or 1)
//   20 slot ch offset     set an AI offset (signed)
//   21 slot            -> 20 AI offsets
//   22, 25, 36 slot ch -> mode, XOR, low-pass status, low-pass time (us), frequency mode
//   23, 26, 37 slot ch mode xor lpf us freq   set one channel (modes re-lay the areas out)
//   24, 27, 38 slot       factory settings of the eight channels (all 0)
//   28 slot            -> DI mask of the 3550 split
//   29 slot mask          set the split (areas laid out anew)
//   30 slot            -> axis modes X, Y, Z;     31 slot m0 m1 m2   sets them
//   32 slot            -> axis enables X, Y, Z;   33 slot e0 e1 e2   sets them (areas laid out anew)
//   34 port baudLow baudHigh dataBits parity stopBits timeout mode   set a COM port
//   35 port            -> baudLow, baudHigh, dataBits, parity, stopBits, mode, timeout
// Slots are 0..7 (a slot beyond the list reads as empty and keeps no module settings), channels
// 0..19 for range codes and offsets and 0..7 for the counter channels, ports 1..comPortCount.
// Every unit id of the controller sees the same mailbox.
class FakeMailbox : public QObject, public FakeMailboxExecutor
{
    Q_OBJECT
public:
    static constexpr quint16 kGuardWord0 = 0x5257;
    static constexpr quint16 kGuardWord1 = 0x4D42;
    static constexpr int kAnswerFirst = 1100;
    static constexpr int kAnswerEnd = 1200;
    static constexpr quint16 kEmptySlot = 0xFFFF; // module id of an empty slot (negative as signed)
    static constexpr int kLogLimit = 100000;

    // Installs itself as the mailbox of the console state's controller; the destructor removes it.
    explicit FakeMailbox(FakeConsoleState &console, QObject *parent = nullptr);
    ~FakeMailbox() override;

    // Log of every block written to 1000 by write-multiple-registers, oldest first.
    const QList<MailboxLogEntry> &log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // The commands that ran, in order (a shorthand over the log).
    QList<quint16> executedCommands() const;

    // The answer words of later runs of `command` in place of the computed ones; `firstData` -1
    // for every run, else only for runs whose first data word (slot or port) has that value.
    // A set command still changes the state.
    void setAnswer(quint16 command, const QList<quint16> &words, int firstData = -1);
    void clearAnswers() { m_answers.clear(); }

    quint8 executeMailbox(LinkKind link, quint8 unit, const QList<quint16> &block) override;

signals:
    void commandLogged(const rigwell::fake::MailboxLogEntry &entry);

private:
    void append(const MailboxLogEntry &entry);

    FakeConsoleState &m_console;
    QList<MailboxLogEntry> m_log;
    QHash<QPair<int, int>, QList<quint16>> m_answers;
};

} // namespace rigwell::fake

Q_DECLARE_METATYPE(rigwell::fake::MailboxLogEntry)
