#pragma once

#include <QString>

#include <array>
#include <functional>
#include <utility>

namespace rigwell::app {

// One operation a core subsystem offers the others. The subsystem that owns it registers its
// implementation once when it is built (set) and takes it back when it ends (clear, which only
// the registered owner can do). Calling an operation nobody registered does nothing and returns
// false, so a caller that needs a fallback can tell.
template <typename... Args>
class CoreOperation
{
public:
    using Function = std::function<void(Args...)>;

    void set(const void *owner, Function function)
    {
        m_owner = owner;
        m_function = std::move(function);
    }
    void clear(const void *owner)
    {
        if (m_owner != owner)
            return;
        m_owner = nullptr;
        m_function = {};
    }
    bool isSet() const { return static_cast<bool>(m_function); }

    // True when an implementation ran.
    bool operator()(Args... args) const
    {
        if (!m_function)
            return false;
        // A copy: the implementation may end its owner (and so clear itself) while it runs.
        const Function function = m_function;
        function(args...);
        return true;
    }

private:
    const void *m_owner = nullptr;
    Function m_function;
};

// The operations core subsystems ask of each other, on `CoreContext::operations`. Core calls
// core here, never through the GUI; hooks carry only real GUI questions.
//
//     ctx.operations.RebuildAddressMapping.set(this, [this] { RebuildAddressMapping(); }); // owner
//     ctx.operations.RebuildAddressMapping();                                             // caller
struct CoreOperations
{
    // mapping::AddressMapping: the address map and the I/O tables built again.
    CoreOperation<> RebuildAddressMapping;
    // mapping::AddressMapping: the same rebuild; `stored` then tells, per power-on and safe
    // block (DO power-on, DO safe, AO power-on, AO safe), whether its read-back stored a whole
    // reply. A rebuild that reads nothing back (off line, an older I/O library) stores none.
    CoreOperation<std::array<bool, 4> &> RebuildReadingBack;
    // mapping::AddressMapping: one power-on or safe block (index as above) read back alone,
    // waiting at most the given milliseconds; `stored` as above.
    CoreOperation<int, int, bool &> ReadPowerOnSafeBlock;
    // mapping::AddressMapping: the map and the I/O tables of a state that was just replaced,
    // built from it as it is; nothing is read back and no link is opened.
    CoreOperation<> ShowReplacedMapping;
    // link_ethernet::EthernetLink: Disconnect of whichever link is open (`cmdDisconnect_Click`).
    CoreOperation<> cmdDisconnect_Click;
    // link_serial::SerialOpen: the serial link's last mailbox command, then its close.
    CoreOperation<> DisconnectMBRTU;
    // link_serial::SerialLink: closes the serial link and puts the window off line.
    CoreOperation<> CloseMBRTUConnection;
    // link_serial::SerialComPorts: the controller's COM ports read over the serial link.
    CoreOperation<int> ReadCOMPortMBRTU;
    // files::SettingsFile: a settings file loaded whole, and its COM part alone. The file is read
    // once and checked; the function given runs only once it is known to load, before it replaces
    // the state (a refused file is one message and changes nothing).
    CoreOperation<const QString &, const std::function<void()> &> LoadProjectFile;
    CoreOperation<const QString &, const std::function<void()> &> LoadProjectCOMSettings;
};

} // namespace rigwell::app
