#pragma once

#include "core/catalogue/address_layout.h"
#include "core/mapping/address_mapping_read_back.h"
#include "core/io_tables/io_tables.h"

namespace rigwell {
class CoreContext;
namespace link_ethernet {
class ModbusTcpLink;
}
} // namespace rigwell

namespace rigwell::mapping {

// The address map of a slot controller and everything a rebuild brings in line with it: the
// layout in the state, the I/O tables and the summary, the Modbus TCP link with its cyclic reads,
// the power-on and safe values and the tags.
class AddressMapping
{
public:
    // Registers RebuildAddressMapping on the context's operations while it lives.
    AddressMapping(CoreContext &ctx, io_tables::IoTables &tables, link_ethernet::ModbusTcpLink &tcpLink);
    ~AddressMapping();
    AddressMapping(const AddressMapping &) = delete;
    AddressMapping &operator=(const AddressMapping &) = delete;

    // One run from scratch:
    //  1-7. the layout (starts, counts, totals, digital marker, DI-counter tally, update-time
    //       points, on-line bits) and the rows of the tables, announced by IoTables::rebuilt;
    //  8.   serial controller: in "OnlineModeCOM" the read-back over `mbRTU`; Ethernet: while
    //       the console is connected the TCP link is opened again, and in "OnlineModeEthernet"
    //       from I/O library 155 on the read-back over `Modbus`; either kind in
    //       "OfflineModeFile" the DO values from the settings file;
    //  9.   the tags and descriptions from the tag file, announced by IoTables::tagsRead.
    // Returns after the read-backs; events are processed while it waits for them.
    void RebuildAddressMapping();

    // The map and tables of a state just replaced (emptied for a controller that answered, or
    // for another kind): steps 1-7 alone, so no table keeps rows of the picture before.
    void showReplaced();

    // Where the last run placed the points after the slots.
    const catalogue::AddressLayout &layout() const { return m_layout; }
    io_tables::IoTables &tables() { return m_tables; }

private:
    void readBack();
    // Marks the values of `block` known (a whole reply was stored) or unknown.
    void settle(const ReadBackBlock &block, bool stored);

    CoreContext &m_ctx;
    io_tables::IoTables &m_tables;
    link_ethernet::ModbusTcpLink &m_tcpLink;
    PowerOnSafeReadBack m_readBack;
    catalogue::AddressLayout m_layout;
};

} // namespace rigwell::mapping
