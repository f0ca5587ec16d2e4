#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The EEPROM service program of the controller OS and its backup file, as KelvixAPI uses them
// (RunEEP, DumpAllEEPROM, WriteEEPROM and WriteAllEEPROM are KelvixAPI members, in
// eeprom_backup.cpp).
//
// The service program is uploaded after "loadr", started with "runr" and then answers on the same
// command line: "blocknum" gives the block count (two hex digits after the echo), a block number
// alone gives that block's text behind the first ".", "write <b>.<text>" writes block b and
// "quit" ends the program.
//
// Backup file (".eep"): one line per block, blocks 0 to n - 1 in order, each 512 characters and
// CR LF; bytes, one character each (Latin-1); no header and no checksum.
namespace rigwell::maintenance {

inline constexpr int kEepromBlockChars = 512;
// Block 7 keeps the controller's own characters 417 to 460 (counted from 1) on some models; they
// are taken from the reply to "7" at 422 to 465 (the reply's echo and "7." stand before the text).
inline constexpr int kBlockSevenFileFrom = 417;
inline constexpr int kBlockSevenReplyFrom = 422;
inline constexpr int kBlockSevenChars = 44;
inline constexpr int kBlockSevenReplyMinimum = kBlockSevenReplyFrom + kBlockSevenChars - 1;   // 465

// Uploads the service program at `programPath` into the controller (the block upload after
// "loadr"); true when the controller took the whole file.
using ServiceUpload = std::function<bool(const QString &programPath)>;

// The pauses and reply times of the service start and end. Tests shorten them.
struct EepromTimes
{
    int settleMs = 300;      // after "loadr", after the upload and before each "quit"
    int startMs = 2000;      // after "runr", while the program starts
    int runReplyMs = 500;    // reply time of "runr"
    int blockReplyMs = 300;  // reply time from "blocknum" on; it stays in force afterwards
};

// What "ver" tells: the OS id (the line holding "OS id", behind its "=", blanks trimmed) and the
// model word (the line holding "NOR_VEL": the word after its first "for "). A later matching line
// overrides an earlier one; what no line gives stays empty.
struct VerInfo
{
    QString osId;
    QString modelWord;
};
VerInfo parseVerReply(const QString &reply);

// The block count of a "blocknum" reply: the two characters ten after the start of "blocknum",
// as hexadecimal; nothing when they are not two hex digits.
std::optional<int> parseBlockCount(const QString &reply);

// Block `block`'s text in the reply to its number: the 512 characters behind "<block>." where it
// begins the reply or a line of it; nothing when no line names this block (a reply for another
// block is none for this one) or fewer than 512 characters stand before the next line end.
std::optional<QString> eepromBlockText(const QString &reply, int block);

// True when the model word asks for the block-7 rule ("q-3500e" or "4988e", in any case).
bool usesBlockSevenRule(const QString &modelWord);
// Block 7 as it is written: `fileLine` with its characters 417 to 460 replaced by characters 422
// to 465 of `reply7`; nothing when the reply is shorter than 465 characters or a line end stands
// among those characters.
std::optional<QString> spliceBlockSeven(const QString &fileLine, const QString &reply7);

// True unless the reply to "write <block>.<text>" is that block's: it begins with the echo
// "write <block>." and the one line behind the echo holds "Ok" (and is no other reply's echo);
// the reply ends there, with or without a prompt. An empty reply, one for another block or one
// without its own "Ok" is a failure: a block with no reply of its own is not written.
bool isWriteError(const QString &reply, int block);
// The same reply as an outcome: Ok, Refused (its own answer line is no "Ok"), or None (no reply
// of its own, or its echo without an answer line): the block may have been written then.
enum class WriteAnswer { Ok, Refused, None };
WriteAnswer writeAnswer(const QString &reply, int block);

// The lines of a backup file, line ends (CR LF, or LF) removed; line b is block b.
QList<QString> eepromFileLines(const QByteArray &bytes);
// The first chosen block in [from, to] whose line is missing, not 512 characters long or holds a
// CR; nothing when every chosen block can be written.
std::optional<int> firstUnwritableBlock(const QList<QString> &lines, int from, int to);

// The entries the restore dialog offers for a block count: 1..7 for 8, 8..14 for 64, else
// 0..n-1 (none for 0 or less).
QList<int> restoreBlockEntries(int blockCount);

// Result texts.
inline const QString kEepromSavedError = QStringLiteral("EEPROM file saved error.");
QString eepromSavedText(const QString &path, qint64 size);
// Every block was read but the file could not be written whole: the error, then the file and why.
QString eepromNotSavedText(const QString &path, const QString &reason);
QString writeErrorText(int block);
// Behind a failure of a restore, on its own line: the blocks confirmed written before it,
// "Blocks <from> to <last> were written." ("Block <n> was written.", "No block was written.", or
// "No block was confirmed." when the failed block got no answer); for a block without an answer
// a third line says it may have been written.
QString writtenBlocksText(int fromBlock, int lastWritten, bool lastUnanswered = false);
QString unansweredBlockText(int block);
QString blocksWrittenText(int fromBlock, int toBlock);
// Of the write of a whole file: the failed line counted from 1, and the end.
QString writeAllErrorText(int line);
inline const QString kWriteAllDone = QStringLiteral("Write all successfully.");
QString unwritableBlockText(int block);
QString unreadableEepromFileText(const QString &path);
QString badBlockRangeText(int fromBlock, int toBlock);
// A backup whose block count is not the controller's belongs to another kind of controller: its
// blocks would land where that controller keeps other settings.
QString blockCountMismatchText(int fileBlocks, int controllerBlocks);

} // namespace rigwell::maintenance
