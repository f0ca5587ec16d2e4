#pragma once

#include "core/io_tables/io_tables.h"
#include "core/modbus/awaited_runs.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::modbus {
class ModbusMaster;
}

namespace rigwell::monitor {

// What the AO prompt shows and accepts for a row in one display scale.
struct AoPrompt
{
    QString title;
    QString text;
    double low = 0;
    double high = 0;
};

// The registers one AO value becomes: a single-register write (FC6) or a write of
// `words.size()` registers (FC16), low word first.
struct AoWords
{
    bool multiple = false;
    QList<int> words;
};

// The prompt of an AO row in ScaleMode `scaleMode` (value, decimal, hexadecimal); nothing for
// any other mode. The 3588's PWM rows take their own ranges on both links.
std::optional<AoPrompt> aoPrompt(const io_tables::IoTableRow &row, int scaleMode);
// The words a value becomes, or nothing when it lies outside the prompt's range. In value
// display the value goes through ConverValue2BitDec with the model key ("34028U_1", ...) or the
// range code and may be clamped there; otherwise it is rounded, halves to even.
std::optional<AoWords> aoWords(const io_tables::IoTableRow &row, int scaleMode, float &value);

// A typed number: blanks around it skipped; "&H" and 1 to 8 hexadecimal digits (nothing after
// them) give the register's bits, which for a signed 16-bit register (`signed16`) from 8000 to
// FFFF are the two's-complement number (C000 gives -16384); otherwise the longest leading decimal
// number ("12V" reads 12). Nothing when the text holds no such number.
std::optional<double> typedNumber(const QString &text, bool signed16 = false);

// Writes to the outputs on the link in use (`Modbus` 5/6, or `mbRTU` 15/16 when MBRTUMode):
// the I/O tables' double clicks, the trend's single write, the power-on/safe command coils and
// the hidden test menu. Writes are run once and not awaited, except the command coils.
//
// A DO write inverts the state the cyclic DO read last brought; until one such read succeeded
// on the link since it opened, the state is unknown and the write is refused. Every user of
// handle 5 stops the test cycle first, since the cycle redefines that handle every 200 ms.
class OutputWrites : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWritePeriodMs = 700;
    static constexpr int kTestPeriodMs = 200;
    static constexpr int kTestTimerMs = 2000;
    // Command coils written after the power-on and safe blocks.
    static constexpr int kDOPowerOnCoil = 316;
    static constexpr int kDOSafeCoil = 317;
    static constexpr int kAOPowerOnCoil = 318;
    static constexpr int kAOSafeCoil = 319;

    OutputWrites(CoreContext &ctx, const io_tables::IoTables &tables, QObject *parent = nullptr);

    // Double clicks on row `row` (0-based) of the AO and DO tables; a row outside the table does
    // nothing.
    void lvwAOMapping_DblClick(int row);
    void lvwDOMapping_DblClick(int row);

    // `kind` as ScopeChannel(0): 1 DO, 3 AO; 0 and 2 write nothing. An AO value is an
    // engineering value while Setting > Scale > Value is checked, else a raw decimal value (after
    // TestOutput the two may differ from ScaleMode). AO values outside the row's range, and
    // addresses without an AO row, are refused with a "SetDOAOValue " status line.
    void ModbusSetDOAOValue(int kind, int address, float &value);
    void setValueScaleChecked(bool checked) { m_valueScaleChecked = checked; }
    void SetAOPowerOnSafeCoils();
    void SetDOPowerOnSafeCoils();
    // One write on handle 5 of `Modbus`, run once and awaited (the test cycle is stopped first):
    // `define` defines the request and fills its buffer. Its end tells taken, refused (the
    // exception code) and no whole answer within the wait limit apart.
    modbus::AwaitedRuns::RunEnd awaitWriteDO(const std::function<void(modbus::ModbusMaster &master, int handle)> &define);
    // One command coil (316 to 319) switched on the same way.
    modbus::AwaitedRuns::RunEnd writeCommandCoil(int coil);

    // The hidden Help items TestOutput, TestTimer and TestStop.
    void mnuTest_Click();
    void mnuTestAll_Click();
    void mnuTestStop_Click();
    bool isTestCycleRunning() const { return m_testCycle; }
    const QTimer &testTimer() const { return m_testTimer; }

private:
    void stopTestCycle();
    bool doStateKnown() const;
    // A write at `offset` on a row the map laid out after a value no read stored: refused with
    // a line naming it.
    bool refusedOnUnknownMap(bool digital, int offset);
    // A double click on table row `row` (0-based) that has no address: refused with a line
    // saying why.
    bool refusedWithoutAddress(bool digital, int row, const io_tables::IoTableRow &r);
    // What reads the map's values again: a Refresh, or a new Connect while the I/O config is frozen.
    QString readAgain() const;
    // Defines and runs the AO write at `address` on the link in use.
    void writeAo(int address, const AoWords &words);

    CoreContext &m_ctx;
    const io_tables::IoTables &m_tables;
    bool m_testCycle = false;
    bool m_valueScaleChecked = true; // `mnuScaleValue`, set by the window
    bool m_tcpDoRead = false;
    bool m_serialDoRead = false;
    QTimer m_testTimer; // `testTimer`: its tick does nothing
};

} // namespace rigwell::monitor
