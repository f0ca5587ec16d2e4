#pragma once

// The key to the controller state's writer (CoreContext::stateWriter). Only the owners of the
// state can make one: what the controller reported is stored by its read-out and read-back
// handlers and the confirmed-write helper, what a file holds by the settings loader, and the
// Connect that replaces the state once its controller has answered (EthernetLink, which also
// takes back what a voided console reply stored). A class that only reads the state is no
// friend, though its link's handlers store for it. Anything else that wants to change a confirmed
// value goes through one of them; a write from anywhere else does not compile
// (tests/core/state/ownership checks it).
namespace rigwell::catalogue {
class ControllerSetup;
}
namespace rigwell::files {
class SettingsFileReader;
}
namespace rigwell::link_ethernet {
class AliasClient;
class ConsoleDispatcher;
class ControllerQuery;
class EthernetLink;
class ModbusTcpLink;
class SettingsLink;
} // namespace rigwell::link_ethernet
namespace rigwell::link_serial {
class SerialReadout;
class SerialReplies;
} // namespace rigwell::link_serial
namespace rigwell::mapping {
class AddressMapping;
} // namespace rigwell::mapping
namespace rigwell::platform {
class ConfirmedWrite;
}

namespace rigwell::state {

class LostValues;
struct TestStateAccess; // the suite's fixtures, which set up a state as a read-out would

class WriterKey
{
    WriterKey() = default;

    friend class catalogue::ControllerSetup;
    friend class files::SettingsFileReader;
    friend class link_ethernet::AliasClient;
    friend class link_ethernet::ConsoleDispatcher;
    friend class link_ethernet::ControllerQuery;
    friend class link_ethernet::EthernetLink;
    friend class link_ethernet::ModbusTcpLink;
    friend class link_ethernet::SettingsLink;
    friend class link_serial::SerialReadout;
    friend class link_serial::SerialReplies;
    friend class mapping::AddressMapping;
    friend class platform::ConfirmedWrite;
    friend class LostValues;
    friend struct TestStateAccess;
};

} // namespace rigwell::state
