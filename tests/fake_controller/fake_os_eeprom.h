#pragma once

#include <QByteArray>
#include <QList>

namespace rigwell::fake {

// The EEPROM service program of the fake controller OS. "runr" starts it; while it runs it takes
// every command line: "blocknum" answers the block count as two hex digits after the echo, a
// block number alone answers "<b>." and the block's 512 characters (256 bytes as hex), "write
// <b>.<512 characters>" stores the block and answers "Ok", "quit" ends it. Anything else is
// answered "Unknown command".
//
//     reply to "7":  "7" CR LF "7." <512 characters> CR LF "EEP>"
class FakeOsEeprom
{
public:
    static constexpr int kBlockChars = 512;

    // `blockCount` blocks with distinct contents (no two blocks alike, no two places alike).
    explicit FakeOsEeprom(int blockCount = 8);

    // True when the line belongs to the program: any line while it runs, and "runr".
    bool takes(const QByteArray &line) const;
    // The whole reply to one line, echo and prompt included.
    QByteArray answer(const QByteArray &line);

    static QByteArray prompt() { return QByteArrayLiteral("EEP>"); }
    // The contents the constructor gives block `block`.
    static QByteArray initialBlock(int block);

    // The EEPROM, one entry per block.
    QList<QByteArray> blocks;
    bool running = false;
    // Block 7's characters 417 to 460 (from 1) belong to the controller: a write of block 7 that
    // changes them is refused (the models "Q-3500E" and "4988E").
    bool protectBlockSeven = false;
    // Fault injection: a write of this block is refused (the echo without "Ok").
    int failWriteBlock = -1;
    // Fault injection: a read of this block answers only its first `shortLength` characters.
    int shortReadBlock = -1;
    int shortLength = 0;
    // Fault injection: replies end with their line, no prompt behind them.
    bool sendsPrompt = true;
    // Every block written, in order.
    QList<int> written;
    int quitCount = 0;

private:
    QByteArray body(const QByteArray &line);
};

} // namespace rigwell::fake
