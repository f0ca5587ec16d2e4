#pragma once

#include "core/io_tables/io_tables.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace rigwell {
class CoreContext;
}

namespace rigwell::monitor {

class MonitorCommands;
class OutputWrites;

// A colour as the trend keeps it: 0xRRGGBB.
using TrendColour = quint32;
// Clear gives every chart variable pure red.
inline constexpr TrendColour kTrendClearColour = 0xFF0000;
inline constexpr TrendColour kTrendLargestColour = 16777215;

// One entry of the kind selector `cmbIO`; the kind code is int(table).
struct TrendKind
{
    io_tables::IoTable table;
    const char *entry; // "Digital Input" ...
    const char *code;  // "DI" ...
};
inline constexpr std::array<TrendKind, 4> kTrendKinds{{
    {io_tables::IoTable::DI, "Digital Input", "DI"},
    {io_tables::IoTable::DO, "Digital Output", "DO"},
    {io_tables::IoTable::AI, "Analog Input", "AI"},
    {io_tables::IoTable::AO, "Analog Output", "AO"},
}};

// The number at the start of a text: leading blanks, an optional sign, digits with at most one
// point, an optional exponent. Nothing when the text does not start with a number.
std::optional<double> trendNumber(const QString &text);

// A channel of the trend (`ScopeChannelRec`) with what Add gave the chart.
struct TrendChannel
{
    io_tables::IoTable kind = io_tables::IoTable::DI;
    int address = 0;        // full 0-based Modbus offset of its row
    QString label;          // the address text shown in the grid
    QString trackText;      // the track text shown in the grid
    int track = 0;          // chart track, 0-based: 0 analog, 1 to 3 digital
    bool digital = false;
    TrendColour colour = 0;
    bool visible = true;
};

// The three selectors of `frmScope` with their entries and the selected one (-1 for none).
// The texts are those shown; a text typed by the user replaces the shown text only.
struct TrendSelectors
{
    QStringList kinds;
    int kind = -1;
    QStringList addresses;
    int address = -1;
    QString addressText;
    QStringList tracks;
    int track = -1;
    QString trackText;
};

// How the channel dialog is set up for a kind (`frmScopeChannelInfo`).
struct TrendChannelButtons
{
    bool switchesShown; // Off, On, Inverse
    bool switchesEnabled;
    bool setShown;
    bool setEnabled;
};
TrendChannelButtons channelButtons(io_tables::IoTable kind);

// What a grid click on a channel sets up in the channel dialog.
struct TrendChannelInfo
{
    QString caption; // "DO Address: 123"
    QString value;   // the row's Value text
    TrendChannelButtons buttons;
};

// The channel table and selectors of the trend window: it decides what the selectors offer
// (from the I/O tables), what Add records, and the channel dialog's writes. The window shows
// `selectors()` after `selectorsChanged` and the next channel's colour after `colourChanged`.
//
// Digital Input offers every DI row but the trailing module status rows, which exist from
// Modbus library 131 on.
class TrendChannels : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxChannels = 50;
    enum class AddResult { Added, Full, Nothing, AlreadyAdded };

    // `randomFraction` gives 0 (included) to 1 (excluded); tests inject their own.
    TrendChannels(CoreContext &ctx, const io_tables::IoTables &tables, MonitorCommands &commands,
                  OutputWrites &writes, std::function<double()> randomFraction = {},
                  QObject *parent = nullptr);

    // Fills the kind selector and selects its first entry.
    void Form_Load();
    // Kind choice by the selector's text; a text that is no entry empties the other lists.
    void cmbIO_Click(const QString &text);
    // Address choice: selects entry `index` and gives the next channel a random colour.
    void cmbAddress_Click(int index);
    void selectTrack(int index);
    void setAddressText(const QString &text);
    void setTrackText(const QString &text);
    void setColour(TrendColour colour);
    // The colour button: the colour dialog's answer becomes the next channel's colour.
    void cmdColor_Click();
    // The grid's Color cell: the colour dialog's answer for the channel's line.
    TrendColour askColour();

    // Add: "full" at 50 channels; nothing for an empty or unknown address or track; a status line
    // and nothing else for a kind and address that already is a channel. Switches
    // monitoring on when it is off and starts the sampling timer when it is stopped.
    AddResult cmdAdd_Click();
    // Asks first when there are channels (No the default); on Yes empties the table and stops
    // the sampling timer; monitoring stays as it is.
    void cmdClear_Click();

    // Selects channel `k` (`ScopeChannel`) and gives the channel dialog's set-up; nothing for a
    // row without channel.
    std::optional<TrendChannelInfo> selectChannel(int k);
    // The Value text of the selected channel's row for the dialog's refresh at a tick; nothing
    // for an AO channel (its box holds what the user types) or a vanished row.
    std::optional<QString> selectedChannelValue() const;
    // The channel dialog's writes to `ScopeChannel`: Off (0), On (1), Inverse (2) on the value
    // box's exact "1" or "0"; Set with the box's leading number (a box without one writes
    // nothing).
    void cmdSetDO_Click(int index, const QString &valueBox);
    void cmdSetValue_Click(const QString &valueBox);

    const TrendSelectors &selectors() const { return m_sel; }
    TrendColour colour() const { return m_colour; }
    const std::vector<TrendChannel> &channels() const { return m_channels; }
    int channelCount() const { return int(m_channels.size()); }
    // `ScopeChannel(0)` and `ScopeChannel(1)`.
    std::array<int, 2> scopeChannel() const { return m_scopeChannel; }

signals:
    void selectorsChanged();
    void colourChanged(rigwell::monitor::TrendColour colour);
    // Channel k was added (grid row k + 1, chart variable k).
    void channelAdded(int k);
    void cleared();

private:
    struct Offered
    {
        QString label;
        int offset;
    };
    std::vector<Offered> offeredRows(io_tables::IoTable table) const;
    const TrendKind *kindOf(const QString &entry) const;
    std::optional<int> addressOf(const TrendKind &kind) const;
    void selectKind(int index);

    CoreContext &m_ctx;
    const io_tables::IoTables &m_tables;
    MonitorCommands &m_commands;
    OutputWrites &m_writes;
    std::function<double()> m_randomFraction;
    TrendSelectors m_sel;
    std::vector<Offered> m_offered; // rows behind the address selector's entries
    TrendColour m_colour = 0;
    // The dialog starts with what it returned last; a cancel returns that again (black at first).
    TrendColour m_dialogColour = 0;
    std::vector<TrendChannel> m_channels;
    std::array<int, 2> m_scopeChannel{};
};

} // namespace rigwell::monitor
