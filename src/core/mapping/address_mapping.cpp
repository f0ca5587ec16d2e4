/*
 * Rebuilds the slot controller's address map and keeps the I/O tables, the power-on and safe
 * values and the tags in line with it. The constructor binds four operations of the context to
 * this object, and the destructor unbinds them by the same owner pointer. A rebuild runs in this
 * order: it drops picks made on modules a slot no longer holds, recomputes the layout, refills and
 * announces the tables, reads the power-on and safe blocks back over the session's link, then
 * reads the tags. After a read, settle marks each block's values unknown unless its whole reply
 * was stored.
 */
#include "core/mapping/address_mapping.h"

#include "core/app/core_context.h"
#include "core/io_tables/io_table_rows.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/io_tables/tag_file.h"
#include "core/state/state_replacement.h"

#include <algorithm>

namespace rigwell::mapping {

using namespace catalogue;
using namespace io_tables;

AddressMapping::AddressMapping(CoreContext &ctx, IoTables &tables, link_ethernet::ModbusTcpLink &tcpLink)
    : m_ctx(ctx), m_tables(tables), m_tcpLink(tcpLink), m_readBack(ctx)
{
    m_ctx.operations.RebuildAddressMapping.set(this, [this] { RebuildAddressMapping(); });
    // Runs a full rebuild, then overwrites the caller's array with the read-back's record of which
    // blocks stored a whole reply, in kReadBackBlocks order.
    m_ctx.operations.RebuildReadingBack.set(this, [this](std::array<bool, 4> &stored) {
        RebuildAddressMapping();
        stored = m_readBack.stored();
    });
    m_ctx.operations.ShowReplacedMapping.set(this, [this] { showReplaced(); });
    m_ctx.operations.ReadPowerOnSafeBlock.set(this, [this](int index, int limitMs, bool &stored) {
        // An index below 0 or at or past the table's size reads nothing and reports stored as
        // false.
        if (index < 0 || index >= int(catalogue::kReadBackBlocks.size())) {
            stored = false;
            return;
        }
        const ReadBackBlock &block = catalogue::kReadBackBlocks[std::size_t(index)];
        stored = m_readBack.readBlock(block, limitMs);
        // Settled at once, so a block read alone that failed leaves its values unknown.
        settle(block, stored);
    });
}

AddressMapping::~AddressMapping()
{
    m_ctx.operations.RebuildAddressMapping.clear(this);
    m_ctx.operations.RebuildReadingBack.clear(this);
    m_ctx.operations.ReadPowerOnSafeBlock.clear(this);
    m_ctx.operations.ShowReplacedMapping.clear(this);
}

void AddressMapping::RebuildAddressMapping()
{
    // Every read-out, Refresh, Recover and load builds the map again on the modules it found: a
    // slot that now holds another module keeps no picks made on the one before.
    const QList<int> dropped = state::dropPicksOfOtherModules(m_ctx.state, m_ctx.session.Edits);
    // Each slot whose picks were dropped has its range edits ended; one status line then names all
    // of them, and only when there were any.
    for (int slot : dropped)
        emit m_ctx.events.rangeEditsEnded(slot);
    if (!dropped.isEmpty())
        m_ctx.reportStatus(state::droppedPicksLine(dropped, QStringLiteral("the slot now holds another module")));
    m_tables.clear();
    // The layout goes through the state writer, and the rows below are built from that same state
    // with the layout just computed.
    m_layout = computeAddressLayout(m_ctx.stateWriter({}));
    buildIoTableRows(m_tables, m_ctx.state, m_ctx.session.RangeText, m_layout);
    // Listeners learn of the new rows before the read-back, whose waits process events.
    m_tables.announceRebuilt();

    readBack();

    // Tags go onto the rows just built; read before the rebuild, they would be lost to
    // m_tables.clear().
    io_tables::TagFile(m_ctx).ReadTags(m_tables);
}

void AddressMapping::showReplaced()
{
    m_tables.clear();
    m_layout = computeAddressLayout(m_ctx.stateWriter({}));
    buildIoTableRows(m_tables, m_ctx.state, m_ctx.session.RangeText, m_layout);
    m_tables.announceRebuilt();
    // No read-back runs here, so the record of stored blocks is emptied and nothing of the earlier
    // picture counts as stored.
    m_readBack.forgetStored();
}

void AddressMapping::readBack()
{
    const state::ControllerState &s = m_ctx.state;
    const QString &mode = m_ctx.session.CommunicationMode;
    // Emptied first, so a mode that reads nothing leaves every block unstored.
    m_readBack.forgetStored();
    bool read = false;
    if (m_ctx.session.MBRTUMode) {
        if (mode == state::kModeOnlineCom) {
            m_readBack.readOverSerial();
            read = true;
        }
    } else {
        // Reopening the TCP connection needs only a connected console; the read-back also needs
        // on-line Ethernet mode and an I/O library of at least kIoWatchdogAndPowerOnSafe.
        if (m_tcpLink.isConsoleConnected())
            m_tcpLink.OpenMBTCPConnection();
        if (mode == state::kModeOnlineEthernet
            && s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe) {
            m_readBack.readOverTcp();
            read = true;
        }
    }
    // A block that was asked for and not stored whole (an exception, no reply, a stop before it)
    // leaves the values before it, which are no longer known to be the controller's.
    if (read) {
        for (std::size_t b = 0; b < catalogue::kReadBackBlocks.size(); ++b)
            settle(catalogue::kReadBackBlocks[b], m_readBack.stored()[b]);
    }
}

void AddressMapping::settle(const ReadBackBlock &block, bool stored)
{
    using state::ValueKind;
    // Writable state, because lose() changes it.
    state::ControllerState &s = m_ctx.stateWriter({});
    // Starts at DOPowerOn, so kind has a value even for a target that no case lists.
    ValueKind kind = ValueKind::DOPowerOn;
    switch (block.target) {
    case ReadBackTarget::DOPowerOnValue: kind = ValueKind::DOPowerOn; break;
    case ReadBackTarget::DOSafeValue: kind = ValueKind::DOSafe; break;
    case ReadBackTarget::AOPowerOnValue: kind = ValueKind::AOPowerOn; break;
    case ReadBackTarget::AOSafeValue: kind = ValueKind::AOSafe; break;
    }
    const bool digital = kind == ValueKind::DOPowerOn || kind == ValueKind::DOSafe;
    // Capped at kMaxSlots, so a TotalSlot beyond the arrays never indexes past DOCount or AOCount;
    // for example, a DO block skips every slot whose DOCount is 0.
    for (int slot = 0; slot < std::min<int>(s.TotalSlot, state::kMaxSlots); ++slot) {
        const auto i = std::size_t(slot);
        if ((digital ? s.DOCount[i] : s.AOCount[i]) <= 0)
            continue;
        // A stored block made its values known as it stored them.
        if (!stored)
            s.lose({kind, slot});
    }
}

} // namespace rigwell::mapping
