#pragma once

#include "core/catalogue/address_layout.h"
#include "core/io_tables/io_tables.h"
#include "core/state/controller_state.h"

namespace rigwell::io_tables {

// The rows of a layout that computeAddressLayout has just written into the state: for every
// present slot its DI, DO, AI and AO rows and its summary row, then the rows after all slots (DI
// counters, update times, the reset coil, the on-line bits and the "Status" summary row). The
// tables are expected empty; tags and descriptions are not touched.
// `rangeText` gives the channels' range comments (the session's RangeText).
using RangeTexts = std::array<QString, state::kRangeTextCount>;
void buildIoTableRows(IoTables &tables, const state::ControllerState &s, const RangeTexts &rangeText,
                      const catalogue::AddressLayout &layout);

// The rows of one present slot (used by buildIoTableRows; a slot that is not present gets none).
// Where `layout` does not know the points: a slot that holds the unknown value shows one row
// without address saying why in each area it places, and every row after it in that area has no
// address (offset -1, empty label, IoTableRow::NoAddress); the summary leaves those cells blank.
void addSlotRows(IoTables &tables, const state::ControllerState &s, const RangeTexts &rangeText,
                 const catalogue::AddressLayout &layout, int slot);
// The rows after all slots.
void addTrailingRows(IoTables &tables, const state::ControllerState &s, const catalogue::AddressLayout &layout);

} // namespace rigwell::io_tables
