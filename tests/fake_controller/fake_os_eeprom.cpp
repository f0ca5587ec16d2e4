/*
 * Simulates the EEPROM service program as a line-by-line interpreter over a list of hex-text
 * blocks. answer handles starting and quitting the program and wraps each reply in echo and
 * prompt. body parses reads and writes, applies the fault-injection fields and records each
 * accepted write. Callers must pass a line only when takes is true, because answer treats any line
 * received while stopped as the start command.
 */
#include "fake_controller/fake_os_eeprom.h"

namespace rigwell::fake {

namespace {

// The block number of a line that is one, else -1.
int blockNumber(const QByteArray &text)
{
    // Only up to three digits count, so "007" is block 7, while signs, blanks or "1000" are not
    // block numbers.
    if (text.isEmpty() || text.size() > 3)
        return -1;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
    }
    return text.toInt();
}

} // namespace

FakeOsEeprom::FakeOsEeprom(int blockCount)
{
    for (int b = 0; b < blockCount; ++b)
        blocks << initialBlock(b);
}

QByteArray FakeOsEeprom::initialBlock(int block)
{
    QByteArray bytes(kBlockChars / 2, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((block * 37 + i * 11 + (i >> 4)) & 0xFF);
    return bytes.toHex().toUpper();
}

bool FakeOsEeprom::takes(const QByteArray &line) const
{
    return running || line == "runr";
}

QByteArray FakeOsEeprom::answer(const QByteArray &line)
{
    if (!running) {   // "runr"
        running = true;
        return line + "\r\nEEPROM service running\r\n" + prompt();
    }
    if (line == "quit") {
        running = false;
        ++quitCount;
        return line + "\r\nEEPROM service ended\r\nA:\\>";
    }
    return line + "\r\n" + body(line) + "\r\n" + (sendsPrompt ? prompt() : QByteArray());
}

QByteArray FakeOsEeprom::body(const QByteArray &line)
{
    if (line == "blocknum")
        return QByteArray::number(blocks.size(), 16).toUpper().rightJustified(2, '0');

    const int read = blockNumber(line);
    if (read >= 0) {
        if (read >= blocks.size())
            return "Bad block";
        const QByteArray &text = blocks[read];
        // The echo of the block number comes first; a short read cuts only the contents.
        return line + '.' + (read == shortReadBlock ? text.left(shortLength) : text);
    }

    if (line.startsWith("write ")) {
        const QByteArray rest = line.mid(6);
        const qsizetype dot = rest.indexOf('.');
        const int block = dot < 0 ? -1 : blockNumber(rest.left(dot));
        const QByteArray text = dot < 0 ? QByteArray() : rest.mid(dot + 1);
        // A write must carry exactly kBlockChars characters after the dot; "write 3" without a dot
        // gives block -1 and is refused.
        if (block < 0 || block >= blocks.size() || text.size() != kBlockChars || block == failWriteBlock)
            return "Error";
        // Characters 416 to 459 (counted from 0) must match the stored block 7; any other part of
        // block 7 may change.
        if (block == 7 && protectBlockSeven && text.mid(416, 44) != blocks[7].mid(416, 44))
            return "Error";
        blocks[block] = text;
        written << block;
        return "Ok";
    }
    return "Unknown command";
}

} // namespace rigwell::fake
