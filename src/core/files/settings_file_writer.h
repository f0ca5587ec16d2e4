#pragma once

#include "core/files/settings_file_format.h"

#include <QString>

#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::files {

// Writes the two parts of a settings file from the controller state (never from widgets):
//  - the main part: [Config] with identity, versions, the watchdog values the state keeps, the AI
//    filter and the IP whitelist, then one [Slot<n>] per slot that holds a module, its keys by
//    family, channel and version gate;
//  - the COM part: [Config] with NetID, the port count and stations per port, and one [COM<n>]
//    per port.
// saveSettings builds every part the controller kind has (the gateway's COM part; a slot
// controller's main part, and its COM part from Modbus library 166 on) and writes the file once,
// atomically; `iniFile` is pointed at the file once it is on disk. Any failure, in either part,
// leaves the old file byte for byte and `iniFile` where it was, returns false and tells why in
// lastError(). A controller value is taken only through its known-or-unknown accessor: a value
// the controller did not report fails the save, naming it, and nothing is written. Nothing is
// reported; the caller says what failed. SaveProjectFile and
// SaveProjectCOMSettings write one part each (the COM part added to the main part already in the
// file where the kind has both).
class SettingsFileWriter
{
public:
    explicit SettingsFileWriter(CoreContext &ctx);

    bool saveSettings(const QString &path);
    bool SaveProjectFile(const QString &path);
    bool SaveProjectCOMSettings(const QString &path);

    // Whether the controller kind's file has each part.
    static bool hasMainPart(const QString &controllerType);
    static bool hasComPart(const state::ControllerState &s, const QString &controllerType);

    const QString &lastError() const { return m_error; }

private:
    using Put = std::function<void(const QString &section, const QString &key, const QString &value)>;
    void writeMainPart(const Put &put) const;
    // False (lastError() set) for a value the part cannot hold.
    bool writeComPart(const Put &put);
    void writeMainConfig(const Put &put) const;
    void writeSlot(const Put &put, int slot) const;
    void writeDigital(const Put &put, const QString &section, int slot) const;
    void writeMixed(const Put &put, const QString &section, int slot) const;
    // RangeCode_, Comment_ and Offset_ of one channel.
    void writeRangeChannel(const Put &put, const QString &section, int slot, int ch) const;
    void writeAoValues(const Put &put, const QString &section, int slot, int ch) const;
    void writeDoValues(const Put &put, const QString &section, int slot, int channels) const;
    std::optional<state::Integer> offlineEdit(state::OutputEdit kind, int slot, int ch) const;
    // Puts the text of a known value; an unknown one is noted instead and fails the save.
    template <typename T, typename Text>
    void putKnown(const Put &put, const QString &section, const QString &name, const state::Known<T> &value,
                  const Text &text) const;
    // Runs `write` in one batch on `path`; `fresh`: the file is written anew.
    bool writeFile(const QString &path, bool fresh, const std::function<void(const Put &)> &write);

    CoreContext &m_ctx;
    QString m_error;
    // The unknown values the part being written met: they fail the save.
    mutable QStringList m_unknown;
};

} // namespace rigwell::files
