/*
 * Emulates the controller's command mailbox. When a block is written at holding register 1000,
 * executeMailbox checks the two guard words, finds the command code in a fixed table, checks the
 * data words against the row's argument kind and runs the row's function on a copy of the slot and
 * on the console state. If the slot copy changed, the slot list is replaced through setSlots so
 * the layout follows; then the answer, a test override from m_answers or else the command's own
 * words, is written zero-padded into the answer registers. Each block is logged, run or not. The
 * constructor installs the mailbox as the controller's executor, and the destructor removes it if
 * it is still the one installed.
 */
#include "fake_controller/fake_mailbox.h"

#include <algorithm>

namespace rigwell::fake {

namespace {

// Answered for a guarded block whose command is unknown or whose data words do not fit its row.
constexpr quint8 kRefused = 3; // illegal data value
// Channel bound for range codes and AI offsets; the counter commands use kCounterChannels.
constexpr int kRangeChannels = 20;
constexpr int kCounterChannels = 8;
// A date answer is 11 words, one Latin-1 character per word.
constexpr int kDateWords = 11;

struct NamedId
{
    const char *model;
    quint16 id;
};

// Modules of the 34 series whose name is not "340" and two digits of the id.
const NamedId kNamed34[] = {
    {"34017Z", 171},    {"34017Z-SE", 172}, {"34017RC", 173}, {"34017D", 174},
    {"34017D-SE", 175}, {"34017-A5", 176},  {"34018Z", 181},  {"34018P", 182},
    {"34019Z", 191},    {"34028C", 200},    {"34028U", 201},  {"34028V", 202},
    {"34028V-20", 203}, {"34024C", 204},    {"34024U", 205},  {"34026P", 206},
    {"34H17", 207},
};
constexpr quint16 kSeries34 = 34;
constexpr quint16 kSeries35 = 35;

// What a command reads and writes. `data` is the words after the code, already checked against
// the row; `slot` is a copy of the slot's settings that the command may change.
struct Run
{
    FakeConsoleState &console;
    const QList<quint16> &data;
    FakeSlot &slot;
    QList<quint16> answer;

    // Meaningful only for Slot and SlotChannel rows, where argumentsFit has already bounded word 0
    // below kMaxSlots and word 1 below the row's channel count; consoleSlot indexes by s().
    int s() const { return data.at(0); }
    int ch() const { return data.at(1); }
    FakeConsoleSlot &consoleSlot() { return console.consoleSlots[size_t(s())]; }
};

// Each kind selects the check argumentsFit makes on the data words.
enum class Args { None, Slot, SlotChannel, Port, Flag };

struct CommandRow
{
    quint16 code;
    // The exact number of words after the command code; fewer or more are refused.
    int dataWords;
    Args args;
    int channels; // bound of the channel word for SlotChannel
    void (*run)(Run &);
};

QList<quint16> moduleAnswer(const FakeSlot &slot, const QString &model)
{
    // An empty slot and an unrecognised model both answer kEmptySlot followed by 0.
    if (!slot.present())
        return {FakeMailbox::kEmptySlot, 0};
    const auto code = fakeModuleIdCode(model);
    if (!code)
        return {FakeMailbox::kEmptySlot, 0};
    return {code->id, code->series};
}

QList<quint16> dateAnswer(const QString &date)
{
    // Shorter text is zero-padded and longer text cut at 11 characters: "ab" gives 97, 98 and nine
    // zeros.
    QList<quint16> words(kDateWords, 0);
    const QByteArray bytes = date.toLatin1();
    for (int i = 0; i < kDateWords && i < bytes.size(); ++i)
        words[i] = quint8(bytes[i]);
    return words;
}

void readCounterChannel(Run &r)
{
    const FakeConsoleSlot &cs = r.consoleSlot();
    const auto ch = size_t(r.ch());
    // Same order as the data words 2..6 that setCounterChannel takes.
    r.answer = {quint16(r.slot.channelMode[ch]), quint16(cs.counterXor[ch]), quint16(cs.lpfStatus[ch]),
                quint16(cs.lpfUs[ch]), quint16(cs.freqMode[ch])};
}

void setCounterChannel(Run &r)
{
    FakeConsoleSlot &cs = r.consoleSlot();
    const auto ch = size_t(r.ch());
    // The channel mode goes into the slot copy, so changing it relays the areas out; the other
    // settings live in console state.
    r.slot.channelMode[ch] = qint16(r.data.at(2));
    cs.counterXor[ch] = qint16(r.data.at(3));
    cs.lpfStatus[ch] = qint16(r.data.at(4));
    cs.lpfUs[ch] = r.data.at(5);
    cs.freqMode[ch] = qint16(r.data.at(6));
}

// A freshly plugged module's counter settings.
void restoreCounterChannels(Run &r)
{
    FakeConsoleSlot &cs = r.consoleSlot();
    // Default-constructed values stand for a fresh module; only the counter fields are copied and
    // other settings are kept.
    const FakeSlot fresh;
    const FakeConsoleSlot freshConsole;
    r.slot.channelMode = fresh.channelMode;
    cs.counterXor = freshConsole.counterXor;
    cs.lpfStatus = freshConsole.lpfStatus;
    cs.lpfUs = freshConsole.lpfUs;
    cs.freqMode = freshConsole.freqMode;
}

// Looked up by code; the read, set and restore triples 22..24, 25..27 and 36..38 share handlers.
// Rows that only write leave the answer empty, so the answer registers are zeroed unless a test
// answer is set.
const CommandRow kCommands[] = {
    {1, 0, Args::None, 0, [](Run &r) { r.answer = {quint16(r.console.reportedSlotCount())}; }},
    {2, 1, Args::Slot, 0, [](Run &r) { r.answer = moduleAnswer(r.slot, r.slot.model); }},
    {3, 1, Args::Slot, 0,
     [](Run &r) {
         // With realModel set, command 3 can report a different module from command 2.
         const QString &real = r.consoleSlot().realModel;
         r.answer = moduleAnswer(r.slot, real.isEmpty() ? r.slot.model : real);
     }},
    {6, 2, Args::SlotChannel, kRangeChannels,
     [](Run &r) { r.answer = {quint16(r.consoleSlot().rangeCodes[size_t(r.ch())])}; }},
    {7, 3, Args::SlotChannel, kRangeChannels,
     [](Run &r) { r.consoleSlot().rangeCodes[size_t(r.ch())] = qint16(r.data.at(2)); }},
    {12, 0, Args::None, 0,
     [](Run &r) { r.answer = {quint16(r.console.controller().versions().modbusLib)}; }},
    {13, 0, Args::None, 0, [](Run &r) { r.answer = dateAnswer(r.console.modbusLibDate); }},
    {14, 0, Args::None, 0,
     [](Run &r) { r.answer = {quint16(r.console.controller().versions().ioLib)}; }},
    {15, 0, Args::None, 0, [](Run &r) { r.answer = dateAnswer(r.console.ioLibDate); }},
    {16, 33, Args::Slot, 0,
     [](Run &r) {
         // Word 0 is the slot, words 1..32 the enable flags, 33 words in all.
         for (int i = 0; i < 32; ++i)
             r.slot.diCounterEnable[size_t(i)] = r.data.at(1 + i) != 0;
     }},
    {17, 1, Args::Slot, 0,
     [](Run &r) {
         // One word per flag, as many as diCounterEnable holds.
         for (bool on : r.slot.diCounterEnable)
             r.answer.append(on ? 1 : 0);
     }},
    {18, 0, Args::None, 0, [](Run &r) { r.answer = {0, quint16(r.console.freezeIoConfig ? 1 : 0)}; }},
    {19, 1, Args::Flag, 0, [](Run &r) { r.console.freezeIoConfig = r.data.at(0) != 0; }},
    {20, 3, Args::SlotChannel, kRangeChannels,
     [](Run &r) { r.consoleSlot().aiOffsets[size_t(r.ch())] = qint16(r.data.at(2)); }},
    {21, 1, Args::Slot, 0,
     [](Run &r) {
         for (int offset : r.consoleSlot().aiOffsets)
             r.answer.append(quint16(offset));
     }},
    {22, 2, Args::SlotChannel, kCounterChannels, readCounterChannel},
    {25, 2, Args::SlotChannel, kCounterChannels, readCounterChannel},
    {36, 2, Args::SlotChannel, kCounterChannels, readCounterChannel},
    {23, 7, Args::SlotChannel, kCounterChannels, setCounterChannel},
    {26, 7, Args::SlotChannel, kCounterChannels, setCounterChannel},
    {37, 7, Args::SlotChannel, kCounterChannels, setCounterChannel},
    {24, 1, Args::Slot, 0, restoreCounterChannels},
    {27, 1, Args::Slot, 0, restoreCounterChannels},
    {38, 1, Args::Slot, 0, restoreCounterChannels},
    {28, 1, Args::Slot, 0, [](Run &r) { r.answer = {r.slot.dioMask}; }},
    {29, 2, Args::Slot, 0, [](Run &r) { r.slot.dioMask = r.data.at(1); }},
    {30, 1, Args::Slot, 0,
     [](Run &r) {
         for (int mode : r.consoleSlot().axisMode)
             r.answer.append(quint16(mode));
     }},
    {31, 4, Args::Slot, 0,
     [](Run &r) {
         // Words 1..3 give the three axis modes.
         for (int a = 0; a < 3; ++a)
             r.consoleSlot().axisMode[size_t(a)] = qint16(r.data.at(1 + a));
     }},
    {32, 1, Args::Slot, 0,
     [](Run &r) {
         for (bool on : r.slot.axisEnable)
             r.answer.append(on ? 1 : 0);
     }},
    {33, 4, Args::Slot, 0,
     [](Run &r) {
         for (int a = 0; a < 3; ++a)
             r.slot.axisEnable[size_t(a)] = r.data.at(1 + a) != 0;
     }},
    // The baud rate travels low word first; the write has the time-out before the mode, the
    // answer the mode before the time-out.
    {34, 8, Args::Port, 0,
     [](Run &r) {
         // Indexed by the port number itself, which argumentsFit has checked to lie in
         // 1..comPortCount.
         FakeComPort &port = r.console.comPorts[size_t(r.data.at(0))];
         // Words 0xC200 then 0x0001 give 0x1C200, that is 115200.
         port.baudRate = quint32(r.data.at(1)) | (quint32(r.data.at(2)) << 16);
         port.dataBits = quint8(r.data.at(3));
         port.parity = quint8(r.data.at(4));
         port.stopBits = quint8(r.data.at(5));
         port.timeout = r.data.at(6);
         port.mode = quint8(r.data.at(7));
     }},
    {35, 1, Args::Port, 0,
     [](Run &r) {
         const FakeComPort &port = r.console.comPorts[size_t(r.data.at(0))];
         // The baud rate goes back low word first, as it came in.
         r.answer = {quint16(port.baudRate & 0xFFFF), quint16(port.baudRate >> 16), port.dataBits,
                     port.parity, port.stopBits, port.mode, port.timeout};
     }},
};

const CommandRow *findCommand(quint16 code)
{
    // Linear search; the first row with the code wins.
    for (const CommandRow &row : kCommands) {
        if (row.code == code)
            return &row;
    }
    return nullptr;
}

bool argumentsFit(const CommandRow &row, const QList<quint16> &data, const FakeConsoleState &console)
{
    if (data.size() != row.dataWords)
        return false;
    switch (row.args) {
    case Args::None:
        return true;
    case Args::Flag:
        // A flag must be 0 or 1.
        return data.at(0) <= 1;
    case Args::Slot:
        return data.at(0) < FakeControllerState::kMaxSlots;
    case Args::SlotChannel:
        return data.at(0) < FakeControllerState::kMaxSlots && data.at(1) < row.channels;
    case Args::Port:
        // Port numbers start at 1; for command 34, words 3..5 and 7 must fit a byte, while the
        // baud words and time-out may take any 16-bit value.
        if (data.at(0) < 1 || data.at(0) > console.comPortCount)
            return false;
        // The settings bytes of command 34 must fit their fields.
        return row.dataWords == 1
               || (std::all_of(data.begin() + 3, data.begin() + 6, [](quint16 v) { return v <= 0xFF; })
                   && data.at(7) <= 0xFF);
    }
    // Reached only for an Args value the switch does not list; such a row is refused.
    return false;
}

} // namespace

std::optional<FakeModuleId> fakeModuleIdCode(const QString &model)
{
    for (const NamedId &named : kNamed34) {
        // The named table is tried first, so these models get their listed ids and not the generic
        // rules below.
        if (model == QLatin1String(named.model))
            return FakeModuleId{named.id, kSeries34};
    }
    if (model == QLatin1String("3514-SE"))
        return FakeModuleId{141, kSeries35};
    if (model == QLatin1String("3517-SE"))
        return FakeModuleId{177, kSeries35};
    bool ok = false;
    // "340" and two digits: the id is the two digits.
    if (model.size() == 5 && model.startsWith(QLatin1String("340"))) {
        const uint id = model.mid(3).toUInt(&ok);
        if (ok && model.at(3).isDigit() && model.at(4).isDigit())
            return FakeModuleId{quint16(id), kSeries34};
    }
    // "35" and the id's decimal text.
    if (model.startsWith(QLatin1String("35")) && model.size() > 2) {
        const uint id = model.mid(2).toUInt(&ok);
        // Printing the id back must rebuild the name, which rejects leading zeros: "35123" gives
        // id 123 in series 35, but "3507" fails because it prints as "357".
        if (ok && id < 0x8000 && QStringLiteral("35%1").arg(id) == model)
            return FakeModuleId{quint16(id), kSeries35};
    }
    return std::nullopt;
}

FakeMailbox::FakeMailbox(FakeConsoleState &console, QObject *parent)
    : QObject(parent)
    , m_console(console)
{
    // Lets commandLogged carry the entry across queued connections.
    qRegisterMetaType<MailboxLogEntry>();
    m_console.controller().setMailboxExecutor(this);
}

FakeMailbox::~FakeMailbox()
{
    // Cleared only if still installed, so a mailbox created later is not uninstalled.
    if (m_console.controller().mailboxExecutor() == this)
        m_console.controller().setMailboxExecutor(nullptr);
}

QList<quint16> FakeMailbox::executedCommands() const
{
    // Codes in log order, executed blocks only; unguarded or refused ones are skipped, and the log
    // keeps at most kLogLimit entries.
    QList<quint16> codes;
    for (const MailboxLogEntry &entry : m_log) {
        if (entry.executed)
            codes.append(entry.command);
    }
    return codes;
}

void FakeMailbox::setAnswer(quint16 command, const QList<quint16> &words, int firstData)
{
    // Keyed by command and first data word, -1 matching any; the words are cut to the size of the
    // answer area.
    m_answers.insert({command, firstData}, words.mid(0, kAnswerEnd - kAnswerFirst));
}

void FakeMailbox::append(const MailboxLogEntry &entry)
{
    // When full, the oldest entry is dropped first, as in the request log.
    if (m_log.size() >= kLogLimit)
        m_log.removeFirst();
    m_log.append(entry);
    emit commandLogged(entry);
}

quint8 FakeMailbox::executeMailbox(LinkKind link, quint8 unit, const QList<quint16> &block)
{
    MailboxLogEntry entry;
    entry.link = link;
    entry.unit = unit;
    // Both guard words are needed, at positions 0 and 1.
    entry.guarded = block.size() >= 2 && block.at(0) == kGuardWord0 && block.at(1) == kGuardWord1;
    // A block shorter than three words gives command 0.
    entry.command = block.value(2);
    entry.data = block.mid(std::min<qsizetype>(3, block.size()));
    // An unguarded block is acknowledged with 0, so the write succeeds as plain storage.
    if (!entry.guarded) {
        append(entry); // stored as plain registers, nothing runs
        return 0;
    }
    // A guarded block with no command word is refused.
    const CommandRow *row = block.size() >= 3 ? findCommand(entry.command) : nullptr;
    if (!row || !argumentsFit(*row, entry.data, m_console)) {
        entry.exception = kRefused;
        append(entry);
        return entry.exception;
    }

    FakeControllerState &controller = m_console.controller();
    // Only slot rows touch the slot; other rows get a default slot that is never stored.
    const bool slotCommand = row->args == Args::Slot || row->args == Args::SlotChannel;
    const int slotIndex = slotCommand ? entry.data.at(0) : -1;
    // The slot word is below kMaxSlots but may exceed the padded count, e.g. slot 5 on a 4-slot
    // controller; the command then runs on a default slot and its changes are not kept.
    const bool listed = slotIndex >= 0 && slotIndex < controller.slotCount();
    FakeSlot slot = listed ? controller.slotList()[size_t(slotIndex)] : FakeSlot{};
    Run run{m_console, entry.data, slot, {}};
    row->run(run);
    // A changed module setting changes the module's points: lay the areas out again.
    if (listed && !(slot == controller.slotList()[size_t(slotIndex)])) {
        std::vector<FakeSlot> slotList = controller.slotList();
        slotList[size_t(slotIndex)] = slot;
        // setSlots also clears the I/O areas below 316 and rewrites the on-line bits; this happens
        // before the answer is written.
        controller.setSlots(slotList);
    }

    // Tries an answer for this exact first data word, then one for any; a command with no data
    // looks up -1 directly.
    auto answer = m_answers.constFind({entry.command, entry.data.isEmpty() ? -1 : entry.data.at(0)});
    if (answer == m_answers.cend())
        answer = m_answers.constFind({entry.command, -1});
    const QList<quint16> &words = answer != m_answers.cend() ? *answer : run.answer;
    // Every answer register is written each time, so a short answer such as {4} leaves 4 followed
    // by zeros and nothing stale.
    for (int i = 0; i < kAnswerEnd - kAnswerFirst; ++i)
        controller.setHoldingRegister(kAnswerFirst + i, i < words.size() ? words.at(i) : 0);

    // Only a block that reached its command's function is marked executed.
    entry.executed = true;
    append(entry);
    return 0;
}

} // namespace rigwell::fake
