/*
 * Implements the OS command interpreter's answers and the simulated controller data behind them:
 * network settings, clock, disks and files, COM settings and the EEPROM program. answer records
 * and signals each line. It then takes the first match among scripted replies, the running EEPROM
 * program, upload commands, the MAC-filtered ip command, and finally body's built-in commands,
 * which it wraps in echo and prompt. The clock advances by the clockMs readings between calls, and
 * lostAnswers can swallow a set number of replies to a given line.
 */
#include "fake_controller/fake_os_state.h"

#include <QLocale>
#include <QTimeZone>

namespace rigwell::fake {

namespace {

QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

// "mm/dd/yyyy" as the OS takes it.
QDate dateArgument(const QByteArray &text)
{
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("MM/dd/yyyy"));
}

QTime timeArgument(const QByteArray &text)
{
    return QTime::fromString(QString::fromLatin1(text), QStringLiteral("HH:mm:ss"));
}

} // namespace

FakeOsState::FakeOsState() = default;

QDateTime FakeOsState::clockNow()
{
    // Without a clockMs hook, the stored date and time stand still.
    if (clockMs) {
        const qint64 now = clockMs();
        // The first reading only sets the reference; later readings move the shown time by the
        // elapsed milliseconds, so 1500 ms after 23:59:59 gives 00:00:00.500 of the next day.
        if (m_clockAt) {
            const QDateTime shown = QDateTime(date, time, QTimeZone::utc()).addMSecs(now - *m_clockAt);
            date = shown.date();
            time = shown.time();
        }
        m_clockAt = now;
    }
    return QDateTime(date, time, QTimeZone::utc());
}

QByteArray FakeOsState::fileLine(int number, const FakeOsFile &file)
{
    // "nnn)" name(12) date(19) size(7) " bytes" and blanks: 4 + 12 + 19 + 7 + 26 = 68.
    QByteArray line = QByteArray::number(number).rightJustified(3, ' ') + ')';
    // Truncating cuts longer names to 12 characters, so the columns stay fixed.
    line += latin1(file.name).leftJustified(12, ' ', true);
    line += latin1(file.date.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    // Sizes of more than 7 digits are cut, so every line stays 68 characters long.
    line += QByteArray::number(file.size).rightJustified(7, ' ', true);
    line += QByteArray(" bytes").leftJustified(26, ' ');
    return line;
}

qint32 FakeOsState::freeSpace(int disk) const
{
    // Disk sizes are in 64 KB units: disk A at 2 with one 1000-byte file gives 131072 - 1000 =
    // 130072.
    qint64 free = qint64(disk == 0 ? diskA : diskB) * 64 * 1024;
    for (const FakeOsFile &file : files) {
        if (file.disk == disk)
            free -= file.size;
    }
    // The result is clamped at 0 when the files exceed the disk.
    return qint32(qMax<qint64>(free, 0));
}

QList<QByteArray> FakeOsState::listing() const
{
    QList<QByteArray> lines;
    // With disk B sized 0, only disk A is listed, and without a "Disk A:" heading.
    const bool twoDisks = diskB > 0;
    for (int disk = 0; disk < (twoDisks ? 2 : 1); ++disk) {
        if (twoDisks)
            lines << (disk == 0 ? QByteArrayLiteral("Disk A:") : QByteArrayLiteral("Disk B:"));
        int count = 0;
        for (const FakeOsFile &file : files) {
            if (file.disk == disk)
                lines << fileLine(++count, file);
        }
        lines << QByteArray::number(count).rightJustified(5, ' ') + " file(s)";
        lines << "Free space=" + QByteArray::number(freeSpace(disk)) + " bytes";
    }
    return lines;
}

QList<QByteArray> FakeOsState::body(const QByteArray &command, const QByteArray &argument,
                                    bool &restart)
{
    struct Address
    {
        const char *name;
        const char *label;
        QString *value;
    };
    const Address addresses[] = {
        {"ip", "IP", &ip},           {"mask", "Mask", &mask},    {"gateway", "Gateway", &gateway},
        {"ip2", "IP2", &ip2},        {"mask2", "Mask2", &mask2}, {"gateway2", "Gateway2", &gateway2},
    };
    // The six address commands share one path: with an argument the value is set first, so the
    // reply shows the new value. The command word must match exactly, so "ip" does not match
    // "ip2".
    for (const Address &a : addresses) {
        if (command != a.name)
            continue;
        if (!argument.isEmpty())
            *a.value = QString::fromLatin1(argument);
        return {QByteArray(a.label) + '=' + latin1(*a.value)};
    }

    if (command.isEmpty())
        return {};
    if (command == "ver")
        return {"", "Kelvix 2.1.4 NOR_VEL for " + latin1(model) + " Ver 1.08 build 0828", "OS id=3500",
                "[CPU=AM186ES] 40 MHz", "SRAM:512K", "Flash Memory:2048K",
                "Serial number=" + latin1(serialNumber)};
    if (command == "diag")
        return {"Init* pin is " + latin1(initPin) + " (initial mode when ON)",
                "Slot number=" + QByteArray::number(slotCount), "Last reset by [" + latin1(resetBy) + "]"};
    if (command == "setcom") {
        bool ok = false;
        const int port = argument.toInt(&ok);
        // COM ports count from 1 into comSettings, so "setcom 2" reads entry 1. Port 0, text, or a
        // number past the end of the list gets the error.
        if (!ok || port < 1 || port > comSettings.size())
            return {"Invalid COM port"};
        return {"COM" + QByteArray::number(port) + " is: " + latin1(comSettings.at(port - 1))};
    }
    if (command == "dir")
        return listing();
    if (command == "date") {
        // The clock is brought up to now before it is set or shown, so a newly set date keeps
        // running from this moment.
        clockNow();
        if (!argument.isEmpty()) {
            const QDate set = dateArgument(argument);
            if (!set.isValid())
                return {"Invalid date"};
            date = set;
        }
        return {"Current date is " + latin1(date.toString(QStringLiteral("yyyy/MM/dd"))) + " ("
                + latin1(QLocale::c().dayName(date.dayOfWeek(), QLocale::ShortFormat)) + ')'};
    }
    if (command == "time") {
        clockNow();
        if (!argument.isEmpty()) {
            const QTime set = timeArgument(argument);
            if (!set.isValid())
                return {"Invalid time"};
            time = set;
        }
        return {"Current time is " + latin1(time.toString(QStringLiteral("HH:mm:ss")))};
    }
    if (command == "alias")
        return {"Alias=" + latin1(alias)};
    if (command == "mac")
        return {"MAC=" + latin1(mac)};
    if (command == "disksize") {
        if (!argument.isEmpty()) {
            const QList<QByteArray> sizes = argument.split(' ');
            bool okA = false;
            bool okB = false;
            const int a = sizes.value(0).toInt(&okA);
            const int b = sizes.value(1).toInt(&okB);
            // Exactly two numbers, each 0 to 9, are required: "3 1" sets A=3 and B=1, while "3"
            // alone or "10 0" is refused.
            if (sizes.size() != 2 || !okA || !okB || a < 0 || b < 0 || a > 9 || b > 9)
                return {"Invalid disk size"};
            diskA = a;
            diskB = b;
        }
        return {"Disk A=" + QByteArray::number(diskA) + ", Disk B=" + QByteArray::number(diskB)
                + ", Reserve= " + QByteArray::number(reserved) + " (x64 KB)"};
    }
    if (command == "reserve") {
        bool ok = false;
        const int n = argument.toInt(&ok);
        if (!ok || n < 0 || n > 9)
            return {"Invalid reserve size"};
        reserved = n;
        return {"Reserve=" + QByteArray::number(reserved)};
    }
    // Only "/y" deletes; a bare "del" falls through to the unknown-command reply.
    if ((command == "del" || command == "delb") && argument == "/y") {
        const int disk = command == "del" ? 0 : 1;
        files.removeIf([disk](const FakeOsFile &file) { return file.disk == disk; });
        return {"All files deleted"};
    }
    if (command == "reset") {
        // restart is an out-parameter; the server rebinds after it has sent this reply.
        restart = true;
        return {"System restarting..."};
    }
    return {"Bad command or file name"};
}

FakeOsState::Answer FakeOsState::answer(const QByteArray &line)
{
    // Every line is recorded and signalled before it is answered, including lines with scripted or
    // lost answers.
    commands << line;
    emit commandReceived(line);
    Answer result;
    // Scripted replies win over everything else and are sent as given, with no echo or prompt
    // added.
    if (const auto it = scripted.constFind(line); it != scripted.constEnd()) {
        result.parts = it.value();
        return result;
    }
    // While the EEPROM program runs, it takes every line, even commands this interpreter knows.
    if (eeprom.takes(line)) {
        result.parts << eeprom.answer(line);
        return result;
    }
    const qsizetype blank = line.indexOf(' ');
    const QByteArray command = blank < 0 ? line : line.left(blank);
    QByteArray argument = blank < 0 ? QByteArray() : line.mid(blank + 1);
    // These match the whole line only, so an upload command followed by an argument is not treated
    // as one.
    if (line == "load" || line == "loadb" || line == "upload" || line == "loadr") {
        // No prompt: the OS now waits for the blocks.
        result.upload = line;
        result.parts << line + "\r\nWaiting for blocks\r\n";
        return result;
    }
    // "ip <new> /<tail>": only the controller whose MAC ends with the tail takes it; the others
    // stay silent (it reaches every controller by broadcast).
    if (command == "ip" && argument.contains(" /")) {
        const qsizetype filter = argument.indexOf(" /");
        const QByteArray tail = argument.mid(filter + 2);
        if (tail.isEmpty() || !latin1(mac).toUpper().endsWith(tail.toUpper()))
            return result;
        argument.truncate(filter);
    }
    QByteArray reply = line + "\r\n";
    for (const QByteArray &bodyLine : body(command, argument, result.restart))
        reply += bodyLine + "\r\n";
    reply += prompt();
    // The reply is built before this check, so body's effects, a reset included, still happen when
    // the answer is lost. Each lost answer uses up one count for that exact line.
    if (int &lost = lostAnswers[line]; lost > 0) {
        --lost;
        return result;
    }
    result.parts << reply;
    return result;
}

} // namespace rigwell::fake
