// Replies of the controller OS (those of the information list among them) and of its EEPROM
// service program, and EEPROM backup files; the reply rule that picks a command's reply out of
// what arrived, with repeated and late replies around it. Every reader takes the same input, read as the client
// reads a reply (one character per byte); the backup-file checks take it as a file, and the
// block-7 splice takes its first line as the file's block and the rest as the reply to "7".

#include "fuzz_support.h"

#include "core/maintenance/eeprom_backup.h"
#include "core/maintenance/kelvix_replies.h"

#include <cstdlib>

using namespace rigwell;
using namespace rigwell::maintenance;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QString reply = QString::fromLatin1(input);

    // The reply rule: the input's first line is the command, the rest what arrived while it waited.
    const qsizetype firstLf = input.indexOf('\n');
    const QString command = firstLf < 0 ? QString() : reply.left(firstLf);
    const QString received = firstLf < 0 ? reply : reply.mid(firstLf + 1);
    if (!command.contains(u'\r') && !command.contains(u'>')) {
        const QString own = replyTo(command, received);
        // Its own echo first, and a prompt only at its end: read again, it is itself (a ">" inside
        // a line of text, as in a file name, is no prompt and cuts nothing).
        if (!own.isEmpty() && !own.startsWith(command + u'\r'))
            abort();
        if (!own.isEmpty() && replyTo(command, own) != own)
            abort();
        // A repeat behind a whole reply is no part of it.
        const bool whole = !own.isEmpty() && replyTo(command, own + QStringLiteral("x\r\n")) == own;
        if (whole && replyTo(command, received + received) != own)
            abort();
        // A late reply to another command in front of it changes nothing.
        const QString late = QStringLiteral("x\r\n") + received.left(received.size() / 2) + u'>';
        if (replyTo(command, late).isEmpty() && replyTo(command, late + received) != own)
            abort();
        // A block's text comes only from the reply that names it.
        if (const auto block = eepromBlockText(own, 3); block && !own.contains(QStringLiteral("3.") + *block))
            abort();
    }

    (void)readAddressReply(reply);
    (void)readDateReply(reply);
    (void)readTimeReply(reply);
    for (const qint16 digit : parseDiskSizeReply(reply)) {
        if (digit < 0 || digit > 9)
            abort();
    }
    if (const auto files = parseFileListReply(reply)) {
        for (const DiskFileInfo &file : *files)
            (void)file.Name.size();
    }
    (void)parseFreeSpaceReply(reply);
    if (const auto disks = parseDiskSizeDigits(reply)) {
        for (const qint16 digit : *disks) {
            if (digit < 0 || digit > 9)
                abort();
        }
    }

    // The information list: values without control characters or outer blanks, one prompt at most
    // and only in front.
    const auto checkItems = [](const QList<InfoItem> &items) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString &value = items[i].Value;
            if (value != value.trimmed())
                abort();
            for (const QChar c : value) {
                if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                    abort();
            }
            if (items[i].Name == QLatin1String("Prompt") && i != 0)
                abort();
        }
    };
    checkItems(parseVerInfo(reply));
    const QList<InfoItem> diag = parseDiagInfo(reply);
    if (diag.size() != 3)
        abort();
    checkItems(diag);
    checkItems({InfoItem{QStringLiteral("COM1"), parseSetcomReply(reply)},
                InfoItem{QStringLiteral("Alias"), parseNamedValueReply(reply)}});

    (void)parseVerReply(reply);
    if (const std::optional<int> blocks = parseBlockCount(reply)) {
        if (*blocks < 0 || *blocks > 255)
            abort();
        (void)restoreBlockEntries(*blocks);
    }
    if (const std::optional<QString> block = eepromBlockText(reply, 7); block && block->size() != kEepromBlockChars)
        abort();
    (void)isWriteError(reply, 7);

    const QList<QString> lines = eepromFileLines(input);
    if (!lines.isEmpty()) {
        const std::optional<int> bad = firstUnwritableBlock(lines, 0, int(lines.size()) - 1);
        // A file that passes holds whole blocks only: the write sends them as they are.
        for (int b = 0; !bad && b < lines.size(); ++b) {
            if (lines[b].size() != kEepromBlockChars)
                abort();
        }
        const qsizetype firstLineEnd = input.indexOf('\n');
        const QString rest = firstLineEnd < 0 ? QString() : reply.mid(firstLineEnd + 1);
        if (const auto spliced = spliceBlockSeven(lines.first(), rest); spliced && spliced->size() != lines.first().size())
            abort();
    }
    return 0;
}
