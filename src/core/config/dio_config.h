#pragma once

#include "core/platform/confirmed_write.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {
class ConsoleClient;
}

namespace rigwell::link_serial {
class SerialLink;
class SerialReadout;
}

namespace rigwell::config {

// What the 3550 page holds when its Set is clicked.
struct DioSplitPage
{
    QString slotModel;     // the model text of the current slot's button (optSlot)
    QString diNumberText;  // cmb3550DINumber's text, "0" to "16"
};

// The DI-counter boxes chk34K_DI_Counter(0 To 31) of the digital page.
struct DiCounterPage
{
    std::array<bool, 32> counting{};
    // Boxes that show a channel the controller did not report, not clicked since: never sent.
    std::array<bool, 32> unknown{};
};

// The 34082 page: the list index of cmb34082Mode(0) (0 "Counter", 1 "Frequency") and of the two
// connection boxes cmb34082ConnectMode (0 "Non-Isolated", 1 "Isolated"); -1 where none is chosen.
struct Mode34082Page
{
    int modeIndex = -1;
    std::array<int, 2> connectIndex{-1, -1};
};

// How a Set ended.
enum class SetEnd {
    Done,     // sent, accepted and read back
    NotSent,  // nothing to do here (not on line, another module, the split unchanged)
    Failed,   // refused, silent or cut off: the failure line is in the status box
};

// The connection code of the 34082's channel 2 for the two connection boxes: (0, 0) 0, (1, 1) 1,
// (0, 1) 2, (1, 0) 3; none for any other pair.
std::optional<int> connectionCode34082(int index0, int index1);

// "19!set_34kdi_counter_enable s v0 .. v15" (from channel 0) or "..._enable2 ..." (from 16).
QString diCounterCommand(int slot, const DiCounterPage &page, int firstChannel);

// The Set buttons of the 3550 (DI/DO split), of the 34K digital modules (DI counters) and of the
// 34082 (counter or frequency mode and input connection), for the current slot. Over the console
// on the Ethernet controller, through the command mailbox on the serial controller (the 34082 on
// the console only).
//
// Every command is awaited (at most the wait limit, 30 s); one refused with "-1", left without
// a reply or cut off by a closed link ends the run: nothing it did not confirm is stored, and
// the status box gets the time and "Set DIO config error!" (split, 34082) or "Set DI counter
// error!". The split, the 34082 codes and the DI counter enables are read back and compared
// with what was written (ConfirmedWrite) and stored only from the read-back: a value that
// differs is a failure naming the channel and what the module holds, and after any run that
// sent something the settings it touched are read back and the address map rebuilt; the page
// is drawn again after the split, the 34082 codes and a counter run that failed, so the boxes
// and the tables follow what the module holds. The DI counters are compared on the module's
// channels (16, or 32 on a module with more than 16 inputs).
//
// The caller holds the busy lock around each call.
class DioConfig : public QObject
{
    Q_OBJECT
public:
    // The pause between setting the split and reading it back; the module takes that long.
    static constexpr int kSplitSettleMs = 2000;

    DioConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialLink &serial,
              link_serial::SerialReadout &readout, QObject *parent = nullptr);

    // Tests shorten the pause.
    void setSplitSettleMs(int ms) { m_splitSettleMs = ms; }

    SetEnd cmdSet3550DIONum_Click(const DioSplitPage &page);
    SetEnd cmdSet_34K_DI_Counter_Click(const DiCounterPage &page);
    SetEnd cmd34082Set_Click(const Mode34082Page &page);

signals:
    // The page of `slot` is to be built again from the stored state (optSlot_Click).
    void pageRedrawRequested(int slot);

private:
    // The split's write and its read-back. The mailbox's write ends in `run` (false when the
    // run stops there).
    platform::ConfirmedWrite::Sent splitOverConsole(int slot, int inputs);
    bool splitOverMailbox(platform::ConfirmedWrite &run, const platform::ConfirmedWrite::Setting &setting, int slot,
                          int inputs, const QString &what);
    bool readSplitOverConsole(int slot);
    bool readSplitOverMailbox(int slot);
    SetEnd countersOverConsole(int slot, const DiCounterPage &page);
    SetEnd countersOverMailbox(int slot, const DiCounterPage &page);
    // The end of a run the controller did not confirm.
    SetEnd fail(const QString &line);
    void rebuildAndRedraw(int slot);
    void rebuild();

    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    link_serial::SerialLink &m_serial;
    link_serial::SerialReadout &m_readout;
    int m_splitSettleMs = kSplitSettleMs;
};

} // namespace rigwell::config
