#pragma once

#include "core/files/settings_file_reader.h"
#include "core/files/settings_file_writer.h"

#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
namespace watchdog {
class WatchdogResults;
}
} // namespace rigwell

namespace rigwell::files {

class MappingExport;

// The settings files of the File menu and the toolbar: Save Settings, Save Settings As, Load
// Settings and Config Text, and the four operations the default load and save call.
//
// Saving writes what the controller state holds (on line or from a loaded file) and sends
// nothing; the file is written once and replaced atomically, so a failed save leaves the old one
// and is shown as "Save file error: <reason>". A slot controller's file gets the text report and
// the JSON export of the address map beside it. Loading closes the link first, checks the whole
// file (settingsFileProblem: a refused file is one message and changes nothing), reads it into
// the state, rebuilds the address map and shows the file off line ("OfflineModeFile").
class SettingsFile
{
public:
    // Registers LoadProjectFile and LoadProjectCOMSettings on the context's operations while it
    // lives; disconnects and rebuilds through them.
    SettingsFile(CoreContext &ctx, watchdog::WatchdogResults &watchdog, MappingExport &exports);
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    SettingsFileEvents &events() { return m_events; }

    // What a save of the controller kind writes, in one atomic write: the gateway's COM part; a
    // slot controller's main part and, when its Modbus library has one (166 on), its COM part;
    // then, for a slot controller, the report and JSON export beside it (they report their own
    // failures and do not fail the save). False when the file was not written, the old file left
    // byte for byte; lastError() tells why.
    bool saveSettings(const QString &path);
    // One part each: the main part with the exports, the COM part alone.
    bool SaveProjectFile(const QString &path);
    bool SaveProjectCOMSettings(const QString &path);
    const QString &lastError() const { return m_lastError; }

    // The main part; the watchdog values of the file become the ones kept, so a file loaded and
    // saved again keeps them.
    void LoadProjectFile(const QString &path);
    void LoadProjectCOMSettings(const QString &path) { m_reader.LoadProjectCOMSettings(path); }

    // The File menu's commands.
    void mnuFileSave_Click();
    void mnuFileSaveAs_Click();
    void mnuFileLoad_Click();
    void cmdConfigText_Click();

    // The save dialogs' first name: "<program folder>/MyProject/<ControllerName>_<IP>_<yyyyMMdd>.ini",
    // without "_<IP>" for Save As.
    QString defaultSaveName(bool withAddress) const;
    // `cmdConfigText.Tag`: the path of the last file chosen in Load Settings.
    const QString &configTextPath() const { return m_configTextPath; }

private:
    void save(bool withAddress);
    void writeExports(const QString &path);

    CoreContext &m_ctx;
    MappingExport &m_exports;
    watchdog::WatchdogResults &m_watchdog;
    SettingsFileEvents m_events;
    SettingsFileWriter m_writer;
    SettingsFileReader m_reader;
    QString m_lastError;
    QString m_configTextPath;
};

} // namespace rigwell::files
