/*
 * Reads and restores a controller's EEPROM through a service program that the controller's OS
 * loads and runs. Free functions parse the replies to "ver", "blocknum", a block number and
 * "write", check backup files, and build the result texts. startServiceProgram sends "ver",
 * uploads and starts the program, and asks its block count. DumpAllEEPROM then reads every block
 * into a file that is written atomically, and WriteEEPROM and WriteAllEEPROM check the whole file
 * before sending one "write" per block, stopping at the first one not confirmed. The write members
 * compare the file against m_serviceBlockCount and m_modelWord, which only startServiceProgram
 * sets, so a start must come before them; every path after the program may run ends through
 * endServiceProgram, which sends "quit".
 */
#include "core/maintenance/eeprom_backup.h"

#include "core/app/core_context.h"
#include "core/maintenance/kelvix_api.h"
#include "core/platform/app_paths.h"
#include "core/platform/text_files.h"
#include "core/platform/wait.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace rigwell::maintenance {

namespace {

// Block text never holds a line end, so one inside the expected span means the reply was cut
// short.
bool isLineEnd(QChar c)
{
    return c == u'\r' || c == u'\n';
}

} // namespace

VerInfo parseVerReply(const QString &reply)
{
    VerInfo info;
    // Lines are split on '\r' only, so a line may keep a leading '\n'; the contains checks and
    // trimmed() make that harmless, and a missing '=' gives an empty osId.
    for (const QString &line : reply.split(u'\r')) {
        if (line.contains(u"OS id")) {
            const qsizetype equals = line.indexOf(u'=');
            info.osId = equals < 0 ? QString() : line.mid(equals + 1).trimmed();
        } else if (line.contains(u"NOR_VEL")) {
            const qsizetype forAt = line.indexOf(u"for");
            if (forAt < 0)
                continue;
            // Skips "for" and the one character after it: "NOR_VEL for ABC x" gives "ABC", and a
            // line with nothing after the word gives the rest of the line.
            const qsizetype start = forAt + 4;
            const qsizetype blank = line.indexOf(u' ', start);
            info.modelWord = (blank < 0 ? line.mid(start) : line.mid(start, blank - start)).trimmed();
        }
    }
    return info;
}

std::optional<int> parseBlockCount(const QString &reply)
{
    const qsizetype at = reply.indexOf(u"blocknum");
    if (at < 0)
        return std::nullopt;
    // Skips "blocknum" (8 characters) and the two characters after it, then takes two hex digits:
    // "blocknum: 40" reads "40", which is 64.
    const QString digits = reply.mid(at + 10, 2);
    if (digits.size() != 2)
        return std::nullopt;
    for (const QChar c : digits) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return std::nullopt;
    }
    return digits.toInt(nullptr, 16);
}

std::optional<QString> eepromBlockText(const QString &reply, int block)
{
    // The name "N." must open the reply or a line after '\n', so for block 7 the text "17." is
    // passed over; the first such line counts.
    const QString name = QString::number(block) + u'.';
    qsizetype at = reply.startsWith(name) ? 0 : -1;
    for (qsizetype from = 0; at < 0;) {
        const qsizetype found = reply.indexOf(u'\n' + name, from);
        if (found < 0)
            return std::nullopt;
        at = found + 1;
    }
    // Exactly kEepromBlockChars characters must follow the name, and none may be a line end; a
    // shorter or broken reply gives nothing.
    const QString text = reply.mid(at + name.size(), kEepromBlockChars);
    if (text.size() != kEepromBlockChars || std::any_of(text.cbegin(), text.cend(), isLineEnd))
        return std::nullopt;
    return text;
}

bool usesBlockSevenRule(const QString &modelWord)
{
    // Lowercased first, so the model word matches in any letter case.
    const QString model = modelWord.toLower();
    return model.contains(u"q-3500e") || model.contains(u"4988e");
}

std::optional<QString> spliceBlockSeven(const QString &fileLine, const QString &reply7)
{
    if (reply7.size() < kBlockSevenReplyMinimum || fileLine.size() < kEepromBlockChars)
        return std::nullopt;
    // The positions are counted from 1, hence the -1: the span kept from the reply replaces the
    // span of the same length in the file line.
    const QString kept = reply7.mid(kBlockSevenReplyFrom - 1, kBlockSevenChars);
    if (std::any_of(kept.cbegin(), kept.cend(), isLineEnd))   // the reply's end, not block text
        return std::nullopt;
    QString line = fileLine;
    line.replace(kBlockSevenFileFrom - 1, kBlockSevenChars, kept);
    return line;
}

WriteAnswer writeAnswer(const QString &reply, int block)
{
    // Only a reply that opens with the echo "write N." belongs to this block; anything else counts
    // as no answer.
    if (!reply.startsWith(QStringLiteral("write ") + QString::number(block) + u'.'))
        return WriteAnswer::None;
    // The answer is the one line behind the echo: without a prompt nothing else tells where this
    // reply ends, and what follows (another block's reply and its "Ok") is none of its own.
    const qsizetype lineEnd = reply.indexOf(u'\r');
    if (lineEnd < 0)
        return WriteAnswer::None;
    qsizetype from = lineEnd + 1;
    // Skips the '\n' of a "\r\n" pair so that the answer line starts at its text.
    if (from < reply.size() && reply.at(from) == u'\n')
        ++from;
    const qsizetype end = reply.indexOf(u'\r', from);
    const QString answer = reply.mid(from, end < 0 ? -1 : end - from).trimmed();
    // An empty line, or another block's echo, means no answer of its own came; any other line is
    // Ok only if it holds "Ok".
    if (answer.isEmpty() || answer.startsWith(QStringLiteral("write ")))
        return WriteAnswer::None;
    return answer.contains(u"Ok") ? WriteAnswer::Ok : WriteAnswer::Refused;
}

bool isWriteError(const QString &reply, int block)
{
    // An unanswered write also counts as an error here.
    return writeAnswer(reply, block) != WriteAnswer::Ok;
}

QList<QString> eepromFileLines(const QByteArray &bytes)
{
    QList<QString> lines;
    if (bytes.isEmpty())
        return lines;
    // Accepts LF and CRLF files: "A\r\nB\r\n" gives "A" and "B". Latin-1 maps one byte to one
    // character, matching the toLatin1 used when dumping.
    QList<QByteArray> parts = bytes.split('\n');
    if (parts.last().isEmpty())   // the line end of the last line
        parts.removeLast();
    for (QByteArray &part : parts) {
        if (part.endsWith('\r'))
            part.chop(1);
        lines << QString::fromLatin1(part);
    }
    return lines;
}

std::optional<int> firstUnwritableBlock(const QList<QString> &lines, int from, int to)
{
    for (int b = from; b <= to; ++b) {
        // Indices outside the file count as unwritable, so a file that is too short fails before
        // anything is sent.
        if (b < 0 || b >= lines.size())
            return b;
        const QString &line = lines[b];
        if (line.size() != kEepromBlockChars || std::any_of(line.cbegin(), line.cend(), isLineEnd))
            return b;
    }
    return std::nullopt;
}

QList<int> restoreBlockEntries(int blockCount)
{
    // For 8 blocks the entries are 1 to 7, for 64 blocks 8 to 14, and for any other count every
    // block; a count of 0 or less gives none.
    int first = 0;
    int last = blockCount - 1;
    if (blockCount == 8) {
        first = 1;
        last = 7;
    } else if (blockCount == 64) {
        first = 8;
        last = 14;
    }
    QList<int> entries;
    for (int b = first; b <= last; ++b)
        entries << b;
    return entries;
}

QString eepromSavedText(const QString &path, qint64 size)
{
    return QStringLiteral("EEPROM file successfully saved to: ") + path + QStringLiteral(" , Size=")
           + QString::number(size) + QStringLiteral(" bytes.");
}

QString eepromNotSavedText(const QString &path, const QString &reason)
{
    return kEepromSavedError + QStringLiteral("\r\n%1 was not written (%2); an earlier file of that name is kept.")
                                   .arg(path, reason);
}

QString writeErrorText(int block)
{
    return QStringLiteral("Write error on block") + QString::number(block);
}

QString unansweredBlockText(int block)
{
    return QStringLiteral("Block %1 got no answer of its own: it may have been written.").arg(block);
}

QString writtenBlocksText(int fromBlock, int lastWritten, bool lastUnanswered)
{
    // lastWritten below fromBlock means the first block failed; an unanswered block is worded as
    // not confirmed, because it may have been written.
    if (lastWritten < fromBlock)
        return lastUnanswered ? QStringLiteral("No block was confirmed.") : QStringLiteral("No block was written.");
    if (lastWritten == fromBlock)
        return QStringLiteral("Block %1 was written.").arg(fromBlock);
    return QStringLiteral("Blocks %1 to %2 were written.").arg(fromBlock).arg(lastWritten);
}

QString blocksWrittenText(int fromBlock, int toBlock)
{
    return QStringLiteral("Blocks ") + QString::number(fromBlock) + QStringLiteral(" to ")
           + QString::number(toBlock) + QStringLiteral(" successfully written to the EEPROM.");
}

QString writeAllErrorText(int line)
{
    return QStringLiteral("Write error on ") + QString::number(line);
}

QString unwritableBlockText(int block)
{
    return QStringLiteral("Nothing written: the file holds no 512-character line for block %1.").arg(block);
}

QString unreadableEepromFileText(const QString &path)
{
    return QStringLiteral("Nothing written: %1 cannot be read.").arg(path);
}

QString badBlockRangeText(int fromBlock, int toBlock)
{
    return QStringLiteral("Nothing written: blocks %1 to %2 are not a range of blocks.").arg(fromBlock).arg(toBlock);
}

QString blockCountMismatchText(int fileBlocks, int controllerBlocks)
{
    // A negative count is the -1 that startServiceProgram leaves when the count is unknown.
    if (controllerBlocks < 0)
        return QStringLiteral("Nothing written: the file holds %1 blocks and the controller's block count is "
                              "not known.")
            .arg(fileBlocks);
    return QStringLiteral("Nothing written: the file holds %1 blocks, the controller %2. A backup is restored "
                          "only onto a controller with as many blocks.")
        .arg(fileBlocks)
        .arg(controllerBlocks);
}

// --- KelvixAPI members ------------------------------------------------------------------------

KelvixAPI::ServiceStart KelvixAPI::startServiceProgram()
{
    ServiceStart start;
    // Reset first, so that a failed start makes every later write refuse with the "not known"
    // text.
    m_serviceBlockCount = -1;
    const VerInfo ver = parseVerReply(SendCommand(QStringLiteral("ver")));
    // A "ver" reply without a model word keeps the model word already known.
    if (!ver.modelWord.isEmpty())
        m_modelWord = ver.modelWord;
    // The OS id names a folder: a plain name only. A program that is not there, or no way to
    // upload it, and "loadr" is not sent.
    if (!platform::AppPaths::isPlainName(ver.osId))
        return start;
    const QString program = m_core.paths.resolve(QStringLiteral("EEP/") + ver.osId + QStringLiteral("/romkit.exe"));
    const QFileInfo programInfo(program);
    // Without an upload callback nothing is sent.
    if (!programInfo.isFile() || !programInfo.isReadable() || !m_serviceUpload)
        return start;

    SendCommand(QStringLiteral("loadr"));
    // A pause that returns false ends the start here, before the upload, with running still false.
    if (!platform::pause(m_stop, m_eepromTimes.settleMs))
        return start;
    // After a failed upload the OS runs no program: nothing more is sent.
    if (!m_serviceUpload(program))
        return start;
    if (!platform::pause(m_stop, m_eepromTimes.settleMs))
        return start;
    // The longer timeout covers "runr"; blockReplyMs then stays set for the block commands of the
    // dump and the writes.
    m_timeout = m_eepromTimes.runReplyMs;
    // From here on the program may run: closing the window must end it (Stop).
    m_serviceRunning = true;
    SendCommand(QStringLiteral("runr"));
    start.running = true;
    if (!platform::pause(m_stop, m_eepromTimes.startMs))
        return start;
    m_timeout = m_eepromTimes.blockReplyMs;
    const std::optional<int> count = parseBlockCount(SendCommand(QStringLiteral("blocknum")));
    // A reply that cannot be parsed gives -1.
    start.blockCount = count ? qint16(*count) : qint16(-1);
    m_serviceBlockCount = start.blockCount;
    return start;
}

QString KelvixAPI::endServiceProgram(const QString &result)
{
    // The pause's result is ignored: "quit" goes out even after a stop. The result passes through
    // unchanged, so that callers can return the call directly.
    platform::pause(m_stop, m_eepromTimes.settleMs);
    SendCommand(QStringLiteral("quit"));
    return result;
}

qint16 KelvixAPI::RunEEP()
{
    // Returns the start's block count; the program is left running.
    return startServiceProgram().blockCount;
}

QString KelvixAPI::DumpAllEEPROM(const QString &path)
{
    const ServiceStart start = startServiceProgram();
    // Nothing was started, so there is no "quit" to send.
    if (!start.running)
        return kEepromSavedError;
    if (start.blockCount <= 0)
        return endServiceProgram(kEepromSavedError);

    // The old file stays unless every block came whole and the new one is on the disk whole.
    QByteArray content;
    // Blocks are gathered in memory first, and nothing is written if any of them fails.
    for (int block = 0; block < start.blockCount; ++block) {
        if (m_stop.isAborted())
            return endServiceProgram(kEepromSavedError);
        // Only the reply that names this block counts: a late or repeated one for another is none.
        const std::optional<QString> text = eepromBlockText(SendCommand(QString::number(block)), block);
        if (!text)
            return endServiceProgram(kEepromSavedError);
        // One CRLF line per block, the form that eepromFileLines reads back.
        content += text->toLatin1() + "\r\n";
    }
    QString error;
    if (!platform::writeFileAtomically(path, content, &error))
        return endServiceProgram(eepromNotSavedText(path, error));
    return endServiceProgram(eepromSavedText(path, content.size()));
}

QString KelvixAPI::WriteEEPROM(const QString &path, qint16 fromBlock, qint16 toBlock)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return endServiceProgram(unreadableEepromFileText(path));
    const QList<QString> lines = eepromFileLines(file.readAll());
    file.close();
    // Checked only after the file has been read, so an unreadable file is reported first.
    if (fromBlock < 0 || fromBlock > toBlock)
        return endServiceProgram(badBlockRangeText(fromBlock, toBlock));
    // Every chosen block is checked before the first one is written.
    if (const std::optional<int> bad = firstUnwritableBlock(lines, fromBlock, toBlock))
        return endServiceProgram(unwritableBlockText(*bad));
    // Example: a 64-line file on an 8-block controller is refused, and an unknown count (-1)
    // refuses every file.
    if (lines.size() != m_serviceBlockCount)
        return endServiceProgram(blockCountMismatchText(int(lines.size()), m_serviceBlockCount));

    const bool blockSevenRule = usesBlockSevenRule(m_modelWord);
    // A failure says which blocks the controller confirmed, and of the failed one whether it
    // refused it or no answer came (the controller may hold it then).
    const auto failed = [&](int block, WriteAnswer answer = WriteAnswer::Refused) {
        const bool unanswered = answer == WriteAnswer::None;
        return endServiceProgram(writeErrorText(block) + QStringLiteral("\r\n")
                                 + writtenBlocksText(fromBlock, block - 1, unanswered)
                                 + (unanswered ? QStringLiteral("\r\n") + unansweredBlockText(block) : QString()));
    };
    for (int block = fromBlock; block <= toBlock; ++block) {
        if (m_stop.isAborted())
            return failed(block);
        QString text = lines[block];
        // Block 7 is read back first and checked with eepromBlockText before its span is spliced
        // into the file's line.
        if (block == 7 && blockSevenRule) {
            // The controller keeps its own part of block 7, from the reply that is block 7's.
            const QString reply7 = SendCommand(QStringLiteral("7"));
            const std::optional<QString> spliced =
                eepromBlockText(reply7, 7) ? spliceBlockSeven(text, reply7) : std::nullopt;
            if (!spliced)
                return failed(block);
            text = *spliced;
        }
        const WriteAnswer answer =
            writeAnswer(SendCommand(QStringLiteral("write ") + QString::number(block) + u'.' + text), block);
        if (answer != WriteAnswer::Ok)
            return failed(block, answer);
    }
    return endServiceProgram(blocksWrittenText(fromBlock, toBlock));
}

QString KelvixAPI::WriteAllEEPROM(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return endServiceProgram(unreadableEepromFileText(path));
    const QList<QString> lines = eepromFileLines(file.readAll());
    file.close();
    // Every line is checked before the first one is written; a file without lines lacks block 0.
    const int last = std::max(int(lines.size()) - 1, 0);
    if (const std::optional<int> bad = firstUnwritableBlock(lines, 0, last))
        return endServiceProgram(unwritableBlockText(*bad));
    // As for the restore of chosen blocks: a backup of another block count is another controller's.
    if (lines.size() != m_serviceBlockCount)
        return endServiceProgram(blockCountMismatchText(int(lines.size()), m_serviceBlockCount));

    const auto failed = [&](int block, WriteAnswer answer = WriteAnswer::Refused) {
        const bool unanswered = answer == WriteAnswer::None;
        // The error counts from 1 (block 0 fails as "Write error on 1"), while the other texts use
        // block numbers.
        return endServiceProgram(writeAllErrorText(block + 1) + QStringLiteral("\r\n")
                                 + writtenBlocksText(0, block - 1, unanswered)
                                 + (unanswered ? QStringLiteral("\r\n") + unansweredBlockText(block) : QString()));
    };
    // Each line is sent as it stands, with no block 7 splice.
    for (int block = 0; block < lines.size(); ++block) {
        if (m_stop.isAborted())
            return failed(block);
        const WriteAnswer answer =
            writeAnswer(SendCommand(QStringLiteral("write ") + QString::number(block) + u'.' + lines[block]), block);
        if (answer != WriteAnswer::Ok)
            return failed(block, answer);
    }
    return endServiceProgram(kWriteAllDone);
}

} // namespace rigwell::maintenance
