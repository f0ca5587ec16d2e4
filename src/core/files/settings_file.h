#pragma once

#include "core/files/settings_file_reader.h"
#include "core/files/settings_file_writer.h"
#include "core/platform/file_lock.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
// and is shown as "Save file error: <reason>". A save holds its base name (a lock file beside
// it) until its exports are written, so two saves of one name, of this instance or another,
// never mix their files: the second fails. A file a data log is writing is never replaced. A
// slot controller's file gets the text report and the JSON export of the address map beside it.
// Loading reads the file once and checks it whole (a refused file is one message and changes
// nothing), then closes the link, parses it into the state, rebuilds the address map and shows
// the file off line ("OfflineModeFile"); a cancelled dialog changes nothing.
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
    // then, for a slot controller, the report and JSON export beside it (they do not fail the
    // save: exportsNotWritten() names those that were not written, and an old copy of such an
    // export is removed, so nothing shows a report of another save). False when the file was not
    // written: the old file left byte for byte, `iniFile` and the state as they were; lastError()
    // tells why.
    bool saveSettings(const QString &path);
    // The exports of the last save that are not on disk (paths), empty when both were written.
    const QStringList &exportsNotWritten() const { return m_exportsNotWritten; }
    // Of those, the files a data log (of this or another instance) is writing: a save never
    // replaces nor removes them.
    const QStringList &exportsInUse() const { return m_exportsInUse; }
    // Save > Default: saveSettings on the default file (its folder made when missing), a failure
    // or a partial save shown in a message box as the File menu's Save shows it, the file written
    // named in the status box. A state nothing filled is refused with a line, and true is given:
    // nothing was attempted, so no failure is to be reported.
    bool saveDefaultFile(const QString &path);
    // One part each: the main part with the exports, the COM part alone.
    bool SaveProjectFile(const QString &path);
    bool SaveProjectCOMSettings(const QString &path);
    const QString &lastError() const { return m_lastError; }

    // The whole file (both parts it has), read once and checked; the watchdog values of the file
    // become the ones kept, so a file loaded and saved again keeps them. A refused file is one
    // message box and changes nothing; `accepted` runs once the file is known to load, before it
    // replaces the state. True when it loaded.
    bool loadFile(const QString &path, const std::function<void()> &accepted = {});
    // The names the rest of the program calls loadFile by.
    void LoadProjectFile(const QString &path);
    void LoadProjectCOMSettings(const QString &path);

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
    // A message box for a save that failed or was partial; true when the file was written.
    bool reportSave(const QString &path, bool saved);
    // The lock a save holds on its base name while it writes the file and its exports; nothing
    // (lastError() set) while another save holds it.
    std::optional<platform::LockedFile> holdName(const QString &path);
    // A state nothing filled (at start, after a kind switch) is not saved: a line in the status
    // box, naming the file (when given) that stays as it is.
    bool refusedNothing(const QString &path);
    // A state a read-out left part-way is not saved (lastError() names what was not read).
    bool refusedUnread();
    void showWatchdogValues();

    CoreContext &m_ctx;
    MappingExport &m_exports;
    watchdog::WatchdogResults &m_watchdog;
    SettingsFileEvents m_events;
    SettingsFileWriter m_writer;
    SettingsFileReader m_reader;
    QString m_lastError;
    QStringList m_exportsNotWritten;
    QStringList m_exportsInUse;
    QStringList m_exportsProtected;   // why each export the user may not write was left
    QString m_configTextPath;
};

} // namespace rigwell::files
