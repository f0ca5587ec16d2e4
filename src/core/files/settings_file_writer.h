#pragma once

#include "core/files/settings_file_format.h"

#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
namespace watchdog {
class WatchdogResults;
}
} // namespace rigwell

namespace rigwell::files {

// Writes the two parts of a settings file from the controller state (never from widgets):
//  - SaveProjectFile: the main part, [Config] with identity, versions, the watchdog dialog's four
//    values, the AI filter and the IP whitelist, then one [Slot<n>] per slot that holds a module,
//    its keys by family, channel and version gate;
//  - SaveProjectCOMSettings: the COM part, [Config] with NetID, the port count and stations per
//    port, and one [COM<n>] per port; added to the file the main part has just written when a
//    slot controller's Modbus library has it (166 on), else the file is written anew.
// Each writes its file once, atomically, through `iniFile` (left pointed at the file): a failure
// leaves the old file as it was, returns false and tells why in lastError(). Nothing is reported;
// the caller says what failed.
class SettingsFileWriter
{
public:
    // The watchdog dialog's boxes (txtWDTTimer, txtWDTEventCount, txtCPUStatus,
    // txtCPUResetEvents) as core keeps them.
    SettingsFileWriter(CoreContext &ctx, const watchdog::WatchdogResults &watchdog);

    bool SaveProjectFile(const QString &path);
    bool SaveProjectCOMSettings(const QString &path);

    const QString &lastError() const { return m_error; }

private:
    using Put = std::function<void(const QString &section, const QString &key, const QString &value)>;
    void writeMainConfig(const Put &put) const;
    void writeSlot(const Put &put, int slot) const;
    void writeDigital(const Put &put, const QString &section, int slot) const;
    void writeMixed(const Put &put, const QString &section, int slot) const;
    // RangeCode_, Comment_ and Offset_ of one channel.
    void writeRangeChannel(const Put &put, const QString &section, int slot, int ch) const;
    void writeAoValues(const Put &put, const QString &section, int slot, int ch) const;
    void writeDoValues(const Put &put, const QString &section, int slot, int channels) const;
    // Runs `write` in one batch on `path`; `fresh`: the file is written anew.
    bool writeFile(const QString &path, bool fresh, const std::function<void(const Put &)> &write);

    CoreContext &m_ctx;
    const watchdog::WatchdogResults &m_watchdog;
    QString m_error;
};

} // namespace rigwell::files
